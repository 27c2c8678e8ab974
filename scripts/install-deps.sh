#!/usr/bin/env bash
# Installs the Debian packages that publish-route needs, as root via apt-get:
#   scripts/install-deps.sh            building and testing (scripts/test.sh)
#   scripts/install-deps.sh --build    building the tool and its Debian package only
#   scripts/install-deps.sh --demo     building and the local API server (scripts/demo.sh)
#   scripts/install-deps.sh --bench    building, testing and the benchmarks (bench/run.sh)
#   scripts/install-deps.sh --image    building, testing and the image test (podman)
# Packages already present are left alone, so a prepared machine spends no time here. The
# test sets also install the end-to-end tests' schema packages (npm ci in tests/e2e).
set -euo pipefail

# Building: the compiler, CMake, dpkg-dev and file (CPack reads the package's Depends from
# dpkg-shlibdeps, which needs both) and the -dev packages of the libraries the tool links.
build_packages=(
  build-essential dpkg-dev file cmake pkg-config
  libssl-dev libnghttp2-dev zlib1g-dev
  libyaml-dev rapidjson-dev libfmt-dev libutf8proc-dev
)
# Testing: GoogleTest; the local API server's certificates (openssl) and the end-to-end tests'
# namespaces (util-linux, iproute2); clang for the fuzz targets (libFuzzer and clang's sanitizer
# runtimes); the package test's man page rendering and lintian; mmdebstrap for the minimal
# Debian 12 root in which the end-to-end tests run once more under Debian's own nodejs.
test_packages=(
  libgtest-dev libgmock-dev
  openssl ca-certificates util-linux iproute2
  clang-14 libclang-rt-14-dev
  groff-base lintian
  mmdebstrap
)
# node runs the local API server; any Node.js 18 or later will do, Debian's included. npm
# installs the schema packages of the end-to-end tests.
node_packages=()
command -v node >/dev/null 2>&1 || node_packages+=(nodejs)
test_packages+=("${node_packages[@]}")
command -v npm >/dev/null 2>&1 || test_packages+=(npm)
# The demo: the build, and node with openssl for the local API server and its certificates.
demo_packages=(openssl "${node_packages[@]}")
# The image test builds the Dockerfile and runs the image with podman (runc as its runtime,
# buildah's chroot isolation, uidmap for the image's own user); git gives the image's labels
# the checkout's revision and origin.
image_packages=(podman buildah runc uidmap git)
# bench/run.sh also needs hyperfine, GNU time, curl and nginx (the fast front it starts on
# loopback itself); the tests do not. Where the init system lets it, Debian's nginx package
# also enables its own service on port 80: the bench never uses it.
bench_packages=(hyperfine time curl nginx)

schema_packages=yes
case "${1:-}" in
  --build) packages=("${build_packages[@]}") schema_packages=no ;;
  --demo) packages=("${build_packages[@]}" "${demo_packages[@]}") schema_packages=no ;;
  "") packages=("${build_packages[@]}" "${test_packages[@]}") ;;
  --bench) packages=("${build_packages[@]}" "${test_packages[@]}" "${bench_packages[@]}") ;;
  --image) packages=("${build_packages[@]}" "${test_packages[@]}" "${image_packages[@]}") ;;
  *)
    echo "usage: $0 [--build | --demo | --bench | --image]" >&2
    exit 2
    ;;
esac

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "publish-route needs these Debian packages: ${missing[*]}" >&2
    echo "run as root, or install them with: sudo apt-get install ${missing[*]}" >&2
    exit 1
  fi
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The schema packages, as pinned in tests/e2e/package-lock.json, into tests/e2e/node_modules;
# again only when the lockfile has changed since (a copy of it marks the installed set).
if [ "$schema_packages" = yes ]; then
  e2e="$(cd "$(dirname "$0")/../tests/e2e" && pwd)"
  if ! cmp -s "$e2e/package-lock.json" "$e2e/node_modules/.installed-lock.json"; then
    (cd "$e2e" && npm ci --no-audit --no-fund --loglevel=error)
    cp "$e2e/package-lock.json" "$e2e/node_modules/.installed-lock.json"
  fi
fi
