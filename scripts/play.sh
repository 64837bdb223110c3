#!/bin/sh
# Sets up and builds what the game needs (md, its picture files and md-server, not the
# tests, benchmarks or tools) and starts the game in play/ (which keeps
# MARU.INI and saved games between runs). Arguments go to the game, e.g. EGA.
set -eu
cd "$(dirname "$0")/.."
scripts/setup.sh --game
JOBS=$(nproc 2>/dev/null || echo 2)
cmake --build build -j"$JOBS" --target md md-server pictures
mkdir -p play
cd play
exec ../build/bin/md "$@"
