#!/bin/bash
# Times pictorel-cli's export end to end on real charts: median wall time,
# median user+sys time and median peak memory over several runs, each into
# a fresh folder.
#
# usage: bench/run_export_bench.sh CHART... 
# environment: CLI (default build/default/cli/pictorel-cli), RUNS (default 5),
#              VENDOR (default 0), MODE (default ucs4)
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cli="${CLI:-$here/build/default/cli/pictorel-cli}"
runs="${RUNS:-5}"
vendor="${VENDOR:-0}"
mode="${MODE:-ucs4}"

if [[ $# -eq 0 ]]; then
    echo "usage: $0 CHART..." >&2
    exit 2
fi

. "$here/bench/timing.sh"

printf '%-50s %10s %10s %10s %12s\n' chart MiB wall_s cpu_s peak_MiB
for chart in "$@"; do
    walls=() cpus=() rsss=()
    for _ in $(seq 1 "$runs"); do
        out=$(mktemp -d)
        log=$(mktemp)
        start=$(date +%s%N)
        /usr/bin/time -f '%U %S %M' -o "$log" "$cli" export --vendor "$vendor" --mode "$mode" \
            --chart "$chart" --out "$out" > /dev/null
        end=$(date +%s%N)
        read -r user sys rss < "$log"
        walls+=("$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f", (b - a) / 1e9 }')")
        cpus+=("$(awk -v u="$user" -v s="$sys" 'BEGIN { printf "%.2f", u + s }')")
        rsss+=("$rss")
        rm -rf "$out" "$log"
    done
    printf '%-50s %10.1f %10s %10s %12.1f\n' "$chart" "$(awk -v b="$(stat -c %s "$chart")" 'BEGIN { print b / 1048576 }')" \
        "$(printf '%s\n' "${walls[@]}" | median)" "$(printf '%s\n' "${cpus[@]}" | median)" \
        "$(printf '%s\n' "${rsss[@]}" | median | awk '{ print $1 / 1024 }')"
done
