#!/usr/bin/env bash
# Loads a menu program into a resident driver (TESTDRV, or VARNEL with -r)
# inside DOSBox (headless) and checks the result on the DOS side:
#   - the driver masked its IRQ when it started;
#   - the program printed the loader's banner and then the image's comment
#     text, and nothing else;
#   - the driver's menu area holds exactly the image (the program's bytes
#     from offset 536 on);
#   - the driver's IRQ bit is cleared in the 8259 mask, every other bit as
#     it was before the program ran.
#
# Usage: run_dosbox.sh [-t TOOLDIR] [-r DRIVER.COM] [-d DRIVER_OPTIONS] [-k] PROGRAM.COM
#   -t  directory with TESTDRV.COM and DUMPDRV.COM (default: this script's)
#   -r  the resident driver to load (default TOOLDIR/TESTDRV.COM)
#   -d  driver options, e.g. "/2 /L" (default "/1")
#   -k  keep the DOSBox directory and print its name
# Exits 0 when every check passes; prints what differs otherwise.
set -euo pipefail
source "$(dirname "$0")/headless.sh"

toolDir=$(dirname "$0")
driverOptions=/1
keep=0
driver=
while getopts "t:r:d:k" option; do
  case $option in
    t) toolDir=$OPTARG ;;
    r) driver=$OPTARG ;;
    d) driverOptions=$OPTARG ;;
    k) keep=1 ;;
    *) echo "usage: $0 [-t TOOLDIR] [-r DRIVER.COM] [-d DRIVER_OPTIONS] [-k] PROGRAM.COM" >&2; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
if [ $# -ne 1 ]; then
  echo "usage: $0 [-t TOOLDIR] [-r DRIVER.COM] [-d DRIVER_OPTIONS] [-k] PROGRAM.COM" >&2
  exit 2
fi
program=$1
[ -n "$driver" ] || driver=$toolDir/TESTDRV.COM

stubSize=536         # the loader in front of every image
bannerOffset=$((0xDF)) # the banner in the loader (file offset)

for file in "$program" "$driver" "$toolDir/DUMPDRV.COM"; do
  [ -f "$file" ] || { echo "FAIL: $file not found" >&2; exit 2; }
done
command -v dosbox >/dev/null || { echo "FAIL: dosbox is not installed" >&2; exit 2; }

work=$(mktemp -d)
if [ $keep -eq 1 ]; then
  echo "DOSBox directory: $work"
else
  trap 'rm -rf "$work"' EXIT
fi
mkdir "$work/c"
cp "$program" "$work/c/MENU.COM"
cp "$driver" "$work/c/DRIVER.COM"
cp "$toolDir/DUMPDRV.COM" "$work/c/"

runHeadlessDosbox "$work" dummy dummy <<EOF
mount c "$work/c"
c:
DRIVER.COM $driverOptions > DRIVER.TXT
DUMPDRV.COM BEFORE.BIN > DUMP1.TXT
MENU.COM > OUTPUT.TXT
DUMPDRV.COM AFTER.BIN > DUMP2.TXT
EOF

# Byte at an offset of a file, as a decimal number.
byteAt() {
  od -An -v -tu1 -j "$2" -N 1 "$1" | tr -d ' \n'
}

wordAt() {
  echo $(( $(byteAt "$1" "$2") + 256 * $(byteAt "$1" $(($2 + 1))) ))
}

# Offset of the first "$" (36) at or after an offset.
dollarFrom() {
  local file=$1 offset=$2 size
  size=$(stat -c %s "$file")
  while [ "$offset" -lt "$size" ]; do
    [ "$(byteAt "$file" "$offset")" -eq 36 ] && { echo "$offset"; return; }
    offset=$((offset + 1))
  done
  echo "FAIL: no \"\$\" after offset $2 of $file" >&2
  exit 1
}

# Bytes [from, to) of a file.
slice() {
  tail -c +$(($2 + 1)) "$1" | head -c $(($3 - $2))
}

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# What the program must print: the banner, then the comment text.
image="$work/image.bin"
tail -c +$((stubSize + 1)) "$program" > "$image"
imageSize=$(stat -c %s "$image")
[ "$imageSize" -ge 54 ] || { echo "FAIL: $program has no image after the loader" >&2; exit 1; }
expected="$work/expected.txt"
bannerEnd=$(dollarFrom "$program" $bannerOffset)
commentOffset=$(wordAt "$image" 42)
commentEnd=$(dollarFrom "$image" "$commentOffset")
slice "$program" $bannerOffset "$bannerEnd" > "$expected"
slice "$image" "$commentOffset" "$commentEnd" >> "$expected"
if [ "$(head -c 22 "$expected")" != "LOADMENU  Version 3.01" ]; then
  fail "$program does not begin with the loader"
fi
output=$(found OUTPUT.TXT)
if ! cmp -s "$expected" "$output"; then
  fail "the program printed something else"
  echo "--- expected" >&2; od -c "$expected" >&2
  echo "--- printed" >&2; od -c "$output" >&2
fi

# The driver's IRQ: bit 4 for the first serial port, bit 3 for the second.
case $driverOptions in
  *2*) irq=3 ;;
  *) irq=4 ;;
esac
bit=$((1 << irq))

# Each dump ends with two bytes: the mask register and the driver's IRQ.
dumpSize() {
  local size
  size=$(stat -c %s "$1")
  [ "$size" -ge 2 ] || { echo "FAIL: $(basename "$1") is not a dump" >&2; exit 1; }
  echo "$size"
}

before=$(found BEFORE.BIN)
beforeSize=$(dumpSize "$before")
maskBefore=$(byteAt "$before" $((beforeSize - 2)))
# With /L the driver must not have hooked its vector yet: the loader finds it
# only after asking through interrupt 33h.
case $driverOptions in
  *[Ll]*) irqBefore=0 ;;
  *) irqBefore=$irq ;;
esac
if [ "$(byteAt "$before" $((beforeSize - 1)))" -ne "$irqBefore" ]; then
  fail "before loading, DUMPDRV found the driver on IRQ $(byteAt "$before" $((beforeSize - 1))), expected $irqBefore"
fi
if [ $((maskBefore & bit)) -eq 0 ]; then
  fail "the driver left IRQ $irq enabled before any menus were loaded (mask $maskBefore)"
fi

after=$(found AFTER.BIN)
afterSize=$(dumpSize "$after")
if [ "$afterSize" -ne $((imageSize + 2)) ]; then
  fail "the driver holds $((afterSize - 2)) bytes of menus, the image has $imageSize"
elif ! cmp -s <(head -c "$imageSize" "$after") "$image"; then
  fail "the driver's menu area differs from the image"
  cmp <(head -c "$imageSize" "$after") "$image" >&2 || true
fi
maskAfter=$(byteAt "$after" $((afterSize - 2)))
driverIrq=$(byteAt "$after" $((afterSize - 1)))
[ "$driverIrq" -eq "$irq" ] || fail "the driver answers on IRQ $driverIrq, expected $irq"
if [ "$maskAfter" -ne $((maskBefore & ~bit & 255)) ]; then
  fail "mask register $maskAfter after loading, expected $((maskBefore & ~bit & 255)) (before: $maskBefore)"
fi

if [ $failures -ne 0 ]; then
  echo "--- the driver said:" >&2; cat "$(found DRIVER.TXT)" >&2
  exit 1
fi
echo "PASS: $(basename "$program") loaded into $(basename "$driver") $driverOptions in DOSBox"
