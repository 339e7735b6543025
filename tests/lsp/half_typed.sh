#!/usr/bin/env bash
# Feeds every half-typed state of the seed sources to the server (see
# half_typed.cpp): the sources of menucomp's test cases, collected by
# menucomp_fuzz_seeds when it is given (an empty word: none), and the .pud
# files of the given directories.
#   half_typed.sh LSP_HALF_TYPED STRIDE SEED-COLLECTOR DIRECTORY...
set -euo pipefail
program=$1
stride=$2
collector=$3
shift 3
seeds=$(mktemp -d)
trap 'rm -rf "$seeds"' EXIT
if [ -n "$collector" ]; then
  "$collector" "$seeds" >"$seeds/collector.log" 2>&1 || { cat "$seeds/collector.log"; exit 1; }
  tail -n 1 "$seeds/collector.log"
fi
"$program" --stride "$stride" "$seeds" "$@"
