#!/usr/bin/env bash
# How much memory VARNEL keeps, measured in headless DOSBox from its memory
# control block (MCBSIZE.COM), and which menus load into it:
#   - started as MOUSE.BAT starts it (no /C): it keeps what docs/driver.md
#     says, at most 16 KB, and every menu program of the release loads;
#     the largest program menucomp writes gets the loader's size message;
#   - with /C:32767 that program loads; with /C:256 VARNEL keeps what the
#     document says.
# The serial port is DOSBox's dummy UART, so the protocol is given (/8).
#
# Usage: run_resident_size.sh VARNEL.COM MCBSIZE.COM LARGEST.COM DRIVER_MD RELEASE_DIR
# Exits 0 when every check passes; prints what differs otherwise, and the
# sizes it measured in any case.
set -euo pipefail
source "$(dirname "$0")/headless.sh"

if [ $# -ne 5 ]; then
  echo "usage: $0 VARNEL.COM MCBSIZE.COM LARGEST.COM DRIVER_MD RELEASE_DIR" >&2
  exit 2
fi
driver=$1 mcbsize=$2 largest=$3 document=$4 release=$5
limit=16384   # bytes VARNEL may keep without /C

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/c"
cp "$driver" "$work/c/VARNEL.COM"
cp "$mcbsize" "$work/c/MCBSIZE.COM"
cp "$largest" "$work/c/LARGEST.COM"
menus=()
for program in "$release"/P_*.COM; do
  name=$(basename "$program" .COM)
  cp "$program" "$work/c/$name.COM"
  menus+=("$name")
done
[ ${#menus[@]} -gt 0 ] || { echo "FAIL: no menu programs in $release" >&2; exit 2; }

{
  echo "mount c \"$work/c\""
  echo "c:"
  echo "VARNEL /8 > START.TXT"
  echo "MCBSIZE > SIZE.TXT"
  for name in "${menus[@]}"; do echo "$name > L${name#P_}.TXT"; done
  echo "LARGEST > LBIG.TXT"
  echo "VARNEL /U > U1.TXT"
  echo "VARNEL /8 /C:32767 > START2.TXT"
  echo "MCBSIZE > SIZE2.TXT"
  echo "LARGEST > LBIG2.TXT"
  echo "VARNEL /U > U2.TXT"
  echo "VARNEL /8 /C:256 > START3.TXT"
  echo "MCBSIZE > SIZE3.TXT"
  echo "VARNEL /U > U3.TXT"
} > "$work/batch.txt"
runHeadlessDosbox "$work" dummy dummy < "$work/batch.txt"

failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
text() { tr -d '\r' < "$(found "$1")"; }
# The figure docs/driver.md gives for a row of its memory table.
documented() { grep -F "| $1 |" "$document" | head -n 1 | awk -F'|' '{gsub(/[ ,]/, "", $4); print $4}'; }
measured() { text "$1" | sed -n 's/^VARNEL keeps \([0-9]*\) bytes$/\1/p'; }

default=$(measured SIZE.TXT)
largestArea=$(measured SIZE2.TXT)
smallestArea=$(measured SIZE3.TXT)
echo "VARNEL keeps: $default bytes without /C, $largestArea with /C:32767, $smallestArea with /C:256"
[ -n "$default" ] && [ "$default" -le $limit ] || fail "without /C VARNEL keeps '$default' bytes, above $limit"
[ "$default" = "$(documented '(none), as MOUSE.BAT starts it')" ] || fail "docs/driver.md says otherwise for no /C"
[ "$largestArea" = "$(documented '`/C:32767`')" ] || fail "docs/driver.md says otherwise for /C:32767"
[ "$smallestArea" = "$(documented '`/C:256`')" ] || fail "docs/driver.md says otherwise for /C:256"

for name in "${menus[@]}"; do
  if text "L${name#P_}.TXT" | grep -q "Unable"; then
    fail "$name does not load into VARNEL without /C: $(text "L${name#P_}.TXT" | grep Unable)"
  fi
done
text LBIG.TXT | grep -q "Menu size exceeds current" ||
  fail "the largest program loaded into the default area, or failed otherwise: $(text LBIG.TXT)"
if text LBIG2.TXT | grep -q "Unable"; then fail "the largest program does not load with /C:32767"; fi
for unload in U1.TXT U2.TXT U3.TXT; do
  [ "$(text $unload)" = "VARNEL removed from memory." ] || fail "$unload: $(text $unload)"
done

[ $failures -eq 0 ] || exit 1
echo "PASS: VARNEL's resident size and the menus it takes (${#menus[@]} release menus)"
