#!/usr/bin/env bash
# Installs what is missing, builds Velkhorn with its tests and runs the whole
# test suite:
#   1. Release build, every test;
#   2. AddressSanitizer + UndefinedBehaviorSanitizer (LeakSanitizer on), every test;
#   3. ThreadSanitizer, the tests labelled "threaded" in tests/CMakeLists.txt
#      (meter feed; processor life cycle, state, programs, meter hand-over, stress);
#   4. libFuzzer targets, each for a bounded time from the committed seed corpus.
# Every stage runs even when an earlier one failed. The last line counts the
# tests of all stages that ran ("N passed, M failed"); any failed test,
# sanitizer report or stage that did not finish fails the run. Starts a virtual
# X server when no display is set. VELKHORN_TEST_STAGES picks stages (default:
# "release asan tsan fuzz").
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_root="${VELKHORN_BUILD_DIR:-$root/build}"
jobs="$(nproc)"
stages="${VELKHORN_TEST_STAGES:-release asan tsan fuzz}"
fuzz_seconds="${VELKHORN_FUZZ_SECONDS:-60}"

extra_packages=()
case " $stages " in
    *" fuzz "*) extra_packages+=(clang libclang-rt-14-dev) ;;
esac
"$root/scripts/deps.sh" "${extra_packages[@]}"

xvfb_pid=""
scratch_home=""
results=""
cleanup() {
    if [ -n "$xvfb_pid" ]; then
        kill "$xvfb_pid" 2>/dev/null || true
    fi
    if [ -n "$scratch_home" ]; then
        rm -rf "$scratch_home"
    fi
    if [ -n "$results" ]; then
        rm -rf "$results"
    fi
}
trap cleanup EXIT

# The GUI tests always get a virtual X server of their own, even from a desktop session:
# they put windows on the screen and move the pointer, and their drags assume its size.
start_display() {
    local display=90
    while [ -e "/tmp/.X${display}-lock" ] || [ -e "/tmp/.X11-unix/X${display}" ]; do
        display=$((display + 1))
    done
    Xvfb ":${display}" -screen 0 2880x1800x24 -nolisten tcp >/dev/null 2>&1 &
    xvfb_pid=$!
    export DISPLAY=":${display}"
    for _ in $(seq 1 100); do
        [ -e "/tmp/.X11-unix/X${display}" ] && return 0
        sleep 0.1
    done
    echo "Xvfb did not start on :${display}" >&2
    exit 1
}

configure() {
    local dir="$1"
    shift
    cmake -S "$root" -B "$dir" -G Ninja -DVELKHORN_BUILD_TESTS=ON "$@"
}

# The tests never touch the real user data folder.
use_scratch_home() {
    scratch_home="$(mktemp -d)"
    export HOME="$scratch_home"
    export XDG_CONFIG_HOME="$scratch_home/.config"
}

# One count of a ctest JUnit report: the first such attribute is the test
# suite's own, the whole run's.
junit_count() {
    grep -o -m 1 "$2=\"[0-9]*\"" "$1" | head -n 1 | tr -dc '0-9'
}

# Runs ctest in a build folder and takes the stage's counts from its JUnit report.
run_ctest() {
    local stage="$1" dir="$2"
    shift 2
    local rc=0 report="$results/$stage.xml" total failures skipped
    (cd "$dir" && HOME="$scratch_home" ctest -j "$jobs" --output-on-failure --timeout 1500 \
        --output-junit "$report" "$@") || rc=$?
    if [ -f "$report" ]; then
        total="$(junit_count "$report" tests)"
        failures="$(junit_count "$report" failures)"
        skipped="$(junit_count "$report" skipped)"
        echo "$((total - failures - skipped)) $failures $skipped" > "$results/$stage.counts"
        failure_excerpts "$report" > "$results/$stage.failed"
    fi
    return "$rc"
}

# The failed tests of a JUnit report, each with the lines of its output that
# say what went wrong (a few a test), for the summary at the end of the run.
failure_excerpts() {
    awk '
        /<testcase / {
            failed = ($0 ~ /status="fail"/)
            shown = 0
            more = 0
            if (failed) {
                match($0, /name="[^"]*"/)
                print "  - " substr($0, RSTART + 6, RLENGTH - 7)
            }
            next
        }
        /<\/testcase>/ { failed = 0; next }
        failed && /^[ \t]*(\[  FAILED|<\/system-out>)/ { next }
        failed && /Failure|ERROR: |SUMMARY: |Timeout|Exception|Segmentation|Aborted|error:/ { more = 7 }
        failed && more > 0 && shown < 16 {
            line = $0
            sub(/^[ \t]+/, "", line)
            print "      " substr(line, 1, 200)
            shown++
            more--
        }
    ' "$1"
}

stage_release() {
    HOME="$real_home" configure "$build_root" -DCMAKE_BUILD_TYPE=Release
    HOME="$real_home" cmake --build "$build_root" -j "$jobs"
    run_ctest release "$build_root"
}

stage_asan() {
    local dir="$build_root-asan"
    HOME="$real_home" configure "$dir" -DCMAKE_BUILD_TYPE=Release -DVELKHORN_BUILD_BENCH=OFF \
        -DVELKHORN_SANITIZE=address,undefined -DVELKHORN_SANITIZE_JUCE=OFF
    HOME="$real_home" cmake --build "$dir" -j "$jobs"
    ASAN_OPTIONS="detect_leaks=1:halt_on_error=1:detect_stack_use_after_return=1" \
    LSAN_OPTIONS="suppressions=$root/tests/sanitizers/lsan.supp:print_suppressions=0" \
    UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1" \
        run_ctest asan "$dir"
}

stage_tsan() {
    local dir="$build_root-tsan"
    HOME="$real_home" configure "$dir" -DCMAKE_BUILD_TYPE=Release -DVELKHORN_BUILD_BENCH=OFF \
        -DVELKHORN_BUILD_PLUGIN=OFF -DVELKHORN_SANITIZE=thread
    HOME="$real_home" cmake --build "$dir" -j "$jobs" --target velkhorn_threaded_tests
    TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$root/tests/sanitizers/tsan.supp" \
        run_ctest tsan "$dir" -L '^threaded$'
}

stage_fuzz() {
    local dir="$build_root-fuzz"
    HOME="$real_home" configure "$dir" -DCMAKE_BUILD_TYPE=Release -DVELKHORN_BUILD_BENCH=OFF \
        -DVELKHORN_BUILD_PLUGIN=OFF -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
        -DVELKHORN_FUZZ=ON -DVELKHORN_SANITIZE=address,undefined
    HOME="$real_home" cmake --build "$dir" -j "$jobs" --target velkhorn_fuzz_targets
    local passed=0 failed=0 target name work
    for target in "$dir"/tests/fuzz/velkhorn_fuzz_*; do
        [ -x "$target" ] || continue
        name="$(basename "$target")"
        name="${name#velkhorn_fuzz_}"
        work="$(mktemp -d)"
        cp -r "$root/tests/fuzz/corpus/$name/." "$work/" 2>/dev/null || true
        echo "--- fuzz $name for ${fuzz_seconds}s"
        if (cd "$work" && ASAN_OPTIONS="detect_leaks=1:halt_on_error=1" \
                UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1" \
                "$target" -max_total_time="$fuzz_seconds" -timeout=20 -rss_limit_mb=4096 \
                -print_final_stats=1 "$work" > "$work.log" 2>&1); then
            passed=$((passed + 1))
            tail -n 3 "$work.log"
        else
            failed=$((failed + 1))
            tail -n 80 "$work.log"
        fi
        rm -rf "$work" "$work.log"
    done
    echo "$passed $failed 0" > "$results/fuzz.counts"
    [ "$failed" -eq 0 ]
}

for stage in $stages; do
    case "$stage" in
        release | asan | tsan | fuzz) ;;
        *)
            echo "unknown stage: $stage" >&2
            exit 2
            ;;
    esac
done

real_home="$HOME"
start_display
use_scratch_home
# Each stage leaves "<passed> <failed> <skipped>" in $results/<stage>.counts.
results="$(mktemp -d)"

summary=()
all_passed=0
all_failed=0
all_skipped=0
unfinished=()
for stage in $stages; do
    echo "=== stage: $stage ($(date -u +%H:%M:%S))"
    started=$SECONDS
    # Each stage in a shell of its own that stops at its first failing step;
    # the next stage runs all the same.
    set +e
    (set -e; "stage_$stage")
    rc=$?
    set -e
    took=$((SECONDS - started))
    passed=0 failed=0 skipped=0
    if [ -f "$results/$stage.counts" ]; then
        read -r passed failed skipped < "$results/$stage.counts"
    fi
    line="$stage: $passed passed, $failed failed"
    if [ "$skipped" -gt 0 ]; then
        line+=", $skipped skipped"
    fi
    if [ "$rc" -ne 0 ] && [ "$failed" -eq 0 ]; then
        line+=", did not finish (exit $rc)"
        unfinished+=("$stage")
    fi
    summary+=("$line ($((took / 60)) min $((took % 60)) s)")
    all_passed=$((all_passed + passed))
    all_failed=$((all_failed + failed))
    all_skipped=$((all_skipped + skipped))
done

echo "=== summary"
for stage in $stages; do
    if [ -s "$results/$stage.failed" ]; then
        echo "failed in $stage:"
        cat "$results/$stage.failed"
    fi
done
for line in "${summary[@]}"; do
    echo "  $line"
done
total="$all_passed passed, $all_failed failed"
if [ "$all_skipped" -gt 0 ]; then
    total+=", $all_skipped skipped"
fi
if [ ${#unfinished[@]} -gt 0 ]; then
    total+="; did not finish: ${unfinished[*]}"
fi
echo "all stages: $total"
[ "$all_failed" -eq 0 ] && [ ${#unfinished[@]} -eq 0 ]
