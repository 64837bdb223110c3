#!/bin/sh
# How long a newcomer waits for the window: the time from `scripts/play.sh`
# to the game's first window (mapped under Xvfb, polled every 20 ms), for a
# fresh clone, then for a second run in the same tree.
#
# Usage: bench/probe/play_start.sh bare [SECOND_RUNS]
#          a bare Debian (debootstrap --variant=minbase of this machine's
#          release, made once and kept in $MARU_BARE_BASE, default
#          /var/tmp/maru-bare-base) copied afresh into a chroot: the first
#          run installs the packages (apt-get update included), configures
#          and builds; needs root
#        bench/probe/play_start.sh here [SECOND_RUNS]
#          a fresh clone on this machine, whose packages are installed
#
# The clone is of the committed HEAD of this tree. Each run ends when the
# window is there: md is then ended by its process id. The figures are
# printed in seconds: the first run, then each second run and their median.
set -eu
cd "$(dirname "$0")/../.."
repo=$(pwd)
mode=${1:-here}
second_runs=${2:-5}
JOBS=$(nproc 2>/dev/null || echo 2)

scripts/install_packages.sh xvfb xdotool git
work=$(mktemp -d /var/tmp/maru-start.XXXXXX)
display=""
xvfb=""
root=""
cleanup() {
  [ -z "$xvfb" ] || kill "$xvfb" 2>/dev/null || true
  if [ -n "$root" ]; then
    for m in tmp/.X11-unix sys dev/pts dev proc; do
      ! mountpoint -q "$root/$m" || umount -l "$root/$m"
    done
  fi
  rm -rf "$work"
}
trap cleanup EXIT INT TERM

# An X server of its own, on the first free display from :40.
n=40
while [ -e /tmp/.X11-unix/X$n ] || [ -e /tmp/.X$n-lock ]; do n=$((n + 1)); done
display=:$n
Xvfb "$display" -screen 0 1600x1200x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
i=0
until [ -e /tmp/.X11-unix/X$n ]; do
  i=$((i + 1)); [ $i -lt 500 ] || { echo "Xvfb did not start"; exit 1; }
  sleep 0.01
done

case $mode in
  bare)
    [ "$(id -u)" = 0 ] || { echo "the bare machine needs root (chroot)"; exit 1; }
    scripts/install_packages.sh debootstrap
    base=${MARU_BARE_BASE:-/var/tmp/maru-bare-base}
    if [ ! -x "$base/usr/bin/apt-get" ]; then
      suite=$(. /etc/os-release && echo "$VERSION_CODENAME")
      echo "making the bare Debian ($suite, minbase) in $base"
      rm -rf "$base"
      debootstrap --variant=minbase "$suite" "$base" >"$work/debootstrap.log" 2>&1 ||
        { tail -5 "$work/debootstrap.log"; exit 1; }
      # The package sources this machine uses (its release's updates too).
      if ls /etc/apt/sources.list.d/*.sources >/dev/null 2>&1; then
        cp /etc/apt/sources.list.d/*.sources "$base/etc/apt/sources.list.d/"
        : >"$base/etc/apt/sources.list"
      fi
      rm -rf "$base"/var/lib/apt/lists/* "$base"/var/cache/apt/*.bin
    fi
    root=$work/root
    cp -a "$base" "$root"
    cp /etc/resolv.conf "$root/etc/resolv.conf"
    mount -t proc proc "$root/proc"
    mount --bind /dev "$root/dev"
    mount --bind /dev/pts "$root/dev/pts"
    mount --bind /sys "$root/sys"
    mkdir -p "$root/tmp/.X11-unix"
    mount --bind /tmp/.X11-unix "$root/tmp/.X11-unix"
    git clone -q "$repo" "$root/root/maru-do"
    # The commands of a new root shell on that machine.
    start() {
      chroot "$root" /usr/bin/env -i HOME=/root TERM=dumb LANG=C.UTF-8 \
        PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin DISPLAY="$display" \
        sh -c 'cd /root/maru-do && exec scripts/play.sh' 2>&1 | stamp >"$work/play.log" &
      job=$!
    }
    ;;
  here)
    git clone -q "$repo" "$work/maru-do"
    start() {
      (cd "$work/maru-do" && DISPLAY=$display exec scripts/play.sh) 2>&1 | stamp >"$work/play.log" &
      job=$!
    }
    ;;
  *) echo "usage: $0 bare|here [SECOND_RUNS]"; exit 2 ;;
esac

# Each line of scripts/play.sh's output with the time it came (ns).
stamp() {
  while IFS= read -r line; do printf '%s %s\n' "$(date +%s%N)" "$line"; done
}

# One run: seconds from starting scripts/play.sh to its window; the first
# run's output is kept in $work/first.log.
run() {
  t0=$(date +%s%N)
  echo "$t0 start" >"$work/t0"
  start
  while :; do
    win=$(DISPLAY=$display xdotool search --onlyvisible --name '^Maru-do' 2>/dev/null | head -n 1 || true)
    [ -z "$win" ] || break
    if ! kill -0 "$job" 2>/dev/null; then
      { echo "scripts/play.sh ended without a window:"; tail -20 "$work/play.log"; } >&2; exit 1
    fi
    sleep 0.02
  done
  t1=$(date +%s%N)
  pid=$(DISPLAY=$display xdotool getwindowpid "$win")
  kill "$pid"
  wait "$job" 2>/dev/null || true
  echo "$t1 window" >>"$work/play.log"
  [ -e "$work/first.log" ] || cat "$work/t0" "$work/play.log" >"$work/first.log"
  awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.2f\n", (b - a) / 1e9 }'
}

load=$(cut -d' ' -f1-3 /proc/loadavg)
first=$(run)
echo "first run ($mode, fresh clone): $first s"
# Its phases: the packages (up to the last line before the build's first
# progress line; the configure step prints nothing), then configure and build
# (to the build's last line), then md's start (to the window).
awk 'NR == 1 { t0 = $1 }
     /^[0-9]+ \[ *[0-9]+%\]/ { if (!b) b = $1; last = $1; next }
     !b && NR > 1 { apt = $1 }
     $2 == "window" { w = $1 }
     END { if (!apt) apt = t0
           printf "  packages %.2f s, configure %.2f s, build %.2f s, md to its window %.2f s\n",
                  (apt - t0) / 1e9, (b - apt) / 1e9, (last - b) / 1e9, (w - last) / 1e9 }' "$work/first.log"
echo "  packages installed: $(grep -c ' Setting up ' "$work/first.log" || true); compiled: $(grep -c 'Building C' "$work/first.log" || true) files"
seconds=""
i=0
while [ $i -lt "$second_runs" ]; do
  seconds="$seconds $(run)"
  i=$((i + 1))
done
median=$(echo $seconds | tr ' ' '\n' | sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }')
echo "second runs ($mode):$seconds s; median $median s"
echo "processors: $JOBS; load average before the first run: $load"
