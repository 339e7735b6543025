#!/usr/bin/env python3
"""The road a user takes, end to end in headless DOSBox: the built release,
the real install writing onto a fresh 1.44 MB floppy image, the image
mounted as drive A:, its own AUTOEXEC.BAT (and the MOUSE.BAT it hands over
to) run as they are, and then the mouse, played by the rig on COM1
(tests/driver_dosbox/mouse_rig.py), as the only input:

  plain     install PLAIN. At the DOS prompt the right button opens the main
            menu of P_PLAIN, choosing its DIR item types DIR and Enter, and
            DOS lists drive A: with every file install put there.
  lotus     install PLAIN, then LOTUS onto the same disk (the second run
            keeps the first AUTOEXEC.BAT as AUTOEXEC.OLD). AUTOEXEC.BAT now
            starts the Lotus menus and the application (a stand-in that
            records the keys it reads); the right button opens the Lotus
            main menu, the bar moves to the first item that types, and its
            keys reach the application.
  own       install menu programs of the user's own (--own NAME=FILE, in
            order) with --menus onto the same disk; the last one's menus
            work over its application as in the lotus case.
  altdrive  install ALTDRIVE (--keyword MICROSOFT for the other keyword of
            the same driver). AUTOEXEC.BAT starts ALTDRIVE; a mouse-aware
            program (MOUSELOG.COM) then sees exactly the movement and clicks
            the rig's mouse makes (--protocol 5: a 5-byte mouse).

AUTOEXEC.BAT begins with DATE and TIME, which on DOS ask for a new date and
time from the keyboard. Headless DOSBox has no keyboard, so the batch file is
run as `COMMAND /C AUTOEXEC.BAT < C:\\ANSWERS.TXT`: a second command
processor whose standard input is two empty answers (Enter keeps the date
and the time). DOSBox 0.74 has no DATE or TIME command (it says "Illegal
command" and goes on), so there the answers go unread; a DOS or a DOSBox
whose DATE and TIME do ask reads them and goes on the same way. The drive C:
of the run holds only the rig's own programs and ANSWERS.TXT.

Every wait is for an event or for a state of the screen (a dump shows it);
the rig's guard only stops a hang.

Usage: road_cases.py CASE --release DIR --install PROGRAM --tools DIR
       [--client MOUSELOG.COM] [--keyword K] [--protocol 3|5]
       [--own NAME=FILE]... [--keep]
"""

import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, '..', 'driver_dosbox'))
sys.path.insert(0, os.path.join(HERE, '..', 'altdrive'))
from mouse_rig import (BAR_ATTRIBUTE_BRIGHT, BAR_ATTRIBUTE_REVERSE,  # noqa: E402
                       END_KEY, FIVE_BYTE, LOADER_SIZE,
                       MOUSE_IDENTIFICATION, THREE_BYTE, Rig, RigFailure, click,
                       entryBlock, imageSetting, keyBlock, menuBlock, movement)
from driver_cases import boxCells, checkKeys, counts, differences, running  # noqa: E402
import altdrive_dosbox_cases as altdrive  # noqa: E402

LOADER_BANNER_OFFSET = 0xDF     # the loader's banner in every menu program
IMAGE_COMMENT_OFFSET = 42       # header word: where the comment text starts
PROMPT = 'A:\\>'
# What VARNEL /1 says when it starts with the rig's (3-byte) mouse.
VARNEL_STARTED = ['VARNEL resident: 3-byte mouse (1200 baud 7N1) on 3F8h, IRQ4.',
                  '12288 bytes for menus; a menu program loads them.']
ALTDRIVE_STARTED = {THREE_BYTE: 'ALTDRIVE resident: 3-byte mouse (1200 baud 7N1) on 3F8h, IRQ4.',
                    FIVE_BYTE: 'ALTDRIVE resident: 5-byte mouse (1200 baud 8N1) on 3F8h, IRQ4.'}
DATE_AND_TIME_ANSWERS = b'\r\n\r\n'   # Enter keeps the date, Enter keeps the time
STAND_IN_KEYS = 'KEYS.BIN'            # what the stand-in application records


def check(condition, message):
    if not condition:
        raise RigFailure(message)


def run(command, what, stdin=None, cwd=None):
    """Runs a host program; its standard output (bytes), or a failure that
    shows what it said."""
    result = subprocess.run(command, input=stdin, cwd=cwd, capture_output=True)
    if result.returncode != 0:
        raise RigFailure(f'{what} failed (status {result.returncode}):\n'
                         + (result.stdout + result.stderr).decode(errors='replace'))
    return result.stdout


# ---------------------------------------------------------------------------
# The disk
# ---------------------------------------------------------------------------

def makeFloppy(path):
    """A fresh, empty, formatted 1.44 MB floppy image."""
    run(['mformat', '-C', '-f', '1440', '-v', 'ROAD', '-i', path, '::'], 'mformat')


def imageFiles(image):
    """Name -> contents of every file in the image's root."""
    listing = run(['mdir', '-i', image, '-b', '::'], 'mdir').decode().splitlines()
    files = {}
    for line in listing:
        name = line.strip().rsplit('/', 1)[-1]
        files[name] = run(['mtype', '-i', image, '::' + name], 'mtype ' + name)
    return files


def installOnto(image, words, options, work, keyword=None):
    """Runs the real install from the release with `words` (the keyword and
    A:) straight into drive A:, the floppy image (--drive A=IMAGE), answering
    its key wait, and returns what it printed; it must end with the
    installation complete, and the image must stay clean for fsck.fat."""
    transcript = run([options.install, '--release', os.path.abspath(options.release), '--drive', 'A=' + os.path.abspath(image)] + words,
                     'install ' + ' '.join(words), stdin=b'x', cwd=work).decode()
    keyword = keyword or words[0].upper()
    check(transcript.endswith(f'Installation of {keyword} complete\n'),
          f'install {keyword} did not complete:\n{transcript}')
    run(['fsck.fat', '-n', image], 'fsck.fat -n')
    return transcript


# ---------------------------------------------------------------------------
# DOSBox with the disk as drive A:
# ---------------------------------------------------------------------------

def boot(image, options, work, extraFiles=None, before=(), after=(), exitAtEnd=False,
         protocol=THREE_BYTE):
    """Starts DOSBox: COMTAP, the lines `before`, the image as drive A:, A:
    current, its AUTOEXEC.BAT run with the answers, then the lines `after`."""
    answers = os.path.join(work, 'ANSWERS.TXT')
    with open(answers, 'wb') as f:
        f.write(DATE_AND_TIME_ANSWERS)
    files = {'COMTAP.COM': os.path.join(options.tools, 'COMTAP.COM'), 'ANSWERS.TXT': answers}
    files.update(extraFiles or {})
    # Echo off for these lines only: the batch files of the disk run in a
    # command processor of their own, which shows each of their commands.
    lines = ['@echo off', 'COMTAP'] + list(before) + [f'imgmount a "{image}" -t floppy', 'a:',
             'COMMAND /C AUTOEXEC.BAT < C:\\ANSWERS.TXT'] + list(after)
    return Rig(files, lines, keep=options.keep, exitAtEnd=exitAtEnd,
               identification=MOUSE_IDENTIFICATION if protocol == THREE_BYTE else None)


def menuProgram(options, batchName):
    with open(os.path.join(options.release, f'P_{batchName}.COM'), 'rb') as f:
        return f.read()


def printedByMenuProgram(program):
    """The lines a menu program prints when it loads: the loader's banner,
    then the menu source's comment text."""
    image = program[LOADER_SIZE:]
    banner = program[LOADER_BANNER_OFFSET:program.index(b'$', LOADER_BANNER_OFFSET)]
    start = image[IMAGE_COMMENT_OFFSET] | image[IMAGE_COMMENT_OFFSET + 1] << 8
    text = (banner + image[start:image.index(b'$', start)]).decode('cp437')
    return text.removesuffix('\r\n').split('\r\n')


def startedLines(batchName, program):
    """What the screen shows from `MOUSE name` on: MOUSE.BAT's commands as
    the command processor shows them, and what each says."""
    return ([PROMPT + 'MOUSE ' + batchName, PROMPT + 'VARNEL /1'] + VARNEL_STARTED
            + [PROMPT + 'P_' + batchName] + printedByMenuProgram(program)
            + [PROMPT + batchName])


def linesUpToCursor(screen):
    return [line.rstrip() for line in screen.lines()[:screen.cursorRow + 1]]


def atPrompt(expectedAbove):
    """A screen condition: DOS waits at its prompt (the cursor just after
    it on the last line written) and the lines above it end with
    expectedAbove, each a text or a compiled pattern."""
    def holds(screen):
        lines = linesUpToCursor(screen)
        if screen.cursorColumn != len(PROMPT) or lines[-1] != PROMPT:
            return False
        above = lines[:-1]
        if len(above) < len(expectedAbove):
            return False
        return all(want.fullmatch(have) if isinstance(want, re.Pattern) else want == have
                   for want, have in zip(expectedAbove, above[-len(expectedAbove):]))
    return holds


def waitPrompt(rig, expectedAbove, what):
    """Waits for DOS at its prompt below expectedAbove; a failure shows the
    lines expected and the last screen."""
    try:
        return rig.waitScreen(atPrompt(expectedAbove), what)
    except RigFailure as failure:
        shown = '\n  '.join(str(getattr(e, 'pattern', e)) for e in expectedAbove + [PROMPT])
        raise RigFailure(f'{failure}; the screen should end with:\n  {shown}') from None


# ---------------------------------------------------------------------------
# The menus
# ---------------------------------------------------------------------------

def openMenu(rig, image, button):
    """Presses a button whose definition opens a menu; waits for the box
    wherever the driver put it and checks every cell of it, the bar on its
    first item (or the exit item in novice mode). Returns the menu block,
    its top row and left column."""
    action = entryBlock(image, imageSetting(image, {'left': 'mouseLeft', 'middle': 'mouseMiddle',
                                                    'right': 'mouseRight'}[button]))
    check(action['menu'] != 0, f'the {button} button opens no menu')
    menu = menuBlock(image, action['menu'])
    title = menu['lines'][0]
    rig.sendMouse(click(button))

    def boxAt(screen):
        for row, line in enumerate(screen.lines()):
            column = line.encode('cp437').find(title)
            if column >= 0:
                return row, column
        return None
    screen = rig.waitScreen(lambda s: boxAt(s) is not None, f'the {button} button\'s menu')
    top, left = boxAt(screen)
    bar = menu['items'] - 1 if imageSetting(image, 'noviceMode') else 0
    barAttribute = BAR_ATTRIBUTE_REVERSE if imageSetting(image, 'reverseVideo') else BAR_ATTRIBUTE_BRIGHT
    # A dump of its own: the one that found the title may have been taken
    # while the driver was still drawing the lines below it.
    differences(rig.dumpRows(screen, top, menu['height']),
                boxCells(menu, top, left, bar, barAttribute), 'the open menu')
    return menu, top, left, bar, barAttribute


def choose(rig, image, menu, top, left, bar, barAttribute, item):
    """Moves the bar from `bar` to `item` and chooses it with the left
    button; waits for the box to go."""
    if item != bar:
        step = 1 if item > bar else -1
        rig.sendMouse(movement(dy=step * counts(imageSetting(image, 'sensitivityY'),
                                                imageSetting(image, 'hysteresisY'), abs(item - bar))))
        page = rig.dump(0, 0)
        rig.waitScreenByte(((top + 1 + item) * page.columns + left + 1) * 2 + 1, barAttribute,
                           f'the bar on item {item}')
    rig.sendMouse(click('left'))
    title = menu['lines'][0]
    rig.waitScreen(lambda s: all(title not in line.encode('cp437') for line in s.lines()),
                   'the menu to close')


def itemTyping(image, menu, keys):
    """The index of the menu's item whose keys are exactly `keys`."""
    for index, action in enumerate(menu['actions']):
        if keyBlock(image, action['keys']) == keys:
            return index
    raise RigFailure('the menu has no item that types ' + ' '.join('%04X' % k for k in keys))


def keysOf(text):
    """Key words of plain text and Enter, as the BIOS gives them."""
    scan = {'D': 0x20, 'I': 0x17, 'R': 0x13, 'E': 0x12, 'X': 0x2D, 'T': 0x14, '\r': 0x1C}
    return [scan[c] << 8 | ord(c) for c in text]


def typeOnKeyboard(rig, text):
    """Keys through the back channel (the rig's keyboard, not the mouse)."""
    for key in keysOf(text):
        rig.putKey(key)


# ---------------------------------------------------------------------------
# The cases
# ---------------------------------------------------------------------------

def listingName(name):
    """A file's name as DIR shows it: the name in 8 columns, the extension."""
    base, _, extension = name.partition('.')
    return f'{base:8} {extension:3}'


def listingPattern(name, size):
    """DOSBox's DIR line of a file: name, extension, size with thousands
    separators, date and time."""
    base, _, extension = name.partition('.')
    return re.compile(rf'{re.escape(base):8} {re.escape(extension):3} +{size:,} '
                      r'\d\d-\d\d-\d{4} +\d{1,2}:\d\d')


def plainCase(options, work, image):
    installOnto(image, ['PLAIN', 'A:'], options, work)
    disk = imageFiles(image)
    program = menuProgram(options, 'PLAIN')
    menus = program[LOADER_SIZE:]
    rig = boot(image, options, work)
    with running(rig):
        waitPrompt(rig, startedLines('PLAIN', program),
                   'AUTOEXEC.BAT and MOUSE.BAT to end at the DOS prompt')

        menu, top, left, bar, barAttribute = openMenu(rig, menus, 'right')
        item = itemTyping(menus, menu, keysOf('DIR\r'))
        choose(rig, menus, menu, top, left, bar, barAttribute, item)

        listing = sorted(disk, key=listingName)
        files = [listingPattern(name, len(disk[name])) for name in listing]
        total = sum(len(contents) for contents in disk.values())
        expected = ([PROMPT + 'DIR', 'Directory of A:\\.'] + files
                    + [re.compile(rf' +{len(disk)} File\(s\) +{total:,} Bytes\.'),
                       re.compile(r' +0 Dir\(s\) +[\d,]+ Bytes free\.'), ''])
        # DOSBox lists in directory order, which is the order the files
        # were written: the check sorts the listed lines.
        rig.waitScreen(sortedListing(expected, len(files)),
                       'DOS to list drive A: after the mouse typed DIR')
        typeOnKeyboard(rig, 'EXIT\r')
        rig.finish()


def sortedListing(expected, fileCount):
    """atPrompt for a DIR listing whose file lines may come in any order."""
    def holds(screen):
        lines = linesUpToCursor(screen)
        if screen.cursorColumn != len(PROMPT) or lines[-1] != PROMPT:
            return False
        above = lines[:-1][-len(expected):]
        if len(above) < len(expected):
            return False
        head, files, tail = above[:2], above[2:2 + fileCount], above[2 + fileCount:]
        files = sorted(files)
        candidate = head + files + tail
        return all(want.fullmatch(have) if isinstance(want, re.Pattern) else want == have
                   for want, have in zip(expected, candidate))
    return holds


def lotusCase(options, work, image):
    installOnto(image, ['PLAIN', 'A:'], options, work)
    installOnto(image, ['LOTUS', 'A:'], options, work)
    disk = imageFiles(image)
    check(disk.get('AUTOEXEC.OLD') == b'DATE\r\nTIME\r\nMOUSE PLAIN\x1a',
          f'the first AUTOEXEC.BAT is not kept as AUTOEXEC.OLD: {disk.get("AUTOEXEC.OLD")!r}')
    check('P_PLAIN.COM' in disk and 'P_LOTUS.COM' in disk, f'the disk holds {sorted(disk)}')
    menusOverApplication(options, work, image, 'LOTUS', menuProgram(options, 'LOTUS'))


def ownCase(options, work, image):
    """The user's own menu programs (--own NAME=FILE, in order) installed
    with --menus NAME=FILE onto the same disk; the last one's menus work
    over its application."""
    check(options.own, 'the own case needs --own NAME=FILE')
    for given in options.own:
        name, program = given.split('=', 1)
        installOnto(image, ['--menus', f'{name}={program}', 'A:'], options, work, keyword=name.upper())
    disk = imageFiles(image)
    for given in options.own:
        name, program = given.split('=', 1)
        with open(program, 'rb') as f:
            check(disk.get(f'P_{name.upper()[:6]}.COM') == f.read(), f'P_{name.upper()[:6]}.COM is not {program}')
    name, program = options.own[-1].split('=', 1)
    check(disk.get('AUTOEXEC.BAT') == f'DATE\r\nTIME\r\nMOUSE {name.upper()}\x1a'.encode(),
          f'AUTOEXEC.BAT does not start {name}: {disk.get("AUTOEXEC.BAT")!r}')
    with open(program, 'rb') as f:
        menusOverApplication(options, work, image, name.upper(), f.read())


def menusOverApplication(options, work, image, batchName, program):
    """AUTOEXEC.BAT starts the menus and the application batchName (KEYLOG
    standing in); the right button opens the main menu, the bar moves to
    its first item that types, and its keys reach the application."""
    menus = program[LOADER_SIZE:]
    # The application: MOUSE.BAT's last line runs it, found through the
    # path on drive C:, where a batch file starts KEYLOG in its place.
    standIn = os.path.join(work, f'{batchName}.BAT')
    with open(standIn, 'wb') as f:
        f.write(f'C:\\KEYLOG.COM C:\\{STAND_IN_KEYS}\r\n'.encode())
    rig = boot(image, options, work, exitAtEnd=True, before=['SET PATH=Z:\\;C:\\'],
               extraFiles={'KEYLOG.COM': os.path.join(options.tools, 'KEYLOG.COM'),
                           f'{batchName}.BAT': standIn})
    with running(rig):
        rig.waitMessage('R', f'the application (KEYLOG as {batchName}) to start')
        menu, top, left, bar, barAttribute = openMenu(rig, menus, 'right')
        # The first item that only types (the ones above it open menus).
        item = next((i for i, action in enumerate(menu['actions'])
                     if action['keys'] and not action['menu']), None)
        check(item is not None, f'no item of the {batchName} main menu only types keys')
        chosen = keyBlock(menus, menu['actions'][item]['keys'])
        choose(rig, menus, menu, top, left, bar, barAttribute, item)
        checkKeys(rig.waitMessage('K', "the item's keys", count=len(chosen)), chosen,
                  f'the {batchName} menu item')
        rig.putKey(END_KEY)
        rig.finish()
        keys = rig.file(STAND_IN_KEYS)
        checkKeys([keys[i] | keys[i + 1] << 8 for i in range(0, len(keys) - 1, 2)], chosen,
                  STAND_IN_KEYS)


def altdriveCase(options, work, image):
    keyword = options.keyword
    installOnto(image, [keyword, 'A:'], options, work)
    check(imageFiles(image).get('AUTOEXEC.BAT') == b'DATE\r\nTIME\r\nALTDRIVE /1\x1a',
          'AUTOEXEC.BAT does not start ALTDRIVE on COM1')
    protocol = options.protocol
    data, moves = altdrive.path(protocol)
    rig = boot(image, options, work, exitAtEnd=True, protocol=protocol,
               extraFiles={'MOUSELOG.COM': options.client},
               after=[f'C:\\MOUSELOG.COM C:\\LOG.TXT {len(moves)}'])
    with running(rig):
        rig.waitScreenByte(altdrive.READY_CELL, altdrive.READY_MARK, "MOUSELOG's ready mark")
        # ALTDRIVE was started by AUTOEXEC.BAT itself, on the port it names.
        screen = rig.dump()
        lines = [line.rstrip() for line in screen.lines()]
        started = [PROMPT + 'ALTDRIVE /1', ALTDRIVE_STARTED[protocol],
                   'Mouse functions on interrupt 33h.']
        check(any(lines[i:i + 3] == started for i in range(len(lines))),
              'the screen does not show ' + ' / '.join(started))
        rig.sendMouse(data)
        rig.finish()
        altdrive.checkLog(rig, protocol, moves)


CASES = {'plain': plainCase, 'lotus': lotusCase, 'own': ownCase, 'altdrive': altdriveCase}


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument('case', choices=sorted(CASES))
    parser.add_argument('--release', required=True, help='the built release disk (directory)')
    parser.add_argument('--install', required=True, help='the install program')
    parser.add_argument('--tools', required=True, help="the rig's DOS programs (COMTAP, KEYLOG)")
    parser.add_argument('--client', help='MOUSELOG.COM (altdrive)')
    parser.add_argument('--keyword', default='ALTDRIVE', choices=('ALTDRIVE', 'MICROSOFT'),
                        help='the keyword that installs ALTDRIVE (altdrive)')
    parser.add_argument('--protocol', type=int, choices=(THREE_BYTE, FIVE_BYTE),
                        default=THREE_BYTE, help='the mouse (altdrive)')
    parser.add_argument('--own', action='append', metavar='NAME=FILE',
                        help='a menu program of your own for the application NAME (own; repeat it)')
    parser.add_argument('--keep', action='store_true',
                        help="keep the disk and DOSBox's directory and print their names")
    options = parser.parse_args()
    if options.case == 'altdrive' and not options.client:
        parser.error('the altdrive case needs --client')
    for name in ('release', 'install', 'tools', 'client'):
        path = getattr(options, name)
        if path is not None:
            if not os.path.exists(path):
                parser.error(f'{path} does not exist')
            setattr(options, name, os.path.abspath(path))   # install runs in the release
    work = tempfile.mkdtemp(prefix='road.')
    try:
        image = os.path.join(work, 'DISK.IMG')
        makeFloppy(image)
        CASES[options.case](options, work, image)
    except RigFailure as failure:
        print(f'FAIL: {failure}', file=sys.stderr)
        return 1
    finally:
        if options.keep:
            print(f'disk and files kept: {work}', file=sys.stderr)
        else:
            shutil.rmtree(work, ignore_errors=True)
    print(f'PASS: {options.case}')
    return 0


if __name__ == '__main__':
    sys.exit(main())
