#!/usr/bin/env python3
"""quillet-renum: programs renumbered by hand (tests/editing/renumber/NAME.bas
and NAME.expected, byte for byte), the refusals, and the command line.

Usage: renumber_test.py --tools TOOLS_DIR --version VERSION [unittest options]
"""

import os
import shutil
import stat
import subprocess
import sys
import tempfile
import unittest

SETTINGS = {}
HERE = os.path.dirname(os.path.abspath(__file__))
FIXTURES = os.path.join(HERE, 'renumber')

# (fixture, options): NAME.bas renumbered with the options is NAME.expected.
RENUMBERED = [
    # CR LF, tabs, any letter case, two lines on one physical line, a GOTO
    # whose number is on the next line, numbers inside REM, TITLE and ASM
    # text, a TITLE ended by ';', and a Ctrl-Z with a line after it.
    ('crlf_mixed', ['--from', '20', '--start', '100']),
    # Leading zeros on lines and GOTO/GOSUB targets; names that begin with
    # a keyword; numbers that are values, not lines.
    ('zeros_names', ['--start', '1', '--step', '2']),
    # No final newline; routine calls and MEM; a line that jumps to itself.
    ('far_apart', []),
    # A lone carriage return inside a number: the compiler drops it.
    ('cr_inside', ['--start', '20']),
]

# (program, options, the messages): each refused with status 1.
REFUSED = [
    (b'10 GOTO 30\n20 END\n', [],
     ['P:1: error: line 10: GOTO 30: there is no line 30']),
    (b'10 PRINT 1\n10 PRINT 2\n', [],
     ['P:2: error: line 10: line number 10 is used twice (first on physical line 1): '
      'a jump to it is ambiguous']),
    (b'20 PRINT 1\n10 GOTO 20\n', [],
     ['P:2: error: line 10: line 10 comes after line 20 (physical line 1): put the lines '
      'in order first']),
    (b'10 GOTO 40000\n40000 END\n', [],
     ['P:1: error: line 10: GOTO 40000: the number is above 32767',
      'P:2: error: line 40000: line number 40000 is above 32767']),
    (b'10 IF (A = 1) THEN 050\n50 END\n', [],
     ['P:1: error: line 10: THEN 050 jumps to the label .L050, but line 50 is labelled '
      '.L50: write THEN 50 first']),
    (b'10 ASM\tljmp\t.l20\n20 END\n', [],
     ['P:1: error: line 10: the ASM text names the line label .l20, which renumbering '
      'would not change']),
    (b'10 IF A > 1 THEN 20\n20 END\n', [],
     ["P:1: error: line 10: syntax error at 'A' (expected '('): renumbering needs a "
      "program the compiler reads without errors"]),
    (b'10 GOTO 1' + b'0' * 40 + b'\n', [],
     ['P:1: error: line 10: GOTO 1' + '0' * 40 + ': the number is above 32767']),
    (b': GOSUB 5\n10 END\n', [],
     ['P:1: error: line 0: GOSUB 5: there is no line 5']),
    (b'10 END\n20 END\n', ['--start', '32760'],
     ['P:2: error: line 20: its new number would be 32770, above 32767: use a smaller '
      '--start or --step']),
    (b'10 END\n20 END\n', ['--from', '20', '--start', '5'],
     ['P:2: error: line 20: --start 5 is not above line 10, the last line kept']),
]


def renum(*args, **kwargs):
    return subprocess.run([sys.executable, os.path.join(SETTINGS['--tools'], 'quillet-renum')]
                          + list(args), stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                          timeout=60, **kwargs)


def read(path):
    with open(path, 'rb') as stream:
        return stream.read()


class RenumberTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix='renumber_test.')

    def tearDown(self):
        shutil.rmtree(self.folder)

    def program(self, data, name='P'):
        path = os.path.join(self.folder, name)
        with open(path, 'wb') as stream:
            stream.write(data)
        return path

    def test_renumbered_programs_match_their_hand_renumbered_files(self):
        for name, options in RENUMBERED:
            with self.subTest(name=name):
                result = renum(os.path.join(FIXTURES, name + '.bas'), *options)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(result.stderr, b'')
                self.assertEqual(result.stdout, read(os.path.join(FIXTURES, name + '.expected')))

    def test_renumbering_the_result_again_with_its_own_numbers_changes_nothing(self):
        for name, options in RENUMBERED:
            with self.subTest(name=name):
                result = renum(os.path.join(FIXTURES, name + '.expected'), *options)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(result.stdout, read(os.path.join(FIXTURES, name + '.expected')))

    def test_refusals_name_the_line_and_change_nothing(self):
        for data, options, messages in REFUSED:
            with self.subTest(program=data, options=options):
                path = self.program(data)
                result = renum('P', '-i', *options, cwd=self.folder)
                self.assertEqual(result.returncode, 1, result.stderr)
                self.assertEqual(result.stdout, b'')
                self.assertEqual(result.stderr.decode().splitlines(), messages)
                self.assertEqual(read(path), data)
                self.assertEqual(os.listdir(self.folder), ['P'])

    def test_in_place_replaces_the_file_and_keeps_its_mode(self):
        path = self.program(b'5 GOTO 7\n7 GOTO 5\n')
        os.chmod(path, 0o640)
        result = renum(path, '-i', '--start', '100', '--step', '1')
        self.assertEqual((result.returncode, result.stdout, result.stderr), (0, b'', b''))
        self.assertEqual(read(path), b'100 GOTO 101\n101 GOTO 100\n')
        self.assertEqual(stat.S_IMODE(os.stat(path).st_mode), 0o640)
        self.assertEqual(os.listdir(self.folder), ['P'])

    def test_in_place_through_a_link_rewrites_the_file_it_names(self):
        path = self.program(b'5 GOTO 5\n', 'real.bas')
        link = os.path.join(self.folder, 'link.bas')
        os.symlink('real.bas', link)
        self.assertEqual(renum(link, '-i').returncode, 0)
        self.assertTrue(os.path.islink(link))
        self.assertEqual(read(path), b'10 GOTO 10\n')

    def test_output_file_and_its_refusal_to_name_the_program(self):
        path = self.program(b'5 GOTO 5\n')
        out = os.path.join(self.folder, 'new.bas')
        result = renum(path, '-o', out)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(read(out), b'10 GOTO 10\n')
        for same in (path, os.path.join(self.folder, '.', 'P')):
            with self.subTest(output=same):
                result = renum(path, '-o', same)
                self.assertEqual(result.returncode, 2)
                self.assertIn(b'names the program itself', result.stderr)
                self.assertEqual(read(path), b'5 GOTO 5\n')

    def test_usage_errors(self):
        path = self.program(b'5 GOTO 5\n')
        cases = [
            ([path, '-i', '-o', 'x'], b'not allowed with argument'),
            ([path, '--step', '0'], b'a step from 1 to 32767, not 0'),
            ([path, '--start', '40000'], b'a line number from 0 to 32767, not 40000'),
            ([os.path.join(self.folder, 'missing.bas')], b'missing.bas: No such file'),
            ([self.folder], b'Is a directory'),
            ([], b'the following arguments are required'),
        ]
        for args, text in cases:
            with self.subTest(args=args):
                result = renum(*args)
                self.assertEqual(result.returncode, 2, result.stderr)
                self.assertIn(text, result.stderr)
                self.assertEqual(result.stdout, b'')
        self.assertEqual(read(path), b'5 GOTO 5\n')

    def test_a_closed_output_is_not_a_success(self):
        path = self.program(b''.join(b'%d PRINT %d\n' % (line, line) for line in range(1, 30000)))
        command = [sys.executable, os.path.join(SETTINGS['--tools'], 'quillet-renum'), path,
                   '--start', '1', '--step', '1']
        process = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        process.stdout.read(10)
        process.stdout.close()
        _, errors = process.communicate(timeout=60)
        self.assertEqual(process.returncode, 2, errors)
        self.assertIn(b'the output was closed', errors)

    def test_help_and_version(self):
        result = renum('--help')
        self.assertEqual(result.returncode, 0)
        self.assertTrue(result.stdout.startswith(b'usage: quillet-renum '))
        result = renum('--version')
        self.assertEqual(result.stdout, ('quillet-renum %s\n' % SETTINGS['--version']).encode())


if __name__ == '__main__':
    args = sys.argv[1:]
    while args and args[0] in ('--tools', '--version'):
        SETTINGS[args[0]] = args[1]
        args = args[2:]
    SETTINGS['--tools'] = os.path.abspath(SETTINGS['--tools'])
    unittest.main(argv=[sys.argv[0]] + args)
