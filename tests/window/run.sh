#!/usr/bin/env bash
# tests/window/run.sh — the real window: plays tessarin under Xvfb with xdotool (title, menu
# moves, Options, a puzzle with a click on a neighbour, F12 twice, quit) and holds screenshots at
# fixed points against the headless runner's snapshots of the same input.
# usage: run.sh TESSARIN DATA_DIR        (skips, exit 77, without Xvfb or xdotool)
set -uo pipefail
tessarin=$1
data=$2
here=$(cd "$(dirname "$0")" && pwd)
for tool in Xvfb xdotool import python3; do
    command -v "$tool" >/dev/null || { echo "window test skipped: no $tool"; exit 77; }
done

work=$(mktemp -d /tmp/tessarin_window.XXXXXX)
xvfb_pid=
game_pid=
cleanup() {
    if [ -n "$game_pid" ]; then  # the game first, while its display still stands
        kill "$game_pid" 2>/dev/null
        for _ in $(seq 20); do kill -0 "$game_pid" 2>/dev/null || break; sleep 0.1; done
        kill -9 "$game_pid" 2>/dev/null
    fi
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
    [ -n "${KEEP:-}" ] || rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "FAIL: $*"
    exit 1
}

# ---- An X server of our own, the game's data, the environment the comparison needs ----------
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp >"$work/xvfb.log" 2>&1 3>"$work/display" &
xvfb_pid=$!
display=
for _ in $(seq 50); do
    display=$(grep -o '^[0-9]*' "$work/display" 2>/dev/null | head -1)
    [ -n "$display" ] && break
    sleep 0.1
done
[ -n "$display" ] || fail "Xvfb did not start"
export DISPLAY=":$display"
export SDL_RENDER_DRIVER=software SDL_FRAMEBUFFER_ACCELERATION=0 SDL_AUDIODRIVER=dummy
command -v xset >/dev/null && xset r off
mkdir -p "$work/win" "$work/head"
cp "$data"/* "$work/win/"
cp "$data"/* "$work/head/"
seed=4660
W=960 H=720  # --scale 3: every game pixel 3 wide and 3.6 tall

# ---- The steps: what the player does, in xdotool and in the runner's script ------------------
park="250 150"  # where the pointer rests, in game pixels (the menu and board clamp it)
box() {         # the pointer's 16x16 box (hot spot at column 4) at a game pixel
    echo "$(($1 - 4)),$2,$(($1 + 11)),$(($2 + 15))"
}
menu_box() {  # the pointer at a game pixel, clamped into the menu's area
    local x=$1 y=$2
    ((x < 99)) && x=99
    ((x > 200)) && x=200
    ((y < 45)) && y=45
    ((y > 130)) && y=130
    box $x $y
}
menu_box=$(menu_box 250 150)  # the parked pointer, clamped into the menu's area
board_box=$(box 200 130)  # the menu clamped it; the board keeps it

win_xy() {  # the window point at the centre of a game pixel
    echo "$(((3 * $1) + 1)) $(((36 * $2 + 18) / 10))"
}
cell_xy() {  # the centre of board cell 1..16
    echo "$((60 + 50 * (($1 - 1) % 4) + 25)) $((20 + 40 * (($1 - 1) / 4) + 20))"
}
neighbour() {  # a cell beside cell $1 on the board
    local c=$1
    if [ $(((c - 1) % 4)) -gt 0 ]; then echo $((c - 1)); else echo $((c + 1)); fi
}

script_head="mouse $park
idle
snap $work/title.ref
key Enter
idle
snap $work/menu.ref
key Down
key Down
idle
snap $work/menu2.ref
key Enter
idle
snap $work/options.ref
key Down
key Down
key Down
key Enter
idle
snap $work/options2.ref
key Esc
idle
snap $work/menu3.ref
key Up
key Up
key Enter
idle
snap $work/puzzle.ref
board"

# The headless run first, to learn where its hole is.
(cd "$work/head" && echo "$script_head" >probe.script &&
    "$tessarin" --headless --script probe.script --seed $seed >/dev/null 2>"$work/probe.err")
hole_ref=$(grep -o 'board:.*' "$work/probe.err" | awk '{for (i = 2; i <= NF; i++) if ($i == 16) print i - 1}')
[ -n "$hole_ref" ] || fail "the headless run shows no board: $(cat "$work/probe.err")"
click_ref=$(neighbour "$hole_ref")
read -r cx cy <<<"$(cell_xy "$click_ref")"
click_ref_box=$(box "$cx" "$cy")
script="$script_head
mouse $cx $cy
click left
idle
snap $work/moved.ref
key F12
wait 1000
dump $work/cover.bin
snap $work/cover.ref
key F12
idle
snap $work/back.ref
click right
idle
snap $work/menu4.ref
key Down
key Down
key Down
key Down
key Enter
key Down
key Enter"
(cd "$work/head" && echo "$script" >full.script &&
    "$tessarin" --headless --script full.script --seed $seed >"$work/head.out" 2>"$work/head.err")
[ $? -eq 0 ] || fail "headless run: $(cat "$work/head.err")"
for f in "$work"/*.ref; do convert "png:$f" -depth 8 "rgb:${f%.ref}.refrgb"; done

# ---- The window ---------------------------------------------------------------------------
(cd "$work/win" && exec "$tessarin" --scale 3 --seed $seed --stats >"$work/win.out" 2>"$work/win.err") &
game_pid=$!
wid=
for _ in $(seq 100); do
    wid=$(xdotool search --name '^Tessarin$' 2>/dev/null | head -1)
    [ -n "$wid" ] && break
    sleep 0.05
done
[ -n "$wid" ] || fail "no window appeared: $(cat "$work/win.err")"
sleep 0.3
read -r geometry_w geometry_h <<<"$(xwininfo -id "$wid" | awk '/Width:/ {w = $2} /Height:/ {h = $2} END {print w, h}')"
[ "$geometry_w" = $W ] && [ "$geometry_h" = $H ] || fail "window is ${geometry_w}x$geometry_h, not ${W}x$H"

point() {  # move the host pointer over a game pixel
    read -r px py <<<"$(win_xy "$1" "$2")"
    xdotool mousemove --window "$wid" "$px" "$py"
}
shot() {  # $1: name; waits until the picture has stood still, then keeps it
    local prev=
    for _ in $(seq 40); do
        sleep 0.25
        import -window "$wid" -depth 8 "rgb:$work/$1.now" 2>/dev/null || continue
        if [ -n "$prev" ] && cmp -s "$work/$1.now" "$prev"; then
            mv "$work/$1.now" "$work/$1.win"
            return
        fi
        mv "$work/$1.now" "$work/$1.prev"
        prev="$work/$1.prev"
    done
    fail "$1: the picture never stood still"
}
check() {  # $1: name, then compare.py's options
    local name=$1
    shift
    local verdict
    verdict=$(python3 "$here/compare.py" "$work/$name.win" $W $H "$work/$name.refrgb" "$@")
    [ $? -eq 0 ] || fail "$name: $verdict"
    echo "ok: $name"
}
keys() {
    for k in "$@"; do
        xdotool key --window "$wid" "$k"
        sleep 0.15
    done
}

sleep 2.5  # the console's lines fade out, the title fades in
shot title && check title
point 10 10
point $park  # after the driver's reset at start-up, as the script's first line
keys Return && sleep 1 && shot menu && check menu --mask "$menu_box"
keys Down Down && shot menu2 && check menu2 --mask "$menu_box"
keys Return && sleep 1 && shot options && check options --mask "$menu_box"
keys Down Down Down Return && shot options2 && check options2 --mask "$menu_box"
keys Escape && sleep 1 && shot menu3 && check menu3 --mask "$menu_box"
keys Up Up Return && sleep 1.5 && shot puzzle && check puzzle --board --mask "$board_box"

hole_win=$(python3 "$here/compare.py" --find "$work/puzzle.win" $W $H "$work/puzzle.refrgb" "$hole_ref")
[ "$hole_win" != none ] || fail "no hole found in the window's board"
click_win=$(neighbour "$hole_win")
read -r wx wy <<<"$(cell_xy "$click_win")"
point "$wx" "$wy"
sleep 0.2
xdotool click --window "$wid" 1
shot moved && check moved --board --mask "$click_ref_box" --mask "$(box "$wx" "$wy")"
moved_hole=$(python3 "$here/compare.py" --find "$work/moved.win" $W $H "$work/puzzle.refrgb" "$hole_ref")
[ "$moved_hole" = "$click_win" ] || fail "the click did not move the tile: hole at $moved_hole"
echo "ok: the clicked tile slid into the hole"

keys F12 && sleep 1.5 && import -window "$wid" -depth 8 "rgb:$work/cover.win"  # it pulses: one shot
check cover --board --dump "$work/cover.bin" --skip-colour 240 --mask "$click_ref_box" --mask "$(box "$wx" "$wy")"
keys F12 && shot back && check back --board --mask "$click_ref_box" --mask "$(box "$wx" "$wy")"
xdotool click --window "$wid" 3
sleep 1.5 && shot menu4 && check menu4 --mask "$(menu_box "$cx" "$cy")" --mask "$(menu_box "$wx" "$wy")"

keys Down Down Down Down Return Down Return
for _ in $(seq 100); do
    kill -0 "$game_pid" 2>/dev/null || break
    sleep 0.1
done
kill -0 "$game_pid" 2>/dev/null && fail "the game did not end after Quit"
wait "$game_pid"
code=$?
game_pid=
[ $code -eq 0 ] || fail "exit code $code: $(cat "$work/win.err")"
diff <(cat "$work/head.out") "$work/win.out" >/dev/null || fail "console lines differ: $(diff "$work/head.out" "$work/win.out")"
echo "ok: quit, exit code 0, the console's lines as headless"
grep -E 'frames|fades|interval|key to|cpu' "$work/win.err" | sed 's/^/  /'
echo "window test passed"
