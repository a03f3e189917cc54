#!/usr/bin/env bash
# tests/window/run.sh — the real window: plays tessarin under Xvfb with xdotool (title, menu
# moves, Options, a puzzle with a click on a neighbour, F12 twice, the menu again, quit) and
# holds the window, after every step, against the headless runner's dump of the same moment.
# Each step waits until the window shows what it should, with a deadline, never for a set time.
# usage: run.sh TESSARIN DATA_DIR LOOK      (skips, exit 77, without Xvfb or xdotool)
set -uo pipefail
tessarin=$1
data=$2
look=$3
# shellcheck source=tests/window/lib.sh
. "$(dirname "$0")/lib.sh"

# ---- An X server of our own, the game's data, the environment the comparison needs ----------
window_setup window 1280x1024x24
mkdir -p "$work/win" "$work/head"
cp "$data"/* "$work/win/"
cp "$data"/* "$work/head/"
seed=4660
W=960 H=720  # --scale 3: every game pixel 3 wide and 3.6 tall

# The headless run first, to learn where its hole is.
{
    printf 'mouse %s\nidle\ndump %s\n' "$park" "$work/title.bin"
    script_of "${menu_steps[@]}"
    echo board
} >"$work/head/probe.script"
headless probe.script /dev/null
hole_ref=$(grep -o 'board:.*' "$work/probe.script.err" |
    awk '{for (i = 2; i <= NF; i++) if ($i == 16) print i - 1}')
[ -n "$hole_ref" ] || fail "the headless run shows no board: $(cat "$work/probe.script.err")"
click_ref=$(neighbour "$hole_ref")
read -r cx cy <<<"$(cell_xy "$click_ref")"
click_ref_box=$(box "$cx" "$cy")
quit_masks="--mask $(menu_box "$cx" "$cy")"  # the window adds its own pointer's below
quit_steps=("quit1 Down" "quit2 Down" "quit3 Down" "quit4 Down" "quitbox Return" "quitbox1 Down")
{
    cat "$work/head/probe.script"
    printf 'mouse %s %s\nclick left\nidle\ndump %s\n' "$cx" "$cy" "$work/moved.bin"
    printf 'key F12\nwait 1000\ndump %s\n' "$work/cover.bin"
    printf 'key F12\nidle\ndump %s\n' "$work/back.bin"
    printf 'click right\nidle\ndump %s\n' "$work/menu4.bin"
    script_of "${quit_steps[@]}"
    echo "key Enter"
} >"$work/head/full.script"
headless full.script "$work/head.out" || fail "headless run: $(cat "$work/full.script.err")"

# ---- The window ---------------------------------------------------------------------------
(cd "$work/win" && exec "$tessarin" --scale 3 --seed $seed --stats >"$work/win.out" \
    2>"$work/win.err") &
game_pid=$!
within 10 window_up || fail "no window appeared: $(cat "$work/win.err")"

expect title  # the console's lines fade out, the title fades in
point 10 10
point $park  # after the driver's reset at start-up, as the script's first line
steps "${menu_steps[@]}"

hole_win=$("$look" find "$wid" $W $H "$work/puzzle.bin" "$hole_ref")
[ "$hole_win" != none ] || fail "no hole found in the window's board"
click_win=$(neighbour "$hole_win")
read -r wx wy <<<"$(cell_xy "$click_win")"
point "$wx" "$wy"
click 1
pointers="--mask $click_ref_box --mask $(box "$wx" "$wy")"
# shellcheck disable=SC2086
expect moved --board $pointers --cell "$click_win" "$click_ref"
echo "ok: the clicked tile slid into the hole"

xdotool key --window "$wid" F12  # the cover pulses: its colour 240 is left out
# shellcheck disable=SC2086
expect cover --board --skip-colour 240 $pointers
xdotool key --window "$wid" F12
# shellcheck disable=SC2086
expect back --board $pointers
click 3
quit_masks="$quit_masks --mask $(menu_box "$wx" "$wy")"
# shellcheck disable=SC2086
expect menu4 $quit_masks
for step in "${quit_steps[@]}"; do steps "$step $quit_masks"; done

xdotool key --window "$wid" Return
game_over() { ! kill -0 "$game_pid" 2>/dev/null; }
within 10 game_over || fail "the game did not end after Quit"
wait "$game_pid"
code=$?
game_pid=
[ $code -eq 0 ] || fail "exit code $code: $(cat "$work/win.err")"
diff "$work/head.out" "$work/win.out" >/dev/null ||
    fail "console lines differ: $(diff "$work/head.out" "$work/win.out")"
echo "ok: quit, exit code 0, the console's lines as headless"
grep -E 'frames|fades|interval|key to|cpu' "$work/win.err" | sed 's/^/  /'
echo "window test passed"
