#!/usr/bin/env python3
"""Tests of the program map: physical line, BASIC line, .asm line and code
address of small programs, checked against the linker's own output (its map
and the bytes of the image at each address).

Usage: program_map_test.py --tools TOOLS_DIR --quillet QUILLET [unittest options]
"""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

from intel_hex import image_memory

SETTINGS = {}

# (what, source, compiler options,
#  [(physical line, BASIC line, address, bytes of its first instruction)],
#  variables as (name, address))
CASES = [
    ('lines one after another',
     '10 PRINT 1\n20 GOTO 10\n', [],
     # lcall basint (3 bytes); PRINT 1: mov a,#1 (2; its push and pop are
     # filtered out), lcall print (3), lcall title (3), three .db (3).
     [(1, 10, 0x0003, '7401'), (2, 20, 0x000e, '020003')],
     []),
    ('lines without code, a blank line, leading zeros and blanks, a code origin',
     '10 REM start\n\n  0020 X = 5\n30 END\n40 GOSUB 20\n', ['-c', '0x100', '-d', '0x2000'],
     # REM and END leave no code: 10 shares 20's address, 30 shares 40's.
     [(1, 10, 0x0103, '7405'), (3, 20, 0x0103, '7405'), (4, 30, 0x0109, '120103'),
      (5, 40, 0x0109, '120103')],
     [('X', 0x2000)]),
    ('variables in data segment order',
     '10 Cnt = 1\n20 B2 = Cnt\n', ['-d', '0x0010'],
     [(1, 10, 0x0003, '7401'), (2, 20, 0x0009, '900011')],
     [('B2', 0x0010), ('Cnt', 0x0011)]),
]


def read(path):
    with open(path, 'rb') as handle:
        return handle.read()


class ProgramMapTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix='program_map_test.')
        self.addCleanup(shutil.rmtree, self.folder, True)

    def build(self, source, options):
        """Build the hardware image with the runner, keeping its files, and
        the map from them; the program's own length comes from compiling it
        without libraries."""
        program = os.path.join(self.folder, 'p.bas')
        with open(program, 'w', newline='') as handle:
            handle.write(source)
        result = subprocess.run(
            [sys.executable, os.path.join(SETTINGS['--tools'], 'quillet-run'), '--quillet',
             SETTINGS['--quillet'], program, '--hardware', '-k'] + options,
            stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60)
        self.assertEqual(result.returncode, 0, result.stderr)
        alone = os.path.join(self.folder, 'alone')
        os.makedirs(alone, exist_ok=True)
        shutil.copyfile(program, os.path.join(alone, 'p.bas'))
        subprocess.run([SETTINGS['--quillet']] + options + ['p.bas'], cwd=alone,
                       stdout=subprocess.DEVNULL, timeout=60, check=True)
        serial = os.path.join(SETTINGS['--tools'], '..', 'lib', 'serial.asm')
        program_map = program_map_module.ProgramMap(
            read(program), read(os.path.join(self.folder, 'p.asm')),
            len(program_map_module.text_lines(read(os.path.join(alone, 'p.asm')))) - 2,
            [('serial.asm', read(serial))])
        program_map.add_link_map(read(os.path.join(self.folder, 'p.map')).decode('latin-1'))
        return program_map, image_memory(os.path.join(self.folder, 'p.ihx'))

    def test_lines_and_addresses(self):
        for title, source, options, points, variables in CASES:
            with self.subTest(title):
                program_map, memory = self.build(source, options)
                self.assertEqual([(line.phys, line.number, line.address)
                                  for line in program_map.lines],
                                 [point[:3] for point in points])
                for phys, number, address, code in points:
                    image = bytes(memory.get(address + n, -1) % 256
                                  for n in range(len(code) // 2))
                    self.assertEqual(image.hex(), code, 'line %d' % number)
                    # The line with code at an address owns it and what follows.
                    owner = [point for point in points if point[2] == address][-1]
                    for inside in (address, address + len(code) // 2 - 1):
                        self.assertEqual(program_map.line_at(inside).number, owner[1])
                self.assertIsNone(program_map.line_at(points[0][2] - 1), 'the frame')
                self.assertIsNone(program_map.line_at(program_map.code_end), 'the library')
                self.assertEqual(program_map.variables, variables)

    def test_asm_lines_belong_to_their_basic_line(self):
        program_map, _ = self.build('10 X = 1\n20 GOSUB 10\n', [])
        kinds = {}
        for number, text in enumerate(program_map.asm_lines, 1):
            line = program_map.line_of_asm(number)
            kinds.setdefault(program_map.where_is_asm(number), []).append(
                (text, line and line.number))
        self.assertIn(('\tlcall\t.L10', 20), kinds['line'])
        self.assertIn(('\tmov\ta,#1', 10), kinds['line'])
        self.assertIn(('X:\t.rs\t1', None), kinds['data'])
        self.assertIn(('start:', None), kinds['frame'])
        self.assertIn(('basint:', None), kinds['library'])
        self.assertEqual(program_map.library_of_line[
            program_map.asm_lines.index('basint:') + 1][0], 'serial.asm')
        self.assertEqual(kinds['end'], [('', None), ('\t.end\tstart', None)])


if __name__ == '__main__':
    args = sys.argv[1:]
    while args and args[0] in ('--tools', '--quillet'):
        SETTINGS[args[0]] = os.path.abspath(args[1])
        args = args[2:]
    sys.path.insert(0, SETTINGS['--tools'])
    from quillet_tools import program_map as program_map_module  # noqa: E402
    unittest.main(argv=[sys.argv[0]] + args)
