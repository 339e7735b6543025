#!/usr/bin/env python3
"""ALTDRIVE.COM end to end in headless DOSBox, with the rig's mouse on COM1
(tests/driver_dosbox/mouse_rig.py) and COMTAP on COM2:

    COMTAP                  the rig's back channel
    ALTDRIVE /1             the driver; the rig answers its reset as the mouse
    MOUSELOG LOG.TXT n      a mouse-aware program: writes what interrupt 33h
                            reports, one line per change, until n changes

The rig waits for MOUSELOG's ready mark on the screen, moves and clicks, and
the path and the buttons in LOG.TXT must be exactly those the packets make.

Usage: altdrive_dosbox_cases.py --tools DIR --driver ALTDRIVE.COM --client MOUSELOG.COM
       [--protocol 3|5] [--keep]
"""

import argparse
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                '..', 'driver_dosbox'))
from mouse_rig import (FIVE_BYTE, MOUSE_IDENTIFICATION, THREE_BYTE, Rig,  # noqa: E402
                       RigFailure, packet3, packet5)

READY_CELL = (24 * 80 + 79) * 2     # MOUSELOG's ready mark (character byte)
READY_MARK = ord('M')
START = (96, 48)                    # (100, 50) rounded to its text cell
CELL = 8                            # virtual pixels of an 80x25 text cell


def packet(protocol, dx=0, dy=0, left=False, right=False):
    if protocol == THREE_BYTE:
        return packet3(dx, dy, left=left, right=right)
    buttons = tuple(name for name, down in (('left', left), ('right', right)) if down)
    return packet5(dx, dy, buttons)


def path(protocol):
    """The packets and the lines they must make: every packet moves to a new
    cell or changes the buttons. Mickeys per 8 pixels are 8 across and 16
    down, and double speed is off: x moves by the counts, y by half of them,
    within the 640x200 screen."""
    packets = [  # (dx, dy, left, right)
        (16, 0, False, False), (16, 32, False, False), (0, 0, True, False),
        (-8, 0, True, False), (0, 0, False, False), (0, 0, False, True),
        (0, -16, False, True), (0, 0, False, False), (-100, -100, False, False),
    ]
    x, y = 100, 50
    data, lines = b'', []
    for dx, dy, left, right in packets:
        data += packet(protocol, dx, dy, left, right)
        x = max(0, min(639, x + dx))
        y = max(0, min(199, y + dy // 2))
        buttons = (1 if left else 0) | (2 if right else 0)
        lines.append(f'at {x - x % CELL} {y - y % CELL} {buttons}')
    return data, lines


def expectedLog(protocol, moves):
    """MOUSELOG's lines for ALTDRIVE: the reset (2 buttons for the 3-byte
    mouse, 3 for the 5-byte one), our version and serial type on IRQ4, the
    start at (100, 50) rounded to its cell, then the moves."""
    buttons = '0003' if protocol == FIVE_BYTE else '0002'
    return ([f'reset FFFF {buttons}', 'version 0600 0204', f'at {START[0]} {START[1]} 0']
            + moves + ['end'])


def checkLog(rig, protocol, moves, name='LOG.TXT'):
    """The log MOUSELOG wrote on drive C: must be exactly the expected one."""
    log = rig.file(name).decode('cp437').replace('\r', '').splitlines()
    expected = expectedLog(protocol, moves)
    if log != expected:
        raise RigFailure(f'{name} differs:\n  expected ' + '\n           '.join(expected)
                         + '\n  found    ' + '\n           '.join(log))


def run(arguments):
    protocol = arguments.protocol
    data, moves = path(protocol)
    files = {'COMTAP.COM': os.path.join(arguments.tools, 'COMTAP.COM'),
             'ALTDRIVE.COM': arguments.driver, 'MOUSELOG.COM': arguments.client}
    identification = MOUSE_IDENTIFICATION if protocol == THREE_BYTE else None
    rig = Rig(files, ['COMTAP', 'ALTDRIVE /1 > LOAD.TXT', f'MOUSELOG LOG.TXT {len(moves)}'],
              identification=identification, keep=arguments.keep)
    try:
        rig.waitScreenByte(READY_CELL, READY_MARK, "MOUSELOG's ready mark")
        rig.sendMouse(data)
        rig.finish()
        checkLog(rig, protocol, moves)
    except RigFailure as failure:
        print(f'FAIL: {failure}\n{rig.report()}', file=sys.stderr)
        return 1
    finally:
        rig.close()
    print('PASS: ALTDRIVE in DOSBox with the mouse on COM1')
    return 0


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument('--tools', required=True, help="the rig's DOS programs (COMTAP.COM)")
    parser.add_argument('--driver', required=True, help='ALTDRIVE.COM')
    parser.add_argument('--client', required=True, help='MOUSELOG.COM')
    parser.add_argument('--protocol', type=int, choices=(THREE_BYTE, FIVE_BYTE),
                        default=THREE_BYTE)
    parser.add_argument('--keep', action='store_true', help='keep the DOSBox directory')
    return run(parser.parse_args())


if __name__ == '__main__':
    sys.exit(main())
