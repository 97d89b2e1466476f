#!/bin/bash
# The colour emoji font's cost: a plain export of one column and the same
# export with --format font, run in turns (paired) so that the machine's
# load falls on both alike. Prints the median wall and user+sys time of each
# and their ratio, with the load average beside them.
#
# usage: bench/run_font_bench.sh CHART
# environment: CLI (default build/default/cli/pictorel-cli), RUNS (default 5),
#              VENDOR (default 1), MODE (default ucs4)
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cli="${CLI:-$here/build/default/cli/pictorel-cli}"
runs="${RUNS:-5}"
vendor="${VENDOR:-1}"
mode="${MODE:-ucs4}"
chart="${1:?usage: $0 CHART}"

. "$here/bench/timing.sh"

# One export of the column, with the options given.
export_once() {
    timed "$cli" export --vendor "$vendor" --mode "$mode" --chart "$chart" "$@" --out
}

plain_wall=() plain_cpu=() font_wall=() font_cpu=()
for _ in $(seq 1 "$runs"); do
    read -r wall cpu < <(export_once)
    plain_wall+=("$wall") plain_cpu+=("$cpu")
    read -r wall cpu < <(export_once --format font)
    font_wall+=("$wall") font_cpu+=("$cpu")
done
pw=$(printf '%s\n' "${plain_wall[@]}" | median)
pc=$(printf '%s\n' "${plain_cpu[@]}" | median)
fw=$(printf '%s\n' "${font_wall[@]}" | median)
fc=$(printf '%s\n' "${font_cpu[@]}" | median)
printf '%-22s %8s %8s\n' export wall_s cpu_s
printf '%-22s %8s %8s\n' plain "$pw" "$pc"
printf '%-22s %8s %8s\n' "--format font" "$fw" "$fc"
awk -v a="$fw" -v b="$pw" -v c="$fc" -v d="$pc" \
    'BEGIN { printf "ratio font/plain: wall %.2f, cpu %.2f\n", a / b, c / d }'
echo "load: $(cut -d' ' -f1-3 /proc/loadavg)"
