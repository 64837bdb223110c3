#!/bin/sh
# Checks the installed form of a build: installs it into a staging folder
# (DESTDIR), lists the tree and checks that every program and manual page is
# in it, runs the staged md headless from an empty folder and the staged
# md-engine and md-kibo once, the staged md-server until a player's message is
# stored, validates the desktop entry (and its action),
# the metainfo and the manual pages, builds the Debian package, checks its
# contents and its Recommends, and runs lintian on it (errors and warnings
# fail).
# Usage: scripts/package_check.sh [BUILD_DIR]   (default build)
set -eu
cd "$(dirname "$0")/.."
build=$(cd "${1:-build}" && pwd)
stage=$build/stage
rm -rf "$stage"

# What the package must hold: every program, each with its manual page.
CONTENTS="usr/games/md usr/games/maru-do usr/games/md-engine usr/games/md-kibo
usr/share/man/man6/md.6.gz usr/share/man/man6/maru-do.6.gz
usr/share/man/man6/md-engine.6.gz usr/share/man/man1/md-kibo.1.gz
usr/share/maru-do/VGA.BIT usr/share/doc/maru-do/README.md
usr/share/doc/maru-do/copyright usr/share/doc/maru-do/changelog.gz
usr/games/md-server usr/share/man/man6/md-server.6.gz
usr/lib/systemd/system/maru-do-server.service etc/default/maru-do-server"

echo "== staged install"
DESTDIR="$stage" cmake --install "$build" --prefix /usr >/dev/null
(cd "$stage" && find . | sort)
for path in $CONTENTS; do
  [ -e "$stage/$path" ] || { echo "not installed: /$path"; exit 1; }
done

echo "== the staged md, headless, from an empty folder"
empty=$(mktemp -d)
trap 'rm -rf "$empty"' EXIT
echo "shot:menu.png q y" > "$empty/keys"
md=$(find "$stage/usr" -name md -type f -perm -u+x)
(cd "$empty" && MARU_VIDEO=headless MARU_KEYS="$empty/keys" "$md" VGA)
[ -s "$empty/menu.png" ] || { echo "no screen written"; exit 1; }

echo "== the staged md-engine and md-kibo"
nodes=$("$stage/usr/games/md-engine" perft 2 startpos)
[ "$nodes" = "Nodes searched: 1024" ] || { echo "md-engine perft 2: [$nodes]"; exit 1; }
echo "$nodes"
echo 'rnba1abnr/4k4/1c5c1/p1p1p1p1p/9/9/P1P1P1P1P/1C5C1/4K4/RNBA1ABNR w' > "$empty/start.fen"
"$stage/usr/games/md-kibo" "$empty/start.fen" "$empty/start.pgn"
grep -qx '\[Variant "Janggi"\]' "$empty/start.pgn" || { echo "md-kibo wrote no PGN"; exit 1; }
echo "md-kibo: start.fen -> start.pgn"

echo "== the staged md-server serves"
# Started on a free port with a store of its own; a player's connection
# stores a message in a game's log (the stream's acknowledgement names it);
# SIGTERM ends it with status 0.
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
"$stage/usr/games/md-server" --listen=127.0.0.1:$port --websocket=off --store="$empty/store" >"$empty/server.out" 2>&1 &
server=$!
for _ in $(seq 100); do grep -q '^Maru-do server: ' "$empty/server.out" && break; sleep 0.2; done
grep -qx "Maru-do server: nats://127.0.0.1:$port (window)" "$empty/server.out" ||
  { kill "$server"; cat "$empty/server.out"; echo "md-server printed no ready line"; exit 1; }
cat "$empty/server.out"
ack=$(python3 - "$port" <<'PY'
import socket, sys
s = socket.create_connection(("127.0.0.1", int(sys.argv[1])), timeout=5)
s.sendall(b'CONNECT {"verbose":false}\r\nSUB _INBOX.check 1\r\n'
          b'PUB maru.g.0123456789abcdef0123456789abcdef _INBOX.check 5\r\nhello\r\n')
got = b""
while b"MARU_GAMES" not in got:
    chunk = s.recv(4096)
    if not chunk:
        break
    got += chunk
print(got.decode(errors="replace").splitlines()[-1])
PY
) || true
kill -TERM "$server"
wait "$server" && status=0 || status=$?
echo "acknowledgement: $ack; md-server ended with $status on SIGTERM"
echo "$ack" | grep -q '"stream":"MARU_GAMES"' || { echo "the game's log took no message"; exit 1; }
[ "$status" = 0 ] || { echo "md-server did not end cleanly"; exit 1; }

echo "== systemd-analyze verify"
# The unit as systemd reads it (the program's path mapped into the stage).
if command -v systemd-analyze >/dev/null; then
  sed "s|/usr/games/md-server|$stage/usr/games/md-server|" "$stage/usr/lib/systemd/system/maru-do-server.service" \
    >"$empty/maru-do-server.service"
  out=$(systemd-analyze verify --man=no "$empty/maru-do-server.service" 2>&1) || { echo "$out"; exit 1; }
  echo "${out:-(clean)}"
fi

echo "== desktop-file-validate"
desktop=$(ls "$stage"/usr/share/applications/*.desktop)
out=$(desktop-file-validate "$desktop" 2>&1) && [ -z "$out" ] || { echo "$out"; exit 1; }
echo "(clean)"
# The actions the menu offers beside the entry: the launcher against the
# engine at three levels.
grep -qx 'Actions=easy-engine;strong-engine;fairy-stockfish;' "$desktop" ||
  { echo "the desktop entry's actions are not easy-engine, strong-engine, fairy-stockfish"; exit 1; }
for action in "easy-engine|2|Play against an easy engine (level 2)" \
              "strong-engine|6|Play against a strong engine (level 6)" \
              "fairy-stockfish|8|Play against Fairy-Stockfish"; do
  id=${action%%|*}; rest=${action#*|}; level=${rest%%|*}; name=${rest#*|}
  group=$(sed -n "/^\[Desktop Action $id\]\$/,/^\[/p" "$desktop")
  printf '%s\n' "$group" | grep -qx "Exec=maru-do --level=$level" &&
    printf '%s\n' "$group" | grep -qxF "Name=$name" ||
    { echo "no desktop action \"$name\" running maru-do --level=$level"; exit 1; }
  echo "desktop action: $name"
done
echo "== appstreamcli validate --no-net"
appstreamcli validate --no-net --pedantic "$stage"/usr/share/metainfo/*.metainfo.xml
echo "== man --warnings"
for page in "$stage"/usr/share/man/man*/*.gz; do
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
  [ -z "$warnings" ] || { echo "${page#"$stage"}: $warnings"; exit 1; }
  echo "${page#"$stage"}: (none)"
done

echo "== the Debian package"
rm -rf "$build/package"
(cd "$build" && cpack -G DEB >/dev/null)
deb=$(ls "$build"/package/*.deb)
dpkg-deb --info "$deb" | sed -n '/Package:/p;/Version:/p;/Depends:/p;/Recommends:/p'
dpkg-deb --field "$deb" Recommends | grep -qw fairy-stockfish || { echo "the package does not recommend fairy-stockfish"; exit 1; }
dpkg-deb --field "$deb" Recommends | grep -qw nats-server || { echo "the package does not recommend nats-server"; exit 1; }
dpkg-deb --ctrl-tarfile "$deb" | tar -xO ./conffiles | grep -qx /etc/default/maru-do-server ||
  { echo "/etc/default/maru-do-server is not a conffile"; exit 1; }
listing=$(dpkg-deb --contents "$deb" | awk '{print $6}' | sed 's|^\./||')
for path in $CONTENTS; do
  echo "$listing" | grep -qx "$path" || { echo "not in the package: /$path"; exit 1; }
done
echo "the package holds: $(echo $CONTENTS | tr ' ' '\n' | sed 's|.*/||' | tr '\n' ' ')"
echo "== lintian"
# lintian runs as root in CI containers and says so on standard error.
lintian --fail-on error,warning --display-info "$deb" 2>&1 | grep -v "running with root privileges" || true
lintian --fail-on error,warning "$deb" >/dev/null 2>&1 || { echo "lintian reports errors or warnings"; exit 1; }
echo "package check passed: $deb"
