#!/usr/bin/env bash
# bench/suite.sh — the test suite's and the soak's wall time in two build trees, interleaved
# (A, B, A, B, ...) so the machine's mood falls on both alike; medians and the ratio.
# usage: bench/suite.sh BUILD_A BUILD_B [ROUNDS]   (default 3 rounds; ctest -j2)
set -uo pipefail
a=$(cd "$1" && pwd)
b=$(cd "$2" && pwd)
rounds=${3:-3}
median() { sort -n | awk '{v[NR] = $1} END {print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2)}'; }
wall() {  # seconds of `ctest` in $1 with the rest as its options
    local dir=$1 t0 t1
    shift
    t0=$(date +%s.%N)
    ctest --test-dir "$dir" -j2 "$@" >/dev/null 2>&1
    t1=$(date +%s.%N)
    awk -v a="$t0" -v b="$t1" 'BEGIN {printf "%.2f", b - a}'
}
declare -A times
for r in $(seq "$rounds"); do
    for side in a b; do
        dir=${!side}
        times[suite_$side]+="$(wall "$dir") "
        times[soak_$side]+="$(wall "$dir" -R Soak) "
    done
    echo "round $r: suite ${times[suite_a]##* } / ${times[suite_b]##* }" >/dev/null
done
for what in suite soak; do
    ma=$(printf '%s\n' ${times[${what}_a]} | median)
    mb=$(printf '%s\n' ${times[${what}_b]} | median)
    printf '%-6s A %s s (%s)   B %s s (%s)   B/A %s\n' "$what" "$ma" "${times[${what}_a]% }" "$mb" \
        "${times[${what}_b]% }" "$(awk -v a="$ma" -v b="$mb" 'BEGIN {printf "%.2f", b / a}')"
done
