#!/usr/bin/env bash
# Builds the Debian package from a finished build tree and checks it as Debian and an operator
# would:
# - lintian --pedantic, with info tags, shows nothing (packaging/lintian-overrides holds the
#   reasoned exceptions);
# - it holds exactly the expected files, the binary runs, the man page renders without warnings,
#   and the changelog's version is the package's;
# - it depends on exactly the packages of the shared libraries the binary links;
# - the binary was compiled with every hardening flag that dpkg-buildflags gives;
# - it is reproducible: a second build tree at another path, configured alike but without tests,
#   gives a package with the same bytes.
# Usage: package_test.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$(realpath "$1")
source_dir=$(realpath "$2")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# What the package must hold and depend on. A change of the binary's libraries or of the
# installed files changes these lists, and nothing else here.
expected_files=(
  usr/bin/publish-route
  "usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)/publish-route/publish-route-net.so"
  usr/share/doc/publish-route/changelog.gz
  usr/share/doc/publish-route/copyright
  usr/share/doc/publish-route/publish-route.yaml
  usr/share/lintian/overrides/publish-route
  usr/share/man/man1/publish-route.1.gz
)
# The program carries its C++ runtime and links fmt and utf8proc statically (cmake/startup.cmake)
# and loads libyaml on first use, as its HTTP library loads zlib (both named in Depends by
# cmake/debian_package.cmake); the HTTP library needs OpenSSL and nghttp2.
expected_depends=(libc6 libnghttp2-14 libssl3 libyaml-0-2 zlib1g)

# Builds the package of build tree $1 into directory $2 and prints its path.
package() {
  (cd "$1" && cpack -G DEB -B "$2" >"$2.log" 2>&1) || { cat "$2.log" >&2; fail "cpack in $1"; }
  ls "$2"/*.deb
}
sorted_lines() { printf '%s\n' "$@" | sort; }

deb=$(package "$build" "$work/out")

# lintian: every tag counts, errors and warnings as well as info and pedantic ones. It warns
# about running as root on standard error; that line is not a finding.
command -v lintian >/dev/null || fail "lintian is not installed (scripts/install-deps.sh has it)"
lintian_status=0
lintian --pedantic --display-info --display-experimental "$deb" >"$work/lintian" \
  2>"$work/lintian.err" || lintian_status=$?
grep -v '^running with root privileges is not recommended!$' "$work/lintian.err" >&2 || true
if [ "$lintian_status" -ne 0 ] || grep -q '^[EWIPX]: ' "$work/lintian"; then
  cat "$work/lintian" >&2
  fail "lintian (exit status $lintian_status)"
fi

dpkg-deb -x "$deb" "$work/root"
files=$(cd "$work/root" && find . -type f -printf '%P\n' | sort)
[ "$files" = "$(sorted_lines "${expected_files[@]}")" ] || fail "package files: $files"

status=0
"$work/root/usr/bin/publish-route" -h >"$work/stdout" 2>"$work/stderr" || status=$?
[ "$status" -eq 0 ] || fail "-h exited with $status"
[ ! -s "$work/stdout" ] || fail "-h wrote to standard output"
head -n 1 "$work/stderr" | grep -qx "Usage of $work/root/usr/bin/publish-route:" ||
  fail "usage text: $(cat "$work/stderr")"

man_page="$work/root/usr/share/man/man1/publish-route.1.gz"
warnings=$(zcat "$man_page" | groff -man -Tutf8 -ww -z 2>&1) || fail "groff: $warnings"
[ -z "$warnings" ] || fail "the man page renders with warnings: $warnings"

changelog_version=$(zcat "$work/root/usr/share/doc/publish-route/changelog.gz" |
                    dpkg-parsechangelog -l - -SVersion)
[ "$changelog_version" = "$(dpkg-deb -f "$deb" Version)" ] ||
  fail "changelog version $changelog_version, package version $(dpkg-deb -f "$deb" Version)"

# The binary finds its HTTP library where the package put it: reading CA data goes through it,
# so a CA that is not PEM gives the parser's own error.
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
names=$(sed 's/ *([^)]*)//g; s/, */\n/g' <<<"$depends" | sort)
[ "$names" = "$(sorted_lines "${expected_depends[@]}")" ] || fail "Depends: $depends"

# The binary's compile commands carry every flag of dpkg-buildflags except those that only
# choose optimisation and debug info (the build type does) and its file prefix map for the
# current directory (cmake/debian_flags.cmake maps the source and build directories). The link
# flags show in the binary itself, which lintian has checked (relro, bindnow, pie).
compile_command=$(grep -m1 "\"command\": .* -c $source_dir/src/main.cc\"" \
                        "$build/compile_commands.json") ||
  fail "no compile command for src/main.cc in $build/compile_commands.json"
for flag in $(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get CXXFLAGS) \
            $(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get CPPFLAGS); do
  case "$flag" in -g | -O2 | -ffile-prefix-map=*) continue ;; esac
  grep -q -- " $flag " <<<"$compile_command" ||
    fail "src/main.cc is compiled without $flag: $compile_command"
done

# The second build: same build type and compiler, another path, a later time.
cache_value() { sed -n "s/^$1:[A-Z]*=//p" "$build/CMakeCache.txt"; }
cmake -S "$source_dir" -B "$work/rebuild" -DBUILD_TESTING=OFF \
  "-DCMAKE_BUILD_TYPE=$(cache_value CMAKE_BUILD_TYPE)" \
  "-DCMAKE_CXX_COMPILER=$(cache_value CMAKE_CXX_COMPILER)" \
  "-DCMAKE_CXX_FLAGS=$(cache_value CMAKE_CXX_FLAGS)" >"$work/rebuild.log" 2>&1 &&
  cmake --build "$work/rebuild" -j 2 >>"$work/rebuild.log" 2>&1 ||
  { cat "$work/rebuild.log" >&2; fail "second build"; }
rebuilt=$(package "$work/rebuild" "$work/out2")
if ! cmp -s "$deb" "$rebuilt"; then
  dpkg-deb -x "$rebuilt" "$work/root2"
  diff -r "$work/root" "$work/root2" >&2 || true
  diff <(dpkg-deb -c "$deb") <(dpkg-deb -c "$rebuilt") >&2 || true
  fail "two builds of the same tree give different packages"
fi

echo "package ok: $(basename "$deb")"
sha256sum "$deb" "$rebuilt"
echo "Depends: $depends"
