#!/bin/sh
# tests/web/run.sh — the page's tests, for CTest:
#   run.sh page SOURCE BUILD                   builds BUILD/web with tools/build-web, from the
#                                              native build's font compiler and data files
#   run.sh play|tabs|unlocked|store PAGE TESSARIN DATA SOLVE
#                                              plays it in headless Chromium (see play.mjs)
#   run.sh portrait|landscape|offline|scores|frame PAGE TESSARIN DATA SOLVE
#                                              the same on an emulated phone (see phone.mjs)
# A missing tool skips the test (77) on a developer's machine and fails it on CI (CI=true).
set -eu
here=$(cd "$(dirname "$0")" && pwd)
skip() {
    echo "web test skipped: $*"
    [ "${CI:-}" = true ] && exit 1
    exit 77
}
what=$1
shift
command -v emcc > /dev/null || skip "no Emscripten (tools/build-web installs it)"
case $what in
    page)
        exec "$1/tools/build-web" --no-install --host-build "$2" --work "$2/web-work" "$2/web" ;;
    play|tabs|unlocked|store|portrait|landscape|offline|scores|frame|share)
        [ -f "$1/index.html" ] || { echo "FAIL: no page in $1"; exit 1; }
        command -v node > /dev/null || skip "no node"
        [ -f "$here/node_modules/playwright-core/package.json" ] ||
            skip "no playwright-core (npm ci --prefix tests/web)"
        case $what in play|tabs|unlocked|store) script=play.mjs ;; share) script=demo.mjs ;; *) script=phone.mjs ;; esac
        exec node "$here/$script" "$what" --page "$1" --tessarin "$2" --data "$3" --solve "$4" ;;
    *) echo "usage: run.sh page|play|tabs|unlocked|store|portrait|landscape|offline|scores|frame|share ..." >&2
       exit 2 ;;
esac
