#!/bin/sh
# Time from start to the first presented frame of the SDL window, under Xvfb.
# Usage: bench/probe/first_frame.sh [build dir] [runs] [adapter]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-build}; runs=${2:-5}; adapter=${3:-VGA}
md=$(cd "$build/bin" && pwd)/md
probe=$(mktemp -d)/probe.so
cc -shared -fPIC -O2 -o "$probe" "$here/first_frame_probe.c" -ldl
work=$(mktemp -d)
cd "$work"
i=0
while [ $i -lt "$runs" ]; do
  xvfb-run -a -s "-screen 0 1600x1200x24" sh -c "
    FIRST_FRAME_T0_NS=\$(date +%s%N) SDL_VIDEODRIVER=x11 LD_PRELOAD=$probe $md $adapter 2>&1 &
    sleep 2; pkill -TERM -f '$md $adapter' ; wait" 2>/dev/null | grep "first frame" || true
  i=$((i + 1))
done
