#!/usr/bin/env bash
# tests/windows/run.sh WINBUILD ZIP HOSTBUILD — the Windows build under wine: its suite (ctest
# with wine as the emulator), then the zip's programs played as a player would: headless, a
# solved game saved into an empty %LOCALAPPDATA%\tessarin, byte for byte the native runner's;
# and in a window under Xvfb, the title up, a key answered, the window closed, exit code 0.
# Everything runs in one fresh wine prefix in a temporary directory, with a wineserver kept
# warm for the whole run. HOSTBUILD is the native build with the game and the window tests'
# helpers (look, close, solve). Exits 77 (skipped) where wine, Xvfb or xdotool is missing,
# except on CI (CI=true), where that fails.
set -uo pipefail
build=$(cd "$1" && pwd) zip=$(realpath "$2") host=$(cd "$3" && pwd)
here=$(cd "$(dirname "$0")" && pwd)

for tool in wine wineserver wineboot Xvfb xdotool; do
    if ! command -v "$tool" >/dev/null; then
        echo "windows tests skipped: no $tool"
        [ "${CI:-}" = true ] && exit 1
        exit 77
    fi
done

# The window tests' places and waits (its cleanup and fail are replaced below).
# shellcheck source=tests/window/lib.sh
. "$here/../window/lib.sh"
t=$(mktemp -d /tmp/tessarin_windows.XXXXXX)
xvfb_pid= game_pid=
cleanup() {
    [ -n "$game_pid" ] && kill "$game_pid" 2>/dev/null
    WINEPREFIX=$t/prefix wineserver -k 2>/dev/null  # this prefix's processes, no other's
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
    [ -n "${KEEP:-}" ] || rm -rf "$t"
}
trap cleanup EXIT
fail() {
    echo "FAIL: $*"
    exit 1
}
# The display first: a wineserver started without one never gives a window.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset >"$t/xvfb.log" 2>&1 3>"$t/display" &
xvfb_pid=$!
display_up() { grep -q '^[0-9]' "$t/display" 2>/dev/null; }
within 10 display_up || fail "Xvfb did not start"
export DISPLAY=":$(head -1 "$t/display")"

# No Gecko or Mono to offer, no sound card to look for; a home of the run's own.
export WINEPREFIX=$t/prefix WINEARCH=win64 WINEDEBUG=-all
# No debugger either: a program that crashes ends at once, rather than held by wine's debugger
# until its test's time is up.
export WINEDLLOVERRIDES="mscoree,mshtml=;winealsa.drv,winepulse.drv=d;winedbg.exe=d"
export HOME=$t/home XDG_DATA_HOME=$t/home/share XDG_CONFIG_HOME=$t/home/config XDG_STATE_HOME=$t/home/state
export SDL_RENDER_DRIVER=software SDL_AUDIODRIVER=dummy
mkdir -p "$HOME"
started=$SECONDS
wineboot -i </dev/null >"$t/wineboot.log" 2>&1
wineserver -w
# A server kept for the whole run (each test would otherwise wait for one to start and stop),
# and warm: the services a first program starts would hold ctest's output open.
wineserver -p </dev/null >/dev/null 2>&1
wine cmd /c exit </dev/null >/dev/null 2>&1
echo "the wine prefix took $((SECONDS - started)) s"

status=0

echo "== the suite under wine"
started=$SECONDS
# Wine itself now and then crashes a process inside its C runtime when many start at once on a
# loaded machine (seen once in the many-threaded soak, which passed on every run after): a test
# that fails gets one more run, and its first failure stays in the log above for a reader.
ctest --test-dir "$build" --output-on-failure --timeout 300 -j"$(nproc)" --repeat until-pass:2 \
    --output-junit "$build/test-results.xml" || status=1
echo "the suite under wine took $((SECONDS - started)) s"
[ -x "$here/../../tools/skips" ] && "$here/../../tools/skips" "$build/test-results.xml"

echo "== the zip, played"
mkdir -p "$t/zip"
(cd "$t/zip" && cmake -E tar xf "$zip") || fail "the zip does not unpack"
for f in tessarin.exe tessarin-run.exe README.txt LICENSE.txt data/title.bif; do
    [ -e "$t/zip/$f" ] || fail "the zip has no $f"
done
grep -q 'tessarin-run\.exe --script' "$t/zip/README.txt" || fail "the zip's README.txt does not name tessarin-run.exe"
local_app=$(wine cmd /c 'echo %LOCALAPPDATA%' </dev/null 2>/dev/null | tr -d '\r')
player=$(winepath -u "$local_app" 2>/dev/null)/tessarin
[ -n "$local_app" ] && [ ! -e "$player" ] || fail "%LOCALAPPDATA%\\tessarin is not empty to start with: $player"

# The native runner, for what the Windows one must give byte for byte.
[ -x "$host/tessarin-run" ] || fail "the native build $host has no tessarin-run"
native=("$host/tessarin-run") runner=(wine "$t/zip/tessarin-run.exe")
seed=7
mkdir -p "$t/native" "$t/windows"
play() {  # $1: native or windows, $2: the script (in $t); its messages in $t/$1.err
    if [ "$1" = native ]; then
        (cd "$t/native" && "${native[@]}" --script "$t/$2" --seed $seed --speaker-log speaker.log \
            >"$t/native.out" 2>"$t/native.err" </dev/null)
    else
        (cd "$t/windows" && "${runner[@]}" --script "$(winepath -w "$t/$2")" --seed $seed \
            --speaker-log speaker.log >"$t/windows.out" 2>"$t/windows.err" </dev/null)
    fi
}
printf 'key Enter\nidle\nkey Enter\nidle\nboard\n' >"$t/deal.script"
play native deal.script
board=$(grep -o 'board:.*' "$t/native.err" | tail -1 | cut -d: -f2)
[ -n "$board" ] || fail "the native runner dealt no board: $(cat "$t/native.err")"
{
    printf 'key Enter\nidle\nkey Enter\nidle\n'
    # shellcheck disable=SC2086  # the tiles are words
    "$host/tests/window_solve" $board | awk '{ print "key " $1 }'
    printf 'idle\ndump solved.dump\nkey Enter\nidle\ntype WINE\nkey Enter\nidle\ndump table.dump\n'
} >"$t/solve.script"
play native solve.script
code=0
play windows solve.script || code=$?
[ "$code" = 3 ] || fail "the Windows runner ended with $code: $(cat "$t/windows.err")"
[ -s "$player/hiscore.dat" ] || fail "no hiscore.dat in %LOCALAPPDATA%\\tessarin"
cmp "$player/hiscore.dat" "$XDG_DATA_HOME/tessarin/hiscore.dat" || fail "hiscore.dat differs from the native one"
for f in solved.dump table.dump speaker.log; do
    cmp "$t/windows/$f" "$t/native/$f" || fail "$f differs from the native runner's"
done
cmp "$t/windows.out" "$t/native.out" || fail "the console lines differ from the native runner's"
cmp "$t/windows.err" "$t/native.err" || fail "the messages differ from the native runner's"
echo "ok: a solved game saved into %LOCALAPPDATA%\\tessarin, as the native runner saves it"

# Through cmd, as a player's console runs them: the console runner's words and exit code reach
# it, a script is checked whole before anything of it is played, the windowed program hands
# --headless over to the runner on the same console, and its --version is written there too.
through_cmd() {  # $1: the command line; its output in $t/cmd.out and $t/cmd.err, its code in $code
    code=0
    (cd "$t/zip" && wine cmd /c "$1" </dev/null >"$t/cmd.out" 2>"$t/cmd.err") || code=$?
}
printf 'idle\ndump late.dump\njump\n' >"$t/zip/late.txt"
for case in "tessarin-run.exe --script missing.txt|missing.txt cannot be read" \
            "tessarin-run.exe --script late.txt|late.txt: line 3: unknown command 'jump'" \
            "tessarin.exe --headless --script missing.txt|missing.txt cannot be read"; do
    through_cmd "${case%%|*}"
    [ "$code" = 2 ] || fail "cmd gave '${case%%|*}' exit code $code, not 2: $(cat "$t/cmd.err")"
    grep -qF "${case#*|}" "$t/cmd.err" || fail "cmd did not show ${case%%|*}'s line: $(cat "$t/cmd.err")"
done
[ ! -e "$t/zip/late.dump" ] || fail "the runner played a script with a bad line"
through_cmd "tessarin.exe --version"
[ "$(tr -d '\r' <"$t/cmd.out")" = "$(basename "$zip" | sed 's/^tessarin-\(.*\)-windows-x86_64.zip$/tessarin \1/')" ] ||
    fail "tessarin.exe --version through cmd said '$(cat "$t/cmd.out")'"
echo "ok: through cmd, the runner's lines and exit code 2, --headless handed over, tessarin.exe --version"

# The window: what the headless runner shows of the same keys, the pointer parked as the
# window's will be (tests/window/lib.sh's places, the window three times 320x240).
work=$t look=$host/tests/window_look W=960 H=720
printf 'mouse %s\nidle\ndump %s\nkey Enter\nidle\ndump %s\n' "$park" "$t/title.bin" "$t/menu.bin" >"$t/look.script"
play native look.script
[ -s "$t/menu.bin" ] || fail "the native runner shows no menu: $(cat "$t/native.err")"
before=$(date +%s%N)
(cd "$t/windows" && exec wine "$t/zip/tessarin.exe" --scale 3 --seed $seed >"$t/game.out" 2>"$t/game.err") &
game_pid=$!
wid=
within 30 window_up || fail "no window appeared: $(cat "$t/game.err")"
expect title
echo "the first window showed the title $((($(date +%s%N) - before) / 1000000)) ms after wine started it"
point $park  # the pointer in the window: the keys go where it is (no window manager)
xdotool key Return
expect menu --mask "$menu_box"
"$host/tests/window_close" "$wid" || fail "the window takes no close message"
game_over() { ! kill -0 "$game_pid" 2>/dev/null; }
within 20 game_over || fail "the game did not end when its window was closed"
code=0
wait "$game_pid" || code=$?
game_pid=
[ "$code" = 0 ] || fail "the closed window ended with $code: $(cat "$t/game.err")"
echo "ok: the window showed the title, answered Enter with the menu, and closed with exit code 0"

exit $status
