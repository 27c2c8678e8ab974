#!/usr/bin/env bash
# The test command: installs what is missing (with the image test's podman), configures, builds
# and runs every test through CTest, then the suite again under the sanitizers and short fuzz
# runs (scripts/test-hardening.sh). As each phase ends it prints its wall time and its CPU time
# (user+sys of all its processes).
set -euo pipefail
cd "$(dirname "$0")/.."

cpu_file=$(mktemp)
trap 'rm -f "$cpu_file"' EXIT
# Sets CPU to the user+sys seconds of this shell's finished child processes so far (bash's
# `times`, run in this shell: in a subshell it would count that subshell's children only).
children_cpu() {
  times >"$cpu_file"
  CPU=$(awk 'NR == 2 { split($1, u, /[ms]/); split($2, s, /[ms]/);
                       printf "%.2f\n", u[1] * 60 + u[2] + s[1] * 60 + s[2] }' "$cpu_file")
}
# phase NAME COMMAND...: runs the command and prints its wall and CPU seconds.
phase() {
  local name=$1 start=$SECONDS before
  shift
  children_cpu
  before=$CPU
  "$@"
  children_cpu
  echo "test.sh: $name: $((SECONDS - start)) s, CPU $(awk "BEGIN { print int($CPU - $before) }") s"
}

quiet() { "$@" >/dev/null; }  # the command without its standard output

phase "install-deps" scripts/install-deps.sh --image
# BUILD_TESTING=ON: build/ may be a tree configured without tests, as under Install.
phase "configure" quiet cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON
phase "build" cmake --build build -j "$(nproc)"
phase "tests" ctest --test-dir build --output-on-failure -j "$(nproc)"
# The suite again under the sanitizers, then short fuzz runs (build-asan/, build-fuzz/).
phase "sanitized tests" scripts/test-hardening.sh asan
phase "fuzz" scripts/test-hardening.sh fuzz
echo "test.sh: all passed in $SECONDS s"
