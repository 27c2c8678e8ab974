#!/usr/bin/env bash
# Checks the container image's recipe without a container engine: every file the Dockerfile's
# build stage copies exists and is part of the build context that .dockerignore leaves, the
# context holds no build tree and no git data, and the build configures from those copies
# alone. (That the image's user is the Job's is checked by the manifest's unit test.)
# Usage: image_test.sh SOURCE_DIR
set -euo pipefail
source_dir=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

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
