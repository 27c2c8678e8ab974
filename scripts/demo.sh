#!/usr/bin/env bash
# The main job: publish the route.
#
#   scripts/demo.sh                 no cluster at hand: build the tool, start the project's local
#                                   API server (TLS, bearer token), publish the route there, show
#                                   the route the server now holds, then the failures an
#                                   operator meets most: the route already there (409), a user
#                                   without rights (403), a cluster without the Traefik CRDs
#                                   (404); and stop the servers again.
#   scripts/demo.sh KUBECONFIG      a real cluster: build the tool and run
#                                   `publish-route --kubeconfig KUBECONFIG` once; the exit status
#                                   is the tool's. PUBLISH_ROUTE_KUBECONFIG=FILE does the same.
#                                   A relative KUBECONFIG is taken from the caller's working
#                                   directory.
#
# Installs only the missing Debian packages the demo needs (scripts/install-deps.sh --demo; with
# a real cluster --build) and builds the tool alone into build/ of the repository (BUILD_DIR,
# relative to the repository, overrides), showing the build's progress. Each phase is announced
# with the time it takes (measured in January 2027 on a shared machine). The tool itself writes
# only to standard error; the lines that explain the steps come from this script.
set -euo pipefail

kubeconfig="${1:-${PUBLISH_ROUTE_KUBECONFIG:-}}"
# The script works from the repository's root: a relative path given by the caller is made
# absolute first.
case "$kubeconfig" in
  '' | /*) ;;
  *) kubeconfig="$PWD/$kubeconfig" ;;
esac
cd "$(dirname "$0")/.."
build_dir="${BUILD_DIR:-build}"

# A phase: its name and how long it takes.
phase() { printf '\n== %s  [%s]\n' "$1" "$2"; }

if [ -n "$kubeconfig" ]; then deps=--build; else deps=--demo; fi
phase "installing the missing Debian packages (scripts/install-deps.sh $deps)" \
  "none missing: under a second; a fresh Debian 12: about 80 packages, 8 s from a near mirror"
scripts/install-deps.sh "$deps"

phase "building the tool into $build_dir/" \
  "about 30 s on 15 cores, 70 s on 4; seconds when it is built already"
# A new build tree leaves the tests out (they need GoogleTest); one that exists keeps its
# settings, so that the tests of a developer's build/ stay.
testing=()
[ -f "$build_dir/CMakeCache.txt" ] || testing=(-DBUILD_TESTING=OFF)
cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "${testing[@]}"
cmake --build "$build_dir" -j "$(nproc)" --target publish-route
tool="$build_dir/publish-route"

if [ -n "$kubeconfig" ]; then
  phase "publishing the route with the kubeconfig $kubeconfig" "well under a second"
  exec "$tool" --kubeconfig "$kubeconfig"
fi

work=$(mktemp -d)
server_inputs=()
cleanup() {
  # Each server ends when its standard input, a pipe this script holds, closes, and says so;
  # --max-seconds ends one that hangs.
  for fd in "${server_inputs[@]}"; do exec {fd}>&-; done
  wait
  rm -rf "$work"
}
trap cleanup EXIT

# Starts the local API server with the options given, writing its kubeconfigs into $work/NAME;
# sets `ready` to the JSON line it prints when ready. Its standard input is a named pipe that
# only this script writes to, so it cannot outlive the script.
start_server() {
  local name=$1 fd
  shift
  mkfifo "$work/$name.in" "$work/$name.ready"
  node tests/apiserver/main.js --kubeconfig-dir "$work/$name" --max-seconds 300 "$@" \
    <"$work/$name.in" >"$work/$name.ready" &
  exec {fd}>"$work/$name.in"
  server_inputs+=("$fd")
  if ! read -r -t 30 ready <"$work/$name.ready"; then
    echo "demo: the local API server did not start" >&2
    exit 1
  fi
}
field() { node -e 'process.stdout.write(String(JSON.parse(process.argv[1])[process.argv[2]]))' "$ready" "$1"; }

# One run of the tool, with its exit status.
run_tool() {
  echo "\$ publish-route --kubeconfig $1"
  local status=0
  "$tool" --kubeconfig "$1" || status=$?
  echo "exit status $status"
  return "$status"
}

phase "starting the local API server (TLS, token user admin)" "about 0.1 s"
start_server cluster
url=$(field url)
echo "server $url, kubeconfig $work/cluster/kubeconfig"

phase "publishing the route: nothing is printed, exit status 0" "well under a second"
status=0
run_tool "$work/cluster/kubeconfig" || status=$?

phase "the route the server now holds" "well under a second"
node - "$url" "$(field caFile)" "$(field token)" <<'EOF'
// A GET of the created route with the server's CA and the user's token, printed as JSON.
const https = require('node:https');
const fs = require('node:fs');
const [url, caFile, token] = process.argv.slice(2);
const path = '/apis/traefik.io/v1alpha1/namespaces/default/ingressroutes/maple-notes';
https.get(url + path, {ca: fs.readFileSync(caFile), headers: {Authorization: 'Bearer ' + token}},
          (res) => {
            let body = '';
            res.on('data', (d) => { body += d; });
            res.on('end', () => {
              console.log(`GET ${path}: ${res.statusCode}`);
              try {
                console.log(JSON.stringify(JSON.parse(body), null, 2));
              } catch {
                console.log(body);
              }
              process.exitCode = res.statusCode === 200 ? 0 : 1;
            });
          }).on('error', (e) => {
  console.error(`GET failed: ${e.message}`);
  process.exitCode = 1;
});
EOF

# The failures: each run aborts with exit status 2, the server's reason and the trace that
# names the file, context, cluster, server and user.
phase "a second run is refused: the route already exists (409)" "well under a second"
again=0
run_tool "$work/cluster/kubeconfig" || again=$?

phase "a user without rights is refused (403)" "well under a second"
forbidden=0
run_tool "$work/cluster/kubeconfig-viewer" || forbidden=$?

phase "a cluster that does not serve the Traefik CRDs (404): a second local server" \
  "about 0.1 s to start, well under a second to run"
start_server no-crds --no-crds
missing=0
run_tool "$work/no-crds/kubeconfig" || missing=$?

phase "stopping the local API servers" "well under a second"
[ "$status" -eq 0 ] && [ "$again" -eq 2 ] && [ "$forbidden" -eq 2 ] && [ "$missing" -eq 2 ]
