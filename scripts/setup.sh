#!/bin/sh
# Installs the Debian packages the project needs and builds it into build/.
# Usage: scripts/setup.sh [extra cmake options]
set -eu
cd "$(dirname "$0")/.."

PACKAGES="build-essential cmake pkg-config libsdl2-dev libpng-dev libfreetype-dev \
fonts-arphic-ukai hershey-fonts-data libgtest-dev libgmock-dev libbenchmark-dev \
xvfb xauth xdotool x11-utils python3 fairy-stockfish \
desktop-file-utils appstream lintian man-db dpkg-dev file"
scripts/install_packages.sh $PACKAGES

# Fairy-Stockfish's notation for md-kibo's peer test (the ffish package from
# npm, with Debian's npm where none is on PATH); without it that test is
# skipped.
command -v npm >/dev/null 2>&1 || scripts/install_packages.sh npm
if command -v npm >/dev/null 2>&1 && [ ! -d tests/kibo/peer/node_modules/ffish ]; then
  (cd tests/kibo/peer && npm ci --no-audit --no-fund >/dev/null 2>&1) ||
    echo "setup: the ffish package could not be installed; md-kibo's peer test will be skipped"
fi

JOBS=$(nproc 2>/dev/null || echo 2)
build_tree() {
  dir=$1; shift
  cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
  cmake --build "$dir" -j"$JOBS"
}
build_tree build "$@"
