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

JOBS=$(nproc 2>/dev/null || echo 2)
build_tree() {
  dir=$1; shift
  cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
  cmake --build "$dir" -j"$JOBS"
}
build_tree build "$@"
