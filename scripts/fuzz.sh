#!/bin/sh
# Builds the libFuzzer targets of fuzz/ with clang (AddressSanitizer and
# UndefinedBehaviorSanitizer on) into build-fuzz/, then runs one of them.
# Usage: scripts/fuzz.sh TARGET [libFuzzer options], e.g.
#   scripts/fuzz.sh fuzz_fen -runs=10000000
set -eu
cd "$(dirname "$0")/.."
PACKAGES="clang libclang-rt-14-dev"
missing=""
for p in $PACKAGES; do
  dpkg -s "$p" >/dev/null 2>&1 || missing="$missing $p"
done
if [ -n "$missing" ]; then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  $SUDO apt-get update
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends $missing
fi
target=$1; shift
CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMARU_FUZZ=ON \
  -DMARU_SANITIZE=ON -DMARU_TESTS=OFF -DMARU_BENCH=OFF >/dev/null
cmake --build build-fuzz -j"$(nproc 2>/dev/null || echo 2)" --target "$target"
mkdir -p build-fuzz/corpus/"$target"
exec build-fuzz/bin/"$target" build-fuzz/corpus/"$target" "$@"
