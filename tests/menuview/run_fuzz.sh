#!/usr/bin/env bash
# Runs the image reader's fuzz target for a while on a fresh corpus grown
# from the seeds, so that every run starts alike and leaves nothing behind.
#   run_fuzz.sh FUZZER SECONDS SEED-DIRECTORY
# A finding stops the run with a non-zero status and keeps the input that
# caused it as /tmp/menuview-fuzz-crash-... (or $TMPDIR).
set -euo pipefail
fuzzer=$1
seconds=$2
seeds=$3
corpus=$(mktemp -d)
trap 'rm -rf "$corpus"' EXIT
cp "$seeds"/* "$corpus"/
"$fuzzer" -max_total_time="$seconds" -max_len=8192 -timeout=10 -rss_limit_mb=2048 \
  -artifact_prefix="${TMPDIR:-/tmp}/menuview-fuzz-" -print_final_stats=1 "$corpus"
