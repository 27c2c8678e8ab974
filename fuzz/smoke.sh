#!/usr/bin/env bash
# Runs one fuzz target for a while on its seed corpus and fails when it finds a crash, a leak,
# undefined behaviour, a broken property, a time-out or excess memory use: more than 2 GiB
# resident, or any single allocation above 512 MiB (no input of at most 64 KiB may make a
# reader ask for that much; the program's own inputs are capped at 128 MiB).
# Usage: smoke.sh FUZZER CORPUS_DIR WORK_DIR SECONDS [libFuzzer options...]
# New inputs go to WORK_DIR/corpus (kept between runs), anything found to WORK_DIR/artifacts/.
set -euo pipefail
fuzzer=$1 corpus=$2 work=$3 seconds=$4
shift 4
mkdir -p "$work/corpus" "$work/artifacts"
exec "$fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -malloc_limit_mb=512 \
  -max_len=65536 -print_final_stats=1 -artifact_prefix="$work/artifacts/" "$@" "$work/corpus" "$corpus"
