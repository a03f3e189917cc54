#!/usr/bin/env bash
# bench/soak.sh — memory that does not grow with time, beside the limit (flat: growth after
# the first minute within 64 KB). The figure is the process's own memory (RssAnon: heap, stacks,
# its tables), apart from the pages of its program and libraries, which grow as play first
# reaches code that had not run yet:
#   the runner through VIRTUAL_H hours of virtual play (10 by default) on a script of random play
#     that never quits, with its speaker log written: its resident memory at the end (sampled
#     every 2 ms, the last sample) of runs of 1 minute, 10 minutes, 1 hour and the whole time;
#   the window played by random input (keys, the pointer, clicks, the cover) for WINDOW_S seconds
#     (600 by default) under an Xvfb of its own, resident memory sampled every 10 s.
# usage: bench/soak.sh BUILD [BEFORE_BUILD]   BEFORE_BUILD: the same figures for another build
#   (one without tessarin-run plays its scripts with tessarin --headless). Needs Xvfb, xdotool
#   and python3.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
builds=()
for b in "$@"; do builds+=("$(cd "$b" && pwd)"); done
[ ${#builds[@]} -ge 1 ] || { echo "usage: bench/soak.sh BUILD [BEFORE_BUILD]"; exit 2; }
hours=${VIRTUAL_H:-10}
window_s=${WINDOW_S:-600}
work=$(mktemp -d /tmp/tessarin_soak.XXXXXX)
pids=()
cleanup() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
    rm -rf "$work"
}
trap cleanup EXIT
export HOME=$work XDG_DATA_HOME=$work/share XDG_CONFIG_HOME=$work/config XDG_STATE_HOME=$work/state
mkdir -p "$work/game"
cp "${builds[0]}"/data/* "$work/game/"
verdict() { awk -v v="$1" -v g="$2" 'BEGIN {print (v <= g ? "met" : "NOT met")}'; }

# ---- The runner ---------------------------------------------------------------------------
# Rounds of play from the main menu: a puzzle started, random slides, clicks, the pointer and the
# cover among them, given up; now and then the options changed and changed back, or a long rest.
python3 - "$hours" >"$work/play.txt" <<'PY'
import random, sys
rng = random.Random(28)
hours = float(sys.argv[1])
out = ["key Enter", "idle"]
ms = 0
while ms < hours * 3600e3 * 1.2:
    out += ["key Up", "key Up", "key Up", "key Up", "key Enter", "idle"]  # Start
    for _ in range(rng.randint(20, 80)):
        r = rng.random()
        if r < 0.8: out.append("key " + rng.choice(["Up", "Down", "Left", "Right"]))
        elif r < 0.9: out.append("mouse %d %d" % (rng.randint(0, 319), rng.randint(0, 199)))
        elif r < 0.95: out.append("click left")
        else: out += ["key F12", "wait %d" % rng.randint(500, 5000), "key F12"]
        ms += 300
    out += ["idle", "key Esc", "idle"]  # given up: the menu again
    if rng.random() < 0.2:  # Options: a line changed and changed back, then out
        out += ["key Down", "key Enter", "idle", "key Enter", "idle", "key Enter", "idle", "key Esc", "idle"]
    rest = rng.choice([1000, 5000, 30000, 120000])
    out.append("wait %d" % rest)
    ms += rest + 4000
print("\n".join(out))
PY
# The resident memory (KB) of a run at its end, the most it had, and its exit code.
rss_at_end() {  # $1: build, the rest: the runner's options
    local b=$1
    shift
    local runner=("$b/tessarin-run")
    [ -x "$b/tessarin-run" ] || runner=("$b/tessarin" --headless)
    (cd "$work/game" && python3 -c '
import os, sys, time
pid = os.fork()
if pid == 0:
    fd = os.open("/dev/null", os.O_WRONLY)
    os.dup2(fd, 1); os.dup2(fd, 2)
    os.execv(sys.argv[1], sys.argv[1:])
last = most = 0
while True:
    done, status = os.waitpid(pid, os.WNOHANG)
    if done: break
    try:
        for line in open("/proc/%d/status" % pid):
            if line.startswith("RssAnon:"): last = int(line.split()[1]); most = max(most, last)
    except OSError: pass
    time.sleep(0.002)
print(last, most, os.waitstatus_to_exitcode(status))' "${runner[@]}" "$@")
}
echo "== the runner through ${hours} h of virtual play ($(wc -l <"$work/play.txt") script lines,"
echo "   speaker log written), its own resident memory at the end of a run of each length;"
echo "   goal: growth after the first minute <= 64 KB"
printf '%-12s %12s %12s %12s %12s %14s\n' build "1 min" "10 min" "1 h" "${hours} h" growth
for b in "${builds[@]}"; do
    row=() kbs=()
    for limit in 60000 600000 3600000 $((hours * 3600000)); do
        read -r kb _ code <<<"$(rss_at_end "$b" --script "$work/play.txt" --seed 28 --max-ms "$limit" --speaker-log "$work/speaker.log")"
        kbs+=("$kb")
        [ "$code" = 4 ] || kb="$kb, exit $code"
        row+=("$kb")
    done
    growth=$((kbs[3] - kbs[0]))
    printf '%-12s %9s KB %9s KB %9s KB %9s KB %11s KB  %s\n' "$(basename "$(dirname "$b")")" "${row[@]}" \
        "$growth" "$(verdict "$growth" 64)"
done

# ---- The window ---------------------------------------------------------------------------
. "$here/../tests/window/within.sh"
command -v Xvfb >/dev/null && command -v xdotool >/dev/null || { echo "(no Xvfb or xdotool: no window soak)"; exit 0; }
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 3>"$work/display" &
pids+=($!)
within 10 test -s "$work/display" || { echo "Xvfb did not start"; exit 1; }
export DISPLAY=":$(head -1 "$work/display")"
export SDL_RENDER_DRIVER=software SDL_FRAMEBUFFER_ACCELERATION=0 SDL_AUDIODRIVER=dummy
rss_kb() { awk '/RssAnon/ {print $2}' "/proc/$1/status" 2>/dev/null; }
# Random play as the runner's, in real time: a round every few seconds, ten keys a second.
play_round() {  # $1: window
    local k
    xdotool key --window "$1" Up Up Up Up Return 2>/dev/null
    sleep 1.5
    for _ in $(seq $((RANDOM % 60 + 20))); do
        case $((RANDOM % 20)) in
            0) xdotool mousemove --window "$1" $((RANDOM % 900)) $((RANDOM % 700)) 2>/dev/null ;;
            1) xdotool click --window "$1" 1 2>/dev/null ;;
            2) xdotool key --window "$1" F12 2>/dev/null; sleep 0.5; xdotool key --window "$1" F12 2>/dev/null ;;
            *) k=(Up Down Left Right); xdotool key --window "$1" "${k[RANDOM % 4]}" 2>/dev/null ;;
        esac
        sleep 0.1
    done
    xdotool key --window "$1" Escape 2>/dev/null
    sleep 2
}
echo
echo "== the window played by random input for ${window_s} s, its own resident memory every 10 s;"
echo "   goal: growth after the first minute <= 64 KB"
for b in "${builds[@]}"; do
    (cd "$work/game" && exec "$b/tessarin" --scale 3 >/dev/null 2>&1) &
    game=$!
    pids+=("$game")
    wid=
    within 10 eval 'wid=$(xdotool search --onlyvisible --pid "$game" 2>/dev/null | tail -1); [ -n "$wid" ]'
    [ -n "$wid" ] || { echo "$b: no window"; continue; }
    sleep 3
    xdotool key --window "$wid" Return
    sleep 2
    : >"$work/rss"
    (while [ -d "/proc/$game" ]; do rss_kb "$game" >>"$work/rss"; sleep 10; done) &
    sampler=$!
    start=$SECONDS
    while [ $((SECONDS - start)) -lt "$window_s" ] && [ -d "/proc/$game" ]; do play_round "$wid"; done
    alive=$([ -d "/proc/$game" ] && echo yes || echo "no: the game ended")
    kill "$sampler" 2>/dev/null
    kill "$game" 2>/dev/null
    wait "$game" 2>/dev/null
    mapfile -t samples < <(grep . "$work/rss")
    at_minute=${samples[6]:-}
    most=$(printf '%s\n' "${samples[@]:6}" | sort -n | tail -1)
    growth=$(( most - ${at_minute:-$most} ))
    printf '%-12s first %s KB, at 1 min %s KB, most %s KB, last %s KB (%d samples, still playing: %s): growth %d KB  %s\n' \
        "$(basename "$(dirname "$b")")" "${samples[0]}" "${at_minute:-?}" "$most" "${samples[-1]}" \
        "${#samples[@]}" "$alive" "$growth" "$(verdict "$growth" 64)"
done
