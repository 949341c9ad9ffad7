#!/usr/bin/env python3
"""A renumbered program does what it did: the examples and random programs
run on the s51 simulator (tools/quillet-run --no-check, the same input)
print the same bytes and end with the same status before and after
quillet-renum.

Usage: renumber_behaviour_test.py --tools TOOLS_DIR --quillet QUILLET
                                  --examples EXAMPLES_DIR [--count N]
                                  [unittest options]
"""

import concurrent.futures
import os
import random
import shutil
import subprocess
import sys
import tempfile
import unittest

SETTINGS = {'--count': '10'}
HERE = os.path.dirname(os.path.abspath(__file__))

# (example, its input, its libraries, the status it ends with)
EXAMPLES = [
    ('demo.bas', 'demo.in', ['out.asm'], 7),
    ('sum.bas', 'sum.in', [], 0),
    ('calc.bas', 'calc.in', [], 0),
    ('table.bas', None, [], 0),
    ('bits.bas', None, ['bits_lib.asm'], 0),
]
RENUMBERING = ['--start', '1000', '--step', '7']


def tool(name):
    return os.path.join(SETTINGS['--tools'], name)


def run_program(folder, program, given, libraries):
    """(status, stdout) of the program on the simulator."""
    command = [sys.executable, tool('quillet-run'), '--no-check', '--quillet',
               SETTINGS['--quillet'], '-o', os.path.join(folder, 'out'), program]
    if given is not None:
        command += ['-i', given]
    for library in libraries:
        command += ['-l', library]
    result = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=120)
    return result.returncode, result.stdout, result.stderr


def before_and_after(folder, program, given, libraries):
    """Runs the program and its renumbered copy: both outcomes."""
    os.makedirs(folder)
    renumbered = os.path.join(folder, 'renumbered.bas')
    result = subprocess.run([sys.executable, tool('quillet-renum'), program, '-o', renumbered]
                            + RENUMBERING, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                            timeout=60)
    if result.returncode != 0:
        return result.stderr, None, None, None
    with open(program, 'rb') as first, open(renumbered, 'rb') as second:
        changed = first.read() != second.read()
    return (None, changed, run_program(os.path.join(folder, 'before'), program, given, libraries),
            run_program(os.path.join(folder, 'after'), renumbered, given, libraries))


class BehaviourTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix='renumber_behaviour.')

    def tearDown(self):
        shutil.rmtree(self.folder)

    def test_examples_and_random_programs_behave_the_same(self):
        sys.path.insert(0, HERE)
        import random_programs
        examples = SETTINGS['--examples']
        jobs = []
        for name, given, libraries, status in EXAMPLES:
            jobs.append((name, os.path.join(examples, name),
                         given and os.path.join(examples, given),
                         [os.path.join(examples, library) for library in libraries], status))
        rng = random.Random(2026)
        for index in range(int(SETTINGS['--count'])):
            data, given = random_programs.runnable(rng)
            program = os.path.join(self.folder, 'random%d.bas' % index)
            with open(program, 'wb') as stream:
                stream.write(data)
            with open(program + '.in', 'wb') as stream:
                stream.write(given)
            jobs.append(('random%d' % index, program, program + '.in', [], 0))
        with concurrent.futures.ThreadPoolExecutor(4) as pool:
            outcomes = list(pool.map(
                lambda job: before_and_after(os.path.join(self.folder, 'work', job[0]),
                                             *job[1:4]), jobs))
        for job, (refused, changed, before, after) in zip(jobs, outcomes):
            with self.subTest(program=job[0]):
                self.assertIsNone(refused)
                self.assertTrue(changed, 'renumbering changed nothing')
                self.assertEqual(before[0], job[4], before[2])
                self.assertNotEqual(before[1], b'')
                self.assertEqual(after[:2], before[:2], after[2])


if __name__ == '__main__':
    args = sys.argv[1:]
    while args and args[0] in ('--tools', '--quillet', '--examples', '--count'):
        SETTINGS[args[0]] = args[1]
        args = args[2:]
    for option in ('--tools', '--quillet', '--examples'):
        SETTINGS[option] = os.path.abspath(SETTINGS[option])
    unittest.main(argv=[sys.argv[0]] + args)
