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
for tool in Xvfb xdotool; do
    command -v "$tool" >/dev/null || { echo "window test skipped: no $tool"; exit 77; }
done

work=$(mktemp -d /tmp/tessarin_window.XXXXXX)
xvfb_pid=
game_pid=
cleanup() {
    if [ -n "$game_pid" ]; then  # the game first, while its display still stands
        kill "$game_pid" 2>/dev/null
        for _ in $(seq 100); do kill -0 "$game_pid" 2>/dev/null || break; sleep 0.02; done
        kill -9 "$game_pid" 2>/dev/null
        wait "$game_pid" 2>/dev/null
    fi
    if [ -n "$xvfb_pid" ]; then  # and gone before we are: nothing of ours outlives the test
        kill "$xvfb_pid" 2>/dev/null
        wait "$xvfb_pid" 2>/dev/null
    fi
    [ -n "${KEEP:-}" ] || rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "FAIL: $*"
    exit 1
}
# Polls `$@` until it succeeds, for at most $1 seconds.
within() {
    local deadline=$((SECONDS + $1 + 1))
    shift
    until "$@"; do
        ((SECONDS < deadline)) || return 1
        sleep 0.02
    done
}

# ---- An X server of our own, the game's data, the environment the comparison needs ----------
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp >"$work/xvfb.log" 2>&1 3>"$work/display" &
xvfb_pid=$!
display_up() {
    display=$(grep -o '^[0-9]*' "$work/display" 2>/dev/null | head -1)
    [ -n "$display" ]
}
within 10 display_up || fail "Xvfb did not start"
export DISPLAY=":$display"
export SDL_RENDER_DRIVER=software SDL_FRAMEBUFFER_ACCELERATION=0 SDL_AUDIODRIVER=dummy
export HOME=$work XDG_DATA_HOME=$work/share XDG_CONFIG_HOME=$work/config
command -v xset >/dev/null && xset r off
mkdir -p "$work/win" "$work/head"
cp "$data"/* "$work/win/"
cp "$data"/* "$work/head/"
seed=4660
W=960 H=720  # --scale 3: every game pixel 3 wide and 3.6 tall

# ---- Where things are, in game pixels ----------------------------------------------------
park="250 150"  # where the pointer rests (the menu and board clamp it)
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

# ---- The steps: a key each, then what the screen shows, as NAME KEY [look's options] --------
# Every key gets a step of its own: the game's input loops act on the last of the keys waiting,
# so the next key goes only once the screen shows the last one's doing.
menu_steps=(
    "menu Return --mask $menu_box"
    "menu1 Down --mask $menu_box"
    "menu2 Down --mask $menu_box"
    "options Return --mask $menu_box"
    "options1 Down --mask $menu_box"
    "options2 Down --mask $menu_box"
    "options3 Down --mask $menu_box"
    "options4 Return --mask $menu_box"
    "menu3 Escape --mask $menu_box"
    "menu3a Up --mask $menu_box"
    "menu3b Up --mask $menu_box"
    "puzzle Return --board --mask $board_box"
)
script_key() {  # the script's name for a key xdotool names
    case $1 in Return) echo Enter ;; Escape) echo Esc ;; *) echo "$1" ;; esac
}
script_of() {  # the script lines for steps "$@": the key, then the dump once the game is idle
    local step name key
    for step in "$@"; do
        read -r name key _ <<<"$step"
        printf 'key %s\nidle\ndump %s\n' "$(script_key "$key")" "$work/$name.bin"
    done
}

# The headless run first, to learn where its hole is.
{
    printf 'mouse %s\nidle\ndump %s\n' "$park" "$work/title.bin"
    script_of "${menu_steps[@]}"
    echo board
} >"$work/head/probe.script"
headless() {  # $1: the script, $2: where its console lines go; its messages go to $1.err
    (cd "$work/head" && "$tessarin" --headless --script "$1" --seed $seed >"$2" 2>"$work/$1.err")
}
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
window_up() { wid=$(xdotool search --name '^Tessarin$' 2>/dev/null | head -1); [ -n "$wid" ]; }
within 10 window_up || fail "no window appeared: $(cat "$work/win.err")"

point() {  # move the host pointer over a game pixel
    read -r px py <<<"$(win_xy "$1" "$2")"
    xdotool mousemove --window "$wid" "$px" "$py"
}
expect() {  # $1: name, then look's options: waits until the window shows that dump
    local name=$1 verdict
    shift
    verdict=$("$look" wait "$wid" $W $H "$work/$name.bin" 10 "$@") || fail "$name: $verdict"
    echo "ok: $name"
}
steps() {  # the steps "$@", their keys into the window
    local step name key opts
    for step in "$@"; do
        read -r name key opts <<<"$step"
        xdotool key --window "$wid" "$key"
        # shellcheck disable=SC2086  # the options are words
        expect "$name" $opts
    done
}

expect title  # the console's lines fade out, the title fades in
point 10 10
point $park  # after the driver's reset at start-up, as the script's first line
steps "${menu_steps[@]}"

hole_win=$("$look" find "$wid" $W $H "$work/puzzle.bin" "$hole_ref")
[ "$hole_win" != none ] || fail "no hole found in the window's board"
click_win=$(neighbour "$hole_win")
read -r wx wy <<<"$(cell_xy "$click_win")"
point "$wx" "$wy"
xdotool click --window "$wid" 1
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
xdotool click --window "$wid" 3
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
