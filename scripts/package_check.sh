#!/bin/sh
# Checks the installed form of a build: installs it into a staging folder
# (DESTDIR), lists the tree, runs the staged md headless from an empty
# folder, validates the desktop entry, the metainfo and the manual page,
# builds the Debian package and runs lintian on it (errors and warnings fail).
# Usage: scripts/package_check.sh [BUILD_DIR]   (default build)
set -eu
cd "$(dirname "$0")/.."
build=$(cd "${1:-build}" && pwd)
stage=$build/stage
rm -rf "$stage"

echo "== staged install"
DESTDIR="$stage" cmake --install "$build" --prefix /usr >/dev/null
(cd "$stage" && find . | sort)

echo "== the staged md, headless, from an empty folder"
empty=$(mktemp -d)
trap 'rm -rf "$empty"' EXIT
echo "shot:menu.png q y" > "$empty/keys"
md=$(find "$stage/usr" -name md -type f -perm -u+x)
(cd "$empty" && MARU_VIDEO=headless MARU_KEYS="$empty/keys" "$md" VGA)
[ -s "$empty/menu.png" ] || { echo "no screen written"; exit 1; }

echo "== desktop-file-validate"
desktop-file-validate "$stage"/usr/share/applications/*.desktop
echo "== appstreamcli validate --no-net"
appstreamcli validate --no-net --pedantic "$stage"/usr/share/metainfo/*.metainfo.xml
echo "== man --warnings"
warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$stage/usr/share/man/man6/md.6.gz" 2>&1 >/dev/null)
[ -z "$warnings" ] || { echo "$warnings"; exit 1; }
echo "(none)"

echo "== the Debian package"
rm -rf "$build/package"
(cd "$build" && cpack -G DEB >/dev/null)
deb=$(ls "$build"/package/*.deb)
dpkg-deb --info "$deb" | sed -n '/Package:/p;/Version:/p;/Depends:/p'
echo "== lintian"
# lintian runs as root in CI containers and says so on standard error.
lintian --fail-on error,warning --display-info "$deb" 2>&1 | grep -v "running with root privileges" || true
lintian --fail-on error,warning "$deb" >/dev/null 2>&1 || { echo "lintian reports errors or warnings"; exit 1; }
echo "package check passed: $deb"
