#!/usr/bin/env bash
# tests/window/desktop.sh — the window as a player keeps it, under an Xvfb with no window manager:
#   scaling     --integer-scaling: every game pixel one whole a x b block at the sizes players use
#   fullscreen  Alt+Enter covers the screen and fits the picture to it, and gives the window back
#   prefs       size, place and full screen remembered, read back, overridden; a damaged file
#   volume      --volume 0 is silent, 50 half the peak of 100 (SDL's disk audio driver)
#   cyrillic    ё and Ё typed under a Russian layout are saved as е and Е in a high-score name,
#               and Alt held while the keypad types 1, 6, 0 as character A0h (а)
#   fit         a --scale or a remembered size larger than the screen shrinks to fit, one line
#               said; under openbox the window and its frame fit
#   copies      a second copy opens beside the first, with no window manager and under openbox
#   messages    a display that cannot be reached is named with SDL's reason; a data file missing,
#               with no terminal to read it on, is shown in a message box too
# Each step waits for what it expects with a deadline, never for a set time.
# usage: desktop.sh CASE TESSARIN DATA_DIR LOOK PROBE SOLVE   (skips, exit 77, without Xvfb)
set -uo pipefail
case_name=$1
tessarin=$2
data=$3
look=$4
probe=$5
solve=$6
# shellcheck source=tests/window/lib.sh
. "$(dirname "$0")/lib.sh"

seed=4660
W=960 H=720

# ---- Helpers of these tests -------------------------------------------------------------

start_game() {  # $1: the directory it plays in, then its options; sets game_pid and wid
    local dir=$1
    shift
    (cd "$dir" && exec "$tessarin" --seed $seed "$@" >"$work/game.out" 2>"$work/game.err") &
    game_pid=$!
    wid=
    within 10 window_up || fail "no window appeared: $(cat "$work/game.err")"
}
# Closes the window as a window manager's close button would; the game ends with code 0.
close_game() {
    "$probe" close "$wid"
    game_over() { ! kill -0 "$game_pid" 2>/dev/null; }
    within 10 game_over || fail "the game did not end when its window was closed"
    wait "$game_pid"
    local code=$?
    game_pid=
    [ $code -eq 0 ] || fail "exit code $code: $(cat "$work/game.err")"
}
geometry() {  # the window's X Y WIDTH HEIGHT
    eval "$(xdotool getwindowgeometry --shell "$wid" 2>/dev/null)"
    echo "${X:-?} ${Y:-?} ${WIDTH:-?} ${HEIGHT:-?}"
}
is_at() { [ "$(geometry)" = "$*" ]; }
at() {  # waits until the window stands at X Y WIDTH HEIGHT
    within 10 is_at "$@" || fail "the window is at $(geometry), not $*"
    echo "ok: the window at $*"
}
prefs_file() { echo "$work/config/tessarin/tessarin.conf"; }
has_line() { grep -qxF "$1" "$(prefs_file)" 2>/dev/null; }
has_lines() {
    local l
    for l in "$@"; do has_line "$l" || return 1; done
}
saved() {  # waits until the preferences file holds every line given
    within 10 has_lines "$@" || fail "the preferences lack one of '$*': $(cat "$(prefs_file)" 2>&1)"
    echo "ok: saved $*"
}
fits() {  # $1 x $2: waits until the window's whole drawable shows the title, 4:3, centred
    local verdict
    verdict=$("$look" wait "$wid" "$1" "$2" "$work/title.bin" 10) || fail "title at $1x$2: $verdict"
    echo "ok: the title fits $1x$2"
}
title_dump() {  # the title as the headless run shows it, for the window to be held against
    mkdir -p "$work/head" "$work/win"
    cp "$data"/* "$work/head/"
    cp "$data"/* "$work/win/"
    printf 'idle\ndump %s\n' "$work/title.bin" >"$work/head/title.script"
    headless title.script /dev/null  # it ends at the script's end, the game still running
    [ -s "$work/title.bin" ] || fail "headless run: $(cat "$work/title.script.err")"
}

# ---- Integer scaling ----------------------------------------------------------------------

test_scaling() {
    window_setup scaling 3840x2160x24
    title_dump
    start_game "$work/win" --integer-scaling --scale 3
    local size want got
    for size in "960 720 3 3" "1280 960 3 4" "1600 1200 5 6" "1920 1080 4 5" "3840 2160 9 10"; do
        read -r w h a b <<<"$size"
        xdotool windowmove "$wid" 0 0  # X reads only a window wholly on the screen
        xdotool windowsize "$wid" "$w" "$h"
        got=$("$probe" blocks "$wid" "$work/title.bin" 30) || fail "${w}x$h: $got"
        want="$a $b rows-of $b columns-of $a"
        [ "$got" = "$want" ] || fail "${w}x$h shows $got, not $want"
        echo "ok: ${w}x$h: every game pixel $a wide and $b tall, measured: $got"
    done
    close_game
    start_game "$work/win" --integer-scaling --square-pixels --scale 3
    xdotool windowmove "$wid" 0 0
    xdotool windowsize "$wid" 1920 1080
    got=$("$probe" blocks "$wid" "$work/title.bin" 30) || fail "square 1920x1080: $got"
    [ "$got" = "5 5 rows-of 5 columns-of 5" ] || fail "square pixels at 1920x1080 show $got"
    echo "ok: square pixels at 1920x1080: $got"
    close_game
}

# ---- Full screen without a window manager ------------------------------------------------

test_fullscreen() {
    window_setup fullscreen 1920x1080x24
    title_dump
    start_game "$work/win" --scale 3
    at 480 180 960 720  # centred
    fits 960 720
    xdotool key --window "$wid" alt+Return
    at 0 0 1920 1080
    fits 1920 1080
    xdotool key --window "$wid" alt+Return
    at 480 180 960 720
    fits 960 720
    close_game
    start_game "$work/win" --fullscreen --scale 2  # from the start, then back to its window
    at 0 0 1920 1080
    fits 1920 1080
    xdotool key --window "$wid" alt+Return
    at 640 300 640 480
    fits 640 480
    close_game
}

# ---- Preferences --------------------------------------------------------------------------

test_prefs() {
    window_setup prefs 1920x1080x24
    title_dump
    # The build tree's program started in a directory without data files plays like an installed
    # one: in the player's directory, with the build's data linked there.
    mkdir -p "$work/empty"
    start_game "$work/empty"
    at 320 60 1280 960  # as large as fits, centred
    fits 1280 960  # the player acts once the title shows
    [ "$(readlink "$work/share/tessarin/title.bif")" = "$data/title.bif" ] ||
        fail "the player's directory has no link to the build's data: $(ls -l "$work/share/tessarin")"
    echo "ok: started from an empty directory, it plays in the player's directory"
    [ ! -e "$(prefs_file)" ] || fail "a preferences file was written though nothing changed"
    xdotool windowsize "$wid" 1000 750
    xdotool windowmove "$wid" 100 80
    saved "window_width = 1000" "window_height = 750" "window_x = 100" "window_y = 80"
    xdotool windowsize "$wid" 1100 800
    close_game  # at once: the last change is still written
    saved "window_width = 1100" "window_height = 800"
    [ -z "$(find "$work/config/tessarin" -name '.tessarin.conf.*')" ] || fail "a temporary was left"

    start_game "$work/empty"  # read back
    at 100 80 1100 800
    xdotool key --window "$wid" alt+Return
    at 0 0 1920 1080
    saved "fullscreen = on"
    close_game
    start_game "$work/empty"  # full screen, as it was left; Alt+Enter gives the window back
    at 0 0 1920 1080
    xdotool key --window "$wid" alt+Return
    at 100 80 1100 800
    saved "fullscreen = off"
    close_game

    cp "$(prefs_file)" "$work/before.conf"
    start_game "$work/empty" --scale 2 --fullscreen --square-pixels --volume 30  # this run only
    at 0 0 1920 1080
    close_game
    cmp -s "$work/before.conf" "$(prefs_file)" || fail "options were saved: $(cat "$(prefs_file)")"
    echo "ok: options given on the command line were not saved"

    printf '# mine\nwindow_width = 700\nwindow_height = wide\nwindow_height = 525\nwindow_x = 30\n'\
'window_y = 40\nsome_future_key = 7\nnot a line at all\n' >"$(prefs_file)"
    start_game "$work/empty"
    at 30 40 700 525
    fits 700 525
    local skipped
    skipped=$(grep -c 'tessarin.conf: line [0-9]*: .*; skipped$' "$work/game.err")
    [ "$skipped" = 2 ] || fail "the bad lines were told as: $(cat "$work/game.err")"
    echo "ok: a damaged file: its two bad lines skipped, one line on stderr each, the rest used"
    # The player's change comes while the game sleeps, its window long settled: no tick wakes it
    # meanwhile, and the change must still be seen as the player's and written. A game quiet
    # for over a second has taken its place as settled (it wakes for that a second at most
    # after the system's last move).
    within 20 game_quiet 1.2 || fail "the game never came to rest with its window"
    xdotool windowsize "$wid" 800 600
    saved "window_width = 800" "window_height = 600" "# mine" "some_future_key = 7" \
        "not a line at all" "window_x = 30"
    close_game

    start_game "$work/empty" --remember --volume 40 --speaker-filter off
    saved "volume = 40" "speaker_filter = off"
    close_game
}

# ---- Volume -------------------------------------------------------------------------------

# Title, menu, four moves down to Quit, Yes: each move plays the menu's sound.
volume_steps=("menu Return --mask $menu_box" "quit1 Down --mask $menu_box"
    "quit2 Down --mask $menu_box" "quit3 Down --mask $menu_box" "quit4 Down --mask $menu_box"
    "quitbox Return --mask $menu_box" "quitbox1 Down --mask $menu_box")

peak() {  # the largest magnitude among the 16-bit samples of file $1
    od -An -v -t d2 "$1" | tr -s ' ' '\n' | awk '$1 != "" { v = $1 < 0 ? -$1 : $1; if (v > m) m = v }
        END { print m + 0 }'
}
play_to_quit() {  # $1: the sound file, then the game's options
    local sound=$1
    shift
    SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=$sound start_game "$work/win" --scale 3 "$@"
    expect title
    point 10 10
    point $park
    steps "${volume_steps[@]}"
    xdotool key --window "$wid" Return
    game_over() { ! kill -0 "$game_pid" 2>/dev/null; }
    within 20 game_over || fail "the game did not end after Quit"
    wait "$game_pid" || fail "exit code $?: $(cat "$work/game.err")"
    game_pid=
}

test_volume() {
    window_setup volume 1280x1024x24
    mkdir -p "$work/head" "$work/win"
    cp "$data"/* "$work/head/"
    cp "$data"/* "$work/win/"
    deal volume "${volume_steps[@]}" >/dev/null
    [ -s "$work/quitbox1.bin" ] || fail "headless run: $(cat "$work/volume.script.err")"
    play_to_quit "$work/full.raw" --volume 100 --speaker-filter off
    mkdir -p "$work/config/tessarin"  # 50 from the preferences, read back
    printf 'volume = 50\nspeaker_filter = off\n' >"$(prefs_file)"
    play_to_quit "$work/half.raw"
    play_to_quit "$work/none.raw" --volume 0 --speaker-filter off
    local full half none
    full=$(peak "$work/full.raw") half=$(peak "$work/half.raw") none=$(peak "$work/none.raw")
    echo "peaks: volume 100: $full, 50: $half, 0: $none"
    [ "$full" -gt 0 ] || fail "volume 100 played nothing"
    [ "$none" -eq 0 ] || fail "volume 0 is not silent: $none"
    [ $((2 * half - full)) -le 1 ] && [ $((full - 2 * half)) -le 1 ] ||
        fail "volume 50's peak $half is not half of $full"
    echo "ok: volume 0 silent, 50 at half the peak of 100"
}

# ---- Cyrillic -----------------------------------------------------------------------------

test_cyrillic() {
    command -v setxkbmap >/dev/null || { echo "window test skipped: no setxkbmap"; exit 77; }
    window_setup cyrillic 1280x1024x24
    setxkbmap -layout ru || fail "no Russian layout"
    mkdir -p "$work/head" "$work/win"
    cp "$data"/* "$work/head/"
    cp "$data"/* "$work/win/"
    local board
    board=$(deal probe "${menu_steps[@]}")
    [ -n "$board" ] || fail "the headless run shows no board: $(cat "$work/probe.script.err")"
    local strip="--mask 0,187,319,199"  # the moves, different in the two runs
    {
        cat "$work/head/probe.script"
        # shellcheck disable=SC2086
        "$solve" $board | awk '{ print "key " $1 }'
        printf 'idle\ndump %s\nkey Enter\nidle\ndump %s\n' "$work/solved.bin" "$work/name.bin"
        printf 'char 165\nidle\ndump %s\nchar 133\nidle\ndump %s\n' "$work/yo1.bin" "$work/yo2.bin"
        printf 'key Alt+KP1,KP6,KP0\nidle\ndump %s\n' "$work/alt160.bin"
    } >"$work/head/full.script"
    headless full.script /dev/null
    [ -s "$work/alt160.bin" ] || fail "headless run: $(cat "$work/full.script.err")"

    start_game "$work/win" --scale 3
    expect title
    point 10 10
    point $park
    steps "${menu_steps[@]}"
    # The window dealt its own board: each of its cells shows one of the headless board's.
    local ref=($board) shown tiles=() c=0 r hole_ref=0
    for r in "${!ref[@]}"; do [ "${ref[$r]}" = 16 ] && hole_ref=$((r + 1)); done
    shown=$("$look" cells "$wid" $W $H "$work/puzzle.bin" --mask "$board_box")
    for r in $shown; do
        [ "$r" != 0 ] || fail "a window cell shows no headless cell: $shown"
        tiles[$c]=${ref[$((r - 1))]}
        c=$((c + 1))
    done
    [ ${#tiles[@]} -eq 16 ] || fail "the window's board was not read whole: ${tiles[*]}"
    local moves
    moves=$("$solve" "${tiles[@]}") || fail "no solution for ${tiles[*]}"
    local n total key hole verdict
    total=$(wc -l <<<"$moves")
    n=0
    while read -r key hole; do
        n=$((n + 1))
        xdotool key --window "$wid" "$key"
        if [ $n -lt "$total" ]; then
            verdict=$("$look" wait "$wid" $W $H "$work/puzzle.bin" 10 --board --cell "$hole" "$hole_ref" \
                --mask "$board_box" $strip) || fail "move $n ($key) to cell $hole did not show: $verdict"
        fi
    done <<<"$moves"
    echo "ok: solved in $total moves"
    # shellcheck disable=SC2086
    expect solved $strip --mask "$board_box"
    xdotool key --window "$wid" Return
    expect name --mask "$board_box"
    xdotool key --window "$wid" Cyrillic_io
    expect yo1 --mask "$board_box"
    xdotool key --window "$wid" Cyrillic_IO
    expect yo2 --mask "$board_box"
    # Alt held while the keypad's 1, 6 and 0 go down and up. xdotool presses Num Lock around
    # each for its digit, which the BIOS takes as it takes the shift keys: the number goes on.
    xdotool keydown --window "$wid" Alt_L
    xdotool key --window "$wid" KP_1 KP_6 KP_0
    xdotool keyup --window "$wid" Alt_L
    expect alt160 --mask "$board_box"
    xdotool key --window "$wid" Return
    table_saved() { [ "$(stat -c %s "$work/win/hiscore.dat" 2>/dev/null)" = 2600 ]; }
    within 10 table_saved || fail "no table saved"
    local name
    name=$(od -An -t x1 -N 4 "$work/win/hiscore.dat" | tr -d ' ')
    [ "$name" = 03a585a0 ] || fail "the name was saved as $name, not 03 a5 85 a0"
    echo "ok: ё and Ё typed under a Russian layout saved as A5h and 85h, Alt with keypad 1 6 0 as A0h"
}

# ---- Fitting the screen ---------------------------------------------------------------------

# A window manager of our own on the test's display; fails on CI where it is missing.
start_openbox() {
    if ! command -v openbox >/dev/null; then
        [ -z "${CI:-}" ] || fail "no openbox"
        echo "openbox part skipped: no openbox"
        return 1
    fi
    openbox --sm-disable >"$work/openbox.log" 2>&1 &
    wm_pid=$!
    wm_up() { "$probe" wm; }
    within 10 wm_up || fail "openbox did not start: $(cat "$work/openbox.log")"
}
place() { "$probe" place "$1"; }  # X Y WIDTH HEIGHT and the frame's LEFT RIGHT TOP BOTTOM
# The window, framed by the manager, lies wholly on the $1 x $2 screen, 4:3 to the pixel.
framed_within() {
    local x y w h l r t b
    read -r x y w h l r t b <<<"$(place "$wid")"
    [ "${t:-0}" -gt 0 ] && [ $((x - l)) -ge 0 ] && [ $((y - t)) -ge 0 ] && [ $((x + w + r)) -le "$1" ] &&
        [ $((y + h + b)) -le "$2" ] && [ $((w * 3 - h * 4)) -le 4 ] && [ $((h * 4 - w * 3)) -le 4 ]
}

test_fit() {
    window_setup fit 1280x1024x24
    title_dump
    start_game "$work/win" --scale 5
    at 0 32 1280 960
    fits 1280 960
    [ "$(cat "$work/game.err")" = "tessarin: a window of 1600x1200 is larger than the screen's 1280x1024: shrunk to fit" ] ||
        fail "the shrinking was told as: $(cat "$work/game.err")"
    echo "ok: --scale 5 on 1280x1024 opens at 1280x960, with one line"
    close_game
    mkdir -p "$work/config/tessarin"
    printf 'window_width = 2000
window_height = 1250
' >"$(prefs_file)"  # the player's own shape
    start_game "$work/win"
    at 0 112 1280 800
    grep -qxF "tessarin: a window of 2000x1250 is larger than the screen's 1280x1024: shrunk to fit" \
        "$work/game.err" || fail "a remembered size too large was told as: $(cat "$work/game.err")"
    echo "ok: a remembered 2000x1250 opens at 1280x800, its shape kept"
    close_game
    has_lines "window_width = 2000" "window_height = 1250" || fail "the shrinking was saved as the player's"

    start_openbox || return 0
    start_game "$work/win" --scale 5
    within 10 framed_within 1280 1024 || fail "under openbox the framed window is at $(place "$wid")"
    echo "ok: under openbox the window and its frame fit the screen: $(place "$wid")"
    close_game
}

# ---- Two copies ---------------------------------------------------------------------------

# A second copy of the game in `$1`, its options after; sets other_pid and other_wid.
start_other() {
    local dir=$1
    shift
    (cd "$dir" && exec "$tessarin" --seed $seed "$@" >"$work/other.out" 2>"$work/other.err") &
    other_pid=$!
    other_wid=
    other_up() {
        other_wid=$(xdotool search --name '^Tessarin$' 2>/dev/null | grep -vx "$wid" | head -1)
        [ -n "$other_wid" ]
    }
    within 10 other_up || fail "no second window appeared: $(cat "$work/other.err")"
}
stop_other() {
    kill "$other_pid"
    wait "$other_pid"
    other_pid=
}
apart() {  # the two windows' insides start at different places
    local a b
    a=$(place "$wid" | cut -d' ' -f1,2) b=$(place "$other_wid" | cut -d' ' -f1,2)
    [ -n "$a" ] && [ -n "$b" ] && [ "$a" != "$b" ]
}

test_copies() {
    window_setup copies 1280x1024x24
    mkdir -p "$work/win"
    cp "$data"/* "$work/win/"
    start_game "$work/win" --scale 2
    at 320 272 640 480
    start_other "$work/win" --scale 2
    local first=$wid
    wid=$other_wid
    at 352 304 640 480
    echo "ok: the second copy opens down and right of the first"
    wid=$first
    close_game  # its place is free again: the next copy takes it
    wid=$other_wid game_pid=$other_pid other_pid=
    start_other "$work/win" --scale 2
    local second=$wid
    wid=$other_wid
    at 320 272 640 480
    echo "ok: a copy that ended leaves its place to the next"
    stop_other
    wid=$second
    close_game

    start_openbox || return 0
    start_game "$work/win" --scale 2
    start_other "$work/win" --scale 2
    within 10 apart || fail "under openbox both windows are at $(place "$wid")"
    echo "ok: under openbox the two windows stand apart: $(place "$wid") and $(place "$other_wid")"
    stop_other
    close_game
}

# ---- Messages -----------------------------------------------------------------------------

# The game started with the environment "$@" before it, in a directory of its own: exit code 1
# and one line on standard error, as "$want" begins.
refused_display() {
    local code line
    (cd "$work/win" && exec env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER "$@" "$tessarin" \
        >"$work/game.out" 2>"$work/game.err" </dev/null)
    code=$?
    line=$(cat "$work/game.err")
    [ $code -eq 1 ] || fail "exit code $code for $*: $line"
    [ "$(wc -l <"$work/game.err")" -eq 1 ] || fail "more than one line for $*: $line"
    case $line in "$want"*) ;; *) fail "for $* the game said: $line" ;; esac
    case $line in *headless*) fail "a script is no way to play: $line" ;; esac
    echo "ok: $* -> $line"
}

test_messages() {
    window_setup messages 1280x1024x24
    mkdir -p "$work/win" "$work/miss"
    cp "$data"/* "$work/win/"
    cp "$data"/* "$work/miss/"
    rm "$work/miss/sound3.snd"
    local n=$((display + 100))
    while [ -e "/tmp/.X11-unix/X$n" ]; do n=$((n + 1)); done
    want="tessarin: cannot open a window on the X display :$n (" refused_display DISPLAY=:$n
    want="tessarin: cannot open a window on the X display nonsense (" refused_display DISPLAY=nonsense
    want="tessarin: cannot open a window on the Wayland display wayland-dead (" \
        refused_display XDG_RUNTIME_DIR="$work" WAYLAND_DISPLAY=wayland-dead
    want="tessarin: cannot open a window: there is no display (DISPLAY and WAYLAND_DISPLAY are unset)" \
        refused_display

    # Started from a desktop's menu (no terminal: a session of its own, the output in files),
    # the missing file's lines stay on the screen in a box until the player has read them.
    (cd "$work/miss" && exec setsid -w "$tessarin" >"$work/game.out" 2>"$work/game.err" </dev/null) &
    game_pid=$!
    local box=
    box_up() { box=$("$probe" dialog) && [ "$box" != none ]; }
    within 10 box_up || fail "no message box: $(cat "$work/game.out" "$work/game.err")"
    grep -qxF "File sound3.snd not exist or can't be opened." "$work/game.out" ||
        fail "the console said: $(cat "$work/game.out")"
    kill -0 "$game_pid" 2>/dev/null || fail "the game ended with its box still up"
    xdotool key --window "$box" Return
    game_over() { ! kill -0 "$game_pid" 2>/dev/null; }
    within 10 game_over || fail "the game did not end once the box was dismissed"
    wait "$game_pid" || fail "exit code $? after the box"
    game_pid=
    echo "ok: with no terminal, the missing file's lines are shown in a message box"
    # A session that ends meanwhile ends the game and its box.
    (cd "$work/miss" && exec setsid -w "$tessarin" >"$work/game.out" 2>"$work/game.err" </dev/null) &
    game_pid=$!
    within 10 box_up || fail "no message box the second time: $(cat "$work/game.err")"
    kill -TERM "$game_pid"
    within 10 game_over || fail "SIGTERM did not end the game while its box was up"
    game_pid=
    box_gone() { ! box_up; }
    within 10 box_gone || fail "the box outlived its game"
    echo "ok: SIGTERM ends the game and its box"
    # So is a fatal error, before any window: no directory of the player's can be made.
    mkdir -p "$work/empty"
    (cd "$work/empty" && HOME=/dev/null exec env -u XDG_DATA_HOME setsid -w "$tessarin" \
        >"$work/game.out" 2>"$work/game.err" </dev/null) &
    game_pid=$!
    within 10 box_up || fail "no message box for: $(cat "$work/game.err")"
    xdotool key --window "$box" Return
    within 10 game_over || fail "the game did not end once the box was dismissed"
    wait "$game_pid"
    local code=$?
    game_pid=
    [ $code -eq 2 ] || fail "exit code $code after the box"
    [ "$(cat "$work/game.err")" = "tessarin: cannot make the game directory /dev/null/.local/share/tessarin" ] ||
        fail "the error was said as: $(cat "$work/game.err")"
    echo "ok: with no terminal, a fatal error is shown in a message box"
    # From a terminal the lines are there to read: no box, the game ends at once.
    if command -v script >/dev/null; then
        (cd "$work/miss" && exec script -qec "'$tessarin'" /dev/null >"$work/game.out" 2>&1 </dev/null) &
        game_pid=$!
        within 10 game_over || fail "from a terminal the game did not end: $("$probe" dialog)"
        wait "$game_pid" || fail "exit code $? from a terminal"
        game_pid=
        grep -qF "File sound3.snd not exist" "$work/game.out" || fail "from a terminal: $(cat "$work/game.out")"
        echo "ok: from a terminal, the lines are on the terminal and no box is shown"
    fi
}

"test_$case_name"
echo "$case_name test passed"
