#!/usr/bin/env bash
# bench/window/lost_display.sh — how long each program lives on once its X server dies: an Xvfb
# of its own killed (SIGKILL) under tessarin idle at the title, tessarin in its opening fade (a
# stretch that waits for no input, so the end comes at the title), and Debian's own fifteen
# puzzles beside it; milliseconds from the kill to the exit, exit codes and the last stderr line.
# Then the same for SIGTERM sent to the program itself, idle at its title.
# usage: bench/window/lost_display.sh BUILD_DIR [RUNS]
set -uo pipefail
build=$(cd "$1" && pwd)
runs=${2:-9}
tessarin=$build/tessarin
work=$(mktemp -d /tmp/tessarin_lost.XXXXXX)
xvfb=
game=
cleanup() {
    [ -n "$game" ] && kill -9 "$game" 2>/dev/null
    [ -n "$xvfb" ] && kill -9 "$xvfb" 2>/dev/null
    wait 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/game"
cp "$build"/data/* "$work/game/"
export SDL_RENDER_DRIVER=software SDL_FRAMEBUFFER_ACCELERATION=0 SDL_AUDIODRIVER=dummy
export HOME=$work XDG_DATA_HOME=$work/share XDG_CONFIG_HOME=$work/config XDG_STATE_HOME=$work/state
unset WAYLAND_DISPLAY

median() { sort -n | awk '{v[NR] = $1} END {if (NR) print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2)}'; }

# One run: a new server, the program until its window maps, $settle seconds, then the kill of
# the server (or SIGTERM to the program, with $signal set). Prints the milliseconds from the
# kill to the exit, and the exit code.
once() {
    local settle=$1
    shift
    : >"$work/display"
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 3>"$work/display" &
    xvfb=$!
    for _ in $(seq 200); do [ -s "$work/display" ] && break; sleep 0.02; done
    [ -s "$work/display" ] || { echo "Xvfb did not start" >&2; kill -9 "$xvfb"; exit 1; }
    export DISPLAY=":$(head -1 "$work/display")"
    (cd "$work/game" && exec "$@" >/dev/null 2>"$work/err") &
    game=$!
    local shown=
    for _ in $(seq 500); do
        shown=$(xdotool search --pid "$game" 2>/dev/null | head -1)
        [ -n "$shown" ] && break
        sleep 0.02
    done
    [ -n "$shown" ] || { echo "no window from $*" >&2; kill -9 "$game" "$xvfb"; exit 1; }
    sleep "$settle"
    local t0 t1 code
    t0=$EPOCHREALTIME
    if [ -n "${signal:-}" ]; then kill -TERM "$game"; else kill -9 "$xvfb"; fi
    wait "$game"
    code=$?
    t1=$EPOCHREALTIME
    kill -9 "$xvfb" 2>/dev/null
    wait "$xvfb" 2>/dev/null
    game= xvfb=
    awk -v a="$t0" -v b="$t1" -v c="$code" 'BEGIN {printf "%.1f %d\n", (b - a) * 1000, c}'
}

measure() {
    local name=$1 settle=$2
    shift 2
    local times=() codes=() line
    for _ in $(seq "$runs"); do
        line=$(once "$settle" "$@") || exit 1
        times+=("${line% *}")
        codes+=("${line#* }")
    done
    local sorted
    sorted=$(printf '%s\n' "${times[@]}" | sort -n)
    printf '%-26s %9s ms  (min %s, max %s)  exit %s  "%s"\n' "$name" \
        "$(printf '%s\n' "${times[@]}" | median)" "$(head -1 <<<"$sorted")" "$(tail -1 <<<"$sorted")" \
        "$(printf '%s\n' "${codes[@]}" | sort -u | tr '\n' ' ' | sed 's/ $//')" \
        "$(tail -1 "$work/err" | tr -d '\r')"
}

echo "== from the X server's death to the exit: median of $runs runs"
measure "tessarin (title, idle)" 3.5 "$tessarin" --scale 3
measure "tessarin (opening fade)" 0 "$tessarin" --scale 3
[ -x /usr/games/sgt-fifteen ] && measure "sgt-puzzles fifteen" 1 /usr/games/sgt-fifteen
[ -x /usr/games/gnome-taquin ] && measure "gnome-taquin" 2 /usr/games/gnome-taquin

echo "== from SIGTERM to the exit: median of $runs runs"
signal=TERM
measure "tessarin (title, idle)" 3.5 "$tessarin" --scale 3
[ -x /usr/games/sgt-fifteen ] && measure "sgt-puzzles fifteen" 1 /usr/games/sgt-fifteen
[ -x /usr/games/gnome-taquin ] && measure "gnome-taquin" 2 /usr/games/gnome-taquin
exit 0
