#!/usr/bin/env python3
"""The resident figures in docs/driver.md and docs/altdrive.md, computed
from the assembled drivers, so that the documents cannot drift from the
build.

Each driver keeps everything from its program segment prefix up to the
label RESIDENT_END (paragraph-aligned; VARNEL's menu area starts there),
that is the label's offset in the listing plus the 100h bytes of the PSP.
VARNEL keeps the menu area on top, rounded up to whole paragraphs: DOS
keeps memory in paragraphs, and that is the size its memory control block
shows. The default and smallest capacities come from VARNEL's own
equates.

Usage: resident_figures.py VARNEL_LISTING ALTDRIVE_LISTING DRIVER_MD ALTDRIVE_MD
Exits 0 when every figure is in its document; prints each missing one.
"""
import re
import sys

PSP_SIZE = 0x100
PARAGRAPH = 16


def residentEnd(listing):
    """The offset of RESIDENT_END from the PSP: the address of the first
    listed byte after the label, plus the PSP."""
    lines = open(listing, encoding='latin-1').read().splitlines()
    for index, line in enumerate(lines):
        if re.match(r'\s*\d+\s+RESIDENT_END:', line):
            for following in lines[index + 1:]:
                address = re.match(r'\s*\d+\s+([0-9A-F]{8})\s', following)
                if address:
                    return int(address.group(1), 16) + PSP_SIZE
    sys.exit(f'{listing}: no RESIDENT_END label with bytes after it')


def equate(listing, name):
    """A number given with equ or %assign in the listed source or a file
    it includes (contract.inc), directly or as the name of another."""
    found = re.search(rf'^\s*\d+\s+(?:<\d+>\s+)?(?:{name}\s+equ|%assign\s+{name})\s+(\w+)',
                      open(listing, encoding='latin-1').read(), re.M)
    if not found:
        sys.exit(f'{listing}: no equate {name}')
    value = found.group(1)
    return int(value) if value.isdigit() else equate(listing, value)


def paragraphs(size):
    return (size + PARAGRAPH - 1) // PARAGRAPH * PARAGRAPH


def grouped(number):
    return f'{number:,}'


def main():
    if len(sys.argv) != 5:
        sys.exit(__doc__)
    varnelListing, altdriveListing, driverDoc, altdriveDoc = sys.argv[1:]
    own = residentEnd(varnelListing)
    default = equate(varnelListing, 'DEFAULT_CAPACITY')
    smallest = equate(varnelListing, 'MIN_CAPACITY')
    largest = equate(varnelListing, 'MAX_CAPACITY')
    altdrive = residentEnd(altdriveListing)
    if own % PARAGRAPH or altdrive % PARAGRAPH:
        sys.exit('RESIDENT_END is not on a paragraph')

    expected = {
        driverDoc: [
            f'| (none), as MOUSE.BAT starts it | {default} | {grouped(own + paragraphs(default))} |',
            f'| `/C:{smallest}` | {smallest} | {grouped(own + paragraphs(smallest))} |',
            f'| `/C:{largest}` | {largest} | {grouped(own + paragraphs(largest))} |',
            f'VARNEL keeps {grouped(own)} bytes of its own',
        ],
        altdriveDoc: [
            f'It keeps {altdrive} bytes ({altdrive + PARAGRAPH} with the memory control block',
        ],
    }
    failures = 0
    for document, figures in expected.items():
        text = ' '.join(open(document, encoding='utf-8').read().split())
        for figure in figures:
            if ' '.join(figure.split()) not in text:
                print(f'{document}: the build says "{figure}"', file=sys.stderr)
                failures += 1
    if failures:
        sys.exit(1)
    print(f'VARNEL {own} + area (default {default}), ALTDRIVE {altdrive}: the documents agree')


if __name__ == '__main__':
    main()
