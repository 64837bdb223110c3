#!/bin/sh
# Prints the include graph between the folders of src/ as the compiler saw
# it: one line "FROM -> TO (N files)" for each pair of folders where a file of
# FROM includes, directly or not, a header of TO, read from the dependency
# files of a built tree. Lines that point to a higher layer are marked "UP".
# Usage: scripts/include_graph.sh [BUILD_DIR]      (default build)
set -eu
cd "$(dirname "$0")/.."
BUILD=${1:-build}
SRC=$(pwd)/src
LAYERS=$(cd "$BUILD" && pwd)/layers
find "$BUILD/CMakeFiles" -path '*/maru_*.dir/src/*' -name '*.o.d' | while read -r dep; do
  obj=${dep#*.dir/}
  from=$(echo "$obj" | cut -d/ -f2)
  # Only the objects of the library that the folder builds today.
  case $dep in */maru_$from.dir/* | */maru_sdl.dir/src/platform/*) ;; *) continue ;; esac
  tr ' \\' '\n\n' <"$dep" | sed -n -e "s#^$SRC/##p" -e "s#^$LAYERS/[a-z]*/##p" | cut -d/ -f1 | sort -u |
    while read -r to; do echo "$from $to $obj"; done
done | sort -u | awk '
  BEGIN { n = split("platform core engine ui records setup game kibo", order, " ")
          for (i = 1; i <= n; i++) rank[order[i]] = i }
  $1 != $2 { count[$1 " " $2]++ }
  END {
    for (pair in count) {
      split(pair, p, " ")
      up = (rank[p[2]] > rank[p[1]]) || (p[1] == "records" && p[2] == "setup") || (p[1] == "setup" && p[2] == "records")
      printf "%-8s -> %-8s (%d files)%s\n", p[1], p[2], count[pair], up ? "  UP" : ""
    }
  }' | sort
