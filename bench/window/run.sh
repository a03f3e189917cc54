#!/usr/bin/env bash
# bench/window/run.sh — the desktop build under Xvfb beside Debian's own fifteen puzzles
# (sgt-puzzles' fifteen, gnome-taquin), run the same way: launch to window mapped, resident
# memory, CPU over 10 s idle; for tessarin also the --stats figures of a fade and of key to
# present, and the speaker through SDL's disk audio driver against the headless speaker log.
# usage: bench/window/run.sh BUILD_DIR [RUNS]   (installs the peers with apt-get when missing)
set -uo pipefail
build=$(cd "$1" && pwd)
runs=${2:-5}
here=$(cd "$(dirname "$0")" && pwd)
tessarin=$build/tessarin
work=$(mktemp -d /tmp/tessarin_bench.XXXXXX)
pids=()
cleanup() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
    rm -rf "$work"
}
trap cleanup EXIT

for pkg in sgt-puzzles gnome-taquin; do
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" ||
        DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$pkg" >/dev/null 2>&1 ||
        echo "(could not install $pkg)"
done
gcc -O2 -o "$work/mapwait" "$here/mapwait.c" -lX11 || exit 1

Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp >"$work/xvfb.log" 2>&1 3>"$work/display" &
pids+=($!)
for _ in $(seq 50); do
    [ -s "$work/display" ] && break
    sleep 0.1
done
export DISPLAY=":$(head -1 "$work/display")"
export SDL_RENDER_DRIVER=software SDL_FRAMEBUFFER_ACCELERATION=0
mkdir -p "$work/game"
cp "$build"/data/* "$work/game/"

median() { sort -n | awk '{v[NR] = $1} END {if (NR) print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2)}'; }
cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
idle_cpu() {  # percent of one core over 10 s, all threads
    local a b
    a=$(cpu_ticks "$1")
    sleep 10
    b=$(cpu_ticks "$1")
    awk -v t=$((b - a)) -v hz="$(getconf CLK_TCK)" 'BEGIN {printf "%.2f", 100 * t / hz / 10}'
}
rss_mib() { awk '/VmRSS/ {printf "%.1f", $2 / 1024}' "/proc/$1/status"; }

# One program: launch times (median of $runs), then RSS and idle CPU of one more run.
measure() {
    local name=$1
    shift
    local times=() line pid
    for _ in $(seq "$runs"); do
        line=$(cd "$work/game" && "$work/mapwait" "$@" 2>/dev/null) || { echo "$name: no window"; return; }
        times+=("${line% *}")
        kill "${line#* }" 2>/dev/null
        wait "${line#* }" 2>/dev/null
        sleep 0.3
    done
    line=$(cd "$work/game" && "$work/mapwait" "$@" 2>/dev/null)
    pid=${line#* }
    pids+=("$pid")
    sleep 3
    local launch rss cpu
    launch=$(printf '%s\n' "${times[@]}" | median)
    rss=$(rss_mib "$pid")
    cpu=$(idle_cpu "$pid")
    printf '%-22s %10s ms %9s MiB %9s %%\n' "$name" "$launch" "$rss" "$cpu"
    echo "$pid" >"$work/last.pid"
}

echo "== launch to window mapped (median of $runs), resident memory, CPU over 10 s idle"
printf '%-22s %13s %13s %11s\n' program launch RSS "idle CPU"
SDL_AUDIODRIVER=dummy measure "tessarin (title)" "$tessarin" --scale 3
tpid=$(cat "$work/last.pid")
wid=$(xdotool search --pid "$tpid" 2>/dev/null | head -1)
xdotool key --window "$wid" Return
sleep 2
printf '%-22s %13s %9s MiB %9s %%\n' "tessarin (menu)" "" "$(rss_mib "$tpid")" "$(idle_cpu "$tpid")"
xdotool key --window "$wid" Return
sleep 3
printf '%-22s %13s %9s MiB %9s %%\n' "tessarin (puzzle)" "" "$(rss_mib "$tpid")" "$(idle_cpu "$tpid")"
kill "$tpid"
[ -x /usr/games/sgt-fifteen ] && measure "sgt-puzzles fifteen" /usr/games/sgt-fifteen
[ -x /usr/games/gnome-taquin ] && measure "gnome-taquin" /usr/games/gnome-taquin
for p in "${pids[@]:1}"; do kill "$p" 2>/dev/null; done

echo "== tessarin --stats: fades and key to present (title, menu moves, Options and back, quit)"
(cd "$work/game" && SDL_AUDIODRIVER=dummy exec "$tessarin" --scale 3 --stats >/dev/null 2>"$work/stats.err") &
game=$!
for _ in $(seq 100); do
    wid=$(xdotool search --pid $game 2>/dev/null | head -1)
    [ -n "$wid" ] && break
    sleep 0.05
done
sleep 2.5
xdotool key --window "$wid" Return
sleep 2
for _ in $(seq 10); do xdotool key --window "$wid" Down; sleep 0.3; xdotool key --window "$wid" Up; sleep 0.3; done
for k in Down Down Return; do xdotool key --window "$wid" $k; sleep 0.4; done
sleep 2
xdotool key --window "$wid" Escape
sleep 2
kill -TERM $game  # closing ends it at once, and --stats still prints
wait $game
grep -v '^tessarin:' "$work/stats.err" | sed 's/^/  /'

echo "== speaker: SDL's disk driver against the headless speaker log (a menu move's effect)"
printf 'key Enter\nkey Down\nidle\n' >"$work/speaker.script"
(cd "$work/game" && "$tessarin" --headless --script "$work/speaker.script" --speaker-log "$work/speaker.log" >/dev/null 2>&1)
(cd "$work/game" && SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work/speaker.raw" exec "$tessarin" --scale 2 >/dev/null 2>&1) &
game=$!
for _ in $(seq 100); do
    wid=$(xdotool search --pid $game 2>/dev/null | head -1)
    [ -n "$wid" ] && break
    sleep 0.05
done
sleep 2.5
xdotool key --window "$wid" Return
sleep 2
xdotool key --window "$wid" Down
sleep 1.5
kill $game
wait $game 2>/dev/null
sox -t raw -r 48000 -e signed -b 16 -c 1 "$work/speaker.raw" "$work/speaker.wav" 2>/dev/null &&
    python3 "$here/notes.py" "$work/speaker.wav" "$work/speaker.log"
