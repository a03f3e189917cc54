#!/usr/bin/env bash
# tools/readme-pictures.sh — takes the README's pictures from the real window under Xvfb, at
# 960x720 (the 4:3 picture at --scale 3): a level-1 puzzle in Reveal mode with its top row home
# (docs/screenshot.png) and a level-3 puzzle in Picture mode half put together
# (docs/picture-mode.png). Each step waits for what the window should show, as the window
# tests do. Needs Xvfb, xdotool and ImageMagick's convert.
# usage: tools/readme-pictures.sh BUILD_DIR
set -uo pipefail
build=$(cd "$1" && pwd)
cd "$(dirname "$0")/.."
docs=$PWD/docs
tessarin=$build/tessarin
look=$build/tests/window_look
probe=$build/tests/window_probe
solve=$build/tests/window_solve
# shellcheck source=tests/window/lib.sh
. tests/window/lib.sh
window_setup pictures 1280x1024x24
mkdir -p "$work/head" "$work/win"
cp "$build/data"/* "$work/head/"
cp "$build/data"/* "$work/win/"
seed=4660
W=960 H=720
whole_board="--mask 60,20,259,179"  # a board dealt otherwise than the headless one's

# The window's board, read cell by cell against the number tiles and the level's pieces.
read_board() {  # $1: numbers dump, $2 its board, $3: pieces dump, $4 its board
    local numbers=($2) pieces=($4) by_number by_piece c=0 n p tiles=()
    by_number=$("$look" cells "$wid" $W $H "$1" --mask "$board_box")
    by_piece=$("$look" cells "$wid" $W $H "$3" --mask "$board_box")
    read -r -a p <<<"$by_piece"
    for n in $by_number; do
        if [ "$n" != 0 ]; then tiles+=("${numbers[$((n - 1))]}")
        elif [ "${p[$c]}" != 0 ]; then tiles+=("${pieces[$((${p[$c]} - 1))]}")
        else fail "window cell $((c + 1)) shows no tile"; fi
        c=$((c + 1))
    done
    echo "${tiles[*]}"
}

# The solution's first moves, up to the one that brings cells 1..$2 home.
moves_until_home() {  # $1: board, $2: cells, then the solver's options
    local board=($1) upto=$2 hole i key cell done=0
    shift 2
    for i in "${!board[@]}"; do [ "${board[$i]}" = 16 ] && hole=$i; done
    # shellcheck disable=SC2068
    while read -r key cell && [ $done = 0 ]; do
        echo "$key $cell"
        board[$hole]=${board[$((cell - 1))]}
        board[$((cell - 1))]=16
        hole=$((cell - 1))
        done=1
        for ((i = 0; i < upto; i++)); do [ "${board[$i]}" = $((i + 1)) ] || done=0; done
    done < <("$solve" "$@" ${board[@]})
}

corner=$(box 255 160)  # where the pointer waits while the moves are played, out of the way
shoot() {  # $1: the PNG to write; the last wait saw the window as it now stays
    "$probe" shot "$wid" "$work/shot.ppm" || fail "no shot"
    convert "$work/shot.ppm" "$1" || fail "no PNG"
    echo "wrote $1"
}

# ---- Level 1, Reveal mode -------------------------------------------------------------------
reveal_steps=("menu Return --mask $menu_box" "reveal Return $whole_board --mask $board_box")
deal reveal "${reveal_steps[@]}" >/dev/null
# The window deals its own board: it is read against the same tiles as numbers (Game 2) and
# as the level's pieces (Game 3).
numbers_board=$(deal numbers "${menu_steps[@]}")
cp "$work/puzzle.bin" "$work/numbers.bin"
pieces_board=$(deal pieces "${menu_steps[@]:0:8}" "options5 Return --mask $menu_box" "${menu_steps[@]:8}")
cp "$work/puzzle.bin" "$work/pieces.bin"

start() {
    (cd "$work/win" && exec "$tessarin" --scale 3 --seed $seed >/dev/null 2>"$work/win.err") &
    game_pid=$!
    wid=
    within 10 window_up || fail "no window: $(cat "$work/win.err")"
    expect title
    point 10 10
    point $park
}
start
steps "${reveal_steps[@]}"
board=$(read_board "$work/numbers.bin" "$numbers_board" "$work/pieces.bin" "$pieces_board")
point 255 160
moves=$(moves_until_home "$board" 4)
# A move ends with the move counter drawn anew, so each key waits for the counter to change.
strip_sum() { "$probe" sum "$wid" 0 673 959 719; }
n=0
while read -r key _; do
    n=$((n + 1))
    before=$(strip_sum)
    xdotool key --window "$wid" "$key"
    counted() { [ "$(strip_sum)" != "$before" ]; }
    within 10 counted || fail "move $n ($key) was not counted"
done <<<"$moves"
echo "ok: $n moves, the top row home"
shoot "$docs/screenshot.png"
kill "$game_pid"
wait "$game_pid" 2>/dev/null
game_pid=

# ---- Level 3, Picture mode ------------------------------------------------------------------
m="--mask $menu_box"
# After each screen the main menu starts again at Start.
level_steps=("menu Return $m" "l1 Down $m" "difficulty Return $m" "l2 Return $m" "l3 Return $m"
    "l4 Escape $m" "l5 Down $m" "l6 Down $m" "options Return $m" "o1 Down $m" "o2 Down $m"
    "o3 Down $m" "o4 Return $m" "o5 Return $m" "o6 Escape $m"
    "level3 Return --board --mask $board_box")
level3_board=$(deal level3 "${level_steps[@]}")
start
steps "${level_steps[@]}"
shown=$("$look" cells "$wid" $W $H "$work/level3.bin" --mask "$board_box")
ref=($level3_board)
board=
for r in $shown; do
    [ "$r" != 0 ] || fail "a window cell shows no piece: $shown"
    board="$board ${ref[$((r - 1))]}"
done
for i in "${!ref[@]}"; do [ "${ref[$i]}" = 16 ] && hole_ref=$((i + 1)); done
point 255 160
moves=$(moves_until_home "$board" 8 --level 3)
while read -r key cell; do
    xdotool key --window "$wid" "$key"
    verdict=$("$look" wait "$wid" $W $H "$work/level3.bin" 10 --board --cell "$cell" "$hole_ref" \
        --mask "$corner" --mask 0,187,319,199) || fail "move $key: $verdict"
done <<<"$moves"
shoot "$docs/picture-mode.png"
