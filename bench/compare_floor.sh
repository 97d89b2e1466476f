#!/bin/bash
# The export of one column against the two yardsticks, paired: the
# single-thread floor (FLOOR, a program called as `FLOOR CHART VENDOR MODE OUT`)
# and the two-thread floor (build/default/bench/floor_two_threads). The three
# run in turn, each into a fresh folder made and removed outside the timing,
# so a drifting machine hits them alike; the ratios are taken run by run and
# their medians printed, with the load before and after.
#
# usage: FLOOR=/path/to/floor bench/compare_floor.sh CHART
# environment: CLI (default build/default/cli/pictorel-cli), TWO (default
#              build/default/bench/floor_two_threads), RUNS (default 11),
#              VENDOR (default 0), MODE (default ucs4; the two-thread floor
#              writes every picture of the column, as the UCS-4 mode does)
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cli="${CLI:-$here/build/default/cli/pictorel-cli}"
two="${TWO:-$here/build/default/bench/floor_two_threads}"
floor="${FLOOR:?set FLOOR to the single-thread floor program}"
runs="${RUNS:-11}"
vendor="${VENDOR:-0}"
mode="${MODE:-ucs4}"

if [[ $# -ne 1 ]]; then
    echo "usage: FLOOR=... $0 CHART" >&2
    exit 2
fi
chart="$1"

. "$here/bench/timing.sh"

names=(pictorel floor two_threads)
declare -A wall cpu
echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
timed "$cli" export --vendor "$vendor" --mode "$mode" --chart "$chart" --out > /dev/null # warm the page cache
for _ in $(seq 1 "$runs"); do
    read -r w c < <(timed "$cli" export --vendor "$vendor" --mode "$mode" --chart "$chart" --out)
    wall[pictorel]+="$w " cpu[pictorel]+="$c "
    read -r w c < <(timed "$floor" "$chart" "$vendor" "$mode")
    wall[floor]+="$w " cpu[floor]+="$c "
    read -r w c < <(timed "$two" "$chart" "$vendor")
    wall[two_threads]+="$w " cpu[two_threads]+="$c "
done
echo "load after:  $(cut -d' ' -f1-3 /proc/loadavg)"

# Ratio of pictorel's figure to another's, run by run, then the median.
ratios() {
    paste <(tr ' ' '\n' <<< "$1" | sed '/^$/d') <(tr ' ' '\n' <<< "$2" | sed '/^$/d') |
        awk '$2 > 0 { print $1 / $2 }' | median
}

printf '%-12s %10s %10s %16s %16s\n' program wall_s cpu_s pictorel/it_wall pictorel/it_cpu
for name in "${names[@]}"; do
    printf '%-12s %10s %10s %16.3f %16.3f\n' "$name" \
        "$(tr ' ' '\n' <<< "${wall[$name]}" | sed '/^$/d' | median)" \
        "$(tr ' ' '\n' <<< "${cpu[$name]}" | sed '/^$/d' | median)" \
        "$(ratios "${wall[pictorel]}" "${wall[$name]}")" "$(ratios "${cpu[pictorel]}" "${cpu[$name]}")"
done
