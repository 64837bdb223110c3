#!/bin/sh
# Builds the web page into build-web/site (emscripten, from Debian's
# packages), or serves it on 127.0.0.1.
# Usage: scripts/web.sh            build (also the native tools it needs, in build/)
#        scripts/web.sh serve [PORT]   serve build-web/site (default port 8014)
set -eu
cd "$(dirname "$0")/.."

if [ "${1:-}" = serve ]; then
  port=${2:-8014}
  [ -f build-web/site/index.html ] || { echo "no page yet: run scripts/web.sh first" >&2; exit 1; }
  command -v python3 >/dev/null 2>&1 || scripts/install_packages.sh python3
  echo "Maru-do: http://127.0.0.1:$port/ (add ?adapter=EGA for another adapter, ?engine=fairy-stockfish for the engine)"
  # Cross-origin isolation (the engine's threads need it): the two headers
  # a static host must send with the page.
  exec python3 -c '
import functools, http.server, sys
class Handler(http.server.SimpleHTTPRequestHandler):
    def end_headers(self):
        self.send_header("Cross-Origin-Opener-Policy", "same-origin")
        self.send_header("Cross-Origin-Embedder-Policy", "require-corp")
        self.send_header("Cache-Control", "no-cache")
        super().end_headers()
handler = functools.partial(Handler, directory="build-web/site")
http.server.ThreadingHTTPServer(("127.0.0.1", int(sys.argv[1])), handler).serve_forever()
' "$port"
fi

# The native tree makes the stroke fonts and the pictures; setup.sh installs
# what it needs and builds it.
[ -f build/CMakeCache.txt ] || scripts/setup.sh
scripts/install_packages.sh emscripten
JOBS=$(nproc 2>/dev/null || echo 2)
[ "$JOBS" -le 4 ] || JOBS=4
cmake --build build -j"$JOBS" --target maru_platform pictures

# The page's engine: Fairy-Stockfish's web build, the version
# web/engine/package-lock.json pins (without npm or the registry the page
# is built without it).
command -v npm >/dev/null 2>&1 || scripts/install_packages.sh npm
engine_version() { node -p "require('./web/engine/$1')$2" 2>/dev/null || true; }
want=$(engine_version package-lock.json ".packages['node_modules/fairy-stockfish-nnue.wasm'].version")
have=$(engine_version node_modules/fairy-stockfish-nnue.wasm/package.json .version)
if [ "$want" != "$have" ] || [ ! -f web/engine/node_modules/fairy-stockfish-nnue.wasm/stockfish.wasm ]; then
  (cd web/engine && npm ci --no-audit --no-fund --silent) ||
    echo "web.sh: the engine package could not be installed; the page is built without its engine" >&2
fi

# Debian's emscripten keeps its library cache frozen and read-only: builds
# use a writable copy of links to it.
cache=$(pwd)/build-web/emcache
if [ ! -d "$cache" ]; then
  mkdir -p build-web
  cp -as /usr/share/emscripten/cache "$cache"
fi
export EM_CACHE="$cache" EM_FROZEN_CACHE=
# Debian's emscripten needs Debian's node modules, whichever node comes first.
export NODE_PATH=/usr/share/nodejs
emcmake cmake -S web -B build-web -DNATIVE_BUILD=build -DCMAKE_BUILD_TYPE=Release "$@" >/dev/null
cmake --build build-web -j"$JOBS"

# The online play's link (the NATS clients for the browser), bundled into
# one script that the page loads only when a game is hosted or joined; the
# versions web/online/package-lock.json pins.
online_version() { node -p "require('./web/online/$1')$2" 2>/dev/null || true; }
want=$(online_version package-lock.json ".packages['node_modules/@nats-io/jetstream'].version")
have=$(online_version node_modules/@nats-io/jetstream/package.json .version)
if [ "$want" != "$have" ] || [ ! -x web/online/node_modules/.bin/esbuild ]; then
  (cd web/online && npm ci --no-audit --no-fund --silent) ||
    echo "web.sh: the online packages could not be installed; the page is built without online play" >&2
fi
if [ -x web/online/node_modules/.bin/esbuild ]; then
  mkdir -p build-web/site/online
  web/online/node_modules/.bin/esbuild web/online/entry.js --bundle --minify --format=iife --target=es2020 \
    --legal-comments=none --alias:tweetnacl=./web/online/no_nkeys.js --log-level=warning \
    --outfile=build-web/site/online/online.js
fi
mkdir -p build-web/site/online && cp web/online/box.js build-web/site/online/box.js
ls -l build-web/site build-web/site/online 2>/dev/null || true
