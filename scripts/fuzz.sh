#!/bin/sh
# Builds the libFuzzer targets of fuzz/ with clang (AddressSanitizer and
# UndefinedBehaviorSanitizer on) into build-fuzz/, then runs one of them.
# Usage: scripts/fuzz.sh TARGET [libFuzzer options], e.g.
#   scripts/fuzz.sh fuzz_fen -runs=10000000
set -eu
cd "$(dirname "$0")/.."
scripts/install_packages.sh clang libclang-rt-14-dev
target=$1; shift
CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMARU_FUZZ=ON \
  -DMARU_SANITIZE=ON -DMARU_TESTS=OFF -DMARU_BENCH=OFF >/dev/null
cmake --build build-fuzz -j"$(nproc 2>/dev/null || echo 2)" --target "$target"
mkdir -p build-fuzz/corpus/"$target"
# The picture files drawn at build time seed the picture reader, each behind
# the byte that picks its layout class (the order of fuzz_picture_file.cpp).
if [ "$target" = fuzz_picture_file ] && [ -z "$(ls -A build-fuzz/corpus/"$target")" ]; then
  cmake --build build-fuzz -j"$(nproc 2>/dev/null || echo 2)" --target pictures >/dev/null
  i=0
  for name in CGAHI CGALO EGA HERC ATT VGA; do
    { printf "\\$(printf %o $i)"; cat build-fuzz/bin/$name.BIT; } >build-fuzz/corpus/"$target"/seed-$name
    i=$((i + 1))
  done
fi
# Absolute paths: a target may work in a folder of its own.
exec build-fuzz/bin/"$target" -artifact_prefix="$PWD/" "$PWD/build-fuzz/corpus/$target" "$@"
