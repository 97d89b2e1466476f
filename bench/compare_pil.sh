#!/bin/bash
# Chat-sized pictures against Python's Pillow: both scale every picture of one
# vendor column to SIZE pixels (longer side) and save it as PNG; the wall time
# of each whole command is measured, median of RUNS runs, each into a fresh folder,
# the sides taking turns.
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
#   PIL_MODES (default "halve lanczos": Pillow's Image.reduce and LANCZOS, each timed
#   and compared on its own; "reduce" is reduce+LANCZOS, see bench/pil_resize.py)
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
export CLI="${CLI:-$here/build/default/cli/pictorel-cli}"
export BENCH_PICTURES="${BENCH_PICTURES:-$here/build/default/bench/bench_pictures}"
export BENCH_PACK="${BENCH_PACK:-$here/build/default/bench/bench_pack}"
sizes="${SIZES:-${SIZE:-16 32}}"
vendor="${VENDOR:-0}"
runs="${RUNS:-3}"
pil_level="${PIL_LEVEL:-6}"
pil_modes="${PIL_MODES:-halve lanczos}"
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

. "$here/bench/timing.sh"

# Runs the command string $1 (evaluated) once into a fresh folder; prints its
# wall seconds and its user+sys seconds (the fairer figure on a busy machine),
# the command's own output going to stderr.
time_run() {
    export OUT="$work/out"
    rm -rf "$OUT" && mkdir "$OUT"
    local start end user sys
    start=$(date +%s%N)
    /usr/bin/time -f '%U %S' -o "$work/time" bash -c "$1" >&2
    end=$(date +%s%N)
    read -r user sys < "$work/time"
    local written
    written=$(find "$OUT" -name '*.png' | wc -l)
    if [[ "$written" -lt "$pictures" ]]; then
        echo "only $written of $pictures pictures written" >&2
        exit 1
    fi
    awk -v a="$start" -v b="$end" -v u="$user" -v s="$sys" 'BEGIN { printf "%.3f %.2f\n", (b - a) / 1e9, u + s }'
}

column() { printf '%s\n' "${@:2}" | awk -v k="$1" '{ print $k }' | median; }

# The sides take turns, run by run, so that each run's ratio pairs figures
# taken under the same load from the rest of the machine; the medians of
# the times and of those ratios are printed.
export python here pil_level
for SIZE in $sizes; do
    export SIZE
    echo "== $SIZE px"
    own=()
    declare -A pil=()
    for _ in $(seq 1 "$runs"); do
        own+=("$(time_run "$PICTOREL_CMD")")
        for mode in $pil_modes; do
            export mode
            pil[$mode]+="$(time_run '"$python" "$here/bench/pil_resize.py" "$IN" "$OUT" "$SIZE" "$pil_level" "$mode"')"$'\n'
        done
    done
    printf '%-16s %10s %10s\n' side wall_s cpu_s pictorel "$(column 1 "${own[@]}")" "$(column 2 "${own[@]}")"
    for mode in $pil_modes; do
        mapfile -t theirs < <(printf '%s' "${pil[$mode]}")
        printf '%-16s %10s %10s\n' "pillow $mode" "$(column 1 "${theirs[@]}")" "$(column 2 "${theirs[@]}")"
        wall=$(for i in "${!own[@]}"; do awk -v a="${theirs[$i]}" -v b="${own[$i]}" 'BEGIN { split(a, p, " "); split(b, q, " "); print p[1] / q[1] }'; done | median)
        cpu=$(for i in "${!own[@]}"; do awk -v a="${theirs[$i]}" -v b="${own[$i]}" 'BEGIN { split(a, p, " "); split(b, q, " "); print p[2] / q[2] }'; done | median)
        printf 'pictorel is %.1fx as fast as Pillow %s by wall time, %.1fx by CPU time (median of paired runs)\n' "$wall" "$mode" "$cpu"
    done
    unset pil
done
