#!/bin/sh
# Installs the Debian packages the project needs and configures the build
# tree build/; the caller builds what it needs from it.
# Usage: scripts/setup.sh [--game] [extra cmake options]
#   (default)  everything the tests, benchmarks and package check need; the
#              tree is configured with its tests and benchmarks
#   --game     only what building the game needs (scripts/play.sh); a tree
#              configured here for the first time leaves the tests and
#              benchmarks out, and a tree configured before keeps its options
set -eu
cd "$(dirname "$0")/.."

game=0
if [ "${1:-}" = --game ]; then
  game=1
  shift
fi

GAME_PACKAGES="build-essential cmake pkg-config libsdl2-dev libnats-dev nats-server libpng-dev libfreetype-dev \
fonts-arphic-ukai hershey-fonts-data"
TEST_PACKAGES="nftables iproute2 libgtest-dev libgmock-dev libbenchmark-dev \
xvfb xauth xdotool x11-utils python3 fairy-stockfish \
desktop-file-utils appstream lintian man-db dpkg-dev file openssl"

if [ "$game" = 1 ]; then
  scripts/install_packages.sh $GAME_PACKAGES
  if [ -f build/CMakeCache.txt ] && [ $# = 0 ]; then
    exit 0  # configured before: the build reruns CMake itself when it must
  fi
  options="-DMARU_TESTS=OFF -DMARU_BENCH=OFF"
  [ ! -f build/CMakeCache.txt ] || options=""
  cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo $options "$@" >/dev/null
  exit 0
fi

scripts/install_packages.sh $GAME_PACKAGES $TEST_PACKAGES

# Fairy-Stockfish's notation for md-kibo's peer test (the ffish package from
# npm, with Debian's npm where none is on PATH); without it that test is
# skipped.
command -v npm >/dev/null 2>&1 || scripts/install_packages.sh npm
if command -v npm >/dev/null 2>&1 && [ ! -d tests/kibo/peer/node_modules/ffish ]; then
  (cd tests/kibo/peer && npm ci --no-audit --no-fund >/dev/null 2>&1) ||
    echo "setup: the ffish package could not be installed; md-kibo's peer test will be skipped"
fi

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMARU_TESTS=ON -DMARU_BENCH=ON "$@" >/dev/null
