#!/usr/bin/env bash
# Runs end-to-end test files under Debian 12's own nodejs (18.x), whatever node the machine has:
# in a fresh minimal Debian 12 root with nodejs and what the tests and the binary use, into
# which the source tree and the build tree are bind-mounted at their own paths. The mounts live
# in a private mount namespace, so they end with the run; the root is removed afterwards.
# Usage: debian_node.sh SOURCE_DIR BUILD_DIR TEST_FILE...
#   PUBLISH_ROUTE_BIN and HTTP_PROBE_BIN name the binaries (under BUILD_DIR), as for the tests.
# Exits 77 (skipped) with the reason where the root cannot be made: not root, no mmdebstrap.
set -euo pipefail
source_dir=$(realpath "$1")
build_dir=$(realpath "$2")
shift 2
skip() { echo "SKIPPED: $*" >&2; exit 77; }
[ "$(id -u)" -eq 0 ] || skip "making a Debian root and mounting into it needs root"
command -v mmdebstrap >/dev/null || skip "mmdebstrap is not installed (scripts/install-deps.sh)"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
root="$work/root"
# nodejs; openssl, the CA bundle and iproute2 for the local API server and the harness; the
# libraries that the binary, its HTTP object and the probe link.
"$source_dir/tests/tools/debian_root.sh" "$root" \
  --include=nodejs,openssl,ca-certificates,iproute2,libyaml-0-2,libssl3,libnghttp2-14,zlib1g
# The harness mounts its own hosts file over this one; the minbase root has none.
printf '127.0.0.1 localhost\n::1 localhost ip6-localhost ip6-loopback\n' >"$root/etc/hosts"
echo "node $(chroot "$root" node --version) in a Debian 12 root"

# In the new mount namespace: the root a mount point of its own (the harness makes the tests'
# mounts private in namespaces of their own, which needs / to be one), /proc, /dev, a fresh /tmp
# and the two trees read-only at their paths; then the tests, with only the variables they use.
unshare --mount --propagation private -- /bin/bash -euo pipefail -c '
  root=$1 source_dir=$2 build_dir=$3
  shift 3
  mount --bind "$root" "$root"
  mount -t proc proc "$root/proc"
  mount --rbind /dev "$root/dev"
  mount -t tmpfs -o mode=1777 tmpfs "$root/tmp"
  # After /tmp: the trees may lie below it.
  for dir in "$source_dir" "$build_dir"; do
    mkdir -p "$root$dir"
    mount --bind "$dir" "$root$dir"
    mount -o remount,bind,ro "$root$dir"
  done
  cd "$root$source_dir"
  exec chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root \
    PUBLISH_ROUTE_BIN="$PUBLISH_ROUTE_BIN" HTTP_PROBE_BIN="$HTTP_PROBE_BIN" \
    /bin/sh -c "cd \"\$0\" && exec node --test \"\$@\"" "$source_dir" "$@"
' bash "$root" "$source_dir" "$build_dir" "$@"
