#!/usr/bin/env bash
# Installs what is missing, builds Velkhorn with its tests in Release and runs
# the whole test suite. Starts a virtual X server when no display is set.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${VELKHORN_BUILD_DIR:-$root/build}"
jobs="$(nproc)"

"$root/scripts/deps.sh"

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELKHORN_BUILD_TESTS=ON
cmake --build "$build" -j "$jobs"

xvfb_pid=""
scratch_home=""
cleanup() {
    if [ -n "$xvfb_pid" ]; then
        kill "$xvfb_pid" 2>/dev/null || true
    fi
    if [ -n "$scratch_home" ]; then
        rm -rf "$scratch_home"
    fi
}
trap cleanup EXIT

if [ -z "${DISPLAY:-}" ]; then
    display=90
    while [ -e "/tmp/.X${display}-lock" ] || [ -e "/tmp/.X11-unix/X${display}" ]; do
        display=$((display + 1))
    done
    Xvfb ":${display}" -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
    xvfb_pid=$!
    export DISPLAY=":${display}"
    for _ in $(seq 1 50); do
        [ -e "/tmp/.X11-unix/X${display}" ] && break
        sleep 0.1
    done
fi

# The tests never touch the real user data folder.
scratch_home="$(mktemp -d)"
export HOME="$scratch_home"
export XDG_CONFIG_HOME="$scratch_home/.config"

ctest --test-dir "$build" -j "$jobs" --output-on-failure --timeout 900
