# tests/window/lib.sh — what the window tests share: a work directory and an X server of their
# own, a home for the game in it, waits with a deadline, and an end that leaves nothing running.
# Sourced; the test sets `work` by calling window_setup first, then `tessarin`, `seed`, `look`,
# the window's `wid` and its size `W` x `H` for the steps below.

xvfb_pid=
game_pid=
other_pid=  # a second copy of the game
wm_pid=     # a window manager
cleanup() {
    local pid
    for pid in $game_pid $other_pid $wm_pid; do  # the games first, while their display still stands
        kill "$pid" 2>/dev/null
        for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.02; done
        kill -9 "$pid" 2>/dev/null
        wait "$pid" 2>/dev/null
    done
    if [ -n "$xvfb_pid" ]; then  # and gone before we are: nothing of ours outlives the test
        kill "$xvfb_pid" 2>/dev/null
        wait "$xvfb_pid" 2>/dev/null
    fi
    [ -n "${KEEP:-}" ] || rm -rf "$work"
}
fail() {
    echo "FAIL: $*"
    exit 1
}
# shellcheck source=tests/window/within.sh
. "$(dirname "${BASH_SOURCE[0]}")/within.sh"

# window_setup NAME SCREEN: the work directory, an Xvfb of SCREEN (WxHxD) with no window manager,
# and the environment every game started here runs in (its own HOME and XDG directories).
window_setup() {
    for tool in Xvfb xdotool; do
        command -v "$tool" >/dev/null || { echo "window test skipped: no $tool"; exit 77; }
    done
    work=$(mktemp -d "/tmp/tessarin_$1.XXXXXX")
    trap cleanup EXIT
    # -noreset: a server that resets when its last client leaves forgets a keyboard layout set
    # before the game connects
    Xvfb -displayfd 3 -screen 0 "$2" -nolisten tcp -noreset >"$work/xvfb.log" 2>&1 3>"$work/display" &
    xvfb_pid=$!
    display_up() {
        display=$(grep -o '^[0-9]*' "$work/display" 2>/dev/null | head -1)
        [ -n "$display" ]
    }
    within 10 display_up || fail "Xvfb did not start"
    export DISPLAY=":$display"
    export SDL_RENDER_DRIVER=software SDL_FRAMEBUFFER_ACCELERATION=0 SDL_AUDIODRIVER=dummy
    export HOME=$work XDG_DATA_HOME=$work/share XDG_CONFIG_HOME=$work/config XDG_STATE_HOME=$work/state
    command -v xset >/dev/null && xset r off
}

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

# ---- Headless and window runs of the same steps ----------------------------------------
headless() {  # $1: the script, $2: where its console lines go; its messages go to $1.err
    (cd "$work/head" && "${tessarin%/*}/tessarin-run" --script "$1" --seed $seed >"$2" 2>"$work/$1.err")
}
# A headless run of the steps "$@" from the title, the pointer parked where the window's will be:
# its dumps (the title's too) kept in $work, its script in $work/head/NAME.script; prints the
# board it dealt.
deal() {  # $1: NAME, then the steps
    local name=$1
    shift
    {
        printf 'mouse %s\nidle\ndump %s\n' "$park" "$work/title.bin"
        script_of "$@"
        echo board
    } >"$work/head/$name.script"
    headless "$name.script" /dev/null
    grep -o 'board:.*' "$work/$name.script.err" | tail -1 | cut -d: -f2
}
window_up() { wid=$(xdotool search --name '^Tessarin$' 2>/dev/null | head -1); [ -n "$wid" ]; }
# The game has used no CPU over the last $1 seconds: it waits for the player, with nothing of
# its own due meanwhile. Polled with `within`, this is a state looked for, not a pause.
game_cpu() { awk '{print $1}' "/proc/$game_pid/task/$game_pid/schedstat" 2>/dev/null; }
game_quiet() {
    local before
    before=$(game_cpu)
    sleep "$1"
    [ -n "$before" ] && [ "$before" = "$(game_cpu)" ]
}
# A click is no key: nothing queues it, and one that comes while the game still plays a sound
# or a fade is missed, as on a PC; so it goes in once the game waits for the player.
click() {  # $1: the button
    within 10 game_quiet 0.1 || fail "the game never waited for the player before a click"
    xdotool click --window "$wid" "$1"
}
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

