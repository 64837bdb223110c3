#!/bin/sh
# Sets the project up and runs every test: the normal build, then the same
# tests built with AddressSanitizer and UndefinedBehaviorSanitizer, then the
# Release build, then the web page in a browser. Warnings are errors in
# every build. After the normal build, its staged install and Debian
# package are checked.
set -eu
cd "$(dirname "$0")/.."
scripts/setup.sh -DMARU_WERROR=ON
JOBS=$(nproc 2>/dev/null || echo 2)
cmake --build build -j"$JOBS"
ctest --test-dir build --output-on-failure -j"$JOBS"
# The installed form of the normal build: staged install, validators, package.
scripts/package_check.sh build

cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DMARU_SANITIZE=ON -DMARU_BENCH=OFF -DMARU_WERROR=ON >/dev/null
cmake --build build-asan -j"$JOBS"
ASAN_OPTIONS=abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-asan --output-on-failure -j"$JOBS"

cmake -S . -B build-release -DCMAKE_BUILD_TYPE=Release -DMARU_BENCH=OFF -DMARU_WERROR=ON >/dev/null
cmake --build build-release -j"$JOBS"
ctest --test-dir build-release --output-on-failure -j"$JOBS"
# The web page, built with emscripten and played in headless Chromium.
scripts/web_test.sh
echo "all tests passed"
