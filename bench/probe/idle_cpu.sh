#!/bin/sh
# CPU used by md while it waits at the main menu in the SDL window, under
# Xvfb: the process's user + system ticks over a stretch of idle time.
# Usage: bench/probe/idle_cpu.sh [build dir] [seconds] [adapter]
set -eu
build=${1:-build}; seconds=${2:-10}; adapter=${3:-VGA}
md=$(cd "$build/bin" && pwd)/md
work=$(mktemp -d)
cat >"$work/measure.sh" <<SCRIPT
#!/bin/sh
cd "$work"
SDL_VIDEODRIVER=x11 "$md" $adapter >/dev/null 2>&1 &
pid=\$!
sleep 3
ticks() { awk '{print \$14 + \$15}' /proc/\$pid/stat; }
c0=\$(ticks); t0=\$(date +%s%N)
sleep $seconds
c1=\$(ticks); t1=\$(date +%s%N)
awk -v c=\$((c1 - c0)) -v hz=\$(getconf CLK_TCK) -v ns=\$((t1 - t0)) \
  'BEGIN { printf "idle cpu %.2f%% (%d ticks in %.1f s)\n", 100 * c / hz / (ns / 1e9), c, ns / 1e9 }'
kill \$pid
SCRIPT
xvfb-run -a -s "-screen 0 1600x1200x24" sh "$work/measure.sh"
rm -rf "$work"
