#!/bin/sh
# Runs every libFuzzer program of a fuzz build for the given seconds each, one
# after the other, starting from the checked-in corpus. New inputs go to the
# build folder, never into the source tree; a finding stops with failure and
# is kept as <build>/findings/<target>-crash-... for replay.
# Usage: fuzz/run.sh BUILD_DIR SECONDS
set -eu
seconds=$2
here=$(cd "$(dirname "$0")" && pwd)
[ "$seconds" -gt 0 ] || exit 0
mkdir -p "$1/findings"
# Absolute: a target that changes its working folder (fuzz_cli runs in a
# scratch folder) would put a finding beside it, and the scratch folder goes.
build=$(cd "$1" && pwd)
# The targets that write files run twice as fast in memory.
if [ -d /dev/shm ] && [ -w /dev/shm ]; then
    export TMPDIR=/dev/shm
fi
status=0
for program in "$build"/fuzz/fuzz_*; do
    [ -x "$program" ] || continue
    name=${program##*/fuzz_}
    work="$build/corpus/$name"
    mkdir -p "$work"
    set -- "-max_total_time=$seconds" -timeout=30 -rss_limit_mb=2560 -print_final_stats=1 \
        "-artifact_prefix=$build/findings/$name-"
    case $name in
        entities|textfile|tokenizer|export) set -- "$@" "-dict=$here/markup.dict" ;;
    esac
    echo "== fuzz_$name for ${seconds}s"
    if ! "$program" "$@" "$work" "$here/corpus/$name" >"$build/fuzz_$name.log" 2>&1; then
        echo "fuzz_$name found a failure:" >&2
        tail -n 60 "$build/fuzz_$name.log" >&2
        status=1
    fi
    grep -E '^stat::number_of_executed_units' "$build/fuzz_$name.log" || true
done
exit $status
