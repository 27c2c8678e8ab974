#!/usr/bin/env bash
# Installs every Debian package that building, testing and running publish-route need.
# Packages already present are left alone, so a prepared machine spends no time here.
set -euo pipefail

packages=(
  build-essential dpkg-dev cmake pkg-config
  libssl-dev libnghttp2-dev zlib1g-dev openssl ca-certificates
  libyaml-cpp-dev rapidjson-dev libfmt-dev libutf8proc-dev
  libgtest-dev libgmock-dev
  util-linux iproute2
  clang-14 libclang-rt-14-dev  # the fuzz targets: libFuzzer and clang's sanitizer runtimes
  groff-base
)
# node runs the local API server; any Node.js 18 or later will do, Debian's included.
command -v node >/dev/null 2>&1 || packages+=(nodejs)
# bench/run.sh (--bench) also needs hyperfine, GNU time and curl; the tests do not.
[ "${1:-}" = --bench ] && packages+=(hyperfine time curl)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
  echo "publish-route needs these Debian packages: ${missing[*]}" >&2
  echo "run as root, or install them with: sudo apt-get install ${missing[*]}" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}"
