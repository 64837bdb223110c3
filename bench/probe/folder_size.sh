#!/bin/bash
# Start-up and the load browser beside many files: for each build, the real
# md (headless) started and quit, and started, Load Game opened on "*.GAM"
# and left, in a folder of 0 and of 20,000 game files; median wall times of
# RUNS runs. Then each build's bin/files_bench (the DOS layer alone), when
# it has one. Give an older build first to see a change side by side.
#
#   bench/probe/folder_size.sh RUNS BUILD...
set -u
runs=$1
shift
work=$(mktemp -d /tmp/maru_folder_XXXXXX)
trap 'rm -rf "$work"' EXIT
export MARU_VIDEO=headless

mkdir "$work/0" "$work/20000"
(cd "$work/20000" && for i in $(seq 0 19999); do : >"g$i.gam"; done)
echo "Esc y" >"$work/quit.txt"
echo "l Enter Esc Esc y" >"$work/browse.txt"

median_ms() {  # md folder keys
  local times=()
  for _ in $(seq 1 "$runs"); do
    local start end
    start=$(date +%s%N)
    (cd "$2" && MARU_KEYS="$3" "$1" VGA >/dev/null 2>&1)
    end=$(date +%s%N)
    times+=($(( (end - start) / 1000 )))
  done
  printf '%s\n' "${times[@]}" | sort -n | awk '{a[NR]=$1} END {m=a[int((NR+1)/2)]; printf "%.1f", m/1000}'
}

printf '%-40s %10s %10s %10s %10s\n' "build" "start 0" "start 20k" "browse 0" "browse 20k"
for build in "$@"; do
  md=$(realpath "$build")/bin/md
  for n in 0 20000; do  # the setup file is written at the first start
    rm -f "$work/$n/MARU.INI"
    (cd "$work/$n" && MARU_KEYS="$work/quit.txt" "$md" VGA >/dev/null 2>&1)
  done
  printf '%-40s %10s %10s %10s %10s  (ms)\n' "$build" \
    "$(median_ms "$md" "$work/0" "$work/quit.txt")" "$(median_ms "$md" "$work/20000" "$work/quit.txt")" \
    "$(median_ms "$md" "$work/0" "$work/browse.txt")" "$(median_ms "$md" "$work/20000" "$work/browse.txt")"
done
for build in "$@"; do
  if [ -x "$build/bin/files_bench" ]; then
    echo "== $build/bin/files_bench"
    "$build/bin/files_bench" 2>/dev/null | grep '^BM_'
  fi
done
