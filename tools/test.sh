#!/bin/sh
# Builds and runs the test sets one after the other: the optimised build (unit,
# end-to-end and window tests, corpus replays, source checks), then the core's
# tests under AddressSanitizer and UndefinedBehaviorSanitizer. Each step says
# where it is (configuring, building N/M, testing N/M); build output and
# passing tests stay in build/<preset>/test.log, failures are shown. The last
# line sums up every set: "N passed, N failed, N skipped".
# Usage: tools/test.sh JOBS [PRESET...]   (presets: default asan, the default)
set -u
jobs=${1:-$(nproc)}
[ $# -gt 0 ] && shift
[ $# -gt 0 ] || set -- default asan
cd "$(dirname "$0")/.."

passed=0 failed=0 skipped=0 summaries=""
# On a terminal the step's line is rewritten every few seconds; elsewhere
# (a CI log) a new line comes at most every half minute.
if [ -t 1 ]; then
    interval=2 ending='\r'
else
    interval=30 ending='\n'
fi

# Runs "$@" with its output appended to $log and shows "== PRESET: STEP N/M"
# as the last line of $log that PATTERN (a sed expression printing "N/M")
# matches changes. Gives the command's exit status.
with_progress() {
    step=$1 pattern=$2
    shift 2
    "$@" >>"$log" 2>&1 &
    pid=$!
    shown=""
    printf "== %s: %s$ending" "$preset" "$step"
    waited=0
    while kill -0 "$pid" 2>/dev/null; do
        # Looked at every second, so that a finished step does not wait.
        sleep 1
        waited=$((waited + 1))
        [ $((waited % interval)) -eq 0 ] || continue
        count=$(sed -n "$pattern" "$log" | tail -n 1)
        if [ -n "$count" ] && [ "$count" != "$shown" ]; then
            shown=$count
            printf "== %s: %s %s$ending" "$preset" "$step" "$count"
        fi
    done
    wait "$pid"
    status=$?
    [ "$ending" = '\n' ] || echo
    return $status
}

# One set: configure, build its test programs, run its tests. Counts go to
# $set_passed, $set_failed and $set_skipped; a build that fails counts as one
# failure.
run_set() {
    preset=$1
    log=build/$preset/test.log
    set_passed=0 set_failed=0 set_skipped=0
    mkdir -p "build/$preset"
    : >"$log"
    echo "== $preset: configuring"
    if ! cmake --log-level=WARNING --preset "$preset" >>"$log" 2>&1 ||
       ! with_progress building 's/^\[\([0-9]*\/[0-9]*\)\] .*/\1/p' \
             cmake --build --preset "$preset-tests" -j "$jobs"; then
        grep -v '^\[[0-9]*/[0-9]*\] ' "$log" | tail -n 60 >&2
        set_failed=1
        return
    fi
    # The optimised set's window and chat program tests mostly wait on their
    # X servers and programs: twice as many tests at a time keep the
    # processors busy. The sanitizer sets are all computing.
    test_jobs=$jobs
    [ "$preset" = default ] && test_jobs=$((jobs * 2))
    start=$(wc -l <"$log")
    with_progress testing "$((start + 1)),\$s/^ *\([0-9]*\/[0-9]*\) Test .*/\1/p" \
        ctest --preset "$preset" -j "$test_jobs"
    # ctest ends with "NN% tests passed, F tests failed out of T", skipped
    # tests among the T and listed as "N - NAME (Skipped)".
    totals=$(sed -n 's/^[0-9]*% tests passed, \([0-9]*\) tests\{0,1\} failed out of \([0-9]*\)$/\1 \2/p' "$log")
    if [ -z "$totals" ]; then
        tail -n 60 "$log" >&2
        set_failed=1
        return
    fi
    set -- $totals
    set_failed=$1
    set_skipped=$(grep -c -E '^[[:space:]]*[0-9]+ - .* \(Skipped\)$' "$log")
    set_passed=$(($2 - $1 - set_skipped))
    if [ "$set_failed" -gt 0 ]; then
        # Everything but build progress and passing tests: the failing tests'
        # output and ctest's list of them.
        grep -v -E '^\[[0-9]+/[0-9]+\] |^ *Start +[0-9]+: |^ *[0-9]+/[0-9]+ Test +#[0-9]+: .* Passed +[0-9.]+ sec$' "$log" >&2
    fi
}

for preset in "$@"; do
    run_set "$preset"
    summaries="$summaries$preset: $set_passed passed, $set_failed failed, $set_skipped skipped
"
    passed=$((passed + set_passed))
    failed=$((failed + set_failed))
    skipped=$((skipped + set_skipped))
done

printf '%s' "$summaries"
echo "$passed passed, $failed failed, $skipped skipped"
[ "$failed" -eq 0 ]
