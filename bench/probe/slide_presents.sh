#!/bin/sh
# How the slide reaches the SDL window: every present during a six-column
# slide, under Xvfb. Builds its probe against the libraries of a build.
# Usage: bench/probe/slide_presents.sh [build dir] [adapter]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-build}" && pwd); adapter=${2:-VGA}
work=$(mktemp -d)
c++ -std=c++20 -O2 -I"$here/../../src" $(pkg-config --cflags sdl2) "$here/slide_presents_probe.cpp" \
  -o "$work/probe" "$build/libmaru_ui.a" "$build/libmaru_engine.a" "$build/libmaru_core.a" \
  "$build/libmaru_sdl.a" "$build/libmaru_platform.a" $(pkg-config --libs sdl2 libpng) -ldl
cp "$build"/bin/*.BIT "$work"
cd "$work"
xvfb-run -a -s "-screen 0 1600x1200x24" ./probe "$adapter" 2>/dev/null
cd / && rm -rf "$work"
