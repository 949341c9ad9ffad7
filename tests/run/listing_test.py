#!/usr/bin/env python3
"""Tests of the listing and the memory report, on programs built by the
real toolchain: every byte the listing shows is the image's byte at that
address, the parts add up to the image, and code size, variables and stack
bound are those worked out by hand.

Usage: listing_test.py --tools TOOLS_DIR --quillet QUILLET [unittest options]
"""

import os
import re
import shutil
import sys
import tempfile
import unittest

from built_program import BuiltProgram, settings_from

SETTINGS = {}
HERE = os.path.dirname(os.path.abspath(__file__))
ROW = re.compile(r'  ([0-9a-f]{4})  ((?:[0-9a-f]{2} ?)+)')
TOTAL = re.compile(r'        = ([0-9]+) bytes?, ([0-9]+) cycles?$')
ROUTINE_ROW = re.compile(r'    ([0-9a-f]{4})  (\S+) +([0-9]+) bytes?$')

# (what, source, quillet-run options, program bytes,
#  {BASIC line: (mnemonics, bytes, cycles)} for some lines), by hand.
LISTINGS = [
    ('a PRINT and a GOTO',
     '10 PRINT 1\n20 GOTO 10\n', [], 3 + 11 + 3,
     # mov a,#1 (2 bytes, 1 cycle); lcall print, lcall title (3, 2 each);
     # the newline's three bytes of text.
     {10: (['mov', 'lcall', 'lcall', '.db', '.db', '.db'], 11, 5),
      20: (['ljmp'], 3, 2)}),
    ('a code origin: the reset jump, a TITLE and an expression',
     '10 TITLE Hi\n20 X = X + 1\n30 GOTO 30\n', ['-c', '0x0100', '-d', '0x2000'],
     3 + 3 + 13 + 16 + 3,
     # TITLE Hi: lcall title, blank, H, i, 0, then lcall title and CR LF 0.
     # X + 1: mov dptr (3, 2), movx (1, 2), push acc (2, 2), mov a,#1 (2, 1),
     # pop b (2, 2), add a,b (2, 1), mov dptr (3, 2), movx (1, 2).
     {10: (['lcall', '.db', '.db', '.db', '.db', 'lcall', '.db', '.db', '.db'], 13, 4),
      20: (['mov', 'movx', 'push', 'mov', 'pop', 'add', 'mov', 'movx'], 16, 14)}),
    ('ASM lines: a jump to a label, data, and reserved bytes the image lacks',
     '10 ASM\tsjmp\tskip\n20 ASM\t.db\t1,2,3\n30 ASM skip:\tnop\n40 ASM\t.ds\t2\n'
     '50 ASM\tmov\tr7,#2\n60 GOTO 60\n', [], 3 + 2 + 3 + 1 + 2 + 3,
     {10: (['sjmp'], 2, 2), 20: (['.db'], 3, 0), 30: (['nop'], 1, 1), 40: ([], 0, 0),
      50: (['mov'], 2, 1)}),
    ('a library of the user with a routine of its own',
     '10 DELAY[3]\n20 GOTO 20\n', ['-l', os.path.join(HERE, '..', '..', 'examples',
                                                        'delay.asm')],
     3 + 5 + 3,
     {10: (['mov', 'lcall'], 5, 3)}),
]

# (what, source, options, chip, program bytes, (variables, data bytes, range),
#  stack bytes or the text of its unbounded form, the diagnostics), by hand.
GOSUB_CHAIN = ''.join(['10 GOSUB 1000\n', '20 GOTO 20\n'] + [
    '%d GOSUB %d\n%d RETURN\n' % (1000 + 10 * k, 1010 + 10 * k, 1005 + 10 * k)
    for k in range(60)] + ['1600 RETURN\n'])
SIXTY_STORES = ''.join('%d X = 1\n' % (10 * k) for k in range(1, 51)) + '510 GOTO 510\n'
MEMORY = [
    ('expression operands on the stack',
     '10 X = 1 + (2 + (3 + (4 + 5)))\n20 GOTO 20\n', [], '8052',
     # four constants of 4 bytes pushed, 5 loaded (2), four pop b / add
     # (4 each), the store (4); GOTO 3; the start-up 3.
     3 + 16 + 2 + 16 + 4 + 3, (1, 1, (0, 0)), 4, []),
    ('GOSUBs with FOR loops open along them, and PRINT inside',
     '10 GOSUB 100\n20 GOTO 20\n100 FOR I = 1 TO 2\n110 GOSUB 200\n120 NEXT I\n130 RETURN\n'
     '200 FOR J = 1 TO 2\n210 PRINT J\n220 NEXT J\n230 RETURN\n', ['-d', '0x0040'], '8052',
     # start-up 3, GOSUB 3, GOTO 3, FOR 10, GOSUB 3, NEXT 21, RETURN 1, FOR 10,
     # PRINT J 13, NEXT 21, RETURN 1. The stack: return 2, limit 1, return 2,
     # limit 1, print's return 2 and print_digit's 2.
     3 + 3 + 3 + 10 + 3 + 21 + 1 + 10 + 13 + 21 + 1, (2, 2, (0x40, 0x41)), 10, []),
    ('GOSUB recursion',
     '10 GOSUB 100\n20 GOTO 20\n100 GOSUB 100\n110 RETURN\n', [], '8052',
     3 + 3 + 3 + 3 + 1, (0, 0, None), 'unbounded: GOSUB recursion at line 100',
     ['p.bas:3: warning: line 100: GOSUB recursion: no bound on the stack']),
    ('GOTO out of a FOR loop, round and round',
     '10 FOR I = 1 TO 2\n20 GOTO 10\n', [], '8052', 3 + 10 + 3, (1, 1, (0, 0)),
     'unbounded: the stack grows each time round the loop at line 20',
     ['p.bas:2: warning: line 20: the stack grows each time round this loop (GOTO out of a '
      'FOR loop?): no bound on the stack']),
    ('61 GOSUBs deep: 122 bytes, more than an 8051 has free',
     GOSUB_CHAIN, [], '8051', 3 + 3 + 3 + 60 * 4 + 1, (0, 0, None), 122,
     # The 61st call, in line 1590 (physical line 121), goes past 120 bytes.
     ['p.bas:121: warning: line 1590: the stack can need 122 bytes here, more than the 120 '
      'bytes of internal RAM free above 0x07 on the 8051']),
    ('the same on an 8052, with room to spare',
     GOSUB_CHAIN, [], '8052', 3 + 3 + 3 + 60 * 4 + 1, (0, 0, None), 122, []),
    ('code past the 8051\'s 4 KB on chip',
     SIXTY_STORES, ['-c', '0x0f00'], '8051',
     # The reset jump and the call of basint, 50 stores of 6 bytes from
     # h'0f03: the 43rd (line 430) holds h'0fff to h'1004.
     3 + 3 + 50 * 6 + 3, (1, 1, (0, 0)), 2,
     ['p.bas:43: warning: line 430: the code passes the 4096 bytes of on-chip code memory '
      'of the 8051 here (0x0fff): the board needs external code memory']),
    # Code past 64 KB never gets this far: the runner refuses it at the link
    # (the runner's own tests hold that).
]


class ListingTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix='listing_test.')
        self.addCleanup(shutil.rmtree, self.folder, True)

    def build(self, title, source, options):
        return BuiltProgram(os.path.join(self.folder, str(abs(hash(title)))),
                            SETTINGS['--tools'], SETTINGS['--quillet'], source, options)

    def test_the_listing_shows_the_image(self):
        for title, source, options, program_bytes, lines in LISTINGS:
            with self.subTest(title):
                built = self.build(title, source, options)
                layout = listing.layout(built.map)
                report = memory.memory_report(built.map, layout, '8052', 'p.bas')
                text = listing.listing_text(built.map, layout, built.source, 'p.bas', '8052',
                                            report)
                listed, totals, routines, blocks = read_listing(text)
                # Every listed byte is the image's; the routines fill the rest.
                for address, byte in listed.items():
                    self.assertEqual(built.image.get(address), byte, hex(address))
                routine_bytes = [address + offset for address, size in routines
                                 for offset in range(size)]
                self.assertEqual(sorted(list(listed) + routine_bytes), sorted(built.image))
                self.assertEqual(sum(totals) + sum(size for _, size in routines),
                                 len(built.image))
                self.assertEqual(report.program_bytes, program_bytes)
                self.assertEqual(sum(totals), program_bytes)
                # Each BASIC line, as written, with its code.
                sources = source.splitlines()
                self.assertEqual([head for head, _, _ in blocks[1:]],
                                 ['%5d  %s' % (phys, text)
                                  for phys, text in enumerate(sources, 1)])
                for number, (mnemonics, size, cycles) in lines.items():
                    phys = next(phys for phys, text in enumerate(sources, 1)
                                if text.startswith('%d ' % number))
                    _, rows, total = blocks[phys]
                    self.assertEqual([row.split()[0] for row in rows], mnemonics)
                    self.assertEqual(total, (size, cycles))

    def test_the_memory_report(self):
        for (title, source, options, chip, program_bytes, variables, stack,
             diagnostics) in MEMORY:
            with self.subTest(title):
                built = self.build(title, source, options)
                layout = listing.layout(built.map)
                report = memory.memory_report(built.map, layout, chip, 'p.bas')
                if program_bytes is not None:
                    self.assertEqual(report.program_bytes, program_bytes)
                    self.assertEqual(report.code_bytes, len(built.image))
                self.assertEqual((report.variable_count, report.data_bytes,
                                  report.data_range), variables)
                summary = report.summary()
                self.assertEqual(len(summary), 2)
                if isinstance(stack, int):
                    self.assertEqual(report.stack.bytes, stack)
                    self.assertIn('stack up to %d bytes' % stack, summary[1])
                else:
                    self.assertIsNone(report.stack.bytes)
                    self.assertIn('stack ' + stack, summary[1])
                self.assertEqual(report.diagnostics(), diagnostics)

    def test_the_summary_names_every_part(self):
        built = self.build('parts', '10 DELAY[1]\n20 GOTO 20\n',
                           ['-l', os.path.join(HERE, '..', '..', 'examples', 'delay.asm')])
        layout = listing.layout(built.map)
        report = memory.memory_report(built.map, layout, '8051', 'p.bas')
        # DELAY: jz (2), mov r7,a (1), mov r6 (2), mov r5 (2), three djnz
        # (2 each), ret (1): 14 bytes.
        sizes = dict(report.library_bytes)
        self.assertEqual(sizes[os.path.join(HERE, '..', '..', 'examples', 'delay.asm')], 14)
        self.assertEqual(report.code_bytes, len(built.image))
        first = report.summary()[0]
        self.assertTrue(first.startswith('p.bas: code %d bytes of the 8051\'s 4096 on chip ('
                                         % len(built.image)), first)
        self.assertIn('program 11, runtime %d (serial.asm %d), ' % (sizes['serial.asm'],
                                                                  sizes['serial.asm']), first)
        self.assertIn('1 variable' if report.variable_count else 'no variables', first)


def read_listing(text):
    """({address: byte}, [each line's and the start-up's bytes], [(address,
    bytes) of each routine], [(head, [instruction texts], (bytes, cycles))] per
    block: the start-up, then each BASIC line)."""
    listed, totals, routines, blocks = {}, [], [], []
    head, rows = None, []
    for line in text.splitlines():
        match = ROW.match(line)
        if match and head is not None:
            address = int(match.group(1), 16)
            for offset, byte in enumerate(match.group(2).split()):
                listed[address + offset] = int(byte, 16)
            instruction = line[len('  0000  12 00 96  '):].strip()
            if instruction:
                rows.append(instruction.split(None, 1)[1] if instruction[0].isdigit()
                            else instruction)
            continue
        match = TOTAL.match(line)
        if match:
            totals.append(int(match.group(1)))
            blocks.append((head, rows, (int(match.group(1)), int(match.group(2)))))
            head, rows = None, []
            continue
        match = ROUTINE_ROW.match(line)
        if match:
            routines.append((int(match.group(1), 16), int(match.group(3))))
            continue
        if line and head is None and not line.startswith((' ' * 6, 'routines')) and \
                (line.startswith('start-up') or line[:5].strip().isdigit()):
            head = line
    return listed, totals, routines, blocks


if __name__ == '__main__':
    found, rest = settings_from(sys.argv[1:], ('--tools', '--quillet'))
    SETTINGS.update(found)
    from quillet_tools import listing, memory
    unittest.main(argv=[sys.argv[0]] + rest)
