#!/bin/sh
# tests/package/build.sh SOURCE OUT — builds the Debian package as a person would, with
# dpkg-buildpackage, from a copy of SOURCE in OUT/tree, so the package, its .changes and the
# build's log land in OUT and nothing is written beside the checkout.
set -eu
src=$1 out=$2
rm -rf "$out"  # a package from an earlier run is never taken for this one's

for tool in dpkg-buildpackage dh lintian appstreamcli; do
  if ! command -v "$tool" > /dev/null; then
    echo "package: $tool is not installed (.ci/run installs it)"
    [ "${CI:-}" = true ] && exit 1
    exit 77
  fi
done

mkdir -p "$out/tree"
out=$(cd "$out" && pwd)
# What the checkout holds, committed or not, without its build directories.
if git -C "$src" rev-parse --show-toplevel > /dev/null 2>&1; then
  (cd "$src" && git ls-files -z --cached --others --exclude-standard |
     xargs -0 sh -c 'for f; do [ -e "$f" ] && printf "%s\0" "$f"; done' sh |
     xargs -0 cp -P --parents -t "$out/tree")
else
  (cd "$src" && tar --exclude='./build*' --exclude='./obj-*' --exclude='./.git' -cf - .) |
    (cd "$out/tree" && tar -xf -)
fi

cd "$out/tree"
if ! DEB_BUILD_OPTIONS="parallel=$(nproc)" dpkg-buildpackage -b -us -uc > "$out/build.log" 2>&1; then
  tail -n 60 "$out/build.log"
  echo "package: dpkg-buildpackage failed; the whole log is $out/build.log"
  exit 1
fi
ls "$out"/*.deb
