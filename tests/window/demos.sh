#!/usr/bin/env bash
# tests/window/demos.sh — demos taken in the real window replay exactly: games played under
# Xvfb by random keys, moves and clicks, each recorded with --record and verified by the
# runner; the flight recorder keeps a run unasked and --demos lists it; a demo played back in
# the window ends as it was recorded and leaves the player's table alone.
# usage: demos.sh TESSARIN TESSARIN_RUN DATA_DIR [GAMES]   (skips, exit 77, without Xvfb or xdotool)
set -uo pipefail
tessarin=$1
runner=$2
data=$3
games=${4:-20}
# shellcheck source=tests/window/lib.sh
. "$(dirname "$0")/lib.sh"
window_setup demos 1280x1024x24
export TMPDIR=$work/tmp  # where the scratch directories of --play go, to be seen gone
mkdir -p "$TMPDIR"

keys=(Return Return Return Up Down Left Right Left Right Escape a n space F12 BackSpace)
# One random game: the pauses between the random inputs are part of the input, what a player's
# hesitation is; nothing here waits for a state by time.
random_game() {
    local n x y
    for n in $(seq 40); do
        case $((RANDOM % 6)) in
            0) read -r x y <<<"$(win_xy $((RANDOM % 320)) $((RANDOM % 200)))"
               xdotool mousemove --window "$wid" "$x" "$y" ;;
            1) xdotool click --window "$wid" $((RANDOM % 2 ? 1 : 3)) ;;
            *) xdotool key --window "$wid" "${keys[RANDOM % ${#keys[@]}]}" ;;
        esac
        sleep "0.0$((RANDOM % 8))"
    done
}
game_gone() { ! kill -0 "$game_pid" 2>/dev/null; }
# Plays in $1 (a copy of the data), with the options after it; random input, then a quit signal.
play_window() {
    local dir=$1
    shift
    (cd "$dir" && exec "$tessarin" --scale 2 "$@" >"$dir/out" 2>"$dir/err") &
    game_pid=$!
    within 10 window_up || fail "no window: $(cat "$dir/err")"
    random_game
    kill -TERM "$game_pid"
    within 20 game_gone || fail "the game did not end on SIGTERM"
    wait "$game_pid"
    game_pid=
}

mkdir -p "$work/game"
cp "$data"/* "$work/game/"
for i in $(seq "$games"); do
    play_window "$work/game" --record "$work/g$i.demo"
    verdict=$(cd "$work/game" && "$runner" --verify "$work/g$i.demo" 2>&1) ||
        { KEEP=1; fail "game $i: $verdict (kept in $work)"; }
    echo "ok: game $i verified, $(wc -c <"$work/g$i.demo") bytes"
done

# A click on a game that has waited a long while still counts: the press comes in at its own
# moment, not at the start of the wait. The right button gives the puzzle up: the demo so far,
# replayed, stops at the menu, no board on the screen.
settle() { within 30 game_quiet 0.08 || fail "the game never waited for the player"; }
(cd "$work/game" && exec "$tessarin" --scale 2 --record "$work/click.demo" >/dev/null 2>&1) &
game_pid=$!
within 10 window_up || fail "no window"
settle
for key in Return Return; do xdotool key --window "$wid" "$key"; settle; done
board=$(cd "$work/game" && "$runner" --play "$work/click.demo" 2>&1 >/dev/null | grep -c '^board:')
[ "$board" = 1 ] || fail "the puzzle did not start"
within 10 game_quiet 1.5 || fail "the game never waited long"
xdotool click --window "$wid" 3
settle
board=$(cd "$work/game" && "$runner" --play "$work/click.demo" 2>&1 >/dev/null | grep -c '^board:')
[ "$board" = 0 ] || fail "a right click after a long wait did not give the puzzle up"
kill -TERM "$game_pid"
within 20 game_gone || fail "the game did not end on SIGTERM"
wait "$game_pid"
game_pid=
echo "ok: a click after a long wait"

# The flight recorder keeps the run nobody asked to record, and --demos lists it.
play_window "$work/game"
kept=("$XDG_STATE_HOME"/tessarin/demos/*.demo)
[ -f "${kept[0]}" ] || fail "the flight recorder kept nothing in $XDG_STATE_HOME/tessarin/demos"
listed=$("$tessarin" --demos)
grep -q "^$(basename "${kept[0]}" .demo)  " <<<"$listed" || fail "--demos does not list it: $listed"
(cd "$work/game" && "$runner" --verify "${kept[0]}" >/dev/null 2>&1) || fail "the flight recorder's demo does not verify"
echo "ok: flight recorder"

# Taken over (Enter) while it plays, the game is the player's, and the flight recorder goes on
# recording it from the demo: that recording verifies too.
rm -f "$XDG_STATE_HOME"/tessarin/demos/*.demo
(cd "$work/game" && exec "$tessarin" --scale 2 --play "$work/g2.demo" >/dev/null 2>"$work/take.err") &
game_pid=$!
within 10 window_up || fail "no window for --play: $(cat "$work/take.err")"
xdotool key --window "$wid" Return
random_game
kill -TERM "$game_pid"
within 20 game_gone || fail "the game taken over did not end on SIGTERM"
wait "$game_pid"
game_pid=
taken=("$XDG_STATE_HOME"/tessarin/demos/*.demo)
[ -f "${taken[0]}" ] || fail "the game taken over was not recorded: $(cat "$work/take.err")"
verdict=$(cd "$work/game" && "$runner" --verify "${taken[0]}" 2>&1) || fail "the game taken over: $verdict"
echo "ok: taken over, and recorded on"

# Played back in the window, the demo ends where it did, and the player's table is untouched.
printf 'the player' >"$work/game/hiscore.dat"
(cd "$work/game" && exec "$tessarin" --scale 2 --play "$work/g1.demo" >"$work/play.out" 2>"$work/play.err") &
game_pid=$!
within 10 window_up || fail "no window for --play: $(cat "$work/play.err")"
within 120 game_gone || fail "the demo played in the window did not end"
wait "$game_pid"
game_pid=
[ "$(cat "$work/game/hiscore.dat")" = "the player" ] || fail "--play touched the player's table"
scratch=$(ls -d "${TMPDIR:-/tmp}"/tessarin-demo-* 2>/dev/null | grep -c .)
[ "$scratch" = 0 ] || fail "--play left its scratch directory behind"
echo "ok: played in the window"
