#!/bin/bash
# Chat-sized pictures against Python's Pillow: both scale every picture of one
# vendor column to SIZE pixels (longer side) and save it as PNG; the wall time
# of each whole command is measured, median of RUNS runs, each into a fresh folder.
#
# The pictures are first extracted with pictorel-cli (not timed). Pillow runs
# on Debian's own Python. The benchmark's packages, installed here with apt-get
# when missing (as root), are no dependency of the program: python3-pil.
#
# usage: bench/compare_pil.sh CHART
# environment:
#   PICTOREL_CMD  the pictorel side, evaluated by bash with CHART, IN (the extracted
#                 pictures), OUT (an empty folder) and SIZE set; default: the
#                 bench_pictures driver over IN. For the export end to end e.g.
#                 '"$CLI" export --vendor 0 --mode ucs4 --chart "$CHART" --out "$OUT" --size "$SIZE"'
#                 or, through the pack engine with its conversion threads (column 0 only),
#                 '"$BENCH_PACK" --export "$CHART" "$OUT" "$SIZE"'
#   CLI (default build/default/cli/pictorel-cli), VENDOR (default 0), SIZES (default "16 32"),
#   RUNS (default 3), PIL_LEVEL (Pillow's zlib level, default 6 as Pillow's own default),
#   PIL_MODES (default "reduce lanczos": Pillow's reduce+LANCZOS and LANCZOS, each timed
#   and compared on its own)
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
export CLI="${CLI:-$here/build/default/cli/pictorel-cli}"
export BENCH_PICTURES="${BENCH_PICTURES:-$here/build/default/bench/bench_pictures}"
export BENCH_PACK="${BENCH_PACK:-$here/build/default/bench/bench_pack}"
sizes="${SIZES:-${SIZE:-16 32}}"
vendor="${VENDOR:-0}"
runs="${RUNS:-3}"
pil_level="${PIL_LEVEL:-6}"
pil_modes="${PIL_MODES:-reduce lanczos}"
PICTOREL_CMD="${PICTOREL_CMD:-\"\$BENCH_PICTURES\" \"\$IN\" \"\$OUT\" \"\$SIZE\"}"
python=/usr/bin/python3

if [[ $# -ne 1 ]]; then
    echo "usage: $0 CHART" >&2
    exit 2
fi
export CHART="$1"

if ! "$python" -c 'import PIL' 2> /dev/null; then
    if [[ "$(id -u)" -ne 0 ]]; then
        echo "python3-pil is missing; run as root or install it" >&2
        exit 1
    fi
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends python3-pil > /dev/null
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export IN="$work/in"
mkdir "$IN"
"$CLI" export --vendor "$vendor" --mode ucs4 --chart "$CHART" --out "$IN" > /dev/null
pictures=$(find "$IN" -name '*.png' | wc -l)
echo "$pictures pictures of column $vendor, to $sizes px, median of $runs runs"

median() { sort -g | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# Runs the command string $1 (evaluated) RUNS times into fresh folders; prints the
# median wall seconds and the median user+sys seconds (the fairer figure on a
# busy machine), the commands' own output going to stderr.
time_runs() {
    local times=() cpus=()
    for _ in $(seq 1 "$runs"); do
        export OUT="$work/out"
        rm -rf "$OUT" && mkdir "$OUT"
        local start end user sys
        start=$(date +%s%N)
        /usr/bin/time -f '%U %S' -o "$work/time" bash -c "$1" >&2
        end=$(date +%s%N)
        read -r user sys < "$work/time"
        cpus+=("$(awk -v u="$user" -v s="$sys" 'BEGIN { printf "%.2f", u + s }')")
        local written
        written=$(find "$OUT" -name '*.png' | wc -l)
        if [[ "$written" -lt "$pictures" ]]; then
            echo "only $written of $pictures pictures written" >&2
            exit 1
        fi
        times+=("$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f", (b - a) / 1e9 }')")
    done
    echo "$(printf '%s\n' "${times[@]}" | median) $(printf '%s\n' "${cpus[@]}" | median)"
}

export python here pil_level
for SIZE in $sizes; do
    export SIZE
    echo "== $SIZE px"
    read -r own_wall own_cpu < <(time_runs "$PICTOREL_CMD")
    printf '%-16s %10s %10s\n' side wall_s cpu_s pictorel "$own_wall" "$own_cpu"
    for mode in $pil_modes; do
        export mode
        read -r pil_wall pil_cpu < <(time_runs '"$python" "$here/bench/pil_resize.py" "$IN" "$OUT" "$SIZE" "$pil_level" "$mode"')
        if [[ -z "${pil_cpu:-}" || -z "${own_cpu:-}" ]]; then
            echo "a run failed" >&2
            exit 1
        fi
        printf '%-16s %10s %10s\n' "pillow $mode" "$pil_wall" "$pil_cpu"
        awk -v m="$mode" -v a="$pil_wall" -v b="$own_wall" -v c="$pil_cpu" -v d="$own_cpu" \
            'BEGIN { printf "pictorel is %.1fx as fast as Pillow %s by wall time, %.1fx by CPU time\n", a / b, m, c / d }'
    done
done
