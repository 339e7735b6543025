#!/usr/bin/env python3
"""A serial mouse for DOSBox worked from the keyboard of a terminal.

For a DOSBox without an emulated serial mouse (Debian's DOSBox 0.74): it
listens on 127.0.0.1, DOSBox connects to it as its COM1 with

    [serial]
    serial1=nullmodem server:127.0.0.1 port:PORT

and it behaves like the mouse of the test rig (mouse_rig.py): it answers the
driver's DTR/RTS reset with 'M' (or stays silent as a 5-byte mouse) and sends
packets for the keys typed here:

    arrow keys      move by the step (shown); + and - double or halve it
    space or 1      left button        2  middle button      3  right button
    q               quit

Usage: hand_mouse.py [--port PORT] [--protocol 3|5]
Start it first: DOSBox connects only once, as it starts.
"""

import argparse
import os
import select
import socket
import sys
import termios
import tty

from mouse_rig import (FIVE_BYTE, MOUSE_IDENTIFICATION, THREE_BYTE,
                       NullModemMouse, click, movement)

DEFAULT_PORT = 7000
DEFAULT_STEP = 10           # counts per arrow key
MAX_STEP = 127              # one packet per key
ARROWS = {b'\x1b[A': (0, -1), b'\x1b[B': (0, 1), b'\x1b[C': (1, 0), b'\x1b[D': (-1, 0)}
BUTTON_KEYS = {b' ': 'left', b'1': 'left', b'2': 'middle', b'3': 'right'}


def status(mouse, step, what):
    lines = 'on' if mouse.powered() else 'off (no driver has raised DTR and RTS)'
    sys.stdout.write(f'\r\x1b[Kmouse power {lines}; step {step}; {what}')
    sys.stdout.flush()


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument('--port', type=int, default=DEFAULT_PORT)
    parser.add_argument('--protocol', type=int, choices=(THREE_BYTE, FIVE_BYTE),
                        default=THREE_BYTE)
    options = parser.parse_args()

    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(('127.0.0.1', options.port))
    listener.listen(1)
    print(f'Waiting for DOSBox on port {options.port}; its configuration needs\n'
          f'  [serial]\n  serial1=nullmodem server:127.0.0.1 port:{options.port}')
    connection, _ = listener.accept()
    listener.close()
    connection.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    identification = MOUSE_IDENTIFICATION if options.protocol == THREE_BYTE else None
    mouse = NullModemMouse(connection, identification)
    print('DOSBox connected. Arrows move, space/1/2/3 press a button, q quits.')

    terminal = sys.stdin.fileno()
    saved = termios.tcgetattr(terminal)
    tty.setcbreak(terminal)
    step = DEFAULT_STEP
    try:
        status(mouse, step, 'ready')
        while True:
            ready, _, _ = select.select([connection, terminal], [], [])
            if connection in ready:
                data = connection.recv(4096)
                if not data:
                    print('\nDOSBox closed the connection.')
                    return 0
                mouse.take(data)
                status(mouse, step, 'lines changed' if data[:1] == b'\xff' else 'data')
            if terminal in ready:
                key = os.read(terminal, 16)
                if key == b'q':
                    print()
                    return 0
                if key in (b'+', b'-'):
                    step = min(MAX_STEP, step * 2) if key == b'+' else max(1, step // 2)
                    status(mouse, step, 'step changed')
                    continue
                if key in ARROWS:
                    dx, dy = ARROWS[key]
                    packets, what = movement(dx * step, dy * step, options.protocol), 'moved'
                elif key in BUTTON_KEYS:
                    button = BUTTON_KEYS[key]
                    packets, what = click(button, options.protocol), f'{button} button'
                else:
                    continue
                if not mouse.powered():
                    status(mouse, step, 'not sent: the mouse is off')
                    continue
                mouse.send(packets)
                status(mouse, step, what)
    finally:
        termios.tcsetattr(terminal, termios.TCSADRAIN, saved)
        connection.close()


if __name__ == '__main__':
    sys.exit(main())
