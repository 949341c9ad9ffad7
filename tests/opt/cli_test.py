#!/usr/bin/env python3
"""quillet-opt's command line: --help, --version, usage errors, files and
standard streams, and a file it cannot read or write.

Usage: cli_test.py TOOLS_DIR [unittest options]
"""

import os
import subprocess
import sys
import tempfile
import unittest

TOOLS = os.path.abspath(sys.argv[1])
sys.path.insert(0, TOOLS)
from quillet_tools import VERSION  # noqa: E402

TOOL = os.path.join(TOOLS, 'quillet-opt')
# A program whose constant goes through the stack: push acc / pop b goes.
PROGRAM = ('\r\n\t.code\r\nstart:\r\n\tmov\ta,#1\r\n\tpush\tacc\r\n\tmov\tdptr,#X\r\n'
           '\tmovx\ta,@dptr\r\n\tpop\tb\r\n\tadd\ta,b\r\n\tmovx\t@dptr,a\r\n'
           '.L9:\r\n\tljmp\t.L9\r\n').encode()
OPTIMISED = ('\r\n\t.code\r\nstart:\r\n\tmov\tdptr,#X\r\n\tmovx\ta,@dptr\r\n'
             '\tinc\ta\r\n\tmovx\t@dptr,a\r\n.L9:\r\n\tljmp\t.L9\r\n').encode()

# Line 8 loads X, which line 7 stored: without --debug A and DPTR still hold
# it; with it line 8 loads it, as the debugger may have changed X between.
CARRIED = ('\t.memory\r\nX:\t.rs\t1\r\n\t.code\r\nstart:\r\n.L7:\r\n\tmov\tdptr,#X\r\n'
           '\tmovx\t@dptr,a\r\n.L8:\r\n\tmov\tdptr,#X\r\n\tmovx\ta,@dptr\r\n'
           '\tmov\tP1,a\r\n.L9:\r\n\tljmp\t.L9\r\n').encode()
NOT_CARRIED = CARRIED.replace(b'.L8:\r\n\tmov\tdptr,#X\r\n\tmovx\ta,@dptr\r\n', b'.L8:\r\n')


def run(*args, stdin=b''):
    return subprocess.run([sys.executable, TOOL] + list(args), input=stdin,
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60)


class CommandLineTest(unittest.TestCase):
    def test_help_version_and_usage_errors(self):
        # (arguments, status, what stdout starts with, what stderr starts with)
        cases = [
            (['--help'], 0, 'usage: quillet-opt ', ''),
            (['--version'], 0, 'quillet-opt %s\n' % VERSION, ''),
            ([], 1, '', 'usage: quillet-opt '),
            (['--no-such-option', 'x.asm'], 1, '', 'usage: quillet-opt '),
            (['a.asm', 'b.asm'], 1, '', 'usage: quillet-opt '),
        ]
        for args, status, stdout, stderr in cases:
            with self.subTest(args=args):
                result = run(*args)
                self.assertEqual(result.returncode, status, result.stderr)
                self.assertTrue(result.stdout.decode().startswith(stdout), result.stdout)
                self.assertTrue(result.stderr.decode().startswith(stderr), result.stderr)

    def test_standard_streams_and_files(self):
        result = run('-', stdin=PROGRAM)
        self.assertEqual((result.returncode, result.stdout, result.stderr), (0, OPTIMISED, b''))
        with tempfile.TemporaryDirectory() as folder:
            source = os.path.join(folder, 'odd name;$(x).asm')
            with open(source, 'wb') as handle:
                handle.write(PROGRAM)
            # The output may be the input itself: it is read in full first.
            result = run(source, '-o', source, '--stats')
            self.assertEqual(result.returncode, 0, result.stderr)
            self.assertEqual(result.stdout, b'')
            self.assertIn(b'stack_pairs 1\n', result.stderr)
            with open(source, 'rb') as handle:
                self.assertEqual(handle.read(), OPTIMISED)

    def test_code_for_the_debugger(self):
        for args, expected in (([], NOT_CARRIED), (['--debug'], CARRIED)):
            with self.subTest(args=args):
                result = run(*(args + ['-']), stdin=CARRIED)
                self.assertEqual((result.returncode, result.stdout, result.stderr),
                                 (0, expected, b''))

    def test_files_it_cannot_use(self):
        with tempfile.TemporaryDirectory() as folder:
            missing = os.path.join(folder, 'missing.asm')
            result = run(missing)
            self.assertEqual(result.returncode, 1)
            self.assertEqual(result.stderr.decode(), '%s: No such file or directory\n' % missing)
            source = os.path.join(folder, 'p.asm')
            with open(source, 'wb') as handle:
                handle.write(PROGRAM)
            target = os.path.join(folder, 'no', 'such', 'folder.asm')
            result = run(source, '-o', target)
            self.assertEqual(result.returncode, 1)
            self.assertEqual(result.stderr.decode(), '%s: No such file or directory\n' % target)

    def test_a_closed_output_pipe(self):
        process = subprocess.Popen([sys.executable, TOOL, '-'], stdin=subprocess.PIPE,
                                   stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        process.stdout.close()
        _, error = process.communicate(PROGRAM * 2000, timeout=60)
        self.assertEqual(process.returncode, 1, error)


if __name__ == '__main__':
    unittest.main(argv=[sys.argv[0]] + sys.argv[2:])
