#!/usr/bin/env bash
# Makes a minimal Debian 12 root (mmdebstrap's minbase variant) from the Debian 12 suites of this
# machine's own apt sources: the tests use whatever mirror the machine is set up with, and no
# other vendor's archive that the machine may list as well.
# Usage: debian_root.sh TARGET [MMDEBSTRAP_OPTION...]
#   TARGET: a directory, or a file ending in .tar for a tarball; the options go to mmdebstrap
#   as they are (--include=..., --dpkgopt=...). Exits 1 with the reason when no suite is found.
set -euo pipefail
target=$1
shift
mapfile -t sources < <(apt-get indextargets 'Created-By: Packages' \
                         --format '$(TARGET_OF) $(REPO_URI) $(RELEASE) $(COMPONENT)' |
                       awk '$1 == "deb" && $3 ~ /^bookworm(-updates|-security)?$/' | sort -u)
if [ ${#sources[@]} -eq 0 ]; then
  echo "debian_root.sh: the machine's apt sources name no Debian 12 (bookworm) suite" >&2
  exit 1
fi
exec mmdebstrap --quiet --variant=minbase "$@" bookworm "$target" "${sources[@]}"
