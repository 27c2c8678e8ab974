#!/usr/bin/env bash
# The hardening part of the test command (scripts/test.sh runs it after the normal build):
# 1. the whole CTest suite, unit and end-to-end tests, once more with AddressSanitizer and
#    UndefinedBehaviorSanitizer in build-asan/ (-O0 with line tables: on two cores the build
#    takes a third less time than at -O1, the tests still run in about a minute; assertions
#    stay on). The package and image tests only check packaging and are left out;
# 2. every fuzz target (clang's libFuzzer, same sanitizers) for PR_FUZZ_SMOKE_SECONDS (default
#    20) on its seed corpus, in build-fuzz/.
# Usage: scripts/test-hardening.sh [asan|fuzz]   (no argument: both)
# PR_ASAN_BUILD_DIR and PR_FUZZ_BUILD_DIR choose other build directories.
set -euo pipefail
cd "$(dirname "$0")/.."
what=${1:-all}
jobs=$(nproc)
asan=${PR_ASAN_BUILD_DIR:-build-asan}
fuzz=${PR_FUZZ_BUILD_DIR:-build-fuzz}

if [ "$what" = all ] || [ "$what" = asan ]; then
  cmake -S . -B "$asan" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPR_SANITIZE=ON \
    "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O0 -g1" >/dev/null
  cmake --build "$asan" -j "$jobs"
  ctest --test-dir "$asan" --output-on-failure -j "$jobs" -E '^(package|image)$'
fi

if [ "$what" = all ] || [ "$what" = fuzz ]; then
  cmake -S . -B "$fuzz" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPR_FUZZ=ON \
    -DCMAKE_CXX_COMPILER=clang++-14 "-DPR_FUZZ_SMOKE_SECONDS=${PR_FUZZ_SMOKE_SECONDS:-20}" >/dev/null
  cmake --build "$fuzz" --target fuzz -j "$jobs"
  ctest --test-dir "$fuzz" --output-on-failure -j "$jobs" -L fuzz
fi
