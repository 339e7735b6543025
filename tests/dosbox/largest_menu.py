#!/usr/bin/env python3
"""Writes LARGEST.PUD: a menu source near the largest memory requirement
menucomp accepts (32719 of 32767 bytes): twelve boxes of 23 lines of 80
columns and one of 13 lines, the largest box's cells in the work area.
One more item and menucomp refuses it ("Menu data exceeds 32767 bytes").

Usage: largest_menu.py OUTPUT.PUD
"""
import sys

FULL_MENUS = 12       # boxes of the largest size
LAST_ITEMS = 11       # items of the last, smaller box


def menu(name, items):
    text = f'{name}: menu (title ("' + 'T' * 76 + '")\n'
    for item in range(items):
        text += 'item ("' + 'I' * 70 + f"{item:02d}\", keys ('a'))\n"
    return text + ')\n'


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    source = 'fixedmenu (yes) menucenter (40, 12)\nPop: button (menu (M0))\n'
    for number in range(FULL_MENUS):
        source += menu(f'M{number}', 22)
    source += menu('Last', LAST_ITEMS)
    source += 'mouse (right (Pop))\n'
    with open(sys.argv[1], 'w', newline='\r\n') as output:
        output.write(source)


if __name__ == '__main__':
    main()
