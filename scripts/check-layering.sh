#!/usr/bin/env bash
# Checks that every `#include "..."` under src/ runs downward through the layers:
#
#   run (src/*.h, src/*.cc, main.cc)   may include everything
#   cluster doors (src/cluster/*.h|cc) base, api, http, the three rooms, doors
#   rooms: cluster/settings, cluster/credentials, cluster/call
#                                      base, api, http, their own room, and the door contract
#                                      headers cluster/client_settings.h and
#                                      cluster/credential_plugin.h; never a sibling room
#   http                               base, http (nothing of cluster or api)
#   api/types                          base, api
#   api/scheme                         base, api/meta, api/scheme
#   api/meta                           base, api/meta
#   base                               base
#
# The two contract headers hold only records and interfaces that the rooms fill in or
# implement, so they include nothing of a room themselves (checked too).
#
# Tests and test helpers (*_test.cc, *_test_util.h) may set up what they test the way the
# program does: those under api/ may also include any of api/ (the scheme's tests encode route
# records), those under cluster/ the doors and the run's headers. Those under base/ and http/
# follow the rule of their folder.
#
# And every third-party library is included by its one adapter only (the table `adapters`
# below; fmt, the formatting vocabulary, is everyone's): the headers sit on the default include
# path, so the build alone would not notice a second user.
#
# Usage: scripts/check-layering.sh [SOURCE_DIR]   (default: the repository of this script)
# Prints one line per include against the rule and exits 1 when there is any.
set -euo pipefail
root=${1:-"$(dirname "$0")/.."}
cd "$root/src"

contract_doors=" cluster/client_settings.h cluster/credential_plugin.h "

# Header (or header folder) of a third-party library, and the file that may include it (its
# adapter; a library that truly needs a second one lists it after the first, and a test that
# checks what the adapter does inside the library, after that).
adapters=(
  "openssl/ http/tls_openssl.cc http/tls_conn.cc http/tls_openssl_test.cc"
  "nghttp2/ http/h2_connection.cc"
  "yaml.h base/yaml_reader.cc"
  "rapidjson/ base/json_reader.cc"
  "utf8proc.h base/unicode.cc"
  "zlib.h http/gzip_decoder.cc"
)

# The layer of a path relative to src/.
layer() {
  case $1 in
    base/*) echo base ;;
    api/meta/*) echo api-meta ;;
    api/scheme/*) echo api-scheme ;;
    api/*) echo api-types ;;
    http/*) echo http ;;
    cluster/settings/*) echo settings ;;
    cluster/credentials/*) echo credentials ;;
    cluster/call/*) echo call ;;
    cluster/*/*) echo unknown-room ;;
    cluster/*) echo door ;;
    */*) echo unknown ;;
    *) echo run ;;
  esac
}

# Whether a file of layer $1 (path $3) may include the header $2.
allowed() {
  local from=$1 to=$2 file=$3 to_layer
  to_layer=$(layer "$to")
  if [[ $file == *_test.cc || $file == *_test_util.h ]]; then
    case $from in
      api-*) [[ $to_layer == api-* ]] && return 0 ;;
      settings | credentials | call | door) [[ $to_layer == door || $to_layer == run ]] && return 0 ;;
    esac
  fi
  case $from in
    run) return 0 ;;
    door)
      if [[ $contract_doors == *" $file "* ]]; then
        [[ $to_layer == base || $to_layer == api-* || $to_layer == http ||
          $contract_doors == *" $to "* ]]
        return
      fi
      [[ $to_layer != run && $to_layer != unknown* ]]
      return
      ;;
    settings | credentials | call)
      [[ $to_layer == base || $to_layer == api-* || $to_layer == http ||
        $to_layer == "$from" || $contract_doors == *" $to "* ]]
      return
      ;;
    http) [[ $to_layer == base || $to_layer == http ]] ;;
    api-types) [[ $to_layer == base || $to_layer == api-* ]] ;;
    api-scheme) [[ $to_layer == base || $to_layer == api-meta || $to_layer == api-scheme ]] ;;
    api-meta) [[ $to_layer == base || $to_layer == api-meta ]] ;;
    base) [[ $to_layer == base ]] ;;
    *) return 1 ;;
  esac
}

status=0
while IFS= read -r file; do
  from=$(layer "$file")
  while IFS=: read -r line header; do
    if ! allowed "$from" "$header" "$file"; then
      echo "src/$file:$line: includes \"$header\" ($(layer "$header")), against the layering of $from"
      status=1
    fi
  done < <(grep -n '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$file" |
    sed -E 's/^([0-9]+):[^"]*"([^"]*)".*/\1:\2/')
done < <(find . -type f \( -name '*.h' -o -name '*.cc' \) | sed 's|^\./||' | sort)

while IFS= read -r file; do
  while IFS=: read -r line header; do
    for entry in "${adapters[@]}"; do
      prefix=${entry%% *}
      owners=${entry#* }
      if [[ $header == "$prefix"* && " $owners " != *" $file "* ]]; then
        echo "src/$file:$line: includes <$header>, which only $owners may include"
        status=1
      fi
    done
  done < <(grep -n '^[[:space:]]*#[[:space:]]*include[[:space:]]*<' "$file" |
    sed -E 's/^([0-9]+):[^<]*<([^>]*)>.*/\1:\2/')
done < <(find . -type f \( -name '*.h' -o -name '*.cc' \) | sed 's|^\./||' | sort)

if [ "$status" -eq 0 ]; then
  echo "layering: every include under src/ runs downward; each library has one adapter"
fi
exit "$status"
