#!/bin/sh
# Builds and runs the test sets: the optimised build (unit, end-to-end and
# window tests, corpus replays, source checks), then the core's tests under
# AddressSanitizer and UndefinedBehaviorSanitizer. Each set's tests run while
# the next set builds: they mostly wait on X servers and chat programs. Build
# progress and passing tests stay in build/<preset>/test.log; failures are
# shown. The last line sums up every set: "N passed, N failed".
# Usage: tools/test.sh JOBS [PRESET...]   (presets: default asan, the default)
set -u
jobs=${1:-$(nproc)}
[ $# -gt 0 ] && shift
[ $# -gt 0 ] || set -- default asan
cd "$(dirname "$0")/.."

# Configures and builds a set's test programs; a failed build's errors are
# shown and the set is marked as failed in build/<preset>/test.failed.
build_set() {
    preset=$1
    log=build/$preset/test.log
    mkdir -p "build/$preset"
    rm -f "build/$preset/test.failed"
    echo "== $preset: building"
    if ! cmake --log-level=WARNING --preset "$preset" >"$log" 2>&1 ||
       ! cmake --build --preset "$preset-tests" -j "$jobs" >>"$log" 2>&1; then
        grep -v '^\[[0-9]*/[0-9]*\] ' "$log" | tail -n 60 >&2
        : >"build/$preset/test.failed"
        return 1
    fi
}

test_set() {
    echo "== $1: testing"
    ctest --preset "$1" -j "$jobs" >>"build/$1/test.log" 2>&1
}

# A set's counts from its log into $set_passed and $set_failed; a set that
# did not build or whose ctest did not finish counts as one failure.
count_set() {
    preset=$1
    log=build/$preset/test.log
    set_passed=0 set_failed=1
    [ -e "build/$preset/test.failed" ] && return
    # ctest ends with "NN% tests passed, F tests failed out of T".
    totals=$(sed -n 's/^[0-9]*% tests passed, \([0-9]*\) tests\{0,1\} failed out of \([0-9]*\)$/\1 \2/p' "$log")
    if [ -z "$totals" ]; then
        tail -n 60 "$log" >&2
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

testing=""
for preset in "$@"; do
    build_set "$preset"
    built=$?
    [ -n "$testing" ] && wait "$testing"
    testing=""
    if [ "$built" -eq 0 ]; then
        test_set "$preset" &
        testing=$!
    fi
done
[ -n "$testing" ] && wait "$testing"

passed=0 failed=0
for preset in "$@"; do
    count_set "$preset"
    echo "$preset: $set_passed passed, $set_failed failed"
    passed=$((passed + set_passed))
    failed=$((failed + set_failed))
done
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
