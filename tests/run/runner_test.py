#!/usr/bin/env python3
"""Tests of quillet-run: outcomes, errors in BASIC terms, live input and
output, trace, variables, cycles, chips, names, the checker hook, files and
the installed layout.

Usage: runner_test.py --runner RUNNER --quillet QUILLET
                      [--cmake CMAKE --build-dir BUILD] [unittest options]
"""

import os
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import unittest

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
            self.assertIn(text, result.stderr.decode('latin-1'))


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
        for title, text, options, status, message, output in cases:
            with self.subTest(title):
                self.program(text)
                result = self.run_program('p.bas', *options)
                self.assertEqual(result.returncode, status, result.stderr)
                self.assertEqual(result.stdout, output)
                errors = result.stderr.decode('latin-1')
                if message is None:
                    self.assertEqual(errors, '')
                else:
                    self.assertTrue(errors.startswith(message), errors)
                    self.assertEqual(errors.count('\n'), 1, 'one line')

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
                                       ['-t', '1'], 124)):
            with self.subTest(status=status):
                result = self.run_program(self.program(text), '--vars', *options)
                self.assertEqual(result.returncode, status, result.stderr)
                lines = [line for line in result.stderr.decode().splitlines()
                         if ' = ' in line]
                self.assertEqual(lines, ['X = 7', 'I = 3'] if status == 0
                                 else ['X = 6', 'Cnt = 3'])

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
        for name in ('longprog.asm', 'longprog.ihx', 'longprog.s', 'longprog.lst',
                     'longprog.map'):
            self.assertTrue(os.path.isfile(os.path.join(self.folder, name)), name)
        self.assertFalse(os.path.exists(os.path.join(self.folder, 'longprogramname.ihx')))
        with open(os.path.join(self.folder, 'longprog.ihx')) as handle:
            self.assertEqual(handle.readlines()[-1].strip(), ':00000001FF')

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

    def test_the_checker_runs_between_compiling_and_assembling(self):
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
                with open(self.calls) as handle:
                    self.assertEqual(handle.read(), 'p.bas -l %s\n' % library)
        result = subprocess.run([sys.executable, SETTINGS['--runner'], '--quillet', self.quillet,
                                 program, '--no-check'], stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, timeout=60)
        self.assertEqual(result.returncode, 0, result.stderr)
        with open(self.calls) as handle:
            self.assertEqual(len(handle.readlines()), 1, 'not called with --no-check')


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


if __name__ == '__main__':
    args = sys.argv[1:]
    while args and args[0] in ('--runner', '--quillet', '--cmake', '--build-dir'):
        SETTINGS[args[0]] = os.path.abspath(args[1]) if args[0] != '--cmake' else args[1]
        args = args[2:]
    unittest.main(argv=[sys.argv[0]] + args)
