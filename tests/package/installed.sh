#!/bin/sh
# tests/package/installed.sh PACKAGE_DIR VERSION — for CI only, on a machine given over to the
# test: installs the package with dpkg, plays the installed game headless once from a temporary
# home, removes the package and checks that nothing it installed is left behind.
set -eu
dir=$1 version=$2

if [ "${CI:-}" != true ]; then
  echo "package: installing with dpkg is left to CI (CI=true)"
  exit 77
fi
fail() { echo "package: $*"; exit 1; }
[ "$(id -u)" = 0 ] || fail "dpkg -i needs root"
deb=$dir/tessarin_${version}_$(dpkg --print-architecture).deb
[ -f "$deb" ] || fail "no package at $deb"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A package left by an earlier run that failed half-way goes first, whatever its state.
if dpkg-query -W -f='${Status}\n' tessarin 2> /dev/null | grep -qv "not-installed"; then
  dpkg --purge tessarin > "$work/purge.log" 2>&1 || { cat "$work/purge.log"; fail "cannot remove the earlier tessarin"; }
fi

dpkg -i "$deb" > "$work/install.log" 2>&1 || { cat "$work/install.log"; fail "dpkg -i failed"; }
dpkg -L tessarin > "$work/installed.txt"

# One game, title to quit, by a player whose home is empty.
mkdir -p "$work/home" "$work/cwd"
printf 'key Enter\nkey Up\nkey Up\nkey Up\nkey Up\nkey Down\nkey Down\nkey Down\nkey Down\nkey Enter\nkey Down\nkey Enter\n' \
  > "$work/cwd/script.txt"
played=0
(cd "$work/cwd" && env HOME="$work/home" XDG_DATA_HOME="$work/home/data" XDG_CONFIG_HOME="$work/home/config" \
   XDG_STATE_HOME="$work/home/state" \
   /usr/games/tessarin --headless --script script.txt > out.txt 2> err.txt < /dev/null) || played=$?
[ "$played" = 0 ] || { cat "$work/cwd/err.txt"; dpkg -r tessarin > /dev/null; fail "the installed game exited with $played"; }
# Its title line and farewell on the console, and its data linked from where dpkg put it.
if ! grep -q '<< Tessarin >>' "$work/cwd/out.txt" ||
   ! grep -qx 'Thanks for using " Tessarin "' "$work/cwd/out.txt" ||
   [ "$(readlink -f "$work/home/data/tessarin/title.bif")" != /usr/share/games/tessarin/title.bif ]; then
  cat "$work/cwd/out.txt" "$work/cwd/err.txt"
  dpkg -r tessarin > /dev/null
  fail "the installed game did not play from its data in /usr/share/games/tessarin"
fi

dpkg -r tessarin > "$work/remove.log" 2>&1 || { cat "$work/remove.log"; fail "dpkg -r failed"; }
status=$(dpkg-query -W -f='${Status}' tessarin 2> /dev/null || true)
case "$status" in "" | *not-installed) ;; *) fail "after dpkg -r tessarin is still '$status'" ;; esac

# Every file it installed is gone, and every directory that no other package shares.
left=0
while IFS= read -r path; do
  [ "$path" = "/." ] && continue
  if [ -d "$path" ] && [ ! -L "$path" ]; then
    dpkg-query -S "$path" > /dev/null 2>&1 && continue
    echo "left behind: $path/"
    left=1
  elif [ -e "$path" ] || [ -L "$path" ]; then
    echo "left behind: $path"
    left=1
  fi
done < "$work/installed.txt"
[ "$left" = 0 ] || fail "dpkg -r left files behind"
echo "package: installed, played, removed; nothing left of $(grep -c . "$work/installed.txt") paths"
