#!/usr/bin/env bash
# The main job: publish the route.
#
#   scripts/demo.sh                 no cluster at hand: build the tool, start the project's local
#                                   API server (TLS, bearer token), publish the route there, show
#                                   the route the server now holds, show that a second run is
#                                   refused, and stop the server again.
#   scripts/demo.sh KUBECONFIG      a real cluster: build the tool and run
#                                   `publish-route --kubeconfig KUBECONFIG` once; the exit status
#                                   is the tool's. PUBLISH_ROUTE_KUBECONFIG=FILE does the same.
#                                   A relative KUBECONFIG is taken from the caller's working
#                                   directory.
#
# Installs missing Debian packages first (scripts/install-deps.sh) and builds into build/ of the
# repository (BUILD_DIR, relative to the repository, overrides). The tool itself writes only to
# standard error; the lines that explain the steps come from this script.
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

say() { printf '\n== %s\n' "$*"; }

say "installing what is missing and building into $build_dir/"
scripts/install-deps.sh
cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build_dir" -j "$(nproc)" --target publish-route >/dev/null
tool="$build_dir/publish-route"

if [ -n "$kubeconfig" ]; then
  say "publishing the route with the kubeconfig $kubeconfig"
  exec "$tool" --kubeconfig "$kubeconfig"
fi

work=$(mktemp -d)
cleanup() {
  # Closing the server's standard input ends it; the kill covers a server that hangs.
  if [ -n "${server_pid:-}" ]; then
    exec {server_in}>&- 2>/dev/null || true
    kill "$server_pid" 2>/dev/null || true
    wait "$server_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

say "starting the local API server (TLS, token user admin)"
# It writes a kubeconfig for its token user into $work and prints one JSON line when ready. It
# ends when its standard input closes, so it cannot outlive this script.
coproc SERVER { exec node tests/apiserver/main.js --kubeconfig-dir "$work" --max-seconds 300; }
server_pid=$SERVER_PID
server_in=${SERVER[1]}
if ! read -r -t 30 ready <&"${SERVER[0]}"; then
  echo "demo: the local API server did not start" >&2
  exit 1
fi
field() { node -e 'process.stdout.write(String(JSON.parse(process.argv[1])[process.argv[2]]))' "$ready" "$1"; }
url=$(field url)
echo "server $url, kubeconfig $work/kubeconfig"

say "publish-route --kubeconfig $work/kubeconfig"
status=0
"$tool" --kubeconfig "$work/kubeconfig" || status=$?
echo "exit status $status (0: created, nothing printed)"

say "the route the server now holds"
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

say "a second run is refused: the route already exists"
again=0
"$tool" --kubeconfig "$work/kubeconfig" || again=$?
echo "exit status $again (2: refused)"

say "stopping the local API server"
[ "$status" -eq 0 ] && [ "$again" -eq 2 ]
