#!/usr/bin/env python3
"""Tests of quillet-run: outcomes, errors in BASIC terms, live input and
output, trace, variables, cycles, chips, names, the checker hook, files and
the installed layout; hostile names, refusals that keep the user's files,
signals and closed outputs, the checker first, the 64 KB of code memory.

Usage: runner_test.py --runner RUNNER --quillet QUILLET
                      [--cmake CMAKE --build-dir BUILD] [--part K/N] [unittest options]
"""

import os
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
import unittest

import test_parts
from intel_hex import image_memory

SETTINGS = {}
NEWLINE = b'\n\r'   # what PRINT and TITLE send at the end of a line


def write(path, text, mode=0o644):
    with open(path, 'w', newline='') as handle:
        handle.write(text)
    os.chmod(path, mode)
    return path


def image_bytes(path):
    memory = image_memory(path)
    return bytes(memory[address] for address in sorted(memory))


class RunnerCase(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix='runner_test.')
        self.addCleanup(shutil.rmtree, self.folder, True)

    def program(self, text, name='p.bas'):
        return write(os.path.join(self.folder, name), text)

    def command(self, *args, runner=None, quillet=True):
        # The checker beside the compiler has tests of its own: here the
        # runner's own reports are under test (CheckerTest tests the hook).
        command = [sys.executable, runner or SETTINGS['--runner'], '--no-check']
        if quillet:
            command += ['--quillet', SETTINGS['--quillet']]
        return command + list(args)

    def run_program(self, *args, runner=None, env=None, quillet=True, timeout=60):
        return subprocess.run(self.command(*args, runner=runner, quillet=quillet),
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env,
                              cwd=self.folder, timeout=timeout)

    def assertFails(self, result, status, *texts):
        self.assertEqual(result.returncode, status, result.stderr)
        for text in texts:
            self.assertIn(text, result.stderr.decode('utf-8', 'replace'))


class OutcomeTest(RunnerCase):
    def test_every_way_a_run_ends(self):
        # (what, program, options, status, message start, serial output)
        cases = [
            ('normal end', '10 PRINT 3\n', [], 0, None, b'3 ' + NEWLINE),
            # Each GOSUB leaves 2 bytes; line 10's push overflows first, on a
            # stack that line 20's return addresses fill: line 20 is named.
            ('endless GOSUB recursion', '10 N = N + 1\n20 GOSUB 10\n', [], 7,
             'p.bas:2: error: line 20: stack overflow', b''),
            # The limits of the FOR in the subroutine fill the stack.
            ('GOTO out of a loop in a subroutine',
             '10 GOSUB 100\n20 END\n100 FOR I = 1 TO 2\n110 GOTO 100\n', [], 7,
             'p.bas:3: error: line 100: stack overflow', b''),
            # The RETURN pops the bytes below the empty stack: outside the code.
            ('RETURN without GOSUB', '10 PRINT 1\n20 RETURN\n', [], 7,
             'p.bas:2: error: line 20: RETURN without GOSUB', b'1 ' + NEWLINE),
            ('subroutine reached through END',
             '10 GOSUB 40\n20 PRINT 1\n30 END\n40 PRINT 2\n50 RETURN\n', [], 7,
             'p.bas:5: error: line 50: RETURN without GOSUB',
             b'2 ' + NEWLINE + b'1 ' + NEWLINE + b'2 ' + NEWLINE),
            # The RETURN takes the limit 3 and the call's high byte 0: 0x0300.
            ('RETURN inside a FOR loop',
             '10 GOSUB 100\n20 END\n100 FOR I = 1 TO 3\n110 RETURN\n', [], 7,
             'p.bas:4: error: line 110: RETURN at line 110 while the FOR I loop of line 100 '
             "is open (the RETURN takes the loop's limit for its return address and jumps "
             'outside its code, to 0x0300)', b''),
            ('GOTO out of a loop repeated', '10 PRINT 4\n20 FOR I = 1 TO 2\n30 GOTO 20\n', [],
             7, 'p.bas:2: error: line 20: stack overflow', b'4 ' + NEWLINE),
            ('jump to the reset address', '10 PRINT 7\n20 ASM\tljmp\t0\n', [], 7,
             'p.bas:2: error: line 20: the program jumped back to the reset address',
             b'7 ' + NEWLINE),
            ('invalid instruction', '10 PRINT 8\n20 ASM\t.db\th\'a5\n', [], 7,
             'p.bas:2: error: line 20: invalid instruction', b'8 ' + NEWLINE),
            ('endless loop', '10 PRINT 5\n20 X = X + 1 : GOTO 20\n', ['-t', '1'], 124,
             'p.bas:2: error: line 20: time limit of 1 s exceeded', b'5 ' + NEWLINE),
            # The way to stop: a line that jumps to itself ends the run.
            ('a line that jumps to itself', '10 PRINT 5\n20 GOTO 20\n30 PRINT 6\n', [], 0, None,
             b'5 ' + NEWLINE),
        ]
        def one_line_starting(errors, message):
            self.assertTrue(errors.startswith(message), errors)
            self.assertEqual(errors.count('\n'), 1, 'one line')
        self.check_ends(cases, (), one_line_starting)

    def check_ends(self, cases, options_of_all, check_message):
        """Each case (what, program, options, status, message or None,
        serial output) run as p.bas; check_message(errors, message) judges
        what a case with a message wrote on stderr."""
        for title, text, options, status, message, output in cases:
            with self.subTest(title):
                self.program(text)
                result = self.run_program('p.bas', *options_of_all, *options)
                self.assertEqual(result.returncode, status, result.stderr)
                self.assertEqual(result.stdout, output)
                errors = result.stderr.decode('latin-1')
                if message is None:
                    self.assertEqual(errors, '')
                else:
                    check_message(errors, message)

    def test_a_library_may_place_code_below_the_program(self):
        # An interrupt vector at 0x000B under a program moved up to 0x0100:
        # the program's lines still end where the library code behind them
        # begins, so its last line is still seen to stop the run.
        write(os.path.join(self.folder, 'vector.asm'), "\t.org\th'000b\ntimer0:\treti\n")
        # (what, program, options, status, the message's start (a pattern), serial output)
        cases = [
            ('a line that jumps to itself', '10 PRINT 1\n20 GOTO 20\n', [], 0, None,
             b'1 ' + NEWLINE),
            ('the same, optimised', '10 PRINT 1\n20 GOTO 20\n', ['-O'], 0, None,
             b'1 ' + NEWLINE),
            ('RETURN without GOSUB', '10 PRINT 2\n20 RETURN\n', [], 7,
             r'p\.bas:2: error: line 20: RETURN without GOSUB', b'2 ' + NEWLINE),
            ('the time limit names the line', '10 X = X + 1\n20 GOTO 10\n', ['-t', '1'], 124,
             r'p\.bas:[12]: error: line [12]0: time limit of 1 s exceeded', b''),
        ]
        self.check_ends(cases, ('-c', '0x100', '-l', 'vector.asm'),
                        lambda errors, message: self.assertRegex(errors, '^' + message))

    def test_how_deep_gosub_nests_depends_on_the_chip(self):
        # SP starts at 7 and each GOSUB adds 2; the push in line 20 overflows
        # when it enters with SP 127 (8051: 128 bytes) or 255 (8052): after
        # 60 or 124 GOSUBs, each of which counted N up once before. The
        # stack is full of line 30's return addresses: line 30 is named.
        program = os.path.basename(self.program('10 N = 0\n20 N = N + 1\n30 GOSUB 20\n'))
        for chip, count in (('8051', 60), ('8052', 124), (None, 124)):
            with self.subTest(chip=chip):
                result = self.run_program(program, '--vars', *(['--chip', chip] if chip else []))
                self.assertFails(result, 7, 'p.bas:3: error: line 30: stack overflow',
                                 '\nN = %d\n' % count)


class ErrorTest(RunnerCase):
    def test_assembler_and_linker_errors_name_the_basic_line(self):
        # (what, program, status, the message)
        cases = [
            ('syntax error', '10 PRINT 1\n20 X = \n', 2, 'p.bas:2: error: line 20: parse error'),
            ('GOTO a missing line', '10 PRINT 1\n20 GOTO 999\n', 4,
             'p.bas:2: error: line 20: GOTO 999: there is no line 999'),
            ('GOSUB a missing line', '10 GOSUB 50\n', 4,
             'p.bas:1: error: line 10: GOSUB 50: there is no line 50'),
            ('THEN with leading zeros', '10 IF (1 = 1) THEN 020\n20 END\n', 4,
             'p.bas:1: error: line 10: THEN 020: there is no line 020 (a THEN target keeps '
             'its leading zeros, so it does not reach line 20)'),
            ('NEXT without FOR', '10 PRINT 1\n20 NEXT I\n', 4,
             'p.bas:2: error: line 20: NEXT without an open FOR'),
            ('routine no library defines', '10 DELAY[5]\n', 4,
             'p.bas:1: error: line 10: no library defines the routine DELAY; libraries '
             'searched: sim.asm, serial.asm'),
            ('line number used twice', '10 PRINT 1\n30 PRINT 2\n20 PRINT 3\n30 PRINT 4\n', 4,
             'p.bas:4: error: line 30: line number 30 is used twice: lines 2 and 4 of the file'),
            ('variable named like a runtime routine', '10 PRINT 1\n20 basint = 1\n', 4,
             'p.bas:2: error: line 20: the variable basint has the name of a label of the '
             'library serial.asm'),
            ('variable named like the entry label', '10 X = START + 1\n', 4,
             "p.bas:1: error: line 10: the variable START has the name of the program's "
             'entry label start'),
            ('ASM label named like a runtime routine', '10 PRINT 1\n20 ASM title:\n', 4,
             'p.bas:2: error: line 20: the label title is also a label of the library '
             'serial.asm'),
            # The program's .memory leaves the translation in the data area;
            # sim.asm's label (line 10) can be data, its first instruction not.
            ('data area left open', '10 PRINT 1\n20 ASM\t.memory\n', 3,
             'sim.asm:11: error: only names, .rs and .org can follow .memory here'),
            # Its label is .L-25536; the message keeps the number as written.
            ('line number above 32767', '10 GOTO 040000\n040000 END\n', 3,
             'p.bas:2: error: line 040000: line number 040000 is above 32767: its label is '
             'printed as .L-25536, which the assembler rejects; use a number up to 32767'),
            ('global nothing defines', '10 PRINT 1\n20 ASM\t.globl\tnothere\n'
             '30 ASM\tlcall\tnothere\n', 5, 'p.bas:2: error: line 20: nothing defines nothere'),
        ]
        for title, text, status, message in cases:
            with self.subTest(title):
                self.program(text)
                result = self.run_program('p.bas')
                self.assertFails(result, status, message)
                self.assertEqual(result.stdout, b'')

    def test_libraries_of_ones_own(self):
        library = write(os.path.join(self.folder, 'mine.asm'), 'other:\n\tret\nprint:\n')
        self.program('10 DELAY[]\n')
        result = self.run_program('p.bas', '-l', library)
        self.assertFails(result, 4, 'libraries searched: sim.asm, serial.asm, %s' % library,
                         '%s:3: error: the label print is also a label of the library '
                         'serial.asm' % library)


class LiveTest(RunnerCase):
    def test_output_arrives_while_the_program_runs(self):
        program = self.program('10 PRINT 6\n20 X = X + 1 : GOTO 20\n')
        process = subprocess.Popen(self.command(program, '-t', '20'), stdout=subprocess.PIPE,
                                   stderr=subprocess.DEVNULL, cwd=self.folder)
        self.addCleanup(process.stdout.close)
        self.addCleanup(process.kill)
        start = time.monotonic()
        first = process.stdout.read(len(b'6 ' + NEWLINE))
        self.assertEqual(first, b'6 ' + NEWLINE)
        self.assertLess(time.monotonic() - start, 10, 'output held back until the time limit')
        process.kill()
        process.wait(timeout=10)

    def test_read_from_standard_input_a_value_at_a_time(self):
        program = self.program('10 READ X\n20 PRINT X\n30 READ Y\n40 PRINT X + Y\n')
        process = subprocess.Popen(self.command(program, '-i', '-', '-t', '30'),
                                   stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                   stderr=subprocess.PIPE, cwd=self.folder)
        self.addCleanup(process.stderr.close)
        self.addCleanup(process.stdout.close)
        self.addCleanup(process.kill)
        timer = threading.Timer(40, process.kill)
        timer.start()
        self.addCleanup(timer.cancel)
        process.stdin.write(b'4\n')
        process.stdin.flush()
        # The second value is sent only once the first has been printed back.
        self.assertEqual(process.stdout.read(len(b'4 ' + NEWLINE)), b'4 ' + NEWLINE)
        process.stdin.write(b'5\n')
        process.stdin.close()
        self.assertEqual(process.stdout.read(), b'9 ' + NEWLINE)
        self.assertEqual(process.wait(timeout=30), 0, process.stderr.read())


class SeeingTheRunTest(RunnerCase):
    PROGRAM = ('10 GOSUB 100\n20 FOR I = 1 TO 2\n30 IF (I = 2) THEN 50\n40 PRINT I\n'
               '50 NEXT I\n60 GOTO 200\n100 X = 7\n110 RETURN\n200 END\n')

    def test_trace_shows_each_line_as_it_starts(self):
        # The loop jumps back into line 20, behind its limit, so 30 comes
        # next; 200 (END) has no code: the runtime's stop follows line 60.
        result = self.run_program(self.program(self.PROGRAM), '--trace')
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stderr.decode().split(),
                         ['[%d]' % n for n in (10, 100, 110, 20, 30, 40, 50, 30, 50, 60)])
        self.assertEqual(result.stdout, b'1 ' + NEWLINE)

    def test_trace_ends_at_the_line_that_stops_the_program(self):
        result = self.run_program(self.program('10 PRINT 1\n20 GOTO 20\n'), '--trace')
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stderr, b'[10]\n[20]\n')

    def test_trace_of_an_endless_loop_ends_at_the_time_limit(self):
        self.program('10 X = X + 1\n20 GOTO 10\n')
        start = time.monotonic()
        result = self.run_program('p.bas', '--trace', '-t', '2')
        self.assertLess(time.monotonic() - start, 20)
        lines = result.stderr.decode().splitlines()
        self.assertEqual(result.returncode, 124, lines[-1:])
        self.assertTrue(lines[-1].startswith('p.bas:'), lines[-1])
        self.assertIn(': time limit of 2 s exceeded', lines[-1])
        self.assertGreater(len(lines), 100)
        self.assertEqual(set(lines[:-1]), {'[10]', '[20]'})
        self.assertEqual(lines[:4], ['[10]', '[20]', '[10]', '[20]'])

    def test_variables_at_the_end_in_data_segment_order(self):
        # The data segment lists the most recently seen name first.
        for text, options, status in ((self.PROGRAM, [], 0),
                                      ('10 Cnt = 3\n20 X = Cnt * 2 : GOTO 20\n',
                                       ['-t', '1'], 124),
                                      # s51 shows the byte 32 as a blank at its row's end.
                                      ('10 Y = 32\n20 X = 32\n', [], 0)):
            with self.subTest(status=status):
                result = self.run_program(self.program(text), '--vars', *options)
                self.assertEqual(result.returncode, status, result.stderr)
                lines = [line for line in result.stderr.decode().splitlines()
                         if ' = ' in line]
                expected = {self.PROGRAM: ['X = 7', 'I = 3'],
                            '10 Y = 32\n20 X = 32\n': ['X = 32', 'Y = 32']}
                self.assertEqual(lines, expected.get(text, ['X = 6', 'Cnt = 3']))

    def test_cycles_of_one_more_loop_pass(self):
        # A pass of an empty loop that goes on: mov dptr (2), movx (2),
        # inc (1), movx (2), pop (2), clr (1), dec (1), subb (1), jnz (2),
        # push (2), ljmp (2): 18 machine cycles.
        counts = []
        for limit in (9, 10):
            self.program('10 FOR I = 1 TO %d\n20 NEXT I\n' % limit)
            result = self.run_program('p.bas', '--cycles')
            self.assertEqual(result.returncode, 0, result.stderr)
            words = result.stderr.decode().split()
            self.assertEqual(words[0], 'p.bas:')
            self.assertEqual(words[2:4], ['machine', 'cycles,'])
            self.assertEqual(words[5:], ['ms', 'at', '11.0592', 'MHz'])
            cycles = int(words[1])
            self.assertAlmostEqual(float(words[4]), cycles * 12 / 11059.2, places=2)
            counts.append(cycles)
        self.assertEqual(counts[1] - counts[0], 18)


class NamesTest(RunnerCase):
    def test_files_take_the_compilers_name(self):
        program = self.program('10 PRINT 3\n', name='longprogramname.bas')
        result = self.run_program(program, '-k')
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stdout, b'3 ' + NEWLINE)
        self.assertEqual(result.stderr.decode(),
                         '%s: warning: the compiler cuts the name to longprog: the files are '
                         'longprog.asm and longprog.ihx\n' % program)
        for name in ('longprog.asm', 'longprog.ihx', 'longprog.s', 'longprog.s.lst',
                     'longprog.map'):
            self.assertTrue(os.path.isfile(os.path.join(self.folder, name)), name)
        self.assertFalse(os.path.exists(os.path.join(self.folder, 'longprogramname.ihx')))
        with open(os.path.join(self.folder, 'longprog.ihx')) as handle:
            self.assertEqual(handle.readlines()[-1].strip(), ':00000001FF')

    def test_the_name_warning_comes_before_a_translation_error(self):
        # The .asm is written while sdas8051 runs; a translation that fails
        # finds it written all the same, and the warning already shown.
        program = self.program('10 ASM .include "x"\n', name='longprogramname.bas')
        result = self.run_program(program)
        self.assertEqual(result.returncode, 3, result.stderr)
        self.assertEqual(result.stderr.decode(),
                         '%s: warning: the compiler cuts the name to longprog: the files are '
                         'longprog.asm and longprog.ihx\n'
                         '%s:1: error: line 10: unknown directive .include\n'
                         'quillet-run: translate step failed\n' % (program, program))
        self.assertTrue(os.path.isfile(os.path.join(self.folder, 'longprog.asm')))

    def test_another_source_that_cuts_to_the_same_name(self):
        self.program('10 PRINT 1\n', name='counting2.bas')
        self.program('10 PRINT 1\n', name='counting3.txt')
        program = self.program('10 PRINT 2\n', name='counting1.bas')
        result = self.run_program(program)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn('%s: warning: counting2.bas also compiles to counting.asm' % program,
                      result.stderr.decode())
        self.assertNotIn('counting3', result.stderr.decode())
        self.assertEqual(self.run_program(self.program('10 PRINT 1\n', name='other.bas')).stderr,
                         b'')


class CheckerTest(RunnerCase):
    """A stand-in quillet-check beside the compiler records how it was called."""

    def setUp(self):
        super().setUp()
        self.bin = os.path.join(self.folder, 'bin')
        os.makedirs(self.bin)
        self.quillet = os.path.join(self.bin, 'quillet')
        os.symlink(os.path.abspath(SETTINGS['--quillet']), self.quillet)
        self.calls = os.path.join(self.folder, 'calls')

    def checker(self, status, message):
        write(os.path.join(self.bin, 'quillet-check'),
              '#!/bin/sh\necho "$@" >> %s\necho "%s" >&2\nexit %d\n'
              % (self.calls, message, status), 0o755)

    def test_the_checker_runs_first_on_the_work_copy(self):
        library = write(os.path.join(self.folder, 'mine.asm'), 'mine:\n\tret\n')
        program = self.program('10 PRINT 1\n')
        # (checker status, runner status, serial output)
        for status, expected, output in ((0, 0, b'1 ' + NEWLINE), (1, 2, b''), (2, 1, b'')):
            with self.subTest(checker=status):
                if os.path.exists(self.calls):
                    os.remove(self.calls)
                self.checker(status, 'p.bas:1: warning: line 10: from the checker')
                result = subprocess.run(
                    [sys.executable, SETTINGS['--runner'], '--quillet', self.quillet,
                     'p.bas', '-l', library], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                    cwd=self.folder, timeout=60)
                self.assertFails(result, expected, 'p.bas:1: warning: line 10: from the checker')
                self.assertEqual(result.stdout, output)
                # The work copies under fixed names: no user text on its command line.
                with open(self.calls) as handle:
                    self.assertEqual(handle.read(), 'p.bas -l lib-1.asm\n')
        result = subprocess.run([sys.executable, SETTINGS['--runner'], '--quillet', self.quillet,
                                 program, '--no-check'], stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, timeout=60)
        self.assertEqual(result.returncode, 0, result.stderr)
        with open(self.calls) as handle:
            self.assertEqual(len(handle.readlines()), 1, 'not called with --no-check')


    def test_a_slow_checker_still_speaks_before_the_compiler(self):
        # The compiler, which runs beside it, fails at once on line 10.
        self.program('10 PRINT )\n')
        # (checker status, runner status, what stderr holds, in order)
        cases = [(0, 2, 'p.bas:1: warning: line 10: slow\np.bas:1: error: line 10: parse error\n'
                        'quillet-run: compile step failed\n'),
                 (1, 2, 'p.bas:1: warning: line 10: slow\nquillet-run: check step failed\n')]
        for status, expected, stderr in cases:
            with self.subTest(checker=status):
                write(os.path.join(self.bin, 'quillet-check'),
                      '#!/bin/sh\nsleep 0.5\necho "p.bas:1: warning: line 10: slow" >&2\n'
                      'exit %d\n' % status, 0o755)
                result = subprocess.run(
                    [sys.executable, SETTINGS['--runner'], '--quillet', self.quillet, 'p.bas'],
                    stdout=subprocess.PIPE, stderr=subprocess.PIPE, cwd=self.folder, timeout=60)
                self.assertEqual((result.returncode, result.stderr.decode(), result.stdout),
                                 (expected, stderr, b''))

    def test_the_checkers_names_are_the_users(self):
        # Its findings about the work copies name the user's files.
        write(os.path.join(self.bin, 'quillet-check'),
              '#!/bin/sh\necho "$1:1: warning: line 10: here" >&2\n'
              'echo "$3:2: warning: there" >&2\n', 0o755)
        program = self.program('10 PRINT 1\n', name='my prog.bas')
        library = write(os.path.join(self.folder, 'my lib.asm'), 'mine:\n\tret\n')
        result = subprocess.run([sys.executable, SETTINGS['--runner'], '--quillet', self.quillet,
                                 program, '-l', library], stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, timeout=60)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stderr.decode(), '%s:1: warning: line 10: here\n'
                                                 '%s:2: warning: there\n' % (program, library))


class BuiltCheckerTest(RunnerCase):
    """The quillet-check built beside the compiler, as the runner finds it."""

    def run_checked(self, source):
        checker = os.path.join(os.path.dirname(SETTINGS['--quillet']), 'quillet-check')
        if not os.path.isfile(checker):
            self.skipTest('no quillet-check beside the compiler')
        self.program(source)
        return subprocess.run([sys.executable, SETTINGS['--runner'], '--quillet',
                               SETTINGS['--quillet'], 'p.bas'], stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, cwd=self.folder, timeout=60)

    def test_the_checker_beside_the_compiler_stops_a_faulty_program(self):
        result = self.run_checked('10 PRINT 1\n20 GOTO 999\n')
        self.assertFails(result, 2, 'quillet-run: check step failed')
        self.assertTrue(result.stderr.startswith(b'p.bas:2: error: line 20: '), result.stderr)
        self.assertEqual(result.stdout, b'')

    def test_a_warning_is_shown_and_the_run_goes_on(self):
        result = self.run_checked('10 X = 300\n20 PRINT X\n')
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stderr, b'p.bas:1: warning: line 10: constant 300 is above 255: '
                                        b'the chip holds 44 (300 modulo 256)\n')
        self.assertEqual(result.stdout, b'44 ' + NEWLINE)


class FilesTest(RunnerCase):
    def test_hardware_image_has_no_simulator_stop(self):
        # jnb TI,$ / sjmp $: sim.asm's wait for the UART and the idle loop
        # where the runner's breakpoint ends the run
        stop = bytes.fromhex('3099fd80fe')
        program = self.program('10 PRINT 1\n')
        image = os.path.join(self.folder, 'p.ihx')
        result = self.run_program(program)
        self.assertEqual((result.returncode, result.stdout), (0, b'1 ' + NEWLINE))
        self.assertIn(stop, image_bytes(image))
        result = self.run_program(program, '--hardware', '--hex')
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertNotIn(stop, image_bytes(image))
        memory = image_memory(image)
        self.assertEqual(result.stdout.decode(), '%s: code 0x%04x-0x%04x, %d bytes\n' % (
            os.path.join(self.folder, 'p.ihx'), min(memory), max(memory), len(memory)))
        # The packed file holds the same bytes in full 16-byte records.
        packed = os.path.join(self.folder, 'p.hex')
        self.assertEqual(image_memory(packed), memory)
        with open(packed) as handle:
            records = [bytes.fromhex(line.strip()[1:]) for line in handle]
        self.assertTrue(all(record[0] == 16 for record in records[:-2]), records)

    def test_output_folder_and_a_long_path(self):
        deep = os.path.join(self.folder, *(['a_rather_long_folder_name'] * 5))
        os.makedirs(deep)
        program = write(os.path.join(deep, 'deep.bas'), '10 PRINT 4\n')
        out = os.path.join(self.folder, 'out')
        result = self.run_program(program, '-o', out)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stdout, b'4 ' + NEWLINE)
        self.assertTrue(os.path.isfile(os.path.join(out, 'deep.ihx')))
        self.assertTrue(os.path.isfile(os.path.join(out, 'deep.asm')))
        self.assertEqual(os.listdir(deep), ['deep.bas'])

    def test_concurrent_runs_sharing_an_output_folder(self):
        # Programs of one name and different lengths, run at once into one
        # -o: each run reads its own image, never another's (the stop of
        # line 5010, a jump to itself, is found in the image read back).
        out = os.path.join(self.folder, 'shared')
        processes = []
        for run in range(6):
            folder = os.path.join(self.folder, 'source%d' % run)
            os.makedirs(folder)
            program = write(os.path.join(folder, 'p.bas'),
                            ''.join('%d X = %d\n' % (10 + n, run) for n in range(run * 40))
                            + '5000 PRINT %d\n5010 GOTO 5010\n' % run)
            processes.append(subprocess.Popen(self.command(program, '-o', out, '-t', '20'),
                                              stdout=subprocess.PIPE, stderr=subprocess.PIPE))
        for run, process in enumerate(processes):
            stdout, stderr = process.communicate(timeout=120)
            self.assertEqual((process.returncode, stdout), (0, b'%d ' % run + NEWLINE), stderr)
        self.assertEqual(sorted(os.listdir(out)), ['p.asm', 'p.ihx'])

    def test_compiler_options_reach_the_compiler(self):
        program = self.program('10 X = 9\n20 PRINT MEM[64:0]\n')
        result = self.run_program(program, '-d', '0x4000', '-c', '0x0800')
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stdout, b'9 ' + NEWLINE)

    def test_compiler_from_the_environment(self):
        env = dict(os.environ, QUILLET=SETTINGS['--quillet'])
        result = self.run_program(self.program('10 PRINT 5\n'), env=env, quillet=False)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stdout, b'5 ' + NEWLINE)

    def test_usage_and_setup_errors(self):
        program = self.program('10 PRINT 1\n')
        cases = [
            ('no program', [], 'the following arguments are required'),
            ('missing program', [os.path.join(self.folder, 'none.bas')], 'no program'),
            ('missing input', [program, '-i', os.path.join(self.folder, 'none.in')],
             'no input file'),
            ('unknown option', [program, '-x'], 'unrecognized arguments: -x'),
            ('missing argument', [program, '-i'], 'argument -i: expected one argument'),
            ('time not a number', [program, '-t', 'soon'], '-t needs a number of seconds'),
            ('unknown chip', [program, '--chip', '8031'], "invalid choice: '8031'"),
            ('three libraries', [program, '-l', 'a', '-l', 'b', '-l', 'c'],
             'too many libraries: the runtime takes two'),
        ]
        for title, args, message in cases:
            with self.subTest(title):
                result = self.run_program(*args)
                self.assertFails(result, 1, message)
                self.assertTrue(result.stderr.startswith(b'usage: quillet-run '), result.stderr)
        result = subprocess.run([sys.executable, SETTINGS['--runner'], program, '--quillet',
                                 os.path.join(self.folder, 'none')], stderr=subprocess.PIPE,
                                timeout=60)
        self.assertFails(result, 1, 'no compiler at')

    def test_a_missing_tool_names_the_package(self):
        tools = os.path.join(self.folder, 'tools')
        os.makedirs(tools)
        program = self.program('10 PRINT 1\n')
        for present, missing, package in (([], 'sdas8051', 'sdcc'),
                                          (['sdas8051', 'sdld'], 's51', 'sdcc-ucsim')):
            with self.subTest(missing=missing):
                for name in present:
                    os.symlink(shutil.which(name), os.path.join(tools, name))
                result = self.run_program(program, env=dict(os.environ, PATH=tools))
                self.assertFails(result, 1, '%s not found: install the Debian packages sdcc '
                                 'and sdcc-ucsim' % missing, 'is in %s' % package)

    def test_installed_runner_finds_the_compiler_and_the_runtime(self):
        if '--build-dir' not in SETTINGS:
            self.skipTest('needs --cmake and --build-dir')
        prefix = os.path.join(self.folder, 'prefix')
        install = subprocess.run([SETTINGS['--cmake'], '--install', SETTINGS['--build-dir'],
                                  '--prefix', prefix], stdout=subprocess.PIPE,
                                 stderr=subprocess.STDOUT, timeout=120)
        self.assertEqual(install.returncode, 0, install.stdout)
        for name in ('bin/quillet', 'bin/quillet-run', 'bin/quillet-sdas',
                     'share/quillet/serial.asm', 'share/quillet/sim.asm',
                     'share/quillet/python/quillet_tools/runner.py'):
            self.assertTrue(os.path.isfile(os.path.join(prefix, name)), name)
        env = {key: value for key, value in os.environ.items()
               if key not in ('QUILLET', 'QUILLET_LIB')}
        env['PATH'] = os.pathsep.join(
            folder for folder in env.get('PATH', '').split(os.pathsep)
            if not os.path.isfile(os.path.join(folder, 'quillet')))
        result = self.run_program(self.program('10 TITLE ok\n'),
                                  runner=os.path.join(prefix, 'bin', 'quillet-run'),
                                  env=env, quillet=False)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stdout, b' ok' + NEWLINE)


class HostileNamesTest(RunnerCase):
    """Names a file system accepts, for the program, -i, -l and -o: each
    runs correctly, or is refused with a message before anything runs."""

    PROGRAM = '10 PRINT 7\n20 READ X\n30 PRINT MINE[X]\n40 GOTO 40\n'
    LIBRARY = 'MINE:\n\tinc\ta\n\tret\n'
    NAMES = ['a,b', 'in=x,port=47115', 'c\rquit ', 'n\nl', 'q"x', "q'x", 't\tb', 'se;mi', 'd$x',
             '-lead', 'sp ace', ' lead', 'ünï', 'abcdefghé', 'back\\sl']

    def test_every_name_runs(self):
        # Each name at once for the program, the input, the library and -o.
        for name in self.NAMES:
            with self.subTest(name=name):
                folder = tempfile.mkdtemp(dir=self.folder)
                program = write(os.path.join(folder, name + '.bas'), self.PROGRAM)
                data = write(os.path.join(folder, name + '.txt'), '4\n')
                library = write(os.path.join(folder, name + '.lib'), self.LIBRARY)
                out = os.path.join(folder, name)
                result = self.run_program('-i', data, '-l', library, '-o', out, '--', program)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(result.stdout, b'7 ' + NEWLINE + b'5 ' + NEWLINE)
                # The results take the compiler's cut of the name, after its
                # last '/' or '\' and its leading blanks.
                stem = os.fsdecode(os.fsencode(name.split('\\')[-1].lstrip(' '))[:8])
                self.assertEqual(sorted(os.listdir(out)), [stem + '.asm', stem + '.ihx'])
                for line in result.stderr.decode().splitlines():
                    self.assertIn(': warning: ', line)

    def test_no_name_reaches_another_programs_command_line(self):
        # Every program the runner starts is a stand-in that logs its
        # arguments, then runs the real one.
        bin_folder = os.path.join(self.folder, 'bin')
        os.makedirs(bin_folder)
        log = os.path.join(self.folder, 'arguments')
        compiler = os.path.abspath(SETTINGS['--quillet'])
        real = {'quillet': compiler,
                'quillet-check': os.path.join(os.path.dirname(compiler), 'quillet-check')}
        real.update({name: shutil.which(name) for name in ('sdas8051', 'sdld', 's51')})
        for name, path in real.items():
            if path and os.path.isfile(path):
                write(os.path.join(bin_folder, name), '#!/bin/sh\nprintf "%%s\\n" "$@" >> %s\n'
                      'exec %s "$@"\n' % (log, path), 0o755)
        name = 'in=x,port=1;q"'
        program = self.program(self.PROGRAM, 'c\rquit ' + name + '.bas')
        data = write(os.path.join(self.folder, name + '.txt'), '4\n')
        library = write(os.path.join(self.folder, name + '.lib'), self.LIBRARY)
        result = subprocess.run(
            [sys.executable, SETTINGS['--runner'], '--quillet', os.path.join(bin_folder, 'quillet'),
             '-i', data, '-l', library, '--', program], stdout=subprocess.PIPE,
            stderr=subprocess.PIPE, cwd=self.folder, timeout=60,
            env=dict(os.environ, PATH=bin_folder + os.pathsep + os.environ['PATH']))
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stdout, b'7 ' + NEWLINE + b'5 ' + NEWLINE)
        with open(log, 'rb') as handle:
            arguments = handle.read()
        self.assertIn(b'-losa', arguments)           # the assembler ran through the log
        for fragment in (b'quit', b'port', b';q', b'"', self.folder.encode()):
            self.assertNotIn(fragment, arguments)

    def test_names_that_are_refused(self):
        # (name, what the message says): refused before anything runs.
        cases = [('abcdefgé.bas', 'abcdefgé.bas: the compiler cuts the name to its first '
                                   '8 bytes, which splits the character é'),
                 ('.bas', '.bas: the name has no base name before its extension'),
                 ('a\nbcdefé.bas', 'a\\nbcdefé.bas: the compiler cuts the name')]
        for name, message in cases:
            with self.subTest(name=name):
                before = set(os.listdir(self.folder))
                program = self.program(self.PROGRAM, name)
                result = self.run_program('--', program)
                self.assertFails(result, 1, message)
                self.assertEqual(result.stderr.decode().count('\n'), 1, 'one line')
                self.assertEqual(set(os.listdir(self.folder)) - before, {name})
                os.remove(program)


class RefusalTest(RunnerCase):
    """A result that would replace an input of the run, or a place that
    cannot take the results: status 1, a message, nothing written."""

    def test_refusals_leave_the_inputs_as_they_were(self):
        program = '10 PRINT 1\n20 GOTO 20\n'
        # (what, files to make {name: text}, runner arguments, message)
        cases = [
            ('library named as the .asm', {'bits.bas': program, 'bits.asm': 'X:\n'},
             ['bits.bas', '-l', 'bits.asm'], 'Library is the output file: bits.asm.'),
            ('program named as the image', {'x.ihx': program}, ['x.ihx'],
             'Output file would overwrite the basic program: x.ihx.'),
            ('program named as the packed image', {'x.hex': program}, ['x.hex', '--hex'],
             'Output file would overwrite the basic program: x.hex.'),
            ('program named as the listing', {'x.lst': program}, ['x.lst', '--listing'],
             'Output file would overwrite the basic program: x.lst.'),
            ('program named as a kept file', {'x.sym': program}, ['x.sym', '-k'],
             'Output file would overwrite the basic program: x.sym.'),
            ('the profile named as the program', {'p.bas': program},
             ['p.bas', '--profile=p.bas'],
             'The profile would overwrite an input of the run: p.bas.'),
            ('the profile named as the image', {'p.bas': program},
             ['p.bas', '--profile=p.ihx'],
             'The profile would overwrite a result of the run: p.ihx.'),
            ('program named as the translation', {'x.s': program}, ['x.s', '-k'],
             'Output file would overwrite the basic program: x.s.'),
            ('input named as the image', {'p.bas': program, 'p.ihx': '1\n'},
             ['p.bas', '-i', 'p.ihx'], 'Output file would overwrite the input: p.ihx.'),
            ('input named as the .asm in -o', {'p.bas': program, 'o/p.asm': '1\n'},
             ['p.bas', '-i', 'o/p.asm', '-o', 'o'],
             'Output file would overwrite the input: o/p.asm.'),
            ('-o naming a file', {'p.bas': program, 'f': 'keep\n'}, ['p.bas', '-o', 'f'],
             'f is not a folder'),
            ('-o inside a file', {'p.bas': program, 'f': 'keep\n'}, ['p.bas', '-o', 'f/g'],
             'f is not a folder'),
            ('a result that is a folder', {'p.bas': program, 'p.ihx/x': ''}, ['p.bas'],
             'p.ihx is a folder'),
        ]
        for title, files, args, message in cases:
            with self.subTest(title):
                folder = tempfile.mkdtemp(dir=self.folder)
                for name, text in files.items():
                    os.makedirs(os.path.dirname(os.path.join(folder, name)), exist_ok=True)
                    write(os.path.join(folder, name), text)
                before = snapshot(folder)
                result = subprocess.run(self.command(*args), stdout=subprocess.PIPE,
                                        stderr=subprocess.PIPE, cwd=folder, timeout=60)
                self.assertFails(result, 1, 'quillet-run: ' + message)
                self.assertEqual(result.stderr.decode().count('\n'), 1, 'one line')
                self.assertEqual(snapshot(folder), before)

    def test_a_folder_that_takes_no_files(self):
        # The program's own folder and -o, read-only (as root: a read-only mount).
        for where in ('beside the program', '-o'):
            with self.subTest(where):
                locked = tempfile.mkdtemp(dir=self.folder)
                program = write(os.path.join(locked if where != '-o' else self.folder,
                                             'p.bas'), '10 PRINT 1\n')
                self.lock(locked)
                before = snapshot(self.folder)
                result = self.run_program(program, *(['-o', locked] if where == '-o' else []))
                self.assertFails(result, 1, 'quillet-run: cannot write in %s:' % locked)
                self.assertEqual(result.stderr.decode().count('\n'), 1, 'one line')
                self.assertEqual(snapshot(self.folder), before)
                self.unlock(locked)
                shutil.rmtree(locked)

    def test_a_full_disk(self):
        # -o on a file system of 16 KB: the .asm of 300 lines does not fit.
        full = tempfile.mkdtemp(dir=self.folder)
        if os.geteuid() != 0 or subprocess.run(
                ['mount', '-t', 'tmpfs', '-o', 'size=16k', 'tmpfs', full],
                stderr=subprocess.DEVNULL).returncode != 0:
            self.skipTest('needs a small file system mounted')
        self.addCleanup(subprocess.run, ['umount', full], check=True)
        program = self.program(''.join('%d X = X + %d\n' % (10 + n, n) for n in range(300)))
        result = self.run_program(program, '-o', full)
        self.assertFails(result, 1, 'quillet-run: cannot write %s: No space left on device'
                         % os.path.join(full, 'p.asm'))
        self.assertEqual(result.stderr.decode().count('\n'), 1, 'one line')
        self.assertEqual(os.listdir(full), [], 'no part of a file left')

    def lock(self, folder):
        if os.geteuid() != 0:
            os.chmod(folder, 0o555)
            return
        if subprocess.run(['mount', '--bind', folder, folder],
                          stderr=subprocess.DEVNULL).returncode != 0:
            self.skipTest('as root, a read-only folder needs a read-only mount')
        subprocess.run(['mount', '-o', 'remount,ro,bind', folder], check=True)

    def unlock(self, folder):
        if os.geteuid() == 0:
            subprocess.run(['umount', folder], check=True)
        else:
            os.chmod(folder, 0o755)

    def test_odd_numbers_and_arguments(self):
        program = self.program('10 PRINT 1\n')
        cases = [(['-t', 'inf'], 'not inf'), (['-t', '1e300'], 'not 1e300'),
                 (['-t', 'nan'], 'not nan'), (['-t', '0'], 'not 0'), (['-t', '-1'], 'not -1'),
                 (['-o', ''], '-o needs a folder name'),
                 (['-c', 'abc'], 'argument -c: an origin is a number, decimal or hexadecimal '
                                 'after 0x, not abc'),
                 (['-d', '100h'], 'argument -d: an origin is a number'),
                 (['-d', '-0x10'], 'argument -d: expected one argument')]
        for args, message in cases:
            with self.subTest(args=args):
                result = self.run_program(program, *args)
                self.assertFails(result, 1, message)
                self.assertEqual(result.stderr.decode().splitlines()[-1].count('quillet-run:'), 1)


def snapshot(folder):
    """{relative path: bytes} of every file below folder."""
    found = {}
    for top, _, files in os.walk(folder):
        for name in files:
            path = os.path.join(top, name)
            with open(path, 'rb') as handle:
                found[os.path.relpath(path, folder)] = handle.read()
    return found


class SignalsTest(RunnerCase):
    """A signal or a closed output: its status, no child left, no work folder."""

    def start(self, args, **streams):
        temporary = os.path.join(self.folder, 'tmp')
        os.makedirs(temporary, exist_ok=True)
        process = subprocess.Popen(self.command(*args), cwd=self.folder,
                                   env=dict(os.environ, TMPDIR=temporary), **streams)
        self.addCleanup(process.kill)
        return process, temporary

    def assertLeftNothing(self, process, temporary):
        self.assertEqual(os.listdir(temporary), [], 'a work folder is left')
        self.assertEqual(children_of(process.pid), [], 'a child process is left')

    def test_signals_end_the_run_and_everything_it_started(self):
        program = self.program('10 PRINT 6\n20 X = X + 1 : GOTO 20\n')
        for number, status in ((signal.SIGINT, 130), (signal.SIGTERM, 143),
                               (signal.SIGHUP, 129)):
            with self.subTest(signal=number):
                process, temporary = self.start([program, '-t', '60'], stdout=subprocess.PIPE,
                                                stderr=subprocess.PIPE)
                # Once the program runs (its first output), s51 is a child.
                self.assertEqual(process.stdout.read(len(b'6 ' + NEWLINE)), b'6 ' + NEWLINE)
                self.assertTrue(children_of(process.pid), 's51 runs')
                process.send_signal(number)
                self.assertEqual(process.wait(timeout=30), status)
                errors = process.stderr.read()
                process.stdout.close()
                process.stderr.close()
                self.assertNotIn(b'Traceback', errors)
                self.assertLeftNothing(process, temporary)

    def test_a_signal_while_the_compiler_runs(self):
        # A stand-in compiler that waits: the runner ends it.
        slow = write(os.path.join(self.folder, 'slow'), '#!/bin/sh\nsleep 60\n', 0o755)
        program = self.program('10 PRINT 1\n')
        temporary = os.path.join(self.folder, 'tmp')
        os.makedirs(temporary)
        process = subprocess.Popen(
            [sys.executable, SETTINGS['--runner'], '--no-check', '--quillet', slow, program],
            cwd=self.folder, env=dict(os.environ, TMPDIR=temporary), stderr=subprocess.PIPE)
        self.addCleanup(process.kill)
        deadline = time.monotonic() + 20
        while not children_of(process.pid) and time.monotonic() < deadline:
            time.sleep(0.05)
        self.assertTrue(children_of(process.pid), 'the compiler runs')
        process.send_signal(signal.SIGTERM)
        self.assertEqual(process.wait(timeout=30), 143)
        self.assertNotIn(b'Traceback', process.stderr.read())
        process.stderr.close()
        self.assertLeftNothing(process, temporary)

    def test_closed_outputs(self):
        # The image line on a closed stdout; a warning on a closed stderr.
        warned = self.program('10 PRINT 1\n', name='longprogramname.bas')
        for args, stream in (([self.program('10 PRINT 1\n'), '--hardware'], 'stdout'),
                             ([warned, '--hardware'], 'stderr')):
            with self.subTest(stream):
                reader, writer = os.pipe()
                os.close(reader)
                streams = {'stdout': subprocess.DEVNULL, 'stderr': subprocess.DEVNULL,
                           stream: writer}
                process, temporary = self.start(args, **streams)
                os.close(writer)
                self.assertEqual(process.wait(timeout=60), 141)
                self.assertLeftNothing(process, temporary)


def children_of(pid):
    """The process ids whose parent is pid."""
    found = []
    for entry in os.listdir('/proc'):
        try:
            with open('/proc/%s/stat' % entry, 'rb') as handle:
                fields = handle.read().rsplit(b')', 1)[1].split()
        except (OSError, IndexError):
            continue
        if int(fields[1]) == pid and fields[0] != b'Z':
            found.append(int(entry))
    return found


class CheckFirstTest(RunnerCase):
    """The checker speaks first; without it, the compiler's message at the
    physical line of the mistake."""

    def run_both(self, source):
        checker = os.path.join(os.path.dirname(SETTINGS['--quillet']), 'quillet-check')
        if not os.path.isfile(checker):
            self.skipTest('no quillet-check beside the compiler')
        self.program(source)
        checked = subprocess.run([sys.executable, SETTINGS['--runner'], '--quillet',
                                      SETTINGS['--quillet'], 'p.bas'], stdout=subprocess.PIPE,
                                     stderr=subprocess.PIPE, cwd=self.folder, timeout=60)
        return checked, self.run_program('p.bas')

    def test_a_syntax_error_is_told_once_at_its_line(self):
        # (source, the checker's message, the compiler's, mapped)
        cases = [
            ('10 X = 1\nPRINT X\n20 GOTO 20\n',
             "p.bas:2: error: line 10: syntax error at 'PRINT': a statement needs a line "
             "number, or ':' to continue the line before it",
             'p.bas:2: error: line 10: parse error'),
            ('10 PRINT 1\n20 PRINT "Hello"\n30 GOTO 30\n',
             "p.bas:2: error: line 20: syntax error at '\"': PRINT prints numbers only; "
             'for text write TITLE Hello',
             'p.bas:2: error: line 20: parse error'),
        ]
        for source, hint, compiler in cases:
            with self.subTest(source=source):
                checked, unchecked = self.run_both(source)
                self.assertFails(checked, 2, hint)
                self.assertEqual(checked.stderr.decode().count(hint), 1)
                self.assertNotIn('parse error', checked.stderr.decode())
                self.assertEqual(checked.stdout, b'')
                self.assertFails(unchecked, 2, compiler)
                self.assertEqual(unchecked.stderr.decode(),
                                 compiler + '\nquillet-run: compile step failed\n')

    def test_a_cr_alone_ends_a_physical_line(self):
        # The compiler drops the CR (the remark reads 'ab'); an editor shows
        # three lines, and the RETURN on the third.
        result = self.run_program(self.program('10 REM a\rb\n20 RETURN\n'))
        self.assertFails(result, 7, 'p.bas:3: error: line 20: RETURN without GOSUB')


class CodeMemoryTest(RunnerCase):
    """Code past the 64 KB of code memory is refused at the link."""

    def test_both_sides_of_the_end(self):
        # Each 'Y = Y + 1' is 16 bytes: mov dptr,#Y (3), movx (1), push (2),
        # mov a,#1 (2), push (2), pop b (2), pop acc (2), add (1), movx (1).
        def lines(count):
            return '10 Y = 0\n' + ''.join('%d Y = Y + 1\n' % (20 + n) for n in range(count))
        # (what, source, options, status, message)
        cases = [
            ('fits', '10 PRINT 1\n20 GOTO 20\n', ['-c', '0xff00'], 0, None),
            ('code from an origin past the end', '10 PRINT 1\n20 GOTO 20\n', ['-c', '0x10000'],
             5, 'p.bas:1: error: line 10: the code passes the end of code memory (64 KB) here'),
            ('a line that crosses the end', '10 PRINT 1\n20 GOTO 20\n', ['-c', '0xfff0'], 5,
             'p.bas:2: error: line 20: the code passes the end of code memory (64 KB) here'),
            ('many lines', lines(5000), [], 5,
             'the code passes the end of code memory (64 KB) here'),
            ('many lines that fit', lines(3000), [], 0, None),
        ]
        for title, source, options, status, message in cases:
            for hardware in ([], ['--hardware']):
                with self.subTest(title, hardware=hardware):
                    for name in ('p.ihx', 'p.asm'):
                        if os.path.exists(os.path.join(self.folder, name)):
                            os.remove(os.path.join(self.folder, name))
                    self.program(source)
                    result = self.run_program('p.bas', *(options + hardware), '-t', '30')
                    if status == 0:
                        self.assertEqual(result.returncode, 0, result.stderr)
                        continue
                    self.assertFails(result, status, message,
                                     'quillet-run: link step failed')
                    self.assertEqual(result.stdout, b'')
                    self.assertFalse(os.path.exists(os.path.join(self.folder, 'p.ihx')))



class OptimiseTest(RunnerCase):
    """-O: the optimised program does what the compiled one does, at the same
    lines, in no more cycles, from a smaller .asm."""

    def test_same_run_fewer_cycles(self):
        # A GOSUB in a loop, a signed IF, MEM, READ and a line that stops.
        source = ('5 S = 0\n10 READ N\n20 FOR I = 1 TO N\n30 GOSUB 100\n40 NEXT I\n'
                  '50 IF (S > 100) THEN 70\n60 PRINT S\n70 MEM[1:I] = S\n'
                  '80 PRINT MEM[1:I], S;\n90 GOTO 90\n100 S = S + I * 2\n110 RETURN\n')
        self.program(source)
        write(os.path.join(self.folder, 'in.txt'), '9\n')
        runs = []
        for options in ([], ['-O']):
            result = self.run_program('p.bas', '-i', 'in.txt', '--trace', '--vars',
                                      '--cycles', *options)
            self.assertEqual(result.returncode, 0, result.stderr[-2000:])
            with open(os.path.join(self.folder, 'p.asm'), 'rb') as handle:
                runs.append((result, len(handle.read())))
        (plain, plain_size), (optimised, optimised_size) = runs
        # S = 2 * (1 + ... + 9) = 90, not above 100: PRINT S, then line 80.
        self.assertEqual(plain.stdout, b'90 ' + NEWLINE + b'90 90 ')
        self.assertEqual(optimised.stdout, plain.stdout)
        lines = [text for text in plain.stderr.decode().splitlines() if 'cycles' not in text]
        self.assertEqual([text for text in optimised.stderr.decode().splitlines()
                          if 'cycles' not in text], lines)
        self.assertIn('S = 90', lines)
        cycles = [int(result.stderr.decode().rsplit(': ', 1)[1].split()[0])
                  for result in (plain, optimised)]
        self.assertLess(cycles[1], cycles[0])
        self.assertLess(optimised_size, plain_size)

    def test_an_error_in_a_kept_routine_is_told_at_its_library_line(self):
        # -O leaves out the routine before it: the assembler's line is still
        # traced back to line 6 of the library, not to where it now stands.
        self.program('10 USED[1]\n20 GOTO 20\n')
        write(os.path.join(self.folder, 'lib.asm'),
              'UNUSED:\n\tnop\n\tret\n\nUSED:\n\tmov\ta,@r9\n\tret\n')
        for options in ([], ['-O']):
            with self.subTest(options=options):
                result = self.run_program('p.bas', '-l', 'lib.asm', *options)
                self.assertFails(result, 4, 'lib.asm:6: error: ',
                                 'quillet-run: assemble step failed')

    def test_variables_kept_in_registers_are_shown_at_every_stop(self):
        # -O keeps each loop's variable in a register while the loop runs;
        # --vars shows its value wherever the run stops, as without -O.
        # (what, program, input, options, status with -O, the variables)
        cases = [
            # Line 20 waits for ever once I is 7 (without -O the runner sees
            # a line that jumps to itself there, and stops with status 0).
            ('the time limit inside the loop',
             '10 FOR I = 5 TO 9\n20 IF (I = 7) THEN 20\n30 NEXT I\n', None, ['-t', '1'], 124,
             ['I = 7']),
            # The third call, at I = 5, recurses at line 200 until the stack is full.
            ('a stack overflow in a subroutine the loop calls',
             '5 N = 0\n10 FOR I = 3 TO 9\n20 GOSUB 100\n30 NEXT I\n40 GOTO 300\n'
             '100 N = N + 1\n110 IF (N = 3) THEN 200\n120 RETURN\n200 GOSUB 200\n300 END\n',
             None, [], 7, ['I = 5', 'N = 3']),
            # Two numbers: the third READ, at I = 3, finds the input ended.
            ('READ at the end of the input', '10 FOR I = 1 TO 9\n20 READ X\n30 NEXT I\n',
             '4 5\n', [], 8, ['X = 5', 'I = 3']),
            ('the loop\'s end', '5 S = 0\n10 FOR I = 1 TO 4\n20 S = S + I\n30 NEXT I\n', None,
             [], 0, ['I = 5', 'S = 10']),
            ('a GOTO out of the loop',
             '5 S = 0\n10 FOR I = 1 TO 9\n20 IF (I = 4) THEN 50\n30 S = S + I\n40 NEXT I\n'
             '50 GOTO 50\n', None, [], 0, ['I = 4', 'S = 6']),
        ]
        for what, text, data, options, status, variables in cases:
            self.program(text)
            if data is not None:
                options = options + ['-i', write(os.path.join(self.folder, 'in.txt'), data)]
            for optimise in (False, True):
                with self.subTest(what, optimise=optimise):
                    result = self.run_program('p.bas', '--vars', *(options + ['-O'] * optimise))
                    shown = [line for line in result.stderr.decode().splitlines()
                             if ' = ' in line]
                    self.assertEqual(shown, variables, result.stderr)
                    if optimise:
                        self.assertEqual(result.returncode, status, result.stderr)
                        with open(os.path.join(self.folder, 'p.asm'), 'rb') as handle:
                            # The NEXT steps the register, not the byte.
                            self.assertRegex(handle.read(), rb'\tinc\tr[2-7]\r?\n')


    def test_a_loop_whose_variable_is_in_a_register_is_named_by_it(self):
        # The FOR line loads no address of I with -O; the message still names it.
        self.program('10 FOR I = 1 TO 2\n20 X = I\n30 GOTO 10\n40 NEXT I\n')
        result = self.run_program('p.bas', '-O', '--vars')
        self.assertFails(result, 7, 'p.bas:1: error: line 10: stack overflow (the FOR I loop of '
                         'line 10 is opened again and again', '\nX = 1\nI = 1\n')
        with open(os.path.join(self.folder, 'p.asm'), 'rb') as handle:
            self.assertRegex(handle.read(), rb'\tmov\tr[2-7],#1\r?\n')

if __name__ == '__main__':
    args = sys.argv[1:]
    while args and args[0] in ('--runner', '--quillet', '--cmake', '--build-dir'):
        SETTINGS[args[0]] = os.path.abspath(args[1]) if args[0] != '--cmake' else args[1]
        args = args[2:]
    test_parts.main([sys.argv[0]] + args)
