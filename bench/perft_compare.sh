#!/bin/sh
# md-engine perft against Fairy-Stockfish's `go perft` (variant janggicasual)
# on the factory position and two middle games, side by side in one run:
# nodes, the median wall time of RUNS runs and nodes per second. Installs
# Debian's fairy-stockfish when it is missing (a measurement peer only).
# The counts differ from depth 3 on: Fairy-Stockfish ends the game after two
# passes in a row, this game plays on.
# Usage: bench/perft_compare.sh [depth] [runs] [build dir ...]
#   e.g. bench/perft_compare.sh 5 5 build
set -eu
cd "$(dirname "$0")/.."
depth=${1:-5}; runs=${2:-5}
[ $# -ge 2 ] && shift 2 || shift $#
[ $# -eq 0 ] && set -- build

peer=/usr/games/fairy-stockfish
[ -x "$peer" ] || scripts/install_packages.sh fairy-stockfish

now_ns() { date +%s%N; }

# median of the numbers on standard input
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# run_timed OUT COMMAND...: the median wall time in ms of RUNS runs; the
# output of the last run goes to OUT.
run_timed() {
  out=$1; shift
  i=0
  while [ $i -lt "$runs" ]; do
    t0=$(now_ns); "$@" > "$out"; t1=$(now_ns)
    echo $(( (t1 - t0) / 1000 ))
    i=$((i + 1))
  done | median | awk '{ printf "%.1f\n", $1 / 1000 }'
}

peer_perft() {
  printf 'uci\nsetoption name UCI_Variant value janggicasual\nposition fen %s - - 0 1\ngo perft %s\nquit\n' "$1" "$2" |
    "$peer" | grep 'Nodes searched'
}

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
printf '%-14s %-40s %12s %10s %8s\n' position engine nodes ms Mnps
for position in "factory|rnba1anbr/4k4/1c5c1/p1p1p1p1p/9/9/P1P1P1P1P/1C5C1/4K4/RNBA1ANBR w" \
                "middle game 1|r1ba1abr1/4k4/1cn3nc1/p1p1p1p1p/2R3P2/4P4/P1P3C1P/1C2N1N2/4K4/R1BA1AB2 w" \
                "middle game 2|2ba1a3/4k4/4b4/p1p1pR2p/2n6/2P1c4/P3P1C1P/4C4/3KA4/RNB2ABN1 b"; do
  name=${position%%|*}; fen=${position#*|}
  for build in "$@"; do
    ms=$(run_timed "$tmp/out" "$build/bin/md-engine" perft "$depth" $fen)
    nodes=$(sed 's/.*: //' "$tmp/out")
    printf '%-14s %-40s %12s %10s %8.1f\n' "$name" "md-engine ($build)" "$nodes" "$ms" \
      "$(echo "$nodes $ms" | awk '{ print $1 / $2 / 1000 }')"
  done
  ms=$(run_timed "$tmp/out" peer_perft "$fen" "$depth")
  nodes=$(sed 's/.*: //' "$tmp/out")
  printf '%-14s %-40s %12s %10s %8.1f\n' "$name" "fairy-stockfish" "$nodes" "$ms" \
    "$(echo "$nodes $ms" | awk '{ print $1 / $2 / 1000 }')"
done
