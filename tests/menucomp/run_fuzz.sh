#!/usr/bin/env bash
# Runs the compiler's fuzz target for a while on a fresh corpus grown from
# the seeds (the sources of menucomp's test cases, collected by
# menucomp_fuzz_seeds, and the .pud files of the given directories), so
# that every run starts alike and leaves nothing behind.
#   run_fuzz.sh FUZZER SECONDS SEED-COLLECTOR DICTIONARY SOURCE-DIRECTORY...
# A finding stops the run with a non-zero status and keeps the input that
# caused it as /tmp/menucomp-fuzz-crash-... (or $TMPDIR).
set -euo pipefail
fuzzer=$1
seconds=$2
collector=$3
dictionary=$4
shift 4
corpus=$(mktemp -d)
trap 'rm -rf "$corpus"' EXIT
"$collector" "$corpus" >"$corpus.log" 2>&1 || { cat "$corpus.log"; rm -f "$corpus.log"; exit 1; }
tail -n 1 "$corpus.log"
rm -f "$corpus.log"
for directory in "$@"; do
  cp "$directory"/*.pud "$corpus"/
done
"$fuzzer" -max_total_time="$seconds" -max_len=16384 -timeout=10 -rss_limit_mb=2048 -dict="$dictionary" \
  -artifact_prefix="${TMPDIR:-/tmp}/menucomp-fuzz-" -print_final_stats=1 "$corpus"
