#!/bin/sh
# The SDL window's cost under Xvfb: time from start to the first presented
# frame, peak memory (VmHWM) and thread count two seconds after start.
# SDL's own hints in the environment (SDL_RENDER_DRIVER,
# SDL_FRAMEBUFFER_ACCELERATION) pass through to the program.
# Usage: bench/probe/first_frame.sh [build dir] [runs] [adapter]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-build}; runs=${2:-5}; adapter=${3:-VGA}
md=$(cd "$build/bin" && pwd)/md
probe_dir=$(mktemp -d)
probe=$probe_dir/probe.so
cc -shared -fPIC -O2 -o "$probe" "$here/first_frame_probe.c" -ldl
work=$(mktemp -d)
trap 'rm -rf "$work" "$probe_dir"' EXIT
cd "$work"
cat > session.sh <<'EOS'
#!/bin/sh
# Runs inside Xvfb: $1 = md, $2 = the probe, $3 = the adapter.
FIRST_FRAME_T0_NS=$(date +%s%N) SDL_VIDEODRIVER=x11 LD_PRELOAD=$2 "$1" "$3" 2>frame.txt >/dev/null &
pid=$!
sleep 2
peak=$(awk '/^VmHWM:/ {print $2}' /proc/$pid/status)
threads=$(awk '/^Threads:/ {print $2}' /proc/$pid/status)
kill -TERM "$pid"
wait "$pid" || true
echo "$(grep 'first frame' frame.txt || echo 'no frame'), peak memory $((peak / 1024)) MB, $threads threads"
EOS
chmod +x session.sh
i=0
while [ $i -lt "$runs" ]; do
  xvfb-run -a -s "-screen 0 1600x1200x24" ./session.sh "$md" "$probe" "$adapter"
  i=$((i + 1))
done
