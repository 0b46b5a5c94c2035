#!/usr/bin/env bash
# Installs what is missing, builds Velkhorn in Release (the VST3 plug-in and the
# standalone program) and starts the standalone program.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${VELKHORN_BUILD_DIR:-$root/build}"

"$root/scripts/deps.sh"

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build "$build" --target Velkhorn_Standalone Velkhorn_VST3 -j "$(nproc)"

app="$build/Velkhorn_artefacts/Release/Standalone/Velkhorn"
echo "VST3 plug-in:       $build/Velkhorn_artefacts/Release/VST3/Velkhorn.vst3"
echo "Standalone program: $app"

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "No display is set: not starting the standalone program." >&2
    exit 0
fi
exec "$app"
