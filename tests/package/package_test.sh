#!/usr/bin/env bash
# Builds the Debian package from a finished build tree, unpacks it without installing it, and
# checks what an operator gets: the binary runs, the man page is there and renders without
# warnings, the Job manifest is there, and the package depends on the shared libraries the
# binary links.
# Usage: package_test.sh BUILD_DIR
set -euo pipefail
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

(cd "$build" && cpack -G DEB -B "$work/out" >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log" >&2; fail "cpack"; }
deb=$(ls "$work"/out/*.deb)
dpkg-deb -x "$deb" "$work/root"

[ -x "$work/root/usr/bin/publish-route" ] || fail "no usr/bin/publish-route in the package"
man_page="$work/root/usr/share/man/man1/publish-route.1"
[ -f "$man_page" ] || fail "no man page in the package"
warnings=$(groff -man -Tutf8 -ww -z "$man_page" 2>&1) || fail "groff: $warnings"
[ -z "$warnings" ] || fail "the man page renders with warnings: $warnings"
[ -f "$work/root/usr/share/doc/publish-route/publish-route.yaml" ] || fail "no Job manifest in the package"

status=0
"$work/root/usr/bin/publish-route" -h >"$work/stdout" 2>"$work/stderr" || status=$?
[ "$status" -eq 0 ] || fail "-h exited with $status"
[ ! -s "$work/stdout" ] || fail "-h wrote to standard output"
head -n 1 "$work/stderr" | grep -qx "Usage of $work/root/usr/bin/publish-route:" || fail "usage text: $(cat "$work/stderr")"

# The HTTP client's private shared object, and the binary finding it where the package put it:
# reading CA data goes through it, so a CA that is not PEM gives the parser's own error.
find "$work/root/usr/lib" -path '*/publish-route/publish-route-net.so' | grep -q . ||
  fail "no publish-route/publish-route-net.so under usr/lib"
cat >"$work/kubeconfig" <<'KUBECONFIG'
{"apiVersion": "v1", "kind": "Config", "current-context": "c",
 "clusters": [{"name": "c", "cluster": {"server": "https://127.0.0.1:1",
                                        "certificate-authority-data": "bm90IFBFTQ=="}}],
 "users": [{"name": "c", "user": {"token": "t"}}],
 "contexts": [{"name": "c", "context": {"cluster": "c", "user": "c"}}]}
KUBECONFIG
"$work/root/usr/bin/publish-route" --kubeconfig "$work/kubeconfig" 2>"$work/stderr" && fail "a bad CA was accepted"
grep -q "^panic: unable to load root certificates: unable to parse bytes as PEM block$" "$work/stderr" ||
  fail "the packaged binary did not reach its shared object: $(cat "$work/stderr")"

depends=$(dpkg-deb -f "$deb" Depends)
# The program carries its C++ runtime and links fmt, utf8proc and yaml-cpp statically
# (cmake/startup.cmake); the shared object needs OpenSSL, nghttp2 and zlib.
for lib in libc6 libssl3 libnghttp2-14 zlib1g; do
  grep -q "\b$lib\b" <<<"$depends" || fail "Depends lacks $lib: $depends"
done
! grep -q "libcurl" <<<"$depends" || fail "Depends names libcurl: $depends"
echo "package ok: $(basename "$deb"); Depends: $depends"
