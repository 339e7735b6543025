#!/usr/bin/env python3
"""End-to-end cases of the resident mouse driver in headless DOSBox.

Each case starts DOSBox with the batch file below, plays the mouse on COM1
and watches through COMTAP on COM2 (see mouse_rig.py):

    COMTAP                  the back channel
    VARNEL /1               the driver; the rig answers its reset with 'M'
    MENU                    the menu program: loads the menus, unmasks IRQ4
    KEYLOG KEYS.BIN         the application: records every key it reads
                            (KEYLOG /G KEYS.BIN in a graphics mode)

What the driver must draw and type is read from the menu program's image,
so the cases follow whatever the menu source says.

Usage: driver_cases.py CASE --tools DIR [--driver VARNEL.COM]
       [--menu MENU.COM] [--protocol 3|5] [--keep]
  rig       the rig alone (MOUSECHK and KEYLOG, no driver): the mouse's
            answer to a DTR/RTS reset, bytes on the line, dumps, keys
  menu      a button opens the menu; the box, the bar, choosing an item,
            the keys in order, the screen restored; the right button closes
  movement  movement outside menus types the cursor definition's keys, the
            middle button its keys (--protocol 5: a 5-byte mouse)
  placement menus that are not fixed: below or above the text cursor's
            line, centred on its column, moved onto the screen at its edges
  graphics  in a graphics mode no menu opens; keys still arrive
  contract  (with CONTRACT.COM, --protocol 5) a packet cut short before a
            pause is dropped; the bar's hysteresis starts afresh at each
            opening; an item with keys and a menu entry types its keys and
            the next menu opens once KEYLOG has read them; a video mode
            change under an open menu (KEYLOG's F10) gets nothing written
  xt        (with XTMENU.COM, --machine and --cycles) on a CPU no faster than
            a 4.77 MHz 8088 (LOOPTIME measures it first): the largest box
            (the whole 80x25 screen) opens while the mouse keeps sending,
            every packet counts, the screen comes back, full keystroke
            lists arrive whole; --rounds N repeats it (a long run)
"""

import argparse
import contextlib
import os
import sys
import time

from mouse_rig import (BAR_ATTRIBUTE_BRIGHT, BAR_ATTRIBUTE_REVERSE,
                       BOX_ATTRIBUTE, BOX_TOP_LEFT, END_KEY, FIVE_BYTE,
                       LINE_DTR, LINE_RTS, LOADER_SIZE,
                       MOUSE_IDENTIFICATION, THREE_BYTE, Rig,
                       RigFailure, click, cursorBlock, entryBlock,
                       imageSetting, keyBlock, menuBlock, movement, packet3,
                       packet5, word)

MAX_DIFFERENCES_SHOWN = 12
IMAGE_COMMENT_OFFSET = 42       # header word: where the comment text starts
CGA_GRAPHICS_MODE = 0x04        # what KEYLOG /G sets
MODE_KEY = 0x4400               # F10: KEYLOG switches to CGA_GRAPHICS_MODE
MOUSE_PAUSE_SECONDS = 0.5       # a mouse's pause after a cut packet: well over
                                # the two timer ticks (110 ms) VARNEL waits for
GRAPHICS_BYTES_CHECKED = 4000   # where an 80x25 text box could land, and more


@contextlib.contextmanager
def running(rig):
    """Adds what the rig saw to a failure, and always ends DOSBox."""
    try:
        yield
    except RigFailure as failure:
        raise RigFailure(f'{failure}\n{rig.report()}') from None
    finally:
        rig.close()


def check(condition, message):
    if not condition:
        raise RigFailure(message)


def keyWords(keys):
    return ' '.join('%04X' % k for k in keys)


def checkKeys(seen, expected, what):
    check(seen == expected, f'{what}: KEYLOG read [{keyWords(seen)}], '
                            f'expected [{keyWords(expected)}]')


def keysFile(rig):
    data = rig.file('KEYS.BIN')
    return [data[i] | data[i + 1] << 8 for i in range(0, len(data) - 1, 2)]


def counts(sensitivity, hysteresis, sendings):
    """Counts that give exactly `sendings` sendings on an axis that starts
    fresh: the ignored counts, then half a step of margin either way."""
    step = abs(sensitivity)
    return hysteresis + sendings * step + step // 2


# ---------------------------------------------------------------------------
# The rig alone
# ---------------------------------------------------------------------------

def rigCase(options):
    """MOUSECHK resets the mouse and reads bytes; KEYLOG reads keys put in
    through the back channel. Shows that the rig itself is sound, so that a
    failure of the other cases is the driver's."""
    tools = options.tools
    rig = Rig({'COMTAP.COM': os.path.join(tools, 'COMTAP.COM'),
               'MOUSECHK.COM': os.path.join(tools, 'MOUSECHK.COM'),
               'KEYLOG.COM': os.path.join(tools, 'KEYLOG.COM')},
              ['COMTAP.COM', 'MOUSECHK.COM', 'KEYLOG.COM KEYS.BIN'], keep=options.keep)
    with running(rig):
        answer, = rig.waitMessage('I', "the mouse's answer to the reset")
        check(answer == MOUSE_IDENTIFICATION,
              f'MOUSECHK got {answer:02X}h after the reset, expected the mouse\'s M')
        lineLog = rig.mouse.lineLog
        down = [i for i, lines in enumerate(lineLog) if lines == 0]
        check(down and lineLog[-1] == LINE_RTS | LINE_DTR and down[-1] < len(lineLog) - 1,
              f'the lines did not go down and up: {lineLog}')
        # A packet and a data byte FFh, which the line carries doubled.
        sent = packet3(dx=-70, dy=100, left=True) + b'\xff'
        rig.sendMouse(sent)
        heard = rig.waitMessage('B', 'MOUSECHK to read the bytes', count=len(sent))
        check(bytes(heard) == sent, f'MOUSECHK read {bytes(heard).hex(" ")}, '
                                    f'sent {sent.hex(" ")}')

        rig.waitMessage('R', 'KEYLOG to start')
        screen = rig.dump()
        check((screen.columns, screen.rows) == (80, 25),
              f'a {screen.columns}x{screen.rows} screen, expected 80x25')
        title = bytes(screen.data[0:12:2])
        check(title == b'KEYLOG', f'row 0 starts with {title!r}, not KEYLOG\'s title')
        check(screen.cell(2, 0) == (ord('A'), 0x01) and screen.cell(2, 1) == (ord('B'), 0x02),
              f'no pattern on row 2: {screen.cell(2, 0)}, {screen.cell(2, 1)}')
        keys = [0x1E61, 0x3B00, 0x1C0D]
        for key in keys:
            rig.putKey(key)
        checkKeys(rig.waitMessage('K', 'the keys put in', count=len(keys)), keys,
                  'keys put into the BIOS buffer')
        # KEYLOG shows each key on row 1: "1E61 3B00 1C0D ".
        rig.waitScreenByte((1 * screen.columns + 10) * 2, ord('1'), 'the third key shown')
        rig.putKey(END_KEY)
        rig.finish()
        checkKeys(keysFile(rig), keys, 'KEYS.BIN')


# ---------------------------------------------------------------------------
# With the driver
# ---------------------------------------------------------------------------

def startDriver(options, keylogOptions='', first=(), settings=''):
    """Starts DOSBox with COMTAP, VARNEL /1, the menu program and KEYLOG
    (after the batch lines `first`, with the configuration lines
    `settings`); the mouse is of options.protocol. Returns the rig and the
    menu image."""
    with open(options.menu, 'rb') as f:
        image = f.read()[LOADER_SIZE:]
    rig = Rig({'COMTAP.COM': os.path.join(options.tools, 'COMTAP.COM'),
               'KEYLOG.COM': os.path.join(options.tools, 'KEYLOG.COM'),
               'LOOPTIME.COM': os.path.join(options.tools, 'LOOPTIME.COM'),
               'VARNEL.COM': options.driver,
               'MENU.COM': options.menu},
              list(first) + ['COMTAP.COM', 'VARNEL.COM /1 > VARNEL.TXT', 'MENU.COM > MENU.TXT',
                             f'KEYLOG.COM {keylogOptions} KEYS.BIN'],
              identification=MOUSE_IDENTIFICATION if options.protocol == THREE_BYTE else None,
              keep=options.keep, settings=settings)
    return rig, image


def waitForKeylog(rig, image):
    """Waits until KEYLOG reads keys; by then the menu program has ended,
    and it must have loaded the menus (it prints their comment text only
    then)."""
    rig.waitMessage('R', 'KEYLOG to start (after VARNEL and the menu program)')
    commentOffset = word(image, IMAGE_COMMENT_OFFSET)
    comment = image[commentOffset:image.index(b'$', commentOffset)]
    printed = rig.file('MENU.TXT')
    check(printed.endswith(comment), f'the menu program did not load its menus; it printed '
                                     f'{printed.decode("cp437")!r}')


def differences(screen, expected, what):
    """Cells where a dump differs from the expected (character, attribute)
    of each (row, column)."""
    wrong = []
    for (row, column), want in sorted(expected.items()):
        have = screen.cell(row, column)
        if have != want:
            wrong.append(f'{row},{column}: {have[0]:02X}h/{have[1]:02X}h, '
                         f'expected {want[0]:02X}h/{want[1]:02X}h')
    if wrong:
        shown = '\n  '.join(wrong[:MAX_DIFFERENCES_SHOWN])
        raise RigFailure(f'{what}: {len(wrong)} cells differ (character/attribute):\n  {shown}'
                         f'\n{screen.text()}')


def boxCells(menu, top, left, bar, barAttribute):
    """(row, column) -> (character, attribute) of an open menu: the image's
    lines in the box attribute, the bar between the frame bars of its item."""
    cells = {}
    for row, line in enumerate(menu['lines']):
        for column, character in enumerate(line):
            onBar = row == bar + 1 and 0 < column < menu['width'] - 1
            cells[(top + row, left + column)] = (character,
                                                 barAttribute if onBar else BOX_ATTRIBUTE)
    return cells


def rowCells(screen, firstRow, rowCount):
    return {(row, column): screen.cell(row, column)
            for row in range(firstRow, firstRow + rowCount)
            for column in range(screen.columns)}


def menuCase(options):
    rig, image = startDriver(options)
    with running(rig):
        waitForKeylog(rig, image)
        check(imageSetting(image, 'fixedMenu') == 1, 'the test menu must be fixed')
        opener = entryBlock(image, imageSetting(image, 'mouseLeft'))
        check(opener['menu'] != 0, "the left button must open a menu")
        menu = menuBlock(image, opener['menu'])
        width, height = menu['width'], menu['height']
        check(width % 2 == 1 and height % 2 == 1 and menu['items'] >= 3,
              'the test menu needs an odd width and height and three items')
        barAttribute = (BAR_ATTRIBUTE_REVERSE if imageSetting(image, 'reverseVideo')
                        else BAR_ATTRIBUTE_BRIGHT)
        firstBar = menu['items'] - 1 if imageSetting(image, 'noviceMode') else 0

        page = rig.dump(0, 0)                   # the header only: screen size
        top = imageSetting(image, 'menuCenterRow') - height // 2
        left = imageSetting(image, 'menuCenterColumn') - width // 2
        check(0 <= top and top + height <= page.rows and 0 <= left
              and left + width <= page.columns, 'the test menu must fit where it is centred')
        corner = (top * page.columns + left) * 2
        barOffset = lambda item: ((top + 1 + item) * page.columns + left + 1) * 2 + 1
        under = rowCells(rig.dumpRows(page, top, height), top, height)

        # The left button opens the menu with the bar on its first item.
        rig.sendMouse(click('left'))
        rig.waitScreenByte(corner, BOX_TOP_LEFT, 'the menu box to appear')
        expected = dict(under)
        expected.update(boxCells(menu, top, left, firstBar, barAttribute))
        differences(rig.dumpRows(page, top, height), expected, 'the open menu')

        # Moving down two items' worth moves the bar two items.
        target = firstBar + 2
        check(target < menu['items'], 'the test menu needs two items below the first bar')
        rig.sendMouse(movement(dy=counts(imageSetting(image, 'sensitivityY'),
                                         imageSetting(image, 'hysteresisY'), 2)))
        rig.waitScreenByte(barOffset(target), barAttribute, 'the bar to move two items down')
        expected.update(boxCells(menu, top, left, target, barAttribute))
        differences(rig.dumpRows(page, top, height), expected, 'the bar moved two items')

        # Choosing closes the menu, restores every cell, then types the keys.
        rig.sendMouse(click('left'))
        rig.waitScreenByte(corner, under[(top, left)][0], 'the menu to close')
        differences(rig.dumpRows(page, top, height), under, 'the screen after choosing')
        chosen = keyBlock(image, menu['actions'][target]['keys'])
        check(chosen, 'the chosen test item must have keys')
        checkKeys(rig.waitMessage('K', "the chosen item's keys", count=len(chosen)), chosen,
                  'the chosen item')

        # The right button in a menu closes it with nothing sent. The right
        # button outside menus then types its own keys: had the closed menu
        # sent anything, it would arrive before them.
        rig.sendMouse(click('left'))
        rig.waitScreenByte(corner, BOX_TOP_LEFT, 'the menu to open again')
        rig.sendMouse(click('right'))
        rig.waitScreenByte(corner, under[(top, left)][0], 'the right button to close the menu')
        differences(rig.dumpRows(page, top, height), under, 'the screen after the right button')
        rightKeys = keyBlock(image, entryBlock(image, imageSetting(image, 'mouseRight'))['keys'])
        check(rightKeys, "the right button's definition must have keys")
        rig.sendMouse(click('right'))
        checkKeys(rig.waitMessage('K', "the right button's keys", count=len(rightKeys)),
                  rightKeys, 'the right button after the closed menu')

        rig.putKey(END_KEY)
        rig.finish()
        checkKeys(keysFile(rig), chosen + rightKeys, 'KEYS.BIN')


def movementCase(options):
    """Movement outside menus types the cursor definition's keys, also while
    the back channel is busy and after stray bytes; the middle button types
    its definition's keys."""
    rig, image = startDriver(options)
    with running(rig):
        waitForKeylog(rig, image)
        cursor = cursorBlock(image, imageSetting(image, 'mouseCursor'))
        sensitivityX = imageSetting(image, 'sensitivityX')
        sensitivityY = imageSetting(image, 'sensitivityY')
        check(sensitivityX > 0 and sensitivityY > 0, 'the test menu moves without reversal')
        hysteresisX = imageSetting(image, 'hysteresisX')
        hysteresisY = imageSetting(image, 'hysteresisY')
        middleKeys = keyBlock(image, entryBlock(image, imageSetting(image, 'mouseMiddle'))['keys'])
        protocol = options.protocol
        down = counts(sensitivityY, hysteresisY, 2)
        # Right three sendings, back left two (a change of direction: the
        # hysteresis again), down two, then the middle button. Each step:
        # packets, the keys they type, what they are, and whether a full
        # screen dump goes out meanwhile (both serial interrupts at once:
        # COM2's transmit-empty ones while the packets arrive on COM1).
        steps = [(movement(counts(sensitivityX, hysteresisX, 3), 0, protocol),
                  cursor['right'] * 3, 'right three steps', False),
                 (movement(-counts(sensitivityX, hysteresisX, 2), 0, protocol),
                  cursor['left'] * 2, 'back left two steps', False),
                 (movement(0, down, protocol, step=4), cursor['down'] * 2,
                  'down two steps in small packets during a full screen dump', True),
                 (click('middle', protocol), middleKeys, 'the middle button', False)]
        if protocol == THREE_BYTE:
            # Bit 6 marks a packet's first byte: stray data bytes and a torn
            # packet are dropped, and the packet after them counts whole.
            # (The 5-byte protocol cannot promise that: its data bytes may
            # look like a first byte.)
            steps.append((bytes([0x05, 0x3F, 0x40, 0x01]) + movement(0, -down),
                          cursor['up'] * 2, 'stray bytes, then up two steps', False))
        typed = []
        for packets, keys, what, duringDump in steps:
            check(keys, f'the test menus need keys for {what}')
            rig.sendMouse(packets)
            if duringDump:
                rig.dump()
            checkKeys(rig.waitMessage('K', f'the keys of {what}', count=len(keys)), keys, what)
            typed += keys
        rig.putKey(END_KEY)
        rig.finish()
        checkKeys(keysFile(rig), typed, 'KEYS.BIN')


def placementCase(options):
    """Menus that are not fixed open just below the text cursor's line,
    centred on its column, above the line when there is no room below, and
    always fully on the screen. (The variant of the test menus used here
    also has the other bar: bright, starting on the exit item.)"""
    rig, image = startDriver(options)
    with running(rig):
        waitForKeylog(rig, image)
        check(imageSetting(image, 'fixedMenu') == 0, 'the placement menus must not be fixed')
        menu = menuBlock(image, entryBlock(image, imageSetting(image, 'mouseLeft'))['menu'])
        width, height = menu['width'], menu['height']
        check(width % 2 == 1, 'the test menu needs an odd width')
        barAttribute = (BAR_ATTRIBUTE_REVERSE if imageSetting(image, 'reverseVideo')
                        else BAR_ATTRIBUTE_BRIGHT)
        firstBar = menu['items'] - 1 if imageSetting(image, 'noviceMode') else 0
        page = rig.dump(0, 0)
        columns, rows = page.columns, page.rows
        cursors = [(40, 12, 'below the line, centred on the column'),
                   (0, 1, 'against the left edge'),
                   (columns - 1, 5, 'against the right edge'),
                   (40, rows - 3, 'above the line: no room below')]
        for column, row, what in cursors:
            top = row + 1 if row + 1 + height <= rows else row - height
            left = min(max(column - width // 2, 0), columns - width)
            corner = (top * columns + left) * 2
            rig.placeCursor(column, row)
            under = rowCells(rig.dumpRows(page, top, height), top, height)
            rig.sendMouse(click('left'))
            rig.waitScreenByte(corner, BOX_TOP_LEFT,
                               f'the menu to open at row {top}, column {left} ({what})')
            expected = dict(under)
            expected.update(boxCells(menu, top, left, firstBar, barAttribute))
            differences(rig.dumpRows(page, top, height), expected,
                        f'the menu for the cursor at column {column}, row {row} ({what})')
            rig.sendMouse(click('right'))
            rig.waitScreenByte(corner, under[(top, left)][0], 'the right button to close it')
            differences(rig.dumpRows(page, top, height), under, f'the screen after {what}')
        rig.putKey(END_KEY)
        rig.finish()
        checkKeys(keysFile(rig), [], 'KEYS.BIN')


def graphicsCase(options):
    """In a graphics mode the button that opens a menu does nothing: the
    picture stays as it was; keystrokes still work."""
    rig, image = startDriver(options, keylogOptions='/G')
    with running(rig):
        waitForKeylog(rig, image)
        page = rig.dump(0, 0)
        check(page.mode == CGA_GRAPHICS_MODE, f'KEYLOG /G left mode {page.mode:02X}h')
        middleKeys = keyBlock(image, entryBlock(image, imageSetting(image, 'mouseMiddle'))['keys'])
        check(middleKeys, "the middle button's definition must have keys")
        # The middle button's keys arrive only after the left press has been
        # handled; had a menu opened, the middle button would choose its
        # first item instead. The picture must still be black, where a text
        # box would have gone too.
        rig.sendMouse(click('left') + click('middle'))
        checkKeys(rig.waitMessage('K', "the middle button's keys", count=len(middleKeys)),
                  middleKeys, 'the middle button after the left one (which opens a menu '
                              'in text modes)')
        picture = rig.dump(0, GRAPHICS_BYTES_CHECKED)
        drawn = [offset for offset, value in enumerate(picture.data) if value]
        check(not drawn, f'{len(drawn)} bytes of the picture were written, from offset '
                         f'{drawn[0] if drawn else 0:04X}h: a menu was drawn in graphics mode')
        rig.putKey(END_KEY)
        rig.finish()
        checkKeys(keysFile(rig), middleKeys, 'KEYS.BIN')


def contractCase(options):
    """Four points where the program, the screen and the mouse's timing
    meet; the menus are CONTRACT.PUD's, the mouse a 5-byte one."""
    check(options.protocol == FIVE_BYTE, 'the contract case needs --protocol 5')
    rig, image = startDriver(options)
    with running(rig):
        waitForKeylog(rig, image)
        check(imageSetting(image, 'hysteresisY') == 6 and imageSetting(image, 'sensitivityY') == 4,
              'the contract menus must have hysteresis 6 and sensitivity 4 vertically')
        mark = keyBlock(image, entryBlock(image, imageSetting(image, 'mouseMiddle'))['keys'])
        main = menuBlock(image, entryBlock(image, imageSetting(image, 'mouseLeft'))['menu'])
        chooser = main['actions'][0]
        typed, sub = keyBlock(image, chooser['keys']), menuBlock(image, chooser['menu'])
        check(mark and typed and sub['items'] >= 1 and main['items'] >= 4,
              'the contract menus: a marking middle button, an item with keys and a menu')
        page = rig.dump(0, 0)
        centreRow, centreColumn = (imageSetting(image, 'menuCenterRow'),
                                   imageSetting(image, 'menuCenterColumn'))
        place = lambda menu: (centreRow - menu['height'] // 2, centreColumn - menu['width'] // 2)
        cornerOf = lambda menu: (place(menu)[0] * page.columns + place(menu)[1]) * 2
        top, left = place(main)
        barOffset = lambda item: ((top + 1 + item) * page.columns + left + 1) * 2 + 1
        under = rowCells(rig.dumpRows(page, top, main['height']), top, main['height'])
        log = []

        # 1. A packet cut after two bytes, the mouse's pause, two whole
        # packets without movement: read together, 87 00 87 00 00 would be
        # 121 counts down and type the down key 28 times.
        rig.sendMouse(b'\x87\x00')
        time.sleep(MOUSE_PAUSE_SECONDS)
        rig.sendMouse(packet5() * 2 + click('middle', FIVE_BYTE))
        checkKeys(rig.waitMessage('K', 'the mark after the cut packet', count=len(mark)), mark,
                  'the keys after a cut packet and two packets without movement')
        log += mark

        # 2. The bar's hysteresis starts afresh at each opening: 9 counts
        # (6 ignored, 3 left over) in one opening, then 7 and 3 in the next
        # make one step, not three.
        rig.sendMouse(click('left', FIVE_BYTE))
        rig.waitScreenByte(cornerOf(main), BOX_TOP_LEFT, 'the menu to open')
        rig.sendMouse(movement(dy=9, protocol=FIVE_BYTE) + click('right', FIVE_BYTE))
        rig.waitScreenByte(cornerOf(main), under[(top, left)][0], 'the right button to close it')
        rig.sendMouse(click('left', FIVE_BYTE))
        rig.waitScreenByte(cornerOf(main), BOX_TOP_LEFT, 'the menu to open again')
        rig.sendMouse(movement(dy=7, protocol=FIVE_BYTE) + movement(dy=3, protocol=FIVE_BYTE))
        rig.waitScreenByte(barOffset(1), BAR_ATTRIBUTE_REVERSE, 'the bar one item down')
        expected = dict(under)
        expected.update(boxCells(main, top, left, 1, BAR_ATTRIBUTE_REVERSE))
        differences(rig.dumpRows(page, top, main['height']), expected,
                    'the bar after 7 and 3 counts in a fresh opening')

        # 3. Back to the first item, which types its keys and opens Sub: the
        # keys arrive, KEYLOG reads them, then Sub opens.
        rig.sendMouse(movement(dy=-20, protocol=FIVE_BYTE))
        rig.waitScreenByte(barOffset(0), BAR_ATTRIBUTE_REVERSE, 'the bar back on the first item')
        rig.sendMouse(click('left', FIVE_BYTE))
        checkKeys(rig.waitMessage('K', "the item's keys", count=len(typed)), typed, 'the item')
        rig.waitScreenByte(cornerOf(sub), BOX_TOP_LEFT, 'the next menu once KEYLOG took the keys')
        subTop, subLeft = place(sub)
        expected = rowCells(rig.dumpRows(page, subTop, sub['height']), subTop, sub['height'])
        expected.update(boxCells(sub, subTop, subLeft, 0, BAR_ATTRIBUTE_REVERSE))
        differences(rig.dumpRows(page, subTop, sub['height']), expected, 'the next menu')
        alpha = keyBlock(image, sub['actions'][0]['keys'])
        rig.sendMouse(click('left', FIVE_BYTE))
        checkKeys(rig.waitMessage('K', "the next menu's item", count=len(alpha)), alpha,
                  "the next menu's item")
        log += typed + alpha

        # 4. KEYLOG changes the video mode under the open menu: the right
        # button's press finds the menu gone and writes nothing into the new
        # picture (the saved cells are dropped); the mark follows.
        rig.sendMouse(click('left', FIVE_BYTE))
        rig.waitScreenByte(cornerOf(main), BOX_TOP_LEFT, 'the menu to open before the mode change')
        rig.putKey(MODE_KEY)
        checkKeys(rig.waitMessage('K', 'KEYLOG to change the mode'), [MODE_KEY], 'F10')
        check(rig.dump(0, 0).mode == CGA_GRAPHICS_MODE, 'KEYLOG did not change the mode')
        rig.sendMouse(click('right', FIVE_BYTE) + click('middle', FIVE_BYTE))
        checkKeys(rig.waitMessage('K', 'the mark after the mode change', count=len(mark)), mark,
                  'the mark after the mode change')
        picture = rig.dump(0, GRAPHICS_BYTES_CHECKED)
        drawn = [offset for offset, value in enumerate(picture.data) if value]
        check(not drawn, f'{len(drawn)} bytes of the new picture were written, from offset '
                         f'{drawn[0] if drawn else 0:04X}h: the menu was put back into it')
        log += [MODE_KEY] + mark

        rig.putKey(END_KEY)
        rig.finish()
        checkKeys(keysFile(rig), log, 'KEYS.BIN')


XT_LOOPS_PER_TICK = 15420      # LOOP on a 4.77 MHz 8088: 17 clocks, 18.2065 ticks/s
KEYLOG_KEY_ROWS = range(1, 5)   # where KEYLOG shows the keys of a round (48)


def xtCase(options):
    """The largest box on a CPU no faster than an XT's, on the machine
    given (CGA, or Hercules with its monochrome screen at B000h): opened
    while the mouse keeps sending packets that move the bar, chosen, the
    screen put back; then full keystroke lists back to back. Nothing may
    be lost: the bar must stand exactly where every packet's counts put it."""
    settings = f'[dosbox]\nmachine={options.machine}\n[cpu]\ncycles=fixed {options.cycles}\n'
    rig, image = startDriver(options, first=['LOOPTIME.COM > LOOPTIME.TXT'], settings=settings)
    with running(rig):
        waitForKeylog(rig, image)
        speed = rig.file('LOOPTIME.TXT').decode('ascii').strip()
        loops = int(speed.rsplit(' ', 1)[-1])
        print(f'{options.machine}, cycles={options.cycles}: {speed} '
              f'(a 4.77 MHz 8088: {XT_LOOPS_PER_TICK})')
        check(loops <= XT_LOOPS_PER_TICK, f'the CPU is faster than an XT: {speed}')
        menu = menuBlock(image, entryBlock(image, imageSetting(image, 'mouseLeft'))['menu'])
        page = rig.dump(0, 0)
        check((menu['width'], menu['height']) == (page.columns, page.rows),
              f"the test box must fill the {page.columns}x{page.rows} screen")
        sensitivity = imageSetting(image, 'sensitivityY')
        check(imageSetting(image, 'hysteresisY') == 0, 'the xt menus move without hysteresis')
        listKeys = keyBlock(image, entryBlock(image, imageSetting(image, 'mouseMiddle'))['keys'])
        check(len(listKeys) == 15, 'the middle button must type a full list of 15 keys')
        barOffset = lambda item: ((1 + item) * page.columns + 1) * 2 + 1
        typed = []
        for round in range(options.rounds):
            target = 1 + round % (menu['items'] - 2)
            rig.placeCursor(0, KEYLOG_KEY_ROWS[0])  # KEYLOG's keys of this round from row 1 on
            under = rowCells(rig.dump(), 0, page.rows)
            # The press that opens the box, and right behind it one packet
            # per item down: they arrive while the box is drawn.
            rig.sendMouse(click('left') + movement(dy=sensitivity * target, step=sensitivity))
            rig.waitScreenByte(barOffset(target), BAR_ATTRIBUTE_REVERSE,
                               f'the bar {target} items down in the largest box')
            expected = boxCells(menu, 0, 0, target, BAR_ATTRIBUTE_REVERSE)
            differences(rig.dump(), expected, f'the largest box, bar on item {target}')
            rig.sendMouse(click('left'))
            chosen = keyBlock(image, menu['actions'][target]['keys'])
            checkKeys(rig.waitMessage('K', f'item {target} chosen', count=len(chosen)), chosen,
                      f'item {target}')
            # Rows 1 to 4 are KEYLOG's: it shows the keys it has read since.
            restored = {cell: value for cell, value in under.items() if cell[0] not in KEYLOG_KEY_ROWS}
            differences(rig.dump(), restored, 'the screen after the largest box')
            # Three full lists back to back: 45 keys in order.
            rig.sendMouse(click('middle') * 3)
            checkKeys(rig.waitMessage('K', 'three full lists', count=3 * len(listKeys)),
                      listKeys * 3, 'three full keystroke lists')
            typed += chosen + listKeys * 3
        rig.putKey(END_KEY)
        rig.finish()
        checkKeys(keysFile(rig), typed, 'KEYS.BIN')


CASES = {'rig': rigCase, 'menu': menuCase, 'movement': movementCase,
         'placement': placementCase, 'graphics': graphicsCase, 'contract': contractCase,
         'xt': xtCase}


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument('case', choices=sorted(CASES))
    parser.add_argument('--tools', required=True,
                        help='directory with COMTAP.COM, KEYLOG.COM, MOUSECHK.COM')
    parser.add_argument('--driver', help='VARNEL.COM')
    parser.add_argument('--menu', help='the menu program')
    parser.add_argument('--protocol', type=int, choices=(THREE_BYTE, FIVE_BYTE),
                        default=THREE_BYTE,
                        help='the mouse: 3 answers a reset with M (3-byte packets), '
                             '5 stays silent (5-byte packets)')
    parser.add_argument('--machine', default='cga', help="DOSBox's machine for the xt case")
    parser.add_argument('--cycles', type=int, default=260,
                        help='fixed DOSBox cycles for the xt case (260: slower than an XT)')
    parser.add_argument('--rounds', type=int, default=1,
                        help='rounds of the xt case (a long run: 200)')
    parser.add_argument('--keep', action='store_true',
                        help="keep DOSBox's directory and print its name")
    options = parser.parse_args()
    if options.case != 'rig' and not (options.driver and options.menu):
        parser.error(f'the {options.case} case needs --driver and --menu')
    for program in (options.driver, options.menu):
        if program and not os.path.isfile(program):
            parser.error(f'{program} does not exist')
    try:
        CASES[options.case](options)
    except RigFailure as failure:
        print(f'FAIL: {failure}', file=sys.stderr)
        return 1
    print(f'PASS: {options.case}')
    return 0


if __name__ == '__main__':
    sys.exit(main())
