#!/usr/bin/env python3
"""The mouse on DOSBox's first serial port, and the eyes on its screen.

Runs headless DOSBox with its own 8250 emulation on COM1 and COM2, both as
TCP connections to this script (`nullmodem`, DOSBox is the client):

- COM1 is the mouse. DOSBox reports every change of the modem-control lines
  as `FF xx` (bit 0 RTS, bit 1 DTR); the mouse answers a raise of both lines
  with its identification byte, like a serial mouse powered by them, and sends
  nothing while they are down. Data bytes FFh are sent doubled.
- COM2 is the back channel to COMTAP.COM, a resident helper of ours: it
  dumps the text screen, watches a screen byte, puts a key into the BIOS
  keyboard buffer, and carries the messages of KEYLOG.COM (the application
  that records the keys it reads) and MOUSECHK.COM.

Every wait is for an event (a connection, a message, DOSBox ending); the
timeout is only a guard against a hang.

driver_cases.py holds the test cases that use it; hand_mouse.py uses its
mouse to drive DOSBox from a terminal by hand.
"""

import os
import select
import shutil
import socket
import subprocess
import sys
import tempfile
import time

HANG_GUARD_SECONDS = 30     # one wait; a run takes about two seconds
# How long DOSBox holds a mouse byte back while the previous one is still
# unread, before it overwrites it and reports an overrun. An 8250 overruns
# when the next byte is complete: 8.3 ms at 1200 baud. So a driver that
# leaves its byte unread (interrupts off) for longer than about that loses
# bytes here as it would on a PC.
MOUSE_RX_DELAY_MS = 9
LOADER_SIZE = 536           # the loader in front of every menu image
ESCAPE = 0xFF               # nullmodem's modem-line escape
LINE_RTS = 0x01             # bits of the byte after an escape
LINE_DTR = 0x02
MOUSE_IDENTIFICATION = ord('M')  # the two-button serial mouse
BOX_ATTRIBUTE = 0x07
BAR_ATTRIBUTE_REVERSE = 0x70
BAR_ATTRIBUTE_BRIGHT = 0x0F
BOX_TOP_LEFT = 0xDA
END_KEY = 0x0000            # Control-Break's key word ends KEYLOG
MESSAGE_SIZES = {           # back-channel messages, code byte included
    ord('R'): 1, ord('Q'): 1, ord('P'): 1, ord('W'): 1,
    ord('K'): 3, ord('I'): 2, ord('B'): 2, ord('N'): 1, ord('T'): 1,
}
DUMP_HEADER_SIZE = 8        # 'D', mode, columns, rows, cursor column, row, count
REPORTED_LOG_LINES = 8      # of DOSBox's own output, in a failure's report
HEADLESS_CONF = os.path.join(os.path.dirname(os.path.abspath(__file__)),
                             '..', 'dosbox', 'headless.conf')


class RigFailure(Exception):
    """A check failed or a wait ran into the hang guard."""


# ---------------------------------------------------------------------------
# Mouse packets. dy is positive downwards in both protocols' arguments here;
# the 5-byte protocol itself counts upwards.
# ---------------------------------------------------------------------------

THREE_BYTE = 3              # two buttons, 1200 7N1, a 4th byte for the middle
FIVE_BYTE = 5               # three buttons, 1200 8N1
PACKET_STEP = 127           # largest movement one packet carries per axis
BUTTON_BITS = {'left': 4, 'middle': 2, 'right': 1}


def packet3(dx=0, dy=0, left=False, right=False):
    """The 3-byte packet: 1 L R Y7 Y6 X7 X6, then X5-X0, Y5-Y0."""
    x, y = dx & 0xFF, dy & 0xFF
    first = 0x40 | (left << 5) | (right << 4) | ((y >> 6) << 2) | (x >> 6)
    return bytes([first, x & 0x3F, y & 0x3F])


def packet5(dx=0, dy=0, buttons=()):
    """The 5-byte packet: 1 0 0 0 0 L M R (low when pressed), then two
    halves of each movement. The second half carries one count, so that
    small movements put FFh (-1) on the line, which must arrive doubled."""
    status = 0x87
    for button in buttons:
        status &= ~BUTTON_BITS[button]
    up = -dy
    secondX = (dx > 0) - (dx < 0)
    secondY = (up > 0) - (up < 0)
    return bytes([status, (dx - secondX) & 0xFF, (up - secondY) & 0xFF,
                  secondX & 0xFF, secondY & 0xFF])


def movement(dx=0, dy=0, protocol=THREE_BYTE, step=PACKET_STEP):
    """Packets that together move (dx, dy), no button down, each by at most
    `step` counts on an axis."""
    packets = b''
    while dx or dy:
        stepX = max(-step, min(step, dx))
        stepY = max(-step, min(step, dy))
        packets += packet3(stepX, stepY) if protocol == THREE_BYTE else packet5(stepX, stepY)
        dx -= stepX
        dy -= stepY
    return packets


def click(button, protocol=THREE_BYTE):
    """A press of one button ('left', 'middle', 'right') and its release.
    The 3-byte protocol reports the middle button in a 4th byte after a
    packet: 20h pressed, 00h released."""
    if protocol == FIVE_BYTE:
        return packet5(buttons=(button,)) + packet5()
    if button == 'middle':
        return packet3() + b'\x20' + packet3() + b'\x00'
    return packet3(left=button == 'left', right=button == 'right') + packet3()


# ---------------------------------------------------------------------------
# The menu image (read to know what the driver must draw and type)
# ---------------------------------------------------------------------------

def word(image, offset):
    return image[offset] | image[offset + 1] << 8


def imageSetting(image, name):
    offsets = {'sensitivityX': 4, 'sensitivityY': 6, 'hysteresisX': 8,
               'hysteresisY': 10, 'reverseVideo': 12, 'fixedMenu': 14,
               'menuCenterColumn': 16, 'menuCenterRow': 18, 'noviceMode': 24,
               'mouseCursor': 46, 'mouseLeft': 48, 'mouseMiddle': 50,
               'mouseRight': 52}
    value = word(image, offsets[name])
    return value - 0x10000 if value >= 0x8000 and name.startswith('sens') else value


def keyBlock(image, offset):
    """The key words of a keystroke block ([] for no reference)."""
    if offset == 0:
        return []
    return [word(image, offset + 2 + 2 * i) for i in range(word(image, offset))]


def entryBlock(image, offset):
    """A button block or an item action: keys, menu, button, cursor."""
    return dict(zip(('keys', 'menu', 'button', 'cursor'),
                    (word(image, offset + 2 * i) for i in range(4))))


def cursorBlock(image, offset):
    return dict(zip(('up', 'down', 'left', 'right'),
                    (keyBlock(image, word(image, offset + 2 * i)) for i in range(4))))


def menuBlock(image, offset):
    """Lines (each width bytes, frame included) and item actions of a menu."""
    items, width = word(image, offset), word(image, offset + 8)
    height = items + 2
    lines = [image[offset + 10 + row * width: offset + 10 + (row + 1) * width]
             for row in range(height)]
    table = word(image, offset + 4)
    actions = [entryBlock(image, table + 8 * i) for i in range(items)]
    return {'items': items, 'width': width, 'height': height,
            'lines': lines, 'actions': actions}


# ---------------------------------------------------------------------------
# Screen dumps
# ---------------------------------------------------------------------------

class Screen:
    """Part of the active text page as COMTAP sent it."""

    def __init__(self, header, start, data):
        self.mode, self.columns, self.rows = header[1], header[2], header[3]
        self.cursorColumn, self.cursorRow = header[4], header[5]
        self.start = start
        self.data = data

    def cell(self, row, column):
        """(character, attribute) of a cell inside the dump."""
        offset = (row * self.columns + column) * 2 - self.start
        if not 0 <= offset < len(self.data) - 1:
            raise RigFailure(f'cell {row},{column} is not in the dump')
        return self.data[offset], self.data[offset + 1]

    def lines(self):
        """The characters of every whole row in the dump, as text."""
        rowBytes = 2 * self.columns
        return [bytes(self.data[i:i + rowBytes:2]).decode('cp437').replace('\0', ' ')
                for i in range(0, len(self.data) - rowBytes + 1, rowBytes)]

    def text(self):
        """The dump as text for reports: per screen row its characters, then
        the foreground and background digit of every attribute."""
        lines = []
        rowBytes = 2 * self.columns
        firstRow = self.start // rowBytes
        for i in range(0, len(self.data) - rowBytes + 1, rowBytes):
            row = self.data[i:i + rowBytes]
            characters = bytes(row[0::2]).decode('cp437').replace('\0', ' ')
            lines.append(f'{firstRow + i // rowBytes:2d} |{characters}|')
            lines.append('   |' + ''.join('%X' % (a & 15) for a in row[1::2]) + '| fg')
            lines.append('   |' + ''.join('%X' % (a >> 4) for a in row[1::2]) + '| bg')
        return '\n'.join(lines)


# ---------------------------------------------------------------------------
# The mouse on a nullmodem port
# ---------------------------------------------------------------------------

class NullModemMouse:
    """A serial mouse behind DOSBox's non-transparent nullmodem: powered by
    DTR and RTS, it answers their raise with its identification byte (none
    for a 5-byte mouse, which says nothing until it moves)."""

    def __init__(self, connection, identification):
        self.connection = connection            # socket; None once closed
        self.identification = identification    # byte, or None
        self.lines = 0                          # modem-control lines, LINE_* bits
        self.lineLog = []                       # every line state DOSBox reported
        self.sent = bytearray()                 # bytes sent as the mouse
        self.heard = bytearray()                # data bytes the DOS side sent
        self.pending = bytearray()              # an escape split across reads

    def powered(self):
        return self.lines & (LINE_RTS | LINE_DTR) == LINE_RTS | LINE_DTR

    def take(self, data):
        """Takes in bytes from DOSBox: data, FF FF for a data FFh, or FF xx
        for a change of the modem-control lines."""
        self.pending += data
        while self.pending:
            if self.pending[0] != ESCAPE:
                self.heard.append(self.pending.pop(0))
                continue
            if len(self.pending) < 2:
                return
            value = self.pending[1]
            del self.pending[:2]
            if value == ESCAPE:
                self.heard.append(ESCAPE)
                continue
            wasPowered = self.powered()
            self.lines = value & (LINE_RTS | LINE_DTR)
            self.lineLog.append(self.lines)
            if self.powered() and not wasPowered and self.identification is not None:
                self.send(bytes([self.identification]))

    def send(self, data):
        """Sends data bytes, FFh doubled."""
        self.connection.sendall(data.replace(bytes([ESCAPE]), bytes([ESCAPE, ESCAPE])))
        self.sent += data


# ---------------------------------------------------------------------------
# The rig
# ---------------------------------------------------------------------------

class Rig:
    """One headless DOSBox run with the mouse on COM1 and COMTAP on COM2."""

    def __init__(self, files, autoexec, identification=MOUSE_IDENTIFICATION,
                 keep=False, exitAtEnd=True, settings=''):
        """files: DOS name -> host path, copied to drive C:; autoexec: the
        batch lines after `c:` (an `exit` follows them unless exitAtEnd is
        false: DOSBox then waits at its prompt for keys); identification:
        the mouse's answer to a reset, None for a 5-byte mouse; settings:
        configuration lines after the shared ones, which they override
        (another machine, a fixed CPU speed)."""
        self.settings = settings
        self.work = tempfile.mkdtemp(prefix='driver_dosbox.')
        self.keep = keep
        self.drive = os.path.join(self.work, 'c')
        os.mkdir(self.drive)
        os.mkdir(os.path.join(self.work, 'home'))
        for name, path in files.items():
            shutil.copyfile(path, os.path.join(self.drive, name))
        self.identification = identification   # the mouse's answer to a reset
        self.tapInput = bytearray()              # undecoded bytes from COM2
        self.messages = []                       # back-channel messages, in order
        self.unread = []                         # of those, not yet waited for
        self.dumps = []                          # Screen of every dump, in order
        self.pendingDumpStarts = []              # start of each dump asked for
        self.listeners = [self._listen(), self._listen()]
        self.mouse = None                        # NullModemMouse once COM1 connects
        self.tap = None                          # COM2 connection; False once closed
        config = os.path.join(self.work, 'dosbox.conf')
        with open(config, 'w') as out:
            out.write(self._config(autoexec, exitAtEnd))
        self.log = open(os.path.join(self.work, 'dosbox.log'), 'wb')
        environment = dict(os.environ, HOME=os.path.join(self.work, 'home'),
                           SDL_VIDEODRIVER='dummy', SDL_AUDIODRIVER='dummy')
        self.process = subprocess.Popen(
            ['dosbox', '-conf', config, '-noconsole'], cwd=self.work,
            env=environment, stdin=subprocess.DEVNULL, stdout=self.log,
            stderr=subprocess.STDOUT)
        self.processFd = self._processEnd(self.process)

    @staticmethod
    def _processEnd(process):
        """A descriptor that becomes readable when the process ends (Linux
        5.3 and later), or None: then its end is looked for between waits."""
        try:
            return os.pidfd_open(process.pid)
        except (AttributeError, OSError):
            return None

    @staticmethod
    def _listen():
        listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        listener.bind(('127.0.0.1', 0))          # the OS picks a free port
        listener.listen(1)
        return listener

    def _config(self, autoexec, exitAtEnd):
        """The shared headless settings, the two ports to this script, and
        the batch lines."""
        mousePort = self.listeners[0].getsockname()[1]
        tapPort = self.listeners[1].getsockname()[1]
        commands = ['mount c "%s"' % self.drive, 'c:'] + autoexec + (['exit'] if exitAtEnd else [])
        with open(HEADLESS_CONF) as f:
            shared = f.read()
        return shared + self.settings + f"""[serial]
serial1=nullmodem server:127.0.0.1 port:{mousePort} rxdelay:{MOUSE_RX_DELAY_MS}
serial2=nullmodem server:127.0.0.1 port:{tapPort} transparent:1 rxdelay:100
[autoexec]
""" + '\n'.join(commands) + '\n'

    # -- events --------------------------------------------------------------

    def _pump(self, deadline):
        """Waits for the next event (or the deadline) and takes it in."""
        mouse = self.mouse.connection if self.mouse else None
        waitOn = [s for s in (mouse, self.tap) if s]
        waitOn += [l for l, c in zip(self.listeners, (self.mouse, self.tap)) if c is None]
        if self.processFd is not None:
            waitOn.append(self.processFd)
        left = deadline - time.monotonic()
        if left <= 0:
            return
        # Without a pidfd, DOSBox's end is noticed at least every 0.1 s.
        ready, _, _ = select.select(waitOn, [], [],
                                    left if self.processFd is not None else min(left, 0.1))
        for source in ready:
            if source is self.listeners[0]:
                connection, _ = source.accept()
                connection.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
                self.mouse = NullModemMouse(connection, self.identification)
            elif source is self.listeners[1]:
                self.tap, _ = source.accept()
                self.tap.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
            elif source is mouse:
                data = self._receive(mouse)
                if data:
                    self.mouse.take(data)
                else:
                    mouse.close()
                    self.mouse.connection = None
            elif source is self.tap:
                data = self._receive(self.tap)
                if not data:
                    self.tap.close()
                    self.tap = False
                self.tapInput += data
                self._decodeMessages()

    @staticmethod
    def _receive(connection):
        """Bytes that arrived; b'' once DOSBox has closed the connection
        (when it ends, it may reset it rather than close it)."""
        try:
            return connection.recv(65536)
        except ConnectionResetError:
            return b''

    def _decodeMessages(self):
        while self.tapInput:
            code = self.tapInput[0]
            if code == ord('D'):
                if len(self.tapInput) < DUMP_HEADER_SIZE:
                    return
                size = DUMP_HEADER_SIZE + word(self.tapInput, 6)
                if len(self.tapInput) < size:
                    return
                header = bytes(self.tapInput[:DUMP_HEADER_SIZE])
                start = self.pendingDumpStarts.pop(0)
                self.dumps.append(Screen(header, start,
                                         bytes(self.tapInput[DUMP_HEADER_SIZE:size])))
                self._message('D', len(self.dumps) - 1)
                del self.tapInput[:size]
                continue
            if code == ord('E'):
                raise RigFailure('COMTAP had no room for a dump')
            size = MESSAGE_SIZES.get(code)
            if size is None:
                raise RigFailure(f'back channel: unknown message byte {code:02X}h; '
                                 f'messages so far: {self.messages}')
            if len(self.tapInput) < size:
                return
            argument = (self.tapInput[1] if size == 2 else
                        word(self.tapInput, 1) if size == 3 else None)
            self._message(chr(code), argument)
            del self.tapInput[:size]

    def _message(self, code, argument):
        self.messages.append((code, argument))
        self.unread.append((code, argument))

    def waitFor(self, condition, what):
        """Takes in events until condition() holds; fails after the guard."""
        deadline = time.monotonic() + HANG_GUARD_SECONDS
        while not condition():
            if time.monotonic() >= deadline:
                raise RigFailure(f'timed out waiting for {what}')
            if self.process.poll() is not None and not self._anythingLeft():
                raise RigFailure(f'DOSBox ended (status {self.process.returncode}) '
                                 f'while waiting for {what}')
            self._pump(deadline)

    def _anythingLeft(self):
        """Whether a connection still has bytes to read."""
        open_ = [s for s in (self.mouse and self.mouse.connection, self.tap) if s]
        return bool(open_) and bool(select.select(open_, [], [], 0)[0])

    def waitMessage(self, code, what, count=1):
        """Waits for `count` unread messages with this code, marks them read
        and returns their arguments; other messages stay unread."""
        matching = lambda: [m for m in self.unread if m[0] == code]
        self.waitFor(lambda: len(matching()) >= count, what)
        taken = matching()[:count]
        for message in taken:
            self.unread.remove(message)
        return [argument for _, argument in taken]

    # -- the mouse -----------------------------------------------------------

    def sendMouse(self, data):
        """Sends mouse bytes; the mouse must be powered (DTR and RTS up)."""
        self.waitFor(lambda: self.mouse, 'DOSBox to connect COM1')
        if not self.mouse.powered():
            raise RigFailure('the mouse is switched off (DTR/RTS down): no driver '
                             'has raised them')
        self.mouse.send(data)

    # -- the back channel ----------------------------------------------------

    def _command(self, data):
        self.waitFor(lambda: self.tap, 'DOSBox to connect COM2')
        self.tap.sendall(data)

    def dump(self, start=0, count=None):
        """The active page's bytes start .. start+count (whole page if None)."""
        if count is None:
            header = self.dump(0, 0)
            count = header.columns * header.rows * 2
        self.pendingDumpStarts.append(start)
        self._command(b'D' + start.to_bytes(2, 'little') + count.to_bytes(2, 'little'))
        index, = self.waitMessage('D', 'a screen dump')
        return self.dumps[index]

    def dumpRows(self, screen, firstRow, rowCount):
        return self.dump(firstRow * screen.columns * 2, rowCount * screen.columns * 2)

    def waitScreen(self, condition, what):
        """Dumps the whole page until condition(screen) holds, and returns
        that dump: for a state whose place on the screen is not known in
        advance (the DOS prompt after a command's output). Each dump is a
        round trip to COMTAP, so this paces itself; the guard stops it."""
        deadline = time.monotonic() + HANG_GUARD_SECONDS
        while True:
            screen = self.dump()
            if condition(screen):
                return screen
            if time.monotonic() >= deadline:
                raise RigFailure(f'timed out waiting for {what}')

    def waitScreenByte(self, offset, value, what):
        """Waits until the byte at offset of the active page holds value."""
        self._command(b'W' + offset.to_bytes(2, 'little') + bytes([value]))
        self.waitMessage('W', what)

    def putKey(self, key):
        self._command(b'K' + key.to_bytes(2, 'little'))

    def placeCursor(self, column, row):
        """Sets the active page's cursor in the BIOS data area."""
        self._command(b'C' + bytes([column, row]))

    # -- the end -------------------------------------------------------------

    def finish(self):
        """Waits for DOSBox to end (the batch file ends with exit)."""
        self.waitFor(lambda: self.process.poll() is not None, 'DOSBox to end')
        if self.process.returncode != 0:
            raise RigFailure(f'DOSBox ended with status {self.process.returncode}')

    def file(self, name):
        """A file the DOS side wrote (DOSBox may use either case)."""
        for entry in os.listdir(self.drive):
            if entry.upper() == name.upper():
                with open(os.path.join(self.drive, entry), 'rb') as f:
                    return f.read()
        raise RigFailure(f'{name} was not written in DOSBox')

    def report(self):
        """What the rig saw, for a failure."""
        mouse = self.mouse or NullModemMouse(None, None)
        lines = [f'modem lines reported (bit 0 RTS, bit 1 DTR): {mouse.lineLog}',
                 f'bytes sent as the mouse: {mouse.sent.hex(" ")}',
                 'back-channel messages: '
                 + str([m for m in self.messages if m[0] != 'D'])
                 + f' and {len(self.dumps)} screen dumps']
        keys = [argument for code, argument in self.messages if code == 'K']
        lines.append('keys KEYLOG read: ' + ' '.join('%04X' % k for k in keys))
        if self.dumps:
            lines.append('last screen dump:\n' + self.dumps[-1].text())
        self.log.flush()
        with open(self.log.name, 'rb') as f:
            tail = f.read().decode(errors='replace').splitlines()[-REPORTED_LOG_LINES:]
        lines.append('DOSBox said (last lines):\n  ' + '\n  '.join(tail))
        for name in os.listdir(self.drive):
            if name.upper().endswith('.TXT'):
                with open(os.path.join(self.drive, name), 'rb') as f:
                    lines.append(f'{name}: {f.read().decode("cp437")!r}')
        return '\n'.join(lines)

    def close(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        for s in [self.mouse and self.mouse.connection, self.tap] + self.listeners:
            if s:
                s.close()
        if self.processFd is not None:
            os.close(self.processFd)
        self.log.close()
        if self.keep:
            print(f'DOSBox directory kept: {self.work}', file=sys.stderr)
        else:
            shutil.rmtree(self.work, ignore_errors=True)
