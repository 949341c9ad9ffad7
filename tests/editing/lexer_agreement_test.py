#!/usr/bin/env python3
"""The editing tools read a program as the compiler does: on random programs
written to trouble a lexer, the numbered lines, the jump targets and the
variables found by quillet_editing.model are those of the compiler's .asm
output (its .L labels, ljmp/lcall .L targets and data segment); and such a
program renumbered by quillet-renum compiles to the same assembly file as
before but for the line labels, renamed one for one.

Usage: lexer_agreement_test.py --tools TOOLS_DIR --quillet QUILLET [--count N]
                               [unittest options]
"""

import os
import random
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

SETTINGS = {'--count': '150'}
HERE = os.path.dirname(os.path.abspath(__file__))

LABEL = re.compile(r'^\.L(-?[0-9]+):', re.M)
JUMP = re.compile(r'^\t(ljmp|lcall)\t(\.L\S*)', re.M)
DATA_NAME = re.compile(r'^([A-Za-z][A-Za-z0-9]*):\s*\.rs\s+1', re.M)
FRAME_HEAD = '; Compiled basic program:'
LINE_LABEL = re.compile(r'\.L([0-9]+)\b')


def compiled(folder, data):
    """The compiler's .asm text for the program, and its messages."""
    with open(os.path.join(folder, 'p.bas'), 'wb') as stream:
        stream.write(data)
    result = subprocess.run([SETTINGS['--quillet'], 'p.bas'], cwd=folder, timeout=60,
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    with open(os.path.join(folder, 'p.asm'), 'rb') as stream:
        return stream.read().decode('latin-1').replace('\r', ''), result.stderr.decode('latin-1')


class AgreementTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix='lexer_agreement.')

    def tearDown(self):
        shutil.rmtree(self.folder)

    def agree(self, data):
        from quillet_editing.model import Program
        asm, messages = compiled(self.folder, data)
        self.assertNotIn('Line number', messages, 'the generator wrote a syntax error')
        data_segment, code = asm.split(FRAME_HEAD, 1)
        program = Program(data)
        self.assertEqual(program.errors, [])
        self.assertEqual(['%d' % line.value for line in program.lines], LABEL.findall(code))
        mnemonic = {'GOTO': 'ljmp', 'THEN': 'ljmp', 'GOSUB': 'lcall'}
        self.assertEqual([(mnemonic[reference.keyword], reference.label)
                          for reference in program.references], JUMP.findall(code))
        self.assertEqual(sorted(program.variables),
                         sorted(name.upper() for name in DATA_NAME.findall(data_segment)))

    def test_random_programs(self):
        sys.path.insert(0, SETTINGS['--tools'])
        sys.path.insert(0, HERE)
        import random_programs
        rng = random.Random(26)
        for index in range(int(SETTINGS['--count'])):
            data = random_programs.tricky(rng)
            with self.subTest(index=index, program=data):
                self.agree(data)

    def test_renumbered_programs_compile_the_same_but_for_the_labels(self):
        sys.path.insert(0, SETTINGS['--tools'])
        sys.path.insert(0, HERE)
        import random_programs
        from quillet_editing import renumber
        from quillet_editing.model import Program
        rng = random.Random(1026)
        for index in range(int(SETTINGS['--count']) // 2):
            data = random_programs.tricky(rng, renumberable=True)
            with self.subTest(index=index, program=data):
                settings = renumber.Settings(program='p.bas', start=7, step=3)
                renumbered = renumber.renumbered(data, settings)
                new = {line.value: 7 + 3 * position
                       for position, line in enumerate(Program(data).lines)}
                before, _ = compiled(self.folder, data)
                after, _ = compiled(self.folder, renumbered)
                self.assertEqual(LINE_LABEL.sub(lambda match: '.L%d' % new[int(match.group(1))],
                                                before), after)

    def test_text_mode_and_the_end_mark(self):
        sys.path.insert(0, SETTINGS['--tools'])
        cases = [
            b'10 GOTO 2\r0\r\n20 GOSUB 0010\r\n',
            b'10 REM x\rGOTO 20\n20 THEN1 = 5\n',
            b'10 GOTO 20\x1a30 GOTO 40\n',
            b'10 TITLE a; : b1 = 2\n20 ASM\t; GOTO 5\r\n30 IF (1=1) THEN 040',
            b'65535 GOTO 65536\n32768 GOSUB 99999\n',
            b'10 GOTO ' + b'9' * 40 + b'\n' + b'0' * 30 + b'20 THEN1 = 5 : GOSUB 1' + b'0' * 20,
            b'10 REM \xff\x80 GOTO 5\n20 ASM \x00\xfe\n',
        ]
        for data in cases:
            with self.subTest(program=data):
                self.agree(data)


if __name__ == '__main__':
    args = sys.argv[1:]
    while args and args[0] in ('--tools', '--quillet', '--count'):
        SETTINGS[args[0]] = args[1]
        args = args[2:]
    for option in ('--tools', '--quillet'):
        SETTINGS[option] = os.path.abspath(SETTINGS[option])
    unittest.main(argv=[sys.argv[0]] + args)
