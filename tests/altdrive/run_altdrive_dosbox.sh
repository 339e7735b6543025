#!/usr/bin/env bash
# ALTDRIVE.COM in headless DOSBox, without a mouse on the line: it must load
# over DOSBox's own interrupt 33h driver, answer a mouse-aware program
# (MOUSELOG.COM: reset, version, a position set and read back) instead of
# DOSBox's driver, and give interrupt 33h back with /U, after which DOSBox's
# driver answers again. MOUSELOG's probe (/P) also calls the functions of
# interface level 6.00 that ALTDRIVE answers as a driver without them must
# (18h, 19h, 23h), and 1Fh, which must hand back DOSBox's own vector.
#
# Usage: run_altdrive_dosbox.sh ALTDRIVE.COM MOUSELOG.COM
# Exits 0 when every check passes; prints what differs otherwise.
set -euo pipefail
source "$(dirname "$0")/../dosbox/headless.sh"

if [ $# -ne 2 ]; then
  echo "usage: $0 ALTDRIVE.COM MOUSELOG.COM" >&2
  exit 2
fi
driver=$1
client=$2

for file in "$driver" "$client"; do
  [ -f "$file" ] || { echo "FAIL: $file not found" >&2; exit 2; }
done
command -v dosbox >/dev/null || { echo "FAIL: dosbox is not installed" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/c"
cp "$driver" "$work/c/ALTDRIVE.COM"
cp "$client" "$work/c/MOUSELOG.COM"

# The serial port is DOSBox's dummy UART: registers but no mouse, so the
# protocol is given (/8) rather than asked.
runHeadlessDosbox "$work" dummy dummy <<CONF
mount c "$work/c"
c:
ALTDRIVE.COM /8 > LOAD.TXT
MOUSELOG.COM WITH.TXT 0 /P
ALTDRIVE.COM /U > UNLOAD.TXT
MOUSELOG.COM WITHOUT.TXT 0 /P
CONF

failures=0
expect() {
  local file=$1 expected=$2 actual
  actual=$(tr -d '\r' < "$(found "$file")")
  if [ "$actual" != "$expected" ]; then
    echo "FAIL: $file holds something else" >&2
    echo "--- expected" >&2; echo "$expected" >&2
    echo "--- found" >&2; echo "$actual" >&2
    failures=$((failures + 1))
  fi
}

expect LOAD.TXT "ALTDRIVE resident: 5-byte mouse (1200 baud 8N1) on 3F8h, IRQ4.
Mouse functions on interrupt 33h."
# Our answers: 3 buttons for the 5-byte mouse, version 6.00, serial on IRQ4;
# no alternate handlers (18h fails, 19h finds none), English, disabling
# hands back the vector DOSBox's driver had (the one WITHOUT.TXT sees after
# /U); and the position put at (100, 50) read back rounded to its text cell.
without=$(tr -d '\r' < "$(found WITHOUT.TXT)")
dosboxVector=$(echo "$without" | sed -n 's/^vector //p')
withVector=$(tr -d '\r' < "$(found WITH.TXT)" | sed -n 's/^vector //p')
expect WITH.TXT "reset FFFF 0003
version 0600 0204
vector $withVector
alternate FFFF 0000 0000 0000
language 0000
disable 001F $dosboxVector
at 96 48 0
end"
if [ -z "$dosboxVector" ] || [ "$dosboxVector" = "$withVector" ]; then
  echo "FAIL: interrupt 33h did not change hands: '$withVector' and '$dosboxVector'" >&2
  failures=$((failures + 1))
fi
expect UNLOAD.TXT "ALTDRIVE removed from memory."
# DOSBox's own driver again: whatever it says, it is not our version and
# serial type.
if [ "$(echo "$without" | sed -n 2p)" = "version 0600 0204" ]; then
  echo "FAIL: after /U interrupt 33h still answers as ALTDRIVE" >&2
  failures=$((failures + 1))
fi
if [ "$(echo "$without" | sed -n 1p | cut -c1-10)" != "reset FFFF" ]; then
  echo "FAIL: after /U no driver answers: $without" >&2
  failures=$((failures + 1))
fi

[ $failures -eq 0 ] || exit 1
echo "PASS: ALTDRIVE in DOSBox"
