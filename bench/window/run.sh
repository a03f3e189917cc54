#!/usr/bin/env bash
# bench/window/run.sh — the desktop build under Xvfb beside Debian's own fifteen puzzles
# (sgt-puzzles' fifteen, gnome-taquin) and the limits (a minimal SDL2 window the bench builds,
# minimal.c), each figure printed beside its goal with a verdict:
#   launch to the first picture (the first XDamage event), resident memory, beside the minimal
#     SDL2 program's;
#   sliding tiles at 10 moves a second: the main thread's wake-ups a move, every thread's, CPU;
#   resizing 10 times a second: CPU;
#   idle: wake-ups a second and CPU over IDLE_S seconds, all threads (/proc/PID/task/*/status,
#     schedstat), at tessarin's title, menu, puzzle and table, and the peers' boards;
#   the present: time per whole picture at 320x240, 960x720, 1920x1440 and 3840x2160, SDL's
#     software renderer and its OpenGL one on Mesa's llvmpipe; a fade's length at each size;
#   a window out of sight (unmapped, covered) presents nothing, and once when seen again;
#   key to picture: XTest key press to the window's first XDamage event, and --stats;
#   the cover screen's CPU at 960x720; the notes through SDL's disk audio driver against the
#     headless speaker log.
# usage: bench/window/run.sh BUILD_DIR [RUNS]     RUNS: launches to time (default 5)
#   BEFORE=BUILD_DIR: another build's launch, memory, sliding, cover and resizing figures beside
#   these, in the same run (a build from before a change).
#   IDLE_S=60 (seconds each idle figure is counted over), LONG_IDLE=600 (also the first key
#   after that many seconds of quiet: opt-in, it takes as long). Installs the peers and the X
#   libraries the probes need with apt-get when missing.
set -uo pipefail
build=$(cd "$1" && pwd)
runs=${2:-5}
idle_s=${IDLE_S:-60}
here=$(cd "$(dirname "$0")" && pwd)
tessarin=$build/tessarin
before=${BEFORE:+$(cd "$BEFORE" && pwd)/tessarin}
work=$(mktemp -d /tmp/tessarin_bench.XXXXXX)
pids=()
cleanup() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
    for p in "${pids[@]}"; do wait "$p" 2>/dev/null; done
    rm -rf "$work"
}
trap cleanup EXIT

for pkg in sgt-puzzles gnome-taquin libx11-dev libxtst-dev libxdamage-dev libsdl2-dev xdotool xvfb; do
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" ||
        DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$pkg" >/dev/null 2>&1 ||
        echo "(could not install $pkg)"
done
gcc -O2 -o "$work/mapwait" "$here/mapwait.c" -lX11 -lXdamage || exit 1
# shellcheck disable=SC2046
gcc -O2 -o "$work/minimal" "$here/minimal.c" $(sdl2-config --cflags --libs) || exit 1
gcc -O2 -o "$work/xprobe" "$here/xprobe.c" -lX11 -lXtst -lXdamage || exit 1

# shellcheck source=tests/window/within.sh
. "$here/../../tests/window/within.sh"
# start_x FILE SCREEN [OPTION...]: an Xvfb of its own, its number written to FILE; sets xpid and
# xdisplay (":N"); false when it has not started within 10 s.
start_x() {
    local file=$1 screen=$2
    shift 2
    Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp "$@" >/dev/null 2>&1 3>"$file" &
    xpid=$!
    within 10 test -s "$file" && xdisplay=":$(head -1 "$file")"
}
start_x "$work/display" 3840x2160x24 || { echo "Xvfb did not start"; exit 1; }
pids+=("$xpid")
export DISPLAY=$xdisplay
export HOME=$work XDG_DATA_HOME=$work/share XDG_CONFIG_HOME=$work/config XDG_STATE_HOME=$work/state
export SDL_RENDER_DRIVER=software SDL_FRAMEBUFFER_ACCELERATION=0 SDL_AUDIODRIVER=dummy
# Without a session bus GNOME's settings daemon is not there, and its client would spin looking
# for it: the peers keep their settings in memory, as they idle on a desktop.
export GSETTINGS_BACKEND=memory
mkdir -p "$work/game"
cp "$build"/data/* "$work/game/"

median() { sort -n | awk '{v[NR] = $1} END {if (NR) print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2)}'; }
verdict() { awk -v v="$1" -v g="$2" 'BEGIN {print (v <= g ? "met" : "NOT met")}'; }
rss_mib() { awk '/VmRSS/ {printf "%.1f", $2 / 1024}' "/proc/$1/status"; }
# Every thread's context switches (voluntary and not) and CPU nanoseconds: "TID SWITCHES NS".
threads() {
    local t
    for t in /proc/"$1"/task/*; do
        echo "${t##*/} $(awk '/^(non)?voluntary_ctxt_switches/ {s += $2} END {print s + 0}' "$t/status" 2>/dev/null) $(awk '{print $1}' "$t/schedstat" 2>/dev/null)"
    done
}
# "wake-ups/s cpu%" over idle_s seconds: each thread's growth, a thread born meanwhile whole
# (one that ended meanwhile is not seen, as it cannot be read once gone).
idle() {
    threads "$1" >"$work/threads.0"
    sleep "$idle_s"
    threads "$1" >"$work/threads.1"
    awk -v t="$idle_s" 'NR == FNR {s[$1] = $2; c[$1] = $3; next}
        $2 != "" {ds += $2 - s[$1]; dc += $3 - c[$1]}
        END {printf "%.2f %.2f", ds / t, 100 * dc / 1e9 / t}' "$work/threads.0" "$work/threads.1"
}
window_of() {  # $1: pid; waits for its window
    local wid
    for _ in $(seq 400); do
        wid=$(xdotool search --onlyvisible --pid "$1" 2>/dev/null | tail -1)
        [ -n "$wid" ] && { echo "$wid"; return; }
        sleep 0.05
    done
}
start_game() {  # $1: stats file, the rest: options; sets game and wid ($program: which build)
    (cd "$work/game" && exec "${program:-$tessarin}" "${@:2}" >/dev/null 2>"$1") &
    game=$!
    pids+=("$game")
    wid=$(window_of "$game")
}
stop_game() {  # SIGTERM ends it as closing the window does: --stats still prints
    kill -TERM "$game" 2>/dev/null
    wait "$game" 2>/dev/null
}
key() { xdotool key --window "$wid" "$@"; }
quiet() {  # $1: pid; true when none of its threads used CPU over a fifth of a second
    local before
    before=$(threads "$1")
    sleep 0.2
    [ "$before" = "$(threads "$1")" ]
}
settled() { within 10 quiet "$1" || echo "(pid $1 still busy after 10 s)" >&2; }  # drawn, waiting
stat_line() { grep "^$2" "$1" | head -1; }
field() { stat_line "$1" "$2" | sed -n "s/.*$3 \([0-9.]*\) ms.*/\1/p"; }

# ---- 1. Launch, memory, idle -------------------------------------------------------------
# The programs launched in turn, round after round: launch to the first XDamage event of any of
# their windows, and resident memory once drawn and settled (1.5 s on). "NAME|COMMAND..." each.
launch_round() {
    local entry name line pid
    for entry in "$@"; do
        name=${entry%%|*}
        # shellcheck disable=SC2086
        line=$(cd "$work/game" && "$work/mapwait" --damage ${entry#*|} 2>/dev/null) || { echo "$name -" >>"$work/launch.t"; continue; }
        pid=${line#* }
        sleep 1.5
        echo "$name ${line% *} $(rss_mib "$pid")" >>"$work/launch.t"
        kill "$pid" 2>/dev/null
        sleep 0.3
    done
}
launch_of() { awk -v n="$1" '$1 == n && $2 != "-" {print $2}' "$work/launch.t" | median; }
rss_of() { awk -v n="$1" '$1 == n && $2 != "-" {print $3}' "$work/launch.t" | median; }
: >"$work/launch.t"
programs=("tessarin|$tessarin --scale 3" "minimal-sdl2|$work/minimal 960 720")
[ -n "$before" ] && programs+=("before|$before --scale 3")
[ -x /usr/games/sgt-fifteen ] && programs+=("sgt-fifteen|/usr/games/sgt-fifteen")
[ -x /usr/games/gnome-taquin ] && programs+=("gnome-taquin|/usr/games/gnome-taquin")
for _ in $(seq "$runs"); do launch_round "${programs[@]}"; done
echo "== launch to the first picture (first XDamage event) and resident memory, median of $runs"
echo "   rounds taken in turn; goal: within 1.1x a minimal SDL2 window's, its memory + 4 MiB"
for entry in "${programs[@]}"; do
    printf '  %-14s %8s ms %8s MiB\n' "${entry%%|*}" "$(launch_of "${entry%%|*}")" "$(rss_of "${entry%%|*}")"
done
tl=$(launch_of tessarin) ml=$(launch_of minimal-sdl2) tr=$(rss_of tessarin) mr=$(rss_of minimal-sdl2)
echo "  tessarin $(awk -v a="$tl" -v b="$ml" 'BEGIN {printf "%.2f", a / b}')x the minimal window's launch: $(verdict "$tl" "$(awk -v b="$ml" 'BEGIN {print b * 1.1}')");" \
    "memory $(awk -v a="$tr" -v b="$mr" 'BEGIN {printf "%+.1f", a - b}') MiB: $(verdict "$tr" "$(awk -v b="$mr" 'BEGIN {print b + 4}')")"
echo
measure_launch() {  # $1: name, the rest: the command; leaves the last run's pid in lastpid
    local name=$1 times=() line
    shift
    for _ in $(seq "$runs"); do
        line=$(cd "$work/game" && "$work/mapwait" "$@" 2>/dev/null) ||
            line=$(cd "$work/game" && "$work/mapwait" "$@" 2>/dev/null) ||  # once more: a slow start
            { echo "$name: no window"; return 1; }
        times+=("${line% *}")
        kill "${line#* }" 2>/dev/null
        sleep 0.3
    done
    line=$(cd "$work/game" && "$work/mapwait" "$@" 2>/dev/null)
    lastpid=${line#* }
    pids+=("$lastpid")
    launch=$(printf '%s\n' "${times[@]}" | median)
}
idle_row() {  # $1: name, $2: pid, $3: launch or ""
    local w c
    read -r w c <<<"$(idle "$2")"
    printf '%-24s %9s %9s MiB %10s %9s %%   %s\n' "$1" "${3:+$3 ms}" "$(rss_mib "$2")" "$w" "$c" \
        "$(awk -v w="$w" -v c="$c" 'BEGIN {print (w == 0 && c == 0 ? "met" : "NOT met")}')"
}

echo "== launch to window mapped (median of $runs), resident memory; idle over ${idle_s} s, all threads"
echo "   goal: 0 wake-ups a second and 0.00 % CPU while idle"
printf '%-24s %12s %13s %10s %11s\n' program launch RSS wakeups/s CPU
measure_launch "tessarin" "$tessarin" --scale 3 && {
    tpid=$lastpid
    wid=$(window_of "$tpid")
    sleep 3
    idle_row "tessarin (title)" "$tpid" "$launch"
    key Return; sleep 2
    idle_row "tessarin (menu)" "$tpid" ""
    key Return; sleep 3
    idle_row "tessarin (puzzle)" "$tpid" ""
    key Escape; sleep 3  # given up: with Hiscore + the table would show; this is the menu again
    kill "$tpid"
}
# The table: Options, Hiscore + on, back, Start, give up.
(cd "$work/game" && exec "$tessarin" --scale 3 >/dev/null 2>&1) &
game=$!
pids+=("$game")
wid=$(window_of "$game")
sleep 3
for k in Return Down Down Return Down Down Return Escape Up Up Return Escape; do key "$k"; sleep 1.6; done
sleep 2
idle_row "tessarin (table)" "$game" ""
kill "$game"
if [ -x /usr/games/sgt-fifteen ] && measure_launch "sgt-fifteen" /usr/games/sgt-fifteen; then
    sleep 3
    idle_row "sgt-puzzles fifteen" "$lastpid" "$launch"
    kill "$lastpid"
fi
if [ -x /usr/games/gnome-taquin ] && measure_launch "gnome-taquin" /usr/games/gnome-taquin; then
    sleep 3
    idle_row "gnome-taquin" "$lastpid" "$launch"
    kill "$lastpid"
fi

# ---- 2. The present at four sizes, and a fade at each ------------------------------------
# Title (a fade in), menu (out, in), Options (out, in), back (out, in): whole-picture presents
# are the fade steps, where every pixel changes.
present_run() {  # $1: size, $2: stats file
    start_game "$2" --scale 1 --stats
    [ -n "$wid" ] || { echo "  (no window at $1)"; stop_game; return; }
    xdotool windowsize "$wid" "${1%x*}" "${1#*x}"
    sleep 3
    for k in Return Down Down Return Escape; do key "$k"; sleep 1.8; done
    stop_game
}
echo
echo "== the present: one whole picture (a fade step), median and worst; goal <= 1 ms at 960x720,"
echo "   <= 5 ms at 3840x2160 (software); OpenGL on llvmpipe no slower than software"
printf '%-11s %-26s %-26s %-26s\n' size software "OpenGL (llvmpipe)" "OpenGL forced"
for size in 320x240 960x720 1920x1440 3840x2160; do
    present_run "$size" "$work/sw.$size"
    SDL_RENDER_DRIVER=opengl present_run "$size" "$work/gl.$size"
    SDL_RENDER_DRIVER=opengl SDL_FRAMEBUFFER_ACCELERATION=1 present_run "$size" "$work/glf.$size"
    sw=$(field "$work/sw.$size" "present time, whole" median)
    gl=$(field "$work/gl.$size" "present time, whole" median)
    glf=$(field "$work/glf.$size" "present time, whole" median)
    goal=$([ "$size" = 960x720 ] && echo 1 || { [ "$size" = 3840x2160 ] && echo 5; })
    printf '%-11s %-26s %-26s %-26s %s\n' "$size" \
        "$sw (worst $(field "$work/sw.$size" "present time, whole" worst))" \
        "$gl (worst $(field "$work/gl.$size" "present time, whole" worst))" \
        "$glf (worst $(field "$work/glf.$size" "present time, whole" worst))" \
        "${goal:+software $(verdict "$sw" "$goal"), }OpenGL $(verdict "$gl" "$(awk -v s="$sw" 'BEGIN {print s * 1.1}')")"
done
echo
# Every fade --stats saw: its steps written (64, one a retrace) and presented, and its length
# from the first step to the last (63 retraces, 898.8 ms); a fade whose presents were dropped
# is shown as such. With no wait between a fade's first step and the write before it, the two
# are seen as one step: a fade of 63 steps, one retrace shorter.
fade_check() {  # $1: the stats file; prints the fades line and a verdict
    local f
    f=$(stat_line "$1" "fades:")
    echo "$f" | sed 's/^/  /'
    echo "$f" | grep -o '[0-9]*/[0-9]* ([0-9.]* ms)' | tr -d '()' | awk -F'[/ ]' '
        {n++; if ($1 < 63 || $1 > 64) odd++; if ($2 < $1) short++
         d = $3 - 63 * 14.268; if ($1 == 63) d = $3 - 62 * 14.268; if (d < 0) d = -d; if (d > w) w = d}
        END {printf "  %d fades, %d not of 64 steps, %d with steps not presented; off by at most %.1f ms: %s\n",
                    n, odd, short, w, (n > 0 && odd == 0 && w <= 14.27 ? "met" : "NOT met")}'
}
echo "== fades: 64 retraces, 913.1 ms +- 14.27 (first step to last: 63 retraces, 898.8 ms)"
for size in 320x240 960x720 1920x1440 3840x2160; do
    for r in sw gl; do
        echo "$size $r"
        fade_check "$work/$r.$size"
    done
done
# A resize in the middle of a fade drops presents, never retraces: the fade is reported with
# the steps it presented.
start_game "$work/midfade" --scale 3 --stats
sleep 3
key Return; sleep 0.3
xdotool windowsize "$wid" 1280 960; sleep 0.1; xdotool windowsize "$wid" 640 480; sleep 0.1
xdotool windowsize "$wid" 1280 960
sleep 2
stop_game
echo "resized in the middle of the menu's fades"
fade_check "$work/midfade"

# ---- 3. Out of sight ----------------------------------------------------------------------
echo
echo "== out of sight: the cover screen pulsing (18 pictures a second), then unmapped 5 s, shown,"
echo "   covered by another window 5 s, shown; goal: no present while out of sight, one when seen"
start_game "$work/hidden" --scale 3 --stats
sleep 3
key Return; sleep 2; key F12; sleep 2
seen=$("$work/xprobe" damage "$wid" 5)
xdotool windowunmap "$wid"; sleep 5; xdotool windowmap "$wid"
after_map=$("$work/xprobe" damage "$wid" 1)
"$work/xprobe" cover >/dev/null &
coverer=$!
sleep 5
kill "$coverer"
wait "$coverer" 2>/dev/null
after_cover=$("$work/xprobe" damage "$wid" 1)
key F12; sleep 1
stop_game
echo "  damage events: $seen in 5 s seen; after mapping $after_map in 1 s, after uncovering $after_cover in 1 s"
grep -E "^(presents left|out of sight|seen again)" "$work/hidden" | sed 's/^/  /'
held=$(stat_line "$work/hidden" "presents left" | sed -n 's/.*: \([0-9]*\) while hidden.*/\1/p')
hid=$(stat_line "$work/hidden" "out of sight" | sed -n 's/.*: \([0-9]*\) times.*/\1/p')
echo "  pictures held back while out of sight: ${held:-?} (about 18 a second); $(
    [ "${hid:-0}" -ge 2 ] && [ "$after_map" -ge 1 ] && [ "$after_cover" -ge 1 ] && echo met || echo "NOT met")"

# ---- 4. Key to picture --------------------------------------------------------------------
echo
echo "== key to picture at 960x720: XTest press to the window's first XDamage event (median of 40),"
echo "   and tessarin's --stats; goal <= 1 ms"
start_game "$work/keys" --scale 3 --stats
sleep 3
key Return; sleep 2
"$work/xprobe" keys "$wid" 40 1 Down Up >"$work/keys.t"
# The peers' first key after the same quiet, each on an X server of its own meanwhile, so
# that no probe takes the focus from another when the quiet ends.
peer_long_idle() {  # $1: name, the rest: command; prints "name figure" when done
    local name=$1 d p w
    shift
    start_x "$work/$name.display" 1920x1080x24 -noreset || { kill "$xpid"; echo "$name no-X-server"; return; }
    d=$xdisplay
    (cd "$work/game" && DISPLAY=$d exec "$@" >/dev/null 2>&1) &
    p=$!
    w=$(DISPLAY=$d window_of "$p")
    DISPLAY=$d xdotool windowsize "$w" 960 720 2>/dev/null
    settled "$p"
    # After Left, moved or blocked, Right always moves a tile: the key after the quiet answers.
    DISPLAY=$d "$work/xprobe" keys "$w" 1 1 Left >/dev/null
    DISPLAY=$d "$work/xprobe" keys "$w" 1 "$LONG_IDLE" Right >"$work/$name.long"
    kill "$p" "$xpid" 2>/dev/null
    echo "$name $(head -1 "$work/$name.long")"
}
if [ -n "${LONG_IDLE:-}" ]; then
    : >"$work/peers.long"
    for peer in sgt-fifteen gnome-taquin; do
        [ -x "/usr/games/$peer" ] && peer_long_idle "$peer" "/usr/games/$peer" >>"$work/peers.long" &
        pids+=($!)
    done
    "$work/xprobe" keys "$wid" 1 "$LONG_IDLE" Down >"$work/keys.long"
    wait "${pids[@]: -2}" 2>/dev/null  # the peers' probes, which began a moment later
fi
stop_game
t=$(grep -v misses "$work/keys.t" | median)
printf '  %-22s %8s ms  (%s)  %s\n' tessarin "$t" "$(grep misses "$work/keys.t")" "$(verdict "$t" 1)"
echo "  tessarin --stats: $(stat_line "$work/keys" "key to present")"
if [ -n "${LONG_IDLE:-}" ]; then
    t=$(head -1 "$work/keys.long")
    inside=$(sed -n 's/^key to present after the longest quiet ([0-9]* s): \([0-9.]*\) ms/\1/p' "$work/keys")
    echo "  after ${LONG_IDLE} s idle: $t ms (--stats: ${inside:-?} ms)  $(verdict "$t" 1);" \
        "the peers after the same quiet: $(sort "$work/peers.long" | awk '{printf "%s %s ms  ", $1, $2}')"
fi
peer_keys() {  # $1: name, the rest: command
    local name=$1 p w
    shift
    (cd "$work/game" && exec "$@" >/dev/null 2>&1) &
    p=$!
    pids+=("$p")
    w=$(window_of "$p")
    xdotool windowsize "$w" 960 720 2>/dev/null
    settled "$p"
    "$work/xprobe" keys "$w" 40 1 Left Right Up Down >"$work/peer.t"
    kill "$p"
    printf '  %-22s %8s ms  (%s)\n' "$name" "$(grep -v misses "$work/peer.t" | median)" "$(grep misses "$work/peer.t")"
}
[ -x /usr/games/sgt-fifteen ] && peer_keys sgt-fifteen /usr/games/sgt-fifteen
[ -x /usr/games/gnome-taquin ] && peer_keys gnome-taquin /usr/games/gnome-taquin

# ---- 5. The cover screen ------------------------------------------------------------------
# Every thread's CPU, and the game's own thread's wake-ups a tick (18.2065 a second): the limit
# is the tick and the retrace its pulse waits for.
echo
echo "== the cover screen at 960x720 over ${idle_s} s: CPU, all threads, goal <= 1 % of a core;"
echo "   wake-ups a tick of the game's thread, goal about 2 (<= 2.5)"
for program in "$tessarin" $before; do
    start_game /dev/null --scale 3
    sleep 3
    key Return; sleep 2; key F12; sleep 2
    threads "$game" >"$work/cover.0"
    read -r w c <<<"$(idle "$game")"
    threads "$game" >"$work/cover.1"
    main=$(awk -v p="$game" -v t="$idle_s" 'NR == FNR {s[$1] = $2; next} $1 == p {printf "%.2f", ($2 - s[$1]) / t / 18.2065}' \
        "$work/cover.0" "$work/cover.1")
    echo "  $([ "$program" = "$tessarin" ] && echo tessarin || echo before) cover: $c % CPU, $w wake-ups a second in all," \
        "$main a tick on the game's thread: $(verdict "$c" 1), $(verdict "$main" 2.5)"
    stop_game
done
program=$tessarin

# ---- 5b. Sliding tiles, and resizing -------------------------------------------------------
# 100 moves at 10 a second, each key pressed and let go at once (xprobe slide), Left and Right
# in turn so every move after the first is one; the peer's board the same way.
slide_row() {  # $1: name, $2: pid, $3: window
    local took
    threads "$2" >"$work/slide.0"
    took=$("$work/xprobe" slide "$3" 100 10 Left Right)
    threads "$2" >"$work/slide.1"
    awk -v p="$2" -v t="$took" -v name="$1" 'NR == FNR {s[$1] = $2; c[$1] = $3; next}
        $2 != "" {all += $2 - s[$1]; cpu += $3 - c[$1]; if ($1 == p) main = $2 - s[$1]}
        END {printf "  %-14s %6.1f a move (game thread) %6.1f a move (all) %6.2f %% CPU\n", name, main / 100, all / 100, 100 * cpu / 1e9 / t}' \
        "$work/slide.0" "$work/slide.1" | tee -a "$work/slide.t"
}
# The window resized between 960x720 and 800x600 ten times a second for 10 s: CPU of all threads.
resize_row() {  # $1: name, $2: pid, $3: window
    local before after t0 t1
    before=$(threads "$2" | awk '{s += $3} END {print s}')
    t0=$(date +%s.%N)
    for _ in $(seq 50); do
        xdotool windowsize "$3" 800 600; sleep 0.1; xdotool windowsize "$3" 960 720; sleep 0.1
    done
    t1=$(date +%s.%N)
    after=$(threads "$2" | awk '{s += $3} END {print s}')
    awk -v n="$1" -v c=$((after - before)) -v a="$t0" -v b="$t1" \
        'BEGIN {printf "  %-14s %6.2f %% CPU\n", n, 100 * c / 1e9 / (b - a)}' | tee -a "$work/resize.t"
}
echo
echo "== sliding tiles at 10 moves a second (puzzle, 960x720): wake-ups a move and CPU; goal: the"
echo "   game's thread about 8 a move (<= 9: the key, the move count's retrace, the five timed"
echo "   notes, the tick after a key), CPU at most sgt-fifteen's"
: >"$work/slide.t"
for program in "$tessarin" $before; do
    start_game /dev/null --scale 3
    sleep 3
    key Return; sleep 2; key Return; sleep 3
    slide_row "$([ "$program" = "$tessarin" ] && echo tessarin || echo before)" "$game" "$wid"
    stop_game
done
program=$tessarin
if [ -x /usr/games/sgt-fifteen ]; then
    (cd "$work/game" && exec /usr/games/sgt-fifteen >/dev/null 2>&1) &
    peer=$!
    pids+=("$peer")
    pw=$(window_of "$peer")
    xdotool windowsize "$pw" 960 720 2>/dev/null
    settled "$peer"
    slide_row sgt-fifteen "$peer" "$pw"
    kill "$peer"
fi
tm=$(awk '$1 == "tessarin" {print $2}' "$work/slide.t")
tc=$(awk '$1 == "tessarin" {print $(NF - 2)}' "$work/slide.t")
pc=$(awk '$1 == "sgt-fifteen" {print $(NF - 2)}' "$work/slide.t")
echo "  wake-ups: $(verdict "$tm" 9); CPU beside sgt-fifteen's: $(verdict "$tc" "${pc:-100}")"
echo
echo "== resizing 10 times a second for 10 s (960x720 and 800x600, at the title): CPU, all"
echo "   threads; goal at most sgt-fifteen's"
: >"$work/resize.t"
for program in $before "$tessarin"; do
    start_game "$work/resize" --scale 3 --stats
    sleep 3
    resize_row "$([ "$program" = "$tessarin" ] && echo tessarin || echo before)" "$game" "$wid"
    stop_game
done
program=$tessarin
if [ -x /usr/games/sgt-fifteen ]; then
    (cd "$work/game" && exec /usr/games/sgt-fifteen >/dev/null 2>&1) &
    peer=$!
    pids+=("$peer")
    pw=$(window_of "$peer")
    settled "$peer"
    resize_row sgt-fifteen "$peer" "$pw"
    kill "$peer"
fi
echo "  tessarin's presents: $(stat_line "$work/resize" "frames presented")"
tc=$(awk '$1 == "tessarin" {print $2}' "$work/resize.t")
pc=$(awk '$1 == "sgt-fifteen" {print $2}' "$work/resize.t")
echo "  $(verdict "$tc" "${pc:-100}")"

# ---- 6. Notes -----------------------------------------------------------------------------
echo
echo "== notes: SDL's disk audio driver (the raw square wave) against the headless speaker log"
echo "   goal: every length, and every start from its effect's first note, within 0.1 ms"
moves=(Down Down Up Down Return Down Escape Up Up Down Up)
{
    printf 'key Enter\nidle\n'
    for k in "${moves[@]}"; do
        case $k in Return) k=Enter ;; Escape) k=Esc ;; esac  # the script's names for them
        printf 'key %s\nidle\nwait 1000\n' "$k"
    done
} >"$work/speaker.script"
(cd "$work/game" && "$build/tessarin-run" --script "$work/speaker.script" --speaker-log "$work/speaker.log" >/dev/null 2>&1)
SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work/speaker.raw" start_game /dev/null --scale 2 --speaker-filter off
sleep 3
key Return; sleep 1.5
for k in "${moves[@]}"; do key "$k"; sleep 1.2; done  # within 2 s: the device stays open
stop_game
python3 "$here/notes.py" "$work/speaker.raw" "$work/speaker.log" | sed 's/^/  /'
