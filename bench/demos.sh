#!/usr/bin/env bash
# bench/demos.sh — the whole game as players played it: every demo of the corpus (tests/demos/)
# replayed by tessarin-run --play --stats, RUNS times each (9), interleaved; the median real
# time inside the process beside the demo's virtual time, and the median of the whole process
# from its start to its end; goal: each demo replayed at 1000 times real time or more.
# usage: bench/demos.sh BUILD [RUNS]
set -uo pipefail
build=$(cd "$1" && pwd)
runs=${2:-9}
corpus=$(cd "$(dirname "$0")/../tests/demos" && pwd)
work=$(mktemp -d /tmp/tessarin_demos_bench.XXXXXX)
trap 'rm -rf "$work"' EXIT
export HOME=$work XDG_DATA_HOME=$work/share XDG_CONFIG_HOME=$work/config XDG_STATE_HOME=$work/state
mkdir -p "$work/game"
cp "$build"/data/* "$work/game/"
cd "$work/game" || exit 1
median() { sort -g | awk '{a[NR] = $1} END {print a[int((NR + 1) / 2)]}'; }
demos=("$corpus"/*.demo)
for ((r = 0; r < runs; r++)); do
    for d in "${demos[@]}"; do
        n=$(basename "$d" .demo)
        start=$(date +%s%N)
        line=$("$build/tessarin-run" --play "$d" --stats 2>&1 >/dev/null | grep '^headless:')
        end=$(date +%s%N)
        read -r virt real <<<"$(awk '{print $2, $8}' <<<"$line")"
        echo "$virt $real $(((end - start) / 1000))" >>"$work/$n.runs"
    done
done
verdict=ok
total_virt=0 total_real=0 total_proc=0
printf '%-24s %12s %12s %12s %10s\n' demo "virtual ms" "real ms" "process ms" "x real"
for d in "${demos[@]}"; do
    n=$(basename "$d" .demo)
    virt=$(awk '{print $1}' "$work/$n.runs" | median)
    real=$(awk '{print $2}' "$work/$n.runs" | median)
    proc=$(awk '{print $3 / 1000}' "$work/$n.runs" | median)
    times=$(awk -v v="$virt" -v r="$real" 'BEGIN {printf "%.0f", (r > 0 ? v / r : 0)}')
    printf '%-24s %12s %12s %12s %10s\n' "$n" "$virt" "$real" "$proc" "$times"
    [ "$times" -ge 1000 ] || verdict="over: $n at ${times}x"
    total_virt=$(awk -v a="$total_virt" -v b="$virt" 'BEGIN {print a + b}')
    total_real=$(awk -v a="$total_real" -v b="$real" 'BEGIN {print a + b}')
    total_proc=$(awk -v a="$total_proc" -v b="$proc" 'BEGIN {print a + b}')
done
printf '%-24s %12s %12s %12s\n' "the corpus" "$total_virt" "$total_real" "$total_proc"
echo "goal: every demo at 1000x real time or more: $verdict"
[ "$verdict" = ok ]
