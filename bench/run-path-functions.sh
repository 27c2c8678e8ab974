#!/usr/bin/env bash
# Writes cmake/run-path-functions.txt, the functions of the program and of its shared object
# that one whole run executes (a create against the local API server, TLS and HTTP/2), and
# those of "-h" and of a run whose kubeconfig is missing, one mangled name a line. The build places them side by side at the start of the code
# (cmake/startup.cmake), so that a run touches few pages of code; rerun after changes to the
# run's path:   bench/run-path-functions.sh [BUILD_DIR]   (default build/; needs valgrind)
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build}")
work=$(mktemp -d)
server_pid=
cleanup() {
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
# The server stops by itself after --max-seconds if this script dies without the trap.
node tests/apiserver/main.js --kubeconfig-dir "$work/server" --no-stdin --max-seconds 300 \
  >"$work/server.json" &
server_pid=$!
for _ in $(seq 100); do [ -s "$work/server.json" ] && break; sleep 0.1; done
calls() {
  valgrind -q --tool=callgrind --callgrind-out-file="$work/calls.$1" --compress-strings=no \
    --demangle=no "$build/publish-route" "${@:2}" 2>/dev/null
}
calls run --kubeconfig "$work/server/kubeconfig"
calls help -h
calls missing --kubeconfig "$work/missing/config" || [ $? = 2 ]
# Every function the run executed ("'N" marks a recursion level) that is code of the program
# or of the shared object. A complete constructor or destructor (C1, D1) is an alias of the
# base one (C2, D2), whose name the function's section carries: both are listed.
cat "$work"/calls.* | sed -n "s/^fn=//p" | sed "s/'[0-9]*$//" | LC_ALL=C sort -u >"$work/executed"
nm --defined-only --format=posix "$build/publish-route" "$build/publish-route-net.so" |
  awk '$2 ~ /^[tTwW]$/ { print $1 }' | LC_ALL=C sort -u >"$work/ours"
LC_ALL=C comm -12 "$work/executed" "$work/ours" |
  awk '{ print } sub(/C1E/, "C2E") || sub(/C1I/, "C2I") || sub(/D1Ev/, "D2Ev") { print }' |
  LC_ALL=C sort -u >cmake/run-path-functions.txt
wc -l cmake/run-path-functions.txt
