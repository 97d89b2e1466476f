#!/bin/bash
# pictorel-cli's pack export end to end on a real chart, the commands side by
# side in one run (in turn, A B C … A B C …, so that a drifting machine hits
# them alike): one column alone, every column with every chat format in one
# walk, and one column scaled to SIZE pixels. Prints per command the median
# wall and user+sys seconds, the columns written, the seconds per column, and
# each against the single column's figure.
#
# usage: bench/run_pack_bench.sh CHART
# environment: CLI (default build/default/cli/pictorel-cli), RUNS (default 5),
#              MODE (default ucs4), SIZE (default 32)
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cli="${CLI:-$here/build/default/cli/pictorel-cli}"
runs="${RUNS:-5}"
mode="${MODE:-ucs4}"
size="${SIZE:-32}"

if [[ $# -ne 1 ]]; then
    echo "usage: $0 CHART" >&2
    exit 2
fi
chart="$1"
columns=$("$cli" vendors --chart "$chart" | wc -l)

names=("vendor 0" "all, 6 formats" "vendor 0, $size px")
counts=(1 "$columns" 1)
commands=(
    "export --vendor 0"
    "export --all --format emoticons,pidgin,psi,adium,mattermost,json"
    "export --vendor 0 --size $size"
)

. "$here/bench/timing.sh"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
declare -A walls cpus
for _ in $(seq 1 "$runs"); do
    for k in "${!commands[@]}"; do
        rm -rf "$work/out"
        start=$(date +%s%N)
        # shellcheck disable=SC2086 # the command's words are split on purpose
        /usr/bin/time -f '%U %S' -o "$work/time" "$cli" ${commands[$k]} --mode "$mode" \
            --chart "$chart" --out "$work/out" > /dev/null
        end=$(date +%s%N)
        read -r user sys < "$work/time"
        walls[$k]+="$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f", (b - a) / 1e9 }') "
        cpus[$k]+="$(awk -v u="$user" -v s="$sys" 'BEGIN { printf "%.2f", u + s }') "
    done
done

echo "$chart, mode $mode, median of $runs runs"
printf '%-22s %8s %8s %8s %12s %12s\n' command wall_s cpu_s columns wall/column vs_vendor0
base=""
for k in "${!commands[@]}"; do
    wall=$(tr ' ' '\n' <<< "${walls[$k]}" | grep . | median)
    cpu=$(tr ' ' '\n' <<< "${cpus[$k]}" | grep . | median)
    per=$(awk -v w="$wall" -v n="${counts[$k]}" 'BEGIN { printf "%.3f", w / n }')
    base="${base:-$per}"
    printf '%-22s %8s %8s %8s %12s %11.2fx\n' "${names[$k]}" "$wall" "$cpu" "${counts[$k]}" \
        "$per" "$(awk -v a="$per" -v b="$base" 'BEGIN { print a / b }')"
done
