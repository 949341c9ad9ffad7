#!/usr/bin/env python3
"""Every example run with exactly the command examples/README.md gives for
it, as a new user runs it: in a fresh copy of the repository's tracked files,
from its root, after the quick start (the built compiler and checker in
build/), with no QUILLET in the environment. Each run must give its output
and status, and leave every tracked file as it was.

Usage: check_example.py --source ROOT --quillet QUILLET [unittest options]

The expected serial output of NAME.bas is tests/run/example_NAME.expect:
the exact bytes the program must send, each line feed in it standing for
the line end LF CR, as for the run-time tests.
"""

import hashlib
import os
import re
import shlex
import shutil
import subprocess
import sys
import tempfile
import unittest

from intel_hex import image_memory

SETTINGS = {}

# (program, exit status, the start of the last line on stderr (after the
#  checker's warnings, when the checker is built), the serial output's
#  expectation file or None for a --hardware build)
EXAMPLES = [
    ('demo.bas', 7, 'examples/demo.bas:14: error: line 210: RETURN without GOSUB: ',
     'example_demo.expect'),
    ('sum.bas', 0, '', 'example_sum.expect'),
    ('calc.bas', 0, '', 'example_calc.expect'),
    ('table.bas', 0, '', 'example_table.expect'),
    ('bits.bas', 0, '', 'example_bits.expect'),
    ('blink.bas', 0, '', None),
]


def readme_commands(readme):
    """{program: the runner's arguments} of the README's commands."""
    with open(readme) as handle:
        text = handle.read()
    commands = {}
    for command in re.findall(r'`(tools/quillet-run [^`]*)`', text):
        words = shlex.split(command)
        for word in words:
            if word.startswith('examples/') and word.endswith('.bas'):
                commands[os.path.basename(word)] = words
    return commands


def tracked_files(root):
    """The repository's tracked files (relative paths)."""
    result = subprocess.run(['git', '-C', root, 'ls-files', '-z'], stdout=subprocess.PIPE,
                            stderr=subprocess.DEVNULL, timeout=60)
    names = [name for name in result.stdout.decode().split('\0') if name]
    if result.returncode == 0 and names:
        return names
    # Not a git checkout: what the examples' commands use.
    names = []
    for folder in ('examples', 'lib', 'tools'):
        for top, dirs, files in os.walk(os.path.join(root, folder)):
            dirs[:] = [name for name in dirs if name != '__pycache__']
            names += [os.path.relpath(os.path.join(top, name), root) for name in files]
    return names


def digests(root, names):
    found = {}
    for name in names:
        path = os.path.join(root, name)
        if os.path.isfile(path) and not os.path.islink(path):
            with open(path, 'rb') as handle:
                found[name] = hashlib.sha256(handle.read()).hexdigest()
    return found


class ExamplesTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.mkdtemp(prefix='check_example.')
        cls.root = os.path.join(cls.folder, 'quillet')
        source = SETTINGS['--source']
        cls.names = tracked_files(source)
        for name in cls.names:
            target = os.path.join(cls.root, name)
            os.makedirs(os.path.dirname(target), exist_ok=True)
            if os.path.isfile(os.path.join(source, name)):
                shutil.copy2(os.path.join(source, name), target)
        # The quick start's result: the compiler (and the checker) in build/.
        build = os.path.join(cls.root, 'build')
        os.makedirs(build, exist_ok=True)
        compiler = SETTINGS['--quillet']
        shutil.copy2(compiler, os.path.join(build, 'quillet'))
        checker = os.path.join(os.path.dirname(compiler), 'quillet-check')
        if os.path.isfile(checker):
            shutil.copy2(checker, os.path.join(build, 'quillet-check'))
        cls.commands = readme_commands(os.path.join(cls.root, 'examples', 'README.md'))

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.folder, True)

    def run_command(self, words):
        environment = {key: value for key, value in os.environ.items()
                       if key not in ('QUILLET', 'QUILLET_LIB')}
        # The compiler the quick start built, not one installed on PATH.
        environment['PATH'] = os.pathsep.join(
            folder for folder in environment.get('PATH', '').split(os.pathsep)
            if not os.path.isfile(os.path.join(folder, 'quillet')))
        # The runner is started as the README's command starts it.
        return subprocess.run([sys.executable] + words, cwd=self.root, env=environment,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=120)

    def test_every_documented_command(self):
        self.assertEqual(sorted(self.commands), sorted(example[0] for example in EXAMPLES),
                         'one documented command per example')
        for program, status, message, expected_file in EXAMPLES:
            with self.subTest(program):
                self.check_command(self.commands[program], program, status, message,
                                   expected_file)

    def test_every_command_optimised(self):
        # With -O, which also leaves out the runtime routines a program does
        # not call: the same output and status, and for a board an image
        # that still assembles and links, smaller than without it.
        for program, status, message, expected_file in EXAMPLES:
            with self.subTest(program):
                words = self.commands[program]
                self.check_command(words + ['-O'], program, status, message, expected_file)
                board = words if '--hardware' in words else words[:1] + ['--hardware'] \
                    + [word for word in words[1:] if word != '-i' and not word.endswith('.in')]
                sizes = []
                for options in ([], ['-O']):
                    sizes.append(self.check_command(board + options, program, 0, '', None,
                                                    warnings=True))
                self.assertLess(sizes[1], sizes[0])

    def check_command(self, words, program, status, message, expected_file, warnings=False):
        """Run words and check the outcome; for a board, the image's size
        (warnings: the checker's are allowed before its two lines)."""
        before = digests(self.root, self.names)
        result = self.run_command(words)
        errors = result.stderr.decode('latin-1')
        self.assertEqual(result.returncode, status, errors)
        lines = errors.splitlines()
        size = None
        if message:
            self.assertTrue(lines and lines[-1].startswith(message), errors)
            self.assertTrue(all(': warning: ' in line for line in lines[:-1]), errors)
        elif expected_file:
            self.assertEqual(errors, '')
        else:
            # A build for a board shows how much of the chip it takes.
            if warnings:
                lines = [line for line in lines if ': warning: ' not in line]
            size = int(result.stdout.decode().split(', ')[-1].split()[0])
            self.assertEqual(len(lines), 2, errors)
            self.assertIn('%s: code %d bytes of the 8052\'s 8192 ' % (program, size), lines[0])
            self.assertIn(': stack up to ', lines[1])
        if expected_file:
            with open(os.path.join(os.path.dirname(__file__), expected_file), 'rb') as handle:
                expected = handle.read().replace(b'\n', b'\n\r')
            self.assertEqual(result.stdout, expected)
        else:
            self.check_image(program, result.stdout.decode())
        self.assertEqual(digests(self.root, self.names), before, 'a tracked file changed')
        return size

    def check_image(self, program, printed):
        """A --hardware build: the image, well-formed, with code from 0 on."""
        name = 'examples/%s.ihx' % os.path.splitext(program)[0]
        with open(os.path.join(self.root, name)) as handle:
            records = [bytes.fromhex(line.strip()[1:]) for line in handle if line.strip()]
        for record in records:
            self.assertEqual(len(record), record[0] + 5, record.hex())
            self.assertEqual(sum(record) % 256, 0, 'checksum of ' + record.hex())
        self.assertEqual([record[3] for record in records].count(1), 1, 'one end record')
        self.assertEqual(records[-1][3], 1, 'the end record last')
        memory = image_memory(os.path.join(self.root, name))
        self.assertIn(0, memory)
        self.assertEqual(printed, '%s: code 0x%04x-0x%04x, %d bytes\n'
                         % (name, min(memory), max(memory), len(memory)))


if __name__ == '__main__':
    args = sys.argv[1:]
    while args and args[0] in ('--source', '--quillet'):
        SETTINGS[args[0]] = os.path.abspath(args[1])
        args = args[2:]
    unittest.main(argv=[sys.argv[0]] + args)
