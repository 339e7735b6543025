#!/usr/bin/env bash
# Lays out every C++ file of the tree by .clang-format.
#   bash scripts/format.sh          rewrites the files in place
#   bash scripts/format.sh --check  changes nothing; lists the files that
#                                   differ and fails when there are any
# Versions of clang-format lay out some constructs differently, so the check
# runs with the version the tree was laid out with (formatVersion); with
# another version it says so and passes, rather than fail on a layout that
# no one can fix with the tool at hand.
set -euo pipefail
cd "$(dirname "$0")/.."

formatVersion=14

tool=""
for candidate in "clang-format-$formatVersion" clang-format; do
  if command -v "$candidate" >/dev/null &&
     "$candidate" --version | grep -q "version $formatVersion\."; then
    tool=$candidate
    break
  fi
done

mapfile -t files < <(git ls-files '*.cpp' '*.h')

if [ "${1:-}" = "--check" ]; then
  if [ -z "$tool" ]; then
    echo "format check skipped: clang-format $formatVersion is not installed"
    exit 0
  fi
  bad=()
  for file in "${files[@]}"; do
    if ! "$tool" --style=file "$file" | cmp -s - "$file"; then bad+=("$file"); fi
  done
  if [ ${#bad[@]} -ne 0 ]; then
    printf 'not laid out by .clang-format (run bash scripts/format.sh):\n' >&2
    printf '  %s\n' "${bad[@]}" >&2
    exit 1
  fi
  echo "format check: ${#files[@]} files laid out by .clang-format"
  exit 0
fi

if [ -z "$tool" ]; then
  echo "clang-format $formatVersion is needed (apt-get install clang-format-$formatVersion)" >&2
  exit 1
fi
"$tool" --style=file -i "${files[@]}"
