#!/bin/sh
# Sets the project up, builds it and starts the game in play/ (which keeps
# MARU.INI and saved games between runs). Arguments go to the game, e.g. EGA.
set -eu
cd "$(dirname "$0")/.."
scripts/setup.sh
mkdir -p play
cd play
exec ../build/bin/md "$@"
