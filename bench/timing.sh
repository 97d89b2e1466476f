# What the benchmark scripts share; sourced by them (bash).

# The median of the numbers on standard input, one a line.
median() { sort -g | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# One run of the command given with a fresh folder as its last argument,
# made and removed outside the timing: prints "wall cpu" in seconds.
timed() {
    local out log start end user sys
    out=$(mktemp -d)
    log=$(mktemp)
    start=$(date +%s%N)
    /usr/bin/time -f '%U %S' -o "$log" "$@" "$out" > /dev/null
    end=$(date +%s%N)
    read -r user sys < "$log"
    rm -rf "$out" "$log"
    awk -v a="$start" -v b="$end" -v u="$user" -v s="$sys" 'BEGIN { printf "%.4f %.2f\n", (b - a) / 1e9, u + s }'
}
