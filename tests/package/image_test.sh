#!/usr/bin/env bash
# The container image, checked in two parts:
# 1. the recipe, without a container engine: every file the Dockerfile's build stage copies
#    exists and is part of the build context that .dockerignore leaves, the context holds no
#    build tree and no git data, and the build configures from those copies alone;
# 2. the image built and run with podman: stand-ins for the Dockerfile's base images are made
#    from Debian's archive (no container registry is reached), the Dockerfile is built with the
#    project's version and revision, its labels, user and leanness are checked, and the image is
#    run as the Job runs it (read-only, no capabilities, no new privileges, its own non-root
#    user) against the local API server on loopback: with a kubeconfig mounted read-only and
#    in the cluster's way (service-account files and KUBERNETES_SERVICE_HOST/PORT). Each way
#    must publish the route, and a second run must end with the "already exists" abort.
# Where podman cannot run at all, part 2 says why and the test exits 77 (skipped).
# (That the image's user is the Job's is checked by the manifest's unit test.)
# Usage: image_test.sh SOURCE_DIR PROJECT_NAME PROJECT_VERSION
set -euo pipefail
source_dir=$(realpath "$1")
project_name=$2
project_version=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
skip() { echo "SKIPPED: $*" >&2; exit 77; }

# .dockerignore, read the way the container engine reads it for the patterns used here: the
# last rule that matches a path (the path itself or a directory above it) decides, "!" admits,
# and a lone "*" matches everything. Other patterns are refused, so that a new kind of rule
# cannot slip past this check.
rules=()
while IFS= read -r line || [ -n "$line" ]; do
  case "$line" in '' | '#'*) continue ;; esac
  pattern=${line#!}
  case "$pattern" in
    '*') ;;
    *[*?[\\]* | /* | */ | *' '*) fail ".dockerignore: pattern this test cannot read: $line" ;;
  esac
  rules+=("$line")
done <"$source_dir/.dockerignore"
in_context() {
  local path=$1 excluded=0 rule pattern
  for rule in "${rules[@]}"; do
    pattern=${rule#!}
    if [ "$pattern" = '*' ] || [ "$path" = "$pattern" ] || [[ "$path" == "$pattern"/* ]]; then
      if [ "$rule" = "$pattern" ]; then excluded=1; else excluded=0; fi
    fi
  done
  return $excluded
}

for path in .git build build-asan build-fuzz build-package build/publish-route tests bench; do
  ! in_context "$path" || fail "the build context holds $path"
done

# The sources of the build stage's COPY instructions (the first stage, up to the second FROM).
sources=()
while read -r instruction rest; do
  case "${instruction^^}" in
    FROM) [ -z "${seen_from:-}" ] || break; seen_from=1 ;;
    COPY)
      read -r -a words <<<"$rest"
      case "${words[0]}" in --*) fail "the build stage copies with an option: $rest" ;; esac
      unset 'words[-1]'  # the destination
      sources+=("${words[@]}")
      ;;
  esac
done < <(grep -v '^[[:space:]]*#' "$source_dir/Dockerfile")
[ ${#sources[@]} -gt 0 ] || fail "no COPY in the Dockerfile's build stage"

context="$work/context"
for path in "${sources[@]}"; do
  path=${path%/}
  [ -e "$source_dir/$path" ] || fail "the Dockerfile copies $path, which does not exist"
  in_context "$path" || fail "the Dockerfile copies $path, which .dockerignore leaves out"
  mkdir -p "$context/$(dirname "$path")"
  cp -a "$source_dir/$path" "$context/$path"
done

# Configuring finds every source file of the targets; the files that are installed as they are
# (manifest, copyright, ...) and those compressed at build time must be there as well.
cmake -S "$context" -B "$work/build" -DBUILD_TESTING=OFF >"$work/build.log" 2>&1 &&
  cmake --build "$work/build" --target compressed_docs >>"$work/build.log" 2>&1 ||
  { cat "$work/build.log" >&2; fail "the build does not start from what the Dockerfile copies"; }
mapfile -t installed < <(grep -rhoE "\"$context/[^\"]*\"" --include=cmake_install.cmake \
                              "$work/build" | tr -d '"')
[ ${#installed[@]} -gt 0 ] || fail "cmake_install.cmake installs no file of the source tree"
for file in "${installed[@]}"; do
  [ -e "$file" ] || fail "the install needs ${file#"$context/"}, which the Dockerfile does not copy"
done
echo "image recipe ok: copies ${sources[*]}"

# --- 2. The image built and run ---------------------------------------------------------------

[ "$(id -u)" -eq 0 ] || skip "podman runs here as root only (its storage is made for this run)"
for tool in podman runc mmdebstrap; do
  command -v "$tool" >/dev/null || skip "$tool is not installed (scripts/install-deps.sh --image)"
done
# A storage of this run's own, removed with it. runc, since crun cannot work with the cgroup
# setup of some sandboxes; no systemd to manage cgroups or log events.
podman=(podman --root "$work/storage" --runroot "$work/run" --runtime runc
        --cgroup-manager cgroupfs --events-backend none)
# podman's default descriptor and process limits can exceed a sandbox's hard limits.
limits=(--ulimit nofile=1024:4096 --ulimit nproc=4096:4096)
cleanup() {
  "${podman[@]}" rmi --all --force >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT
"${podman[@]}" info >"$work/podman-info.log" 2>&1 ||
  skip "podman cannot run here: $(tail -n 1 "$work/podman-info.log")"

# Stand-ins for the base images, from Debian 12's archive: debian:12, and debian:12-slim
# without documentation (but the copyright files), man pages and locales, as the real one.
slim=(--dpkgopt='path-exclude=/usr/share/doc/*'
      --dpkgopt='path-include=/usr/share/doc/*/copyright'
      --dpkgopt='path-exclude=/usr/share/man/*' --dpkgopt='path-exclude=/usr/share/info/*'
      --dpkgopt='path-exclude=/usr/share/locale/*')
"$source_dir/tests/tools/debian_root.sh" "$work/debian-12.tar"
"$source_dir/tests/tools/debian_root.sh" "$work/debian-12-slim.tar" "${slim[@]}"
"${podman[@]}" import --quiet "$work/debian-12.tar" docker.io/library/debian:12 >/dev/null
"${podman[@]}" import --quiet "$work/debian-12-slim.tar" docker.io/library/debian:12-slim >/dev/null
rm "$work"/debian-12*.tar
# Every container here shares the machine's network (the API server listens on loopback) or
# has none, so podman needs no network backend of its own.
"${podman[@]}" run --rm "${limits[@]}" --network none docker.io/library/debian:12-slim true \
  >"$work/podman-run.log" 2>&1 ||
  skip "podman cannot start a container here: $(tail -n 1 "$work/podman-run.log")"

# The labels' values, from the build's own sources: the version CMake has, the checkout's
# revision and origin (without any user information in the URL), the license of the
# package's copyright file.
revision=$(git -C "$source_dir" rev-parse HEAD) ||
  fail "the revision label needs the source tree as a git checkout, and git"
origin=$(git -C "$source_dir" remote get-url origin 2>/dev/null |
         sed -E 's#^([a-z0-9+.-]+://)[^/@]*@#\1#') || true
license=$(sed -n 's/^License: //p' "$source_dir/packaging/copyright" | head -n 1)
image=localhost/publish-route:test
echo "building the image (podman build; this takes minutes)"
"${podman[@]}" build --isolation chroot --network host --pull=never "${limits[@]}" \
  --build-arg VERSION="$project_version" --build-arg REVISION="$revision" \
  --build-arg SOURCE="$origin" --tag "$image" "$source_dir" >"$work/build.log" 2>&1 ||
  { tail -n 40 "$work/build.log" >&2; fail "podman build failed (its last lines above)"; }
label() {
  "${podman[@]}" image inspect --format "{{index .Labels \"org.opencontainers.image.$1\"}}" "$image"
}
for pair in "title=$project_name" "version=$project_version" "revision=$revision" \
            "source=$origin" "licenses=$license"; do
  name=${pair%%=*}
  [ "$(label "$name")" = "${pair#*=}" ] ||
    fail "label org.opencontainers.image.$name is \"$(label "$name")\", not \"${pair#*=}\""
done
echo "image size: $(( $("${podman[@]}" image inspect --format '{{.Size}}' "$image") / 1000000 )) MB"
leftovers=$("${podman[@]}" run --rm "${limits[@]}" --network none --user 0 \
              --entrypoint /usr/bin/find "$image" /var/lib/apt/lists /var/cache/apt /tmp \
              -mindepth 1 -not -type d)
[ -z "$leftovers" ] || fail "the image keeps apt's lists or caches, or the package: $leftovers"
[ "$("${podman[@]}" run --rm "${limits[@]}" --network none --entrypoint /usr/bin/id "$image" -u)" \
    = 10001 ] ||
  fail "the image does not run as its user 10001"

# The local API server on loopback, one for each way of running (each starts without the
# route). It ends when the standard input held open here closes, or after 15 minutes.
start_server() {
  local dir=$1
  mkdir -p "$dir"
  : >"$dir/requests.log"  # the server appends to it; no request, no line
  mkfifo "$dir/stdin"
  node "$source_dir/tests/apiserver/main.js" --kubeconfig-dir "$dir" --log "$dir/requests.log" \
    --max-seconds 900 <"$dir/stdin" >"$dir/ready" 2>"$dir/server.log" &
  # Held open until this script ends; the server then sees its standard input close.
  # shellcheck disable=SC2034
  exec {hold}>"$dir/stdin"
  for _ in $(seq 300); do
    [ -s "$dir/ready" ] && break
    sleep 0.1
  done
  [ -s "$dir/ready" ] || { cat "$dir/server.log" >&2; fail "the local API server did not start"; }
  # The files are read in the container by its user.
  chmod -R a+rX "$dir"
}
# ready_field DIR NAME: a field of the server's ready line.
ready_field() {
  node -e 'const ready = JSON.parse(require("fs").readFileSync(process.argv[1], "utf8"));
           process.stdout.write(String(ready[process.argv[2]]))' "$1/ready" "$2"
}
# The Job's restrictions: a read-only root file system, no capability, no new privileges.
run_image() {
  "${podman[@]}" run --rm "${limits[@]}" --network host --read-only --cap-drop ALL \
    --security-opt no-new-privileges "$@"
}
# run_once PODMAN_RUN_ARGUMENTS...: sets RUN_STATUS and RUN_STDERR of one run of the image.
run_once() {
  RUN_STATUS=0
  RUN_STDERR=$(run_image "$@" 2>&1 >/dev/null) || RUN_STATUS=$?
}
# creates DIR: the create requests that the server of DIR has logged since it started.
creates() {
  grep -c '"method":"POST","path":"/apis/traefik.io/v1alpha1/namespaces/default/ingressroutes"' \
    "$1/requests.log" || true
}
exists='panic: ingressroutes.traefik.io "maple-notes" already exists'
in_cluster_warning='^W[0-9]{4} [0-9:.]+ +[0-9]+ client_settings\.cc:[0-9]+\] '
in_cluster_warning+='Neither --kubeconfig nor --master was specified\.  '
in_cluster_warning+='Using the inClusterConfig\.  This might not work\.$'
# check NAME DIR CREATES OUTCOME: the last run ended as OUTCOME says (created: exit 0; exists:
# exit 2 with the abort), and the server of DIR has seen CREATES create requests in all.
check() {
  local name=$1 dir=$2 want=$3 outcome=$4
  [ "$(creates "$dir")" -eq "$want" ] ||
    fail "$name: the server saw $(creates "$dir") create requests, not $want; stderr: $RUN_STDERR"
  case "$outcome" in
    created)
      [ "$RUN_STATUS" -eq 0 ] || fail "$name: exit status $RUN_STATUS, stderr: $RUN_STDERR"
      ;;
    exists)
      [ "$RUN_STATUS" -eq 2 ] || fail "$name: exit status $RUN_STATUS, not 2; stderr: $RUN_STDERR"
      grep -qxF "$exists" <<<"$RUN_STDERR" || fail "$name: no \"already exists\" abort: $RUN_STDERR"
      ;;
  esac
}

kc="$work/kubeconfig-server"
start_server "$kc"
run_once --volume "$kc:$kc:ro" "$image" -kubeconfig "$kc/kubeconfig"
[ -z "$RUN_STDERR" ] || fail "with a kubeconfig: stderr: $RUN_STDERR"
check "with a kubeconfig" "$kc" 1 created
run_once --volume "$kc:$kc:ro" "$image" -kubeconfig "$kc/kubeconfig"
check "with a kubeconfig, again" "$kc" 2 exists
echo "with a kubeconfig mounted read-only: created, then \"already exists\""

pod="$work/in-cluster-server"
start_server "$pod"
account="$work/serviceaccount"
mkdir -p "$account"
ready_field "$pod" token >"$account/token"
cp "$(ready_field "$pod" caFile)" "$account/ca.crt"
echo default >"$account/namespace"
chmod -R a+rX "$account"
in_pod=(--volume "$account:/var/run/secrets/kubernetes.io/serviceaccount:ro"
        --env KUBERNETES_SERVICE_HOST=127.0.0.1
        --env KUBERNETES_SERVICE_PORT="$(ready_field "$pod" port)" "$image" -kubeconfig=)
run_once "${in_pod[@]}"
grep -qE "$in_cluster_warning" <<<"$RUN_STDERR" && [ "$(wc -l <<<"$RUN_STDERR")" -eq 1 ] ||
  fail "in the cluster's way: stderr is not the one in-cluster warning line: $RUN_STDERR"
check "in the cluster's way" "$pod" 1 created
run_once "${in_pod[@]}"
check "in the cluster's way, again" "$pod" 2 exists
echo "in the cluster's way (service account): created, then \"already exists\""
echo "image ok"
