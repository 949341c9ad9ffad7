#!/usr/bin/env python3
"""Tests of the program map: physical line, BASIC line, .asm line and code
address of small programs, checked against the linker's own output (its map
and the bytes of the image at each address).

Usage: program_map_test.py --tools TOOLS_DIR --quillet QUILLET [unittest options]
"""

import os
import random
import re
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


class SourceLinesTest(unittest.TestCase):
    def test_physical_lines_and_where_each_line_number_stands(self):
        # (what, source, {BASIC line: physical line})
        cases = [
            ('LF', b'10 X = 1\n20 Y = 2\n', {10: 1, 20: 2}),
            ('CR LF', b'10 X = 1\r\n\r\n20 Y = 2\r\n', {10: 1, 20: 3}),
            ('CR alone', b'10 X = 1\r20 Y = 2\r30 END', {10: 1, 20: 2, 30: 3}),
            ('mixed', b'10 REM a\rb\n20 RETURN\r\n', {10: 1, 20: 3}),
            ('a line number used twice: the first', b'10 X\n10 Y\n', {10: 1}),
            ('a number beyond 16 bits, as the label has it', b'65546 X = 1\n', {10: 1}),
            ('Ctrl-Z ends the file', b'10 X = 1\n\x1a20 Y = 2\n', {10: 1, 20: None}),
            ('a continued statement', b'10 X =\n 5\n20 PRINT X\n', {10: 1, 20: 3}),
        ]
        for title, source, places in cases:
            with self.subTest(title):
                lines = program_map_module.SourceLines(source)
                for number, phys in places.items():
                    self.assertEqual(lines.phys_of_number(number), phys, number)

    def test_compiler_errors_at_the_line_of_their_token(self):
        source = program_map_module.SourceLines(b'10 X = 1\nPRINT X\n30 GOTO 30\n')
        errors = '\nLine number 10: parse error\nError - something else.'
        # Without the places of the syntax errors: where line 10 begins.
        self.assertEqual(source.compiler_errors('p.bas', errors),
                         ['p.bas:1: error: line 10: parse error', 'Error - something else.'])
        self.assertEqual(source.compiler_errors('p.bas', errors, [2]),
                         ['p.bas:2: error: line 10: parse error', 'Error - something else.'])
        # Places that do not pair one for one with the errors are not used.
        self.assertEqual(source.compiler_errors('p.bas', errors, [2, 3])[0],
                         'p.bas:1: error: line 10: parse error')
        self.assertEqual(source.compiler_errors('p.bas', 'Line number 99: parse error'),
                         ['p.bas: error: line 99: parse error'])


class ProgramEndTest(unittest.TestCase):
    """Where the program's own lines end, read from the one compile with the
    libraries, is where a compile without them ends it."""

    # Awkward bytes at every place: CR, Ctrl-Z, zero, high bytes, the lines
    # the compiler's filter drops, a line longer than its pieces, no newline.
    PIECES = [b'\r', b'\n', b'\r\n', b'\x1a', b'\0', b'\xe9', b'\xff', b'\t', b' ', b'nop',
              b'x:', b'push\tacc', b'pop\tacc', b'push\t\racc', b';', b'\t.end\tstart',
              b'a' * 300]

    def random_bytes(self, rng, most):
        return b''.join(rng.choice(self.PIECES) for _ in range(rng.randrange(most + 1)))

    def test_the_one_compile_gives_the_compile_alone(self):
        from quillet_tools import build, settings
        rng = random.Random(11)
        folder = tempfile.mkdtemp(prefix='program_end_test.')
        self.addCleanup(shutil.rmtree, folder, True)
        taken = {True: 0, False: 0}       # the one compile's text used, or not
        for case in range(120):
            libraries = []
            for number in range(rng.randrange(3)):
                path = os.path.join(folder, 'lib%d.asm' % number)
                with open(path, 'wb') as handle:
                    handle.write(self.random_bytes(rng, 8) if rng.random() < 0.7
                                 else b'\tnop\r\n' * rng.randrange(3))
                libraries.append(path)
            program = os.path.join(folder, 'p.bas')
            with open(program, 'wb') as handle:
                # An ASM line's rest of line goes into the .asm as it is.
                handle.write(b'10 X = 1\n20 ASM ' + self.random_bytes(rng, 4).replace(b'\n', b'')
                             + rng.choice([b'\n', b'', b'\r\n30 PRINT X\n']))
            options = settings.RunSettings(program=program, quillet=SETTINGS['--quillet'],
                                           libraries=tuple(libraries), check=False)
            tools = build.Tools.find(options, SETTINGS['--tools'])
            work = tempfile.mkdtemp(dir=folder)
            made = build.Build(options, tools, work, lambda text: None)
            made.prepare()
            made.compile()
            texts = [build.read_file(os.path.join(made.folder, copy), 'the library')
                     for _, _, copy in made.libraries]
            copied = build.copied_text(texts)
            taken[copied is not None and made.compiled.endswith(copied + build.CLOSING)] += 1
            with self.subTest(case=case):
                self.assertEqual(made.compiled_alone(texts), made.compile_alone())
        self.assertTrue(taken[True] and taken[False], taken)


class OptimisedMapTest(unittest.TestCase):
    """Of a program that quillet-opt rewrote and whose unused library
    routines it left out, the map still finds where the program ends, which
    library and line each kept library line is, and the routines' labels."""

    def test_the_map_of_an_optimised_build(self):
        from quillet_tools import build, settings
        folder = tempfile.mkdtemp(prefix='optimised_map_test.')
        self.addCleanup(shutil.rmtree, folder, True)
        # An ASM comment looks like a library's first line; the program's
        # lines after it are still its own. No READ: read goes, and of the
        # library its second routine, which nothing calls.
        program = os.path.join(folder, 'p.bas')
        with open(program, 'w') as handle:
            handle.write('10 X = 1\n20 ASM ; mine\n30 PRINT X\n40 TWICE[X]\n')
        library = os.path.join(folder, 'l.asm')
        with open(library, 'w') as handle:
            handle.write('; mine too\nTWICE:\n\tadd\ta,acc\n\tret\nUNUSED:\n\tret\n')
        options = settings.RunSettings(program=program, quillet=SETTINGS['--quillet'],
                                       libraries=(library,), check=False)
        made = build.Build(options, build.Tools.find(options, SETTINGS['--tools']),
                           tempfile.mkdtemp(dir=folder), lambda text: None)
        made.prepare()
        made.compile()
        made.optimise()
        program_map = made.map()
        made.translate()
        made.assemble()
        made.link()
        lines = program_map.asm_lines
        self.assertNotIn('read:', lines)
        self.assertNotIn('UNUSED:', lines)
        # The program ends with line 40's call; sim.asm's first line follows.
        self.assertEqual(lines[program_map.program_end - 1], '\tlcall\tTWICE')
        self.assertEqual(lines[program_map.program_end],
                         '; Quillet simulator runtime: ends a run on the s51 simulator.')
        self.assertEqual(program_map.line_of_asm(program_map.program_end).number, 40)
        self.assertEqual(program_map.where_is_asm(lines.index(' ; mine') + 1), 'line')
        runtime = {name: read(os.path.join(SETTINGS['--tools'], '..', 'lib', name))
                   .decode('latin-1').split('\n') for name in ('sim.asm', 'serial.asm')}
        runtime['l.asm'] = ['; mine too', 'TWICE:', '\tadd\ta,acc', '\tret', 'UNUSED:', '\tret']
        mapped = set()
        for number in range(program_map.program_end + 1, len(lines) - 1):
            name, line = program_map.library_of_line[number]
            name = os.path.basename(name)
            self.assertEqual(runtime[name][line - 1], lines[number - 1], number)
            mapped.add((name, line))
        self.assertIn(('serial.asm', runtime['serial.asm'].index('title:') + 1), mapped)
        # The blank line before title is that one, not the blank line before
        # serial_get, which went with it.
        blank = program_map.library_of_line[lines.index('title:')]
        self.assertEqual((os.path.basename(blank[0]), blank[1]),
                         ('serial.asm', runtime['serial.asm'].index('title:')))
        self.assertIn(('l.asm', 2), mapped)
        self.assertEqual(len(mapped), len(lines) - 2 - program_map.program_end)
        # The routines are the labels kept; the program's code ends at the first.
        labels = [text[:-1].lower() for text in lines[program_map.program_end:]
                  if re.fullmatch(r'[A-Za-z_]\w*:', text)]
        self.assertEqual([name for _, name in program_map.routines], labels)
        self.assertEqual(program_map.code_end, program_map.symbols['sim_end'])
        self.assertEqual(program_map.line_at(program_map.code_end - 1).number, 40)


if __name__ == '__main__':
    args = sys.argv[1:]
    while args and args[0] in ('--tools', '--quillet'):
        SETTINGS[args[0]] = os.path.abspath(args[1])
        args = args[2:]
    sys.path.insert(0, SETTINGS['--tools'])
    from quillet_tools import program_map as program_map_module  # noqa: E402
    unittest.main(argv=[sys.argv[0]] + args)
