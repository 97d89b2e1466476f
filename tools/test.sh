#!/bin/sh
# Builds and runs the test sets one after the other: the optimised build (unit,
# end-to-end and window tests, corpus replays, source checks), then the core's
# tests under AddressSanitizer and UndefinedBehaviorSanitizer. Build progress
# and passing tests stay in build/<preset>/test.log; failures are shown. The
# last line sums up every set: "N passed, N failed".
# Usage: tools/test.sh JOBS [PRESET...]   (presets: default asan, the default)
set -u
jobs=${1:-$(nproc)}
[ $# -gt 0 ] && shift
[ $# -gt 0 ] || set -- default asan
cd "$(dirname "$0")/.."

passed=0 failed=0 summaries=""

# One set: configure, build its test programs, run its tests. Counts go to
# $set_passed and $set_failed; a build that fails counts as one failure.
run_set() {
    preset=$1
    log=build/$preset/test.log
    set_passed=0 set_failed=0
    mkdir -p "build/$preset"
    echo "== $preset: building"
    if ! cmake --log-level=WARNING --preset "$preset" >"$log" 2>&1 ||
       ! cmake --build --preset "$preset-tests" -j "$jobs" >>"$log" 2>&1; then
        grep -v '^\[[0-9]*/[0-9]*\] ' "$log" | tail -n 60 >&2
        set_failed=1
        return
    fi
    echo "== $preset: testing"
    # The optimised set's window and chat program tests mostly wait on their
    # X servers and programs: twice as many tests at a time keep the
    # processors busy. The sanitizer sets are all computing.
    test_jobs=$jobs
    [ "$preset" = default ] && test_jobs=$((jobs * 2))
    ctest --preset "$preset" -j "$test_jobs" >>"$log" 2>&1
    # ctest ends with "NN% tests passed, F tests failed out of T".
    totals=$(sed -n 's/^[0-9]*% tests passed, \([0-9]*\) tests\{0,1\} failed out of \([0-9]*\)$/\1 \2/p' "$log")
    if [ -z "$totals" ]; then
        tail -n 60 "$log" >&2
        set_failed=1
        return
    fi
    set -- $totals
    set_failed=$1
    set_passed=$(($2 - $1))
    if [ "$set_failed" -gt 0 ]; then
        # Everything but build progress and passing tests: the failing tests'
        # output and ctest's list of them.
        grep -v -E '^\[[0-9]+/[0-9]+\] |^ *Start +[0-9]+: |^ *[0-9]+/[0-9]+ Test +#[0-9]+: .* Passed +[0-9.]+ sec$' "$log" >&2
    fi
}

for preset in "$@"; do
    run_set "$preset"
    summaries="$summaries$preset: $set_passed passed, $set_failed failed
"
    passed=$((passed + set_passed))
    failed=$((failed + set_failed))
done

printf '%s' "$summaries"
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
