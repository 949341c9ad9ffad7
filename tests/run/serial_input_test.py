#!/usr/bin/env python3
"""A file given with -i is in the input pipe before the program runs, so that
a run's cycles do not depend on how late the thread that feeds the pipe got
the processor: the same run with that thread held back counts the same
cycles. Also the priming itself, without s51: a pipe that holds what it can
of the file, and sources that are not files primed at once.

Usage: serial_input_test.py TOOLS_DIR QUILLET [unittest options]
"""

import os
import subprocess
import sys
import tempfile
import unittest

TOOLS = os.path.abspath(sys.argv.pop(1))
QUILLET = os.path.abspath(sys.argv.pop(1))
sys.path.insert(0, TOOLS)
from quillet_tools import serial_line  # noqa: E402

# Runs the runner in this process with the feeding thread held back for
# argv[1] seconds before it writes anything.
HELD_BACK = '''
import sys, time
sys.path.insert(0, %r)
from quillet_tools import runner, serial_line
delay = float(sys.argv.pop(1))
copy = serial_line.SerialLine._copy
def late(self, fd):
    time.sleep(delay)
    return copy(self, fd)
serial_line.SerialLine._copy = late
sys.exit(runner.main(tool_dir=%r))
''' % (TOOLS, TOOLS)

PROGRAM = b'10 READ A\n20 PRINT A\n30 READ C\n40 C = C + A\n50 PRINT C\n60 END\n'


class Sink:
    def put(self, data):
        pass


class Priming(unittest.TestCase):
    def setUp(self):
        folder = tempfile.TemporaryDirectory()
        self.addCleanup(folder.cleanup)
        self.folder = folder.name

    def line(self, work, source, stdin=None):
        os.mkdir(work)
        line = serial_line.SerialLine(work, source, Sink(), stdin)
        self.addCleanup(line.close)
        # What s51 does first: open the input pipe; it reads nothing yet.
        fd = os.open(os.path.join(work, serial_line.SERIAL_IN), os.O_RDONLY | os.O_NONBLOCK)
        self.addCleanup(os.close, fd)
        return line, fd

    def test_a_file_is_in_the_pipe_once_primed(self):
        # Sizes below, at and above a pipe's usual 64 KB; the awkward bytes
        # throughout.
        for size in (1, 65535, 65536, 65537, 300000):
            with self.subTest(size=size):
                path = os.path.join(self.folder, 'in%d' % size)
                with open(path, 'wb') as handle:
                    handle.write(bytes((13, 26, 0, 255, 10)) * (size // 5) + b'7' * (size % 5))
                line, pipe = self.line(os.path.join(self.folder, 'work%d' % size), path)
                self.assertTrue(line.wait_primed(10))
                self.assertEqual(serial_line.pending(pipe), size)

    def test_an_empty_file_is_primed_at_once(self):
        empty = os.path.join(self.folder, 'empty')
        open(empty, 'wb').close()
        line, _ = self.line(os.path.join(self.folder, 'work'), empty)
        self.assertTrue(line.wait_primed(10))
        self.assertTrue(line.wait_for_input(0, 5))
        self.assertTrue(line.input_ended())

    def test_a_pipe_as_the_source_does_not_wait_for_its_bytes(self):
        read_end, write_end = os.pipe()
        self.addCleanup(os.close, write_end)
        stdin = os.fdopen(read_end, 'rb', buffering=0)
        self.addCleanup(stdin.close)
        line, _ = self.line(os.path.join(self.folder, 'work'), '-', stdin)
        # Nothing is ever written into the source: priming must not wait for it.
        self.assertTrue(line.wait_primed(5))
        self.assertEqual(line.given, 0)


class Cycles(unittest.TestCase):
    """The same program and input file, the feeder held back or not."""

    def run_held_back(self, delay, input_path, program):
        run = subprocess.run([sys.executable, '-c', HELD_BACK, str(delay), '--quillet', QUILLET,
                              '-i', input_path, '--cycles', program],
                             capture_output=True, timeout=60)
        return run.returncode, run.stdout, run.stderr

    def test_a_late_feeder_counts_no_more_cycles(self):
        with tempfile.TemporaryDirectory() as folder:
            program = os.path.join(folder, 'sum.bas')
            with open(program, 'wb') as handle:
                handle.write(PROGRAM)
            for name, data in (('two numbers', b'5\n7\n'),
                               ('a file larger than a pipe', b'5\n7\n' + b' ' * 200000)):
                with self.subTest(name):
                    path = os.path.join(folder, 'input')
                    with open(path, 'wb') as handle:
                        handle.write(data)
                    on_time = self.run_held_back(0, path, program)
                    self.assertEqual(on_time[:2], (0, b'5 \n\r12 \n\r'), on_time[2])
                    self.assertIn(b'machine cycles', on_time[2])
                    late = self.run_held_back(0.5, path, program)
                    self.assertEqual(late, on_time)


if __name__ == '__main__':
    unittest.main(verbosity=2)
