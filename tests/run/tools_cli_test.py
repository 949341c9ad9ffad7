#!/usr/bin/env python3
"""The command line every helper tool shares: --help, --version (the
project's version, as CMake has it) and the usage line on a bad option.

Usage: tools_cli_test.py --tools TOOLS_DIR --version VERSION [unittest options]
"""

import os
import subprocess
import sys
import unittest

SETTINGS = {}
TOOLS = ('quillet-run', 'quillet-sdas')


def run(tool, *args):
    return subprocess.run([sys.executable, os.path.join(SETTINGS['--tools'], tool)] + list(args),
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60)


class CommandLineTest(unittest.TestCase):
    def test_help_version_and_a_bad_option(self):
        # (arguments, status, what stdout starts with, what stderr starts with)
        cases = [
            (['--help'], 0, 'usage: {tool} ', ''),
            (['-h'], 0, 'usage: {tool} ', ''),
            (['--version'], 0, '{tool} {version}\n', ''),
            (['--no-such-option', 'x'], 1, '', 'usage: {tool} '),
            ([], 1, '', 'usage: {tool} '),
        ]
        for tool in TOOLS:
            for args, status, stdout, stderr in cases:
                with self.subTest(tool=tool, args=args):
                    result = run(tool, *args)
                    self.assertEqual(result.returncode, status, result.stderr)
                    fill = dict(tool=tool, version=SETTINGS['--version'])
                    self.assertTrue(result.stdout.decode().startswith(stdout.format(**fill)),
                                    result.stdout)
                    self.assertTrue(result.stderr.decode().startswith(stderr.format(**fill)),
                                    result.stderr)
                    if args == ['--version']:
                        self.assertEqual(result.stdout.decode(), stdout.format(**fill))

    def test_the_modules_carry_the_project_version(self):
        sys.path.insert(0, SETTINGS['--tools'])
        import quillet_tools
        self.assertEqual(quillet_tools.VERSION, SETTINGS['--version'])


if __name__ == '__main__':
    args = sys.argv[1:]
    while args and args[0] in ('--tools', '--version'):
        SETTINGS[args[0]] = args[1]
        args = args[2:]
    SETTINGS['--tools'] = os.path.abspath(SETTINGS['--tools'])
    unittest.main(argv=[sys.argv[0]] + args)
