#!/usr/bin/env bash
# The benchmarks, in one command: bench/run.sh [BUILD_DIR]   (default: build, made if missing)
#
# Measured side by side in one run:
#   - the whole run next to curl sending the same POST (same CA, token and body): wall time
#     (hyperfine) and peak RSS (/usr/bin/time), against the fast front (nginx, TLS 1.3 and
#     HTTP/2 on loopback, one fixed answer) and against the local API server (TLS, HTTP/2,
#     bearer token); against the front also next to the floor, a minimal C client on the same
#     OpenSSL and nghttp2 (bench/floor_client.c, built here);
#   - "publish-route -h" and a run whose kubeconfig does not exist next to /bin/true, all three
#     interleaved;
#   - loading kubeconfigs of 2,000, 20,000 and 200,000 clusters, users and contexts;
#   - loading kubeconfigs with certificate data (2,000 and 20,000 entries) next to libyaml's own
#     event scan of the same files, their peak RSS, and a 10-entry one next to "-h";
#   - eleven 429 answers with Retry-After: 1 and with Retry-After: 0.
# Prints the medians, the ratios and the targets; raw figures stay in $PR_BENCH_OUT (default a
# temporary directory). Env: PR_BENCH_RUNS (default 40) runs per side for the whole run.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh --bench
build=${1:-build}
if [ ! -x "$build/publish-route" ]; then
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$build" -j "$(nproc)" --target publish-route
fi
bin=$(realpath "$build/publish-route")
runs=${PR_BENCH_RUNS:-40}
out=${PR_BENCH_OUT:-$(mktemp -d)}
mkdir -p "$out"
work=$(mktemp -d)
server_pid=
front_pid=
cleanup() {
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null || true
  [ -n "$front_pid" ] && kill "$front_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
echo "cores: $(nproc); $(uname -srm); results in $out" >&2

# The server stops by itself after --max-seconds if this script dies without the trap.
node tests/apiserver/main.js --kubeconfig-dir "$work/server" --no-stdin --max-seconds 1800 \
  >"$work/server.json" &
server_pid=$!
for _ in $(seq 100); do [ -s "$work/server.json" ] && break; sleep 0.1; done
ready() { node -e "console.log(JSON.parse(require('fs').readFileSync(process.argv[1]))[process.argv[2]])" "$work/server.json" "$1"; }
url=$(ready url)
kubeconfig=$work/server/kubeconfig
ca=$work/server/ca.crt
routes=$url/apis/traefik.io/v1alpha1/namespaces/default/ingressroutes
node bench/bench.js body >"$work/body.json"
delete="curl -s -o /dev/null --cacert $ca -H 'Authorization: Bearer admin-token' -X DELETE $routes/maple-notes"
post="curl -s -o /dev/null --http2 --cacert $ca -H 'Authorization: Bearer admin-token' \
-H 'Content-Type: application/json' -H 'Accept: application/json, */*' --data-binary @$work/body.json $routes"

# Side-by-side comparisons run in rounds, alternating which side goes first, so that a change
# in the machine's load during the benchmark reaches both sides alike.
rounds=4

# 1. The whole run next to curl; the route is deleted before every run of either.
for r in $(seq $rounds); do
  sides=(-n publish-route "$bin --kubeconfig $kubeconfig" -n curl "$post")
  [ $((r % 2)) -eq 0 ] && sides=(-n curl "$post" -n publish-route "$bin --kubeconfig $kubeconfig")
  hyperfine -N --style basic --warmup 3 --runs $((runs / rounds)) --prepare "$delete" "${sides[@]}" \
    --export-json "$out/run-$r.json" >&2
done
rss() {  # peak RSS in KB of each of $runs runs of "$@" (after "eval $prepare"), as a JSON list
  local list=
  for _ in $(seq "$runs"); do
    eval "$prepare"
    /usr/bin/time -f %M -o "$work/rss" "$@" >/dev/null 2>&1 || true
    list+="${list:+,}$(tail -1 "$work/rss")"
  done
  echo "[$list]"
}
prepare=$delete
echo "{\"publish-route\": $(rss "$bin" --kubeconfig "$kubeconfig"), \"curl\": $(eval rss "$post")}" \
  >"$out/run-rss.json"

# 1b. The same against the fast front: nginx with the local API server's certificate (so the
# same CA and name), TLS 1.3 and HTTP/2, checking the bearer token and answering the POST with a
# fixed 201 and the created route. The local API server's own TLS, HTTP/2 and JSON handling
# costs several milliseconds a request, the same for every side; the front spends little, so
# this comparison shows what the clients themselves cost. Besides curl, the third side is the
# floor of the design (bench/floor_client.c): the same TLS settings and the exact headers the
# tool sends, one HTTP/2 POST, exit. nginx listens on loopback only; timeout(1) ends it if this
# script dies without the trap.
cc -O2 bench/floor_client.c $(pkg-config --cflags --libs openssl libnghttp2) -o "$work/floor_client"
mkdir -p "$work/front"
port=$(node bench/bench.js front "$work/front" "$(ready certFile)" "$(ready keyFile)" admin-token)
timeout 1800 nginx -p "$work/front" -e "$work/front/error.log" -c "$work/front/nginx.conf" &
front_pid=$!
for _ in $(seq 100); do [ -s "$work/front/nginx.pid" ] && break; sleep 0.1; done
[ -s "$work/front/nginx.pid" ] || { cat "$work/front/error.log" >&2; exit 1; }
sed "s#$url#https://127.0.0.1:$port#" "$kubeconfig" >"$work/front-kubeconfig"
front_post=${post//$url/https://127.0.0.1:$port}
# The tool's headers after the pseudo-headers, in its order (content-length last, from the body).
floor=("$work/floor_client" 127.0.0.1 "$port" "$ca" "$work/body.json"
       /apis/traefik.io/v1alpha1/namespaces/default/ingressroutes accept-encoding gzip
       accept 'application/json, */*' content-type application/json
       user-agent 'publish-route/v0.0.0 (linux/amd64) kubernetes/$Format'
       authorization 'Bearer admin-token')
floor_cmd=$(printf "%q " "${floor[@]}")
# Every side must get the created answer: the tool decodes it (exit 0), curl sees 201, the floor
# exits 0 only on 201.
"$bin" --kubeconfig "$work/front-kubeconfig"
[ "$(eval "$front_post -w %{http_code}")" = 201 ] || { echo "the front does not answer 201" >&2; exit 1; }
"${floor[@]}" || { echo "the floor client did not get 201" >&2; exit 1; }
for r in $(seq $rounds); do
  sides=(-n publish-route "$bin --kubeconfig $work/front-kubeconfig" -n curl "$front_post"
         -n floor "$floor_cmd")
  # Each round starts with another side.
  shift_by=$(( (r - 1) % 3 * 3 ))
  sides=("${sides[@]:shift_by}" "${sides[@]:0:shift_by}")
  hyperfine -N --style basic --warmup 3 --runs $((runs / rounds)) "${sides[@]}" \
    --export-json "$out/front-$r.json" >&2
done
prepare=true
echo "{\"publish-route\": $(rss "$bin" --kubeconfig "$work/front-kubeconfig"), \"curl\": $(eval rss "$front_post"),
  \"floor\": $(rss "${floor[@]}")}" >"$out/front-rss.json"
kill "$front_pid"
wait "$front_pid" || true
front_pid=

# 2. Start-up next to /bin/true, the three interleaved in every round.
for r in $(seq $rounds); do
  sides=(-n "publish-route -h" "$bin -h" -n "publish-route, kubeconfig missing"
         "$bin --kubeconfig $work/missing/config" -n /bin/true /bin/true)
  [ $((r % 2)) -eq 0 ] && sides=(-n /bin/true /bin/true -n "publish-route, kubeconfig missing"
                                 "$bin --kubeconfig $work/missing/config" -n "publish-route -h" "$bin -h")
  hyperfine -N -i --style basic --warmup 20 --runs 100 "${sides[@]}" \
    --export-json "$out/startup-$r.json" >&2
done

# 3. Kubeconfig loading; each run loads, selects and validates, then aborts (no context).
for n in 2000 20000 200000; do node bench/bench.js kubeconfig "$n" "$work/kc-$n.yaml"; done
hyperfine -N -i --style basic --warmup 1 --runs 5 \
  -n "load 2000" "$bin --kubeconfig $work/kc-2000.yaml" \
  -n "load 20000" "$bin --kubeconfig $work/kc-20000.yaml" \
  -n "load 200000" "$bin --kubeconfig $work/kc-200000.yaml" --export-json "$out/kubeconfig.json" >&2

# 3b. Kubeconfigs with the data real ones carry, next to libyaml's bare event scan of the same
# file (bench/yaml_scan.c), in alternating rounds; peak RSS of the large one; and the whole
# failing run of a 10-entry file next to "-h".
cc -O2 bench/yaml_scan.c -lyaml -o "$work/yaml_scan"
for n in 10 2000 20000; do node bench/bench.js kubeconfig-data "$n" "$work/kcd-$n.yaml"; done
for r in $(seq $rounds); do
  sides=()
  for n in 2000 20000; do
    pair=(-n "data load $n" "$bin --kubeconfig $work/kcd-$n.yaml" -n "data scan $n" "$work/yaml_scan $work/kcd-$n.yaml")
    [ $((r % 2)) -eq 0 ] && pair=("${pair[@]:3:3}" "${pair[@]:0:3}")
    sides+=("${pair[@]}")
  done
  hyperfine -N -i --style basic --warmup 1 --runs 3 "${sides[@]}" --export-json "$out/kcdata-$r.json" >&2
done
size=$(stat -c %s "$work/kcd-20000.yaml")
peaks=
for _ in $(seq 5); do
  /usr/bin/time -f %M -o "$work/rss" "$bin" --kubeconfig "$work/kcd-20000.yaml" >/dev/null 2>&1 || true
  peaks+="${peaks:+,}$(tail -1 "$work/rss")"
done
echo "{\"size\": $size, \"kb\": [$peaks]}" >"$out/kcdata-rss.json"
for r in $(seq $rounds); do
  sides=(-n "10 entries, context missing" "$bin --kubeconfig $work/kcd-10.yaml" -n "help" "$bin -h")
  [ $((r % 2)) -eq 0 ] && sides=("${sides[@]:3:3}" "${sides[@]:0:3}")
  hyperfine -N -i --style basic --warmup 20 --runs 100 "${sides[@]}" --export-json "$out/small-$r.json" >&2
done

# 4. Repeated attempts.
node bench/bench.js retry "$bin" 1 3 >"$out/retry1.json"
node bench/bench.js retry "$bin" 0 10 >"$out/retry0.json"

node bench/bench.js report "$out"
