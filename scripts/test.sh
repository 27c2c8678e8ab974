#!/usr/bin/env bash
# The test command: installs what is missing, configures, builds and runs every test through CTest.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)"
ctest --test-dir build --output-on-failure -j "$(nproc)"
# The suite again under the sanitizers, then short fuzz runs (build-asan/, build-fuzz/).
scripts/test-hardening.sh
