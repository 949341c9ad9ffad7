#!/usr/bin/env python3
"""End-to-end tests of how a run on s51 ends: what s51 is given, every byte
of the output however it is read, closed pipes, reports at every size, the
stop address, and READ at the end of the input.

Usage: run_outcomes_test.py --runner RUNNER --quillet QUILLET [--part K/N] [unittest options]
"""

import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

import test_parts

SETTINGS = {}
NEWLINE = b'\n\r'   # what PRINT sends at the end of a line

# Runs the runner with the s51 session watched: its argument vector, every
# command it is given (setup file and typed), and its open files at the start.
RECORDER = r'''
import json, os, sys
sys.path.insert(0, os.path.dirname(os.path.realpath(sys.argv[1])))
from quillet_tools import runner, s51_session
record = {'argv': [], 'commands': [], 'fds': []}
Popen = s51_session.subprocess.Popen
def popen(command, **kw):
    if command[0] != 's51':
        return Popen(command, **kw)
    record['argv'].append(list(command))
    with open(os.path.join(kw['cwd'], s51_session.SETUP_FILE)) as handle:
        record['commands'] += handle.read().splitlines()
    return Popen(command, **kw)
s51_session.subprocess.Popen = popen
ready = s51_session.Session.ready
def watched_ready(self, *args):
    answers = ready(self, *args)
    folder = '/proc/%d/fd' % self.process.pid
    for fd in os.listdir(folder):
        try:
            record['fds'].append(os.readlink(os.path.join(folder, fd)))
        except OSError:
            pass
    return answers
s51_session.Session.ready = watched_ready
write = os.write
def typed(fd, data):
    if isinstance(data, bytes) and os.isatty(fd):
        record['commands'] += data.decode('latin-1').splitlines()
    return write(fd, data)
s51_session.os.write = typed
try:
    status = runner.main(sys.argv[3:], tool_dir=os.path.dirname(os.path.realpath(sys.argv[1])))
finally:
    with open(sys.argv[2], 'w') as handle:
        json.dump(record, handle)
sys.exit(status)
'''

HOSTILE = ['a,port=47115', 'my,input.txt', 'cr\rquit ', 'lf\nkill', 'quo"te\'s', 'tab\there',
           'semi;colon', 'dollar$HOME', '-leading', 'with spaces', 'ütf-8 ñame']


def write(path, data):
    with open(path, 'wb') as handle:
        handle.write(data.encode() if isinstance(data, str) else data)
    return path


def s51_processes(folder):
    """The s51 processes whose working folder lies in folder."""
    found = []
    for pid in filter(str.isdigit, os.listdir('/proc')):
        try:
            cwd = os.readlink('/proc/%s/cwd' % pid)
            with open('/proc/%s/comm' % pid) as handle:
                name = handle.read().strip()
        except OSError:
            continue
        if name == 's51' and cwd.startswith(folder):
            found.append(pid)
    return found


class RunCase(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix='run_outcomes.')
        self.addCleanup(shutil.rmtree, self.folder, True)
        # The runner's work folders go here, so that what is left is seen.
        self.tmp = os.path.join(self.folder, 'tmp')
        os.makedirs(self.tmp)
        self.env = dict(os.environ, TMPDIR=self.tmp)

    def program(self, text, name='p.bas'):
        return write(os.path.join(self.folder, name), text)

    def command(self, *args):
        return [sys.executable, SETTINGS['--runner'], '--no-check',
                '--quillet', SETTINGS['--quillet']] + list(args)

    def run_program(self, *args, stdin=subprocess.DEVNULL, timeout=60):
        return subprocess.run(self.command(*args), stdin=stdin, stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, cwd=self.folder, env=self.env,
                              timeout=timeout)

    def assertNothingLeft(self):
        deadline = time.monotonic() + 5
        while s51_processes(self.folder) and time.monotonic() < deadline:
            time.sleep(0.05)
        self.assertEqual(s51_processes(self.folder), [])
        self.assertEqual(os.listdir(self.tmp), [])


class WhatS51IsGivenTest(RunCase):
    def test_no_user_text_reaches_s51_and_no_port_opens(self):
        self.program('10 READ X\n20 PRINT X\n30 GOTO 30\n')
        for name in HOSTILE:
            with self.subTest(name=name):
                input_file = write(os.path.join(self.folder, name + '.in'), '7\n')
                out = os.path.join(self.folder, name)
                record = os.path.join(self.folder, 'record.json')
                result = subprocess.run(
                    [sys.executable, '-c', RECORDER, SETTINGS['--runner'], record,
                     '--no-check', '--quillet', SETTINGS['--quillet'], 'p.bas', '-i', input_file,
                     '-o', out, '--vars'],
                    stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                    cwd=self.folder, env=self.env, timeout=60)
                self.assertEqual((result.returncode, result.stdout), (0, b'7 ' + NEWLINE),
                                 result.stderr)
                self.assertTrue(os.path.isfile(os.path.join(out, 'p.ihx')))
                with open(record) as handle:
                    seen = json.load(handle)
                self.assertEqual(seen['argv'], [['s51', '-t', '8052', '-P', '-b', '-C',
                                                 'setup.cmd', '-S',
                                                 'in=serial.in,out=serial.out']])
                self.assertIn('file "image.ihx"', seen['commands'])
                fragments = [part for part in name.replace('\r', ' ').replace('\n', ' ')
                             .split() if len(part) > 2]
                for command in seen['commands']:
                    self.assertRegex(command, r'\A[ -~]*\Z')
                    for part in fragments:
                        self.assertNotIn(part, command)
                self.assertTrue(seen['fds'])
                self.assertFalse([fd for fd in seen['fds'] if fd.startswith('socket:')],
                                 seen['fds'])
        self.assertNothingLeft()


class OutputTest(RunCase):
    # 2,000 lines of '123 \n\r' at 9600 baud: 12,000 bytes, three times the pipe
    LINES = '10 FOR I = 1 TO 8\n20 FOR J = 1 TO 250\n30 PRINT 123\n40 NEXT J\n50 NEXT I\n'

    def test_a_slow_reader_gets_every_byte(self):
        self.program(self.LINES)
        process = subprocess.Popen(self.command('p.bas'), stdout=subprocess.PIPE,
                                   stderr=subprocess.PIPE, cwd=self.folder, env=self.env)
        self.addCleanup(process.kill)
        # The smallest pipe: the output fills it at once, then waits for the reader.
        import fcntl
        fcntl.fcntl(process.stdout.fileno(), 1031, 4096)   # F_SETPIPE_SZ
        time.sleep(6)
        output = process.stdout.read()
        self.assertEqual(process.wait(timeout=30), 0, process.stderr.read())
        self.assertEqual(output, (b'123 ' + NEWLINE) * 2000)
        process.stderr.close()
        process.stdout.close()
        self.assertNothingLeft()

    def test_the_time_limit_ends_a_run_whose_reader_stalls(self):
        self.program('10 PRINT 77\n20 GOTO 10\n')
        start = time.monotonic()
        process = subprocess.Popen(self.command('p.bas', '-t', '1'), stdout=subprocess.PIPE,
                                   stderr=subprocess.PIPE, cwd=self.folder, env=self.env)
        self.addCleanup(process.kill)
        time.sleep(3)
        output = process.stdout.read()
        errors = process.stderr.read()
        self.assertEqual(process.wait(timeout=30), 124, errors)
        self.assertLess(time.monotonic() - start, 20)
        # Mostly in the runtime's PRINT, which line 10 called.
        self.assertRegex(errors, rb'^p\.bas:(1: error: line 10|2: error: line 20): time limit '
                                 rb'of 1 s exceeded')
        # Everything produced until the limit, with no gap.
        self.assertGreater(len(output), 1000)
        self.assertEqual(output, ((b'77 ' + NEWLINE) * (len(output) // 5 + 1))[:len(output)])
        process.stderr.close()
        process.stdout.close()
        self.assertNothingLeft()

    def test_a_closed_stdout_or_stderr_stops_the_run(self):
        self.program('10 PRINT 5\n20 GOTO 10\n')
        # (what, options, the stream closed)
        for title, options, closed in (('stdout', [], 'stdout'),
                                       ('stderr with --trace', ['--trace'], 'stderr')):
            with self.subTest(title):
                start = time.monotonic()
                process = subprocess.Popen(self.command('p.bas', '-t', '30', *options),
                                           stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                           cwd=self.folder, env=self.env)
                self.addCleanup(process.kill)
                kept, gone = ((process.stderr, process.stdout) if closed == 'stdout'
                              else (process.stdout, process.stderr))
                gone.readline()
                gone.close()
                self.assertEqual(process.wait(timeout=20), 141)
                self.assertLess(time.monotonic() - start, 15)
                rest = kept.read()
                kept.close()
                self.assertNotIn(b'Traceback', rest)
                if closed == 'stdout':
                    self.assertEqual(rest, b'')
                self.assertNothingLeft()

    def test_an_interrupt_ends_s51_too(self):
        self.program('10 PRINT 5\n20 GOTO 10\n')
        # SIGTERM and SIGHUP end a runner without handlers at once: s51 sees
        # its console close and ends too.
        for sig in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
            with self.subTest(signal=sig):
                process = subprocess.Popen(self.command('p.bas', '-t', '30'),
                                           stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                           cwd=self.folder, env=self.env)
                self.addCleanup(process.kill)
                process.stdout.readline()
                process.send_signal(sig)
                process.wait(timeout=20)
                process.stdout.close()
                self.assertNotIn(b'Traceback', process.stderr.read())
                process.stderr.close()
                deadline = time.monotonic() + 5
                while s51_processes(self.folder) and time.monotonic() < deadline:
                    time.sleep(0.05)
                self.assertEqual(s51_processes(self.folder), [])

    def test_only_the_main_thread_takes_a_signal(self):
        # The kernel gives a signal sent to the runner to any thread that
        # does not block it; its handler runs only in the main thread, once
        # that wakes. A helper thread that took it would leave the main
        # thread asleep until the time limit, s51 running.
        self.program('10 PRINT 5\n20 GOTO 10\n')
        process = subprocess.Popen(self.command('p.bas', '-t', '30'), stdout=subprocess.PIPE,
                                   stderr=subprocess.PIPE, cwd=self.folder, env=self.env)
        self.addCleanup(process.kill)
        process.stdout.readline()      # the program runs: s51, the pump, the writer are up
        helpers = {}
        for tid in os.listdir('/proc/%d/task' % process.pid):
            if int(tid) == process.pid:
                continue
            try:
                with open('/proc/%d/task/%s/status' % (process.pid, tid)) as handle:
                    fields = dict(line.split(':', 1) for line in handle if ':' in line)
            except OSError:
                continue                # a thread that has ended since it was listed
            helpers[tid] = int(fields['SigBlk'], 16)
        self.assertGreaterEqual(len(helpers), 2)    # at least the pump and the writer
        for sig in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
            for tid, blocked in helpers.items():
                self.assertTrue(blocked >> (sig - 1) & 1, 'thread %s takes %s' % (tid, sig.name))
        process.send_signal(signal.SIGINT)
        self.assertEqual(process.wait(timeout=20), 130)
        process.stdout.close()
        process.stderr.close()


def assignments(count, first=1):
    """A program of count lines, each setting a variable of its own."""
    return ''.join('%d V%d = %d\n' % (first + line, line, line % 256) for line in range(count))


class ReportsAtEverySizeTest(RunCase):
    def test_vars_and_trace_for_any_number_of_variables(self):
        for count in (1, 7, 50, 500):
            with self.subTest(variables=count):
                self.program(assignments(count, 10))
                result = self.run_program('p.bas', '--vars', '--trace', '--cycles')
                self.assertEqual(result.returncode, 0, result.stderr[-300:])
                lines = result.stderr.decode().splitlines()
                # Each line as it starts, then the variables, the most
                # recently seen name first, then the cycles.
                self.assertEqual(lines[:count], ['[%d]' % (10 + line) for line in range(count)])
                self.assertEqual(lines[count:2 * count],
                                 ['V%d = %d' % (line, line % 256)
                                  for line in reversed(range(count))])
                self.assertEqual(len(lines), 2 * count + 1)
                self.assertRegex(lines[-1], r'^p\.bas: [0-9]+ machine cycles, ')

    def test_a_program_near_the_compilers_line_limit(self):
        # 9,900 lines of code: 59,400 bytes, every line run once.
        self.program(''.join('%d X = %d\n' % (line, line % 256) for line in range(1, 9901)))
        result = self.run_program('p.bas', '--vars', '--cycles')
        self.assertEqual(result.returncode, 0, result.stderr[-300:])
        lines = result.stderr.decode().splitlines()
        self.assertEqual(lines[0], 'X = %d' % (9900 % 256))
        self.assertEqual(len(lines), 2)
        # More lines than s51 holds breakpoints: the lines that run on into
        # the next need none.
        result = self.run_program('p.bas', '--trace')
        self.assertEqual(result.returncode, 0, result.stderr[-300:])
        self.assertEqual(result.stderr.decode().split(), ['[%d]' % line for line in range(1, 9901)])

    def test_a_trace_of_thousands_of_lines(self):
        self.program(assignments(6000, 1)[:-1].replace('V', 'W') + '\n6001 GOTO 6001\n')
        result = self.run_program('p.bas', '--trace')
        self.assertEqual(result.returncode, 0, result.stderr[-300:])
        self.assertEqual(result.stderr.decode().split(),
                         ['[%d]' % line for line in range(1, 6002)])


    def test_a_trace_stops_where_a_fault_stops_the_run(self):
        # Line 30 runs on from line 20 without a breakpoint of its own: the
        # push of line 20 overflows, so the trace ends with [20].
        self.program('10 PRINT 4\n20 FOR I = 1 TO 2\n30 GOTO 20\n')
        result = self.run_program('p.bas', '--trace')
        self.assertEqual(result.returncode, 7, result.stderr[-300:])
        lines = result.stderr.decode().splitlines()
        trace, message = lines[:-1], lines[-1]
        self.assertTrue(message.startswith('p.bas:2: error: line 20: stack overflow'), message)
        self.assertEqual(trace[0], '[10]')
        self.assertEqual(trace[1:], ['[20]', '[30]'] * (len(trace) // 2 - 1) + ['[20]'])
        self.assertGreater(len(trace), 200)


class StopAddressTest(RunCase):
    def test_the_programs_own_write_to_the_stop_address_does_not_stop_it(self):
        # (what, program, options, output)
        cases = [
            ('constant address', '10 MEM[255:255] = 115\n20 PRINT 1\n', [], b'1 '),
            ('computed address', '10 H = 255\n20 MEM[H:H] = 115\n30 PRINT MEM[H:H]\n', [],
             b'115 '),
            ('data origin', '10 X = 115\n20 PRINT X + 1\n', ['-d', '0xffff'], b'116 '),
        ]
        for title, text, options, output in cases:
            with self.subTest(title):
                self.program(text)
                result = self.run_program('p.bas', *options)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(result.stdout, output + NEWLINE)
                self.assertEqual(result.stderr, b'')


FULL = ": the 8052's 256 bytes of internal RAM are full"


class TrueCausesTest(RunCase):
    def test_each_pattern_is_told_as_it_is(self):
        # (what, program, options, status, the message)
        cases = [
            ('RETURN inside an open FOR loop',
             '10 GOSUB 100\n20 END\n100 FOR I = 1 TO 3\n105 X = I\n110 RETURN\n120 NEXT I\n',
             [], 7, "p.bas:5: error: line 110: RETURN at line 110 while the FOR I loop of "
             "line 100 is open (the RETURN takes the loop's limit for its return address "
             "and jumps outside its code, to 0x0300)"),
            ('GOSUB recursion', '10 N = N + 1\n20 GOSUB 10\n', [], 7,
             'p.bas:2: error: line 20: stack overflow (GOSUB recursion: the GOSUB of line 20 '
             'runs again before its RETURN)' + FULL),
            ('a FOR opened again and again', '10 PRINT 4\n20 FOR I = 1 TO 2\n30 GOTO 20\n', [],
             7, 'p.bas:2: error: line 20: stack overflow (the FOR I loop of line 20 is opened '
             'again and again: line 30 jumps back to its FOR before its NEXT)' + FULL),
            ('a GOTO out of an open loop repeated',
             '10 FOR I = 1 TO 2\n20 GOTO 40\n30 NEXT I\n40 GOTO 10\n', [], 7,
             'p.bas:1: error: line 10: stack overflow (a GOTO out of the open FOR I loop of '
             'line 10, repeated: line 40 jumps back to its FOR)' + FULL),
            ("a GOTO back into a loop's body",
             '10 FOR I = 1 TO 3\n20 X = X + 1\n30 NEXT I\n40 GOTO 20\n', [], 7,
             'p.bas:3: error: line 30: stack overflow (a GOTO back into the body of the FOR I '
             'loop of line 10: its NEXT at line 30 runs without the FOR)' + FULL),
            ('the time limit inside TITLE', '10 X = 1\n20 TITLE ' + 'abcdefghij' * 20 +
             '\n30 GOTO 20\n', ['-t', '1'], 124,
             'p.bas:2: error: line 20: time limit of 1 s exceeded (the program was still '
             'running; a loop that never ends, or READ waiting for input)'),
            ('the time limit inside PRINT', '10 PRINT 5\n20 GOTO 10\n', ['-t', '1'], 124,
             'p.bas:1: error: line 10: time limit of 1 s exceeded (the program was still '
             'running; a loop that never ends, or READ waiting for input)'),
        ]
        for title, text, options, status, message in cases:
            with self.subTest(title):
                self.program(text)
                result = self.run_program('p.bas', *options)
                self.assertEqual(result.returncode, status, result.stderr)
                self.assertEqual(result.stderr.decode(), message + '\n')

    def test_a_line_that_only_jumps_to_itself_stops_the_program(self):
        # (program, the trace, the output)
        cases = [
            ('10 PRINT 1\n20 IF (1 = 1) THEN 20\n30 PRINT 2\n', [10, 20], b'1 ' + NEWLINE),
            ('10 X = 1\n20 IF (X = 1) THEN 20\n30 PRINT 2\n', [10, 20], b''),
            # Not taken: the run goes on.
            ('10 X = 0\n20 IF (X = 1) THEN 20\n30 PRINT 2\n', [10, 20, 30], b'2 ' + NEWLINE),
            # A line that changes a variable on its way back is a loop, not a stop.
            ('10 X = X + 1 : IF (1 = 1) THEN 10\n', None, b''),
        ]
        for text, trace, output in cases:
            with self.subTest(text):
                self.program(text)
                result = self.run_program('p.bas', '--trace', '-t', '1')
                self.assertEqual(result.stdout, output)
                if trace is None:
                    self.assertEqual(result.returncode, 124)
                else:
                    self.assertEqual(result.returncode, 0, result.stderr)
                    self.assertEqual(result.stderr.decode().split(), ['[%d]' % n for n in trace])


class ReadAtTheEndTest(RunCase):
    def test_read_past_the_end_of_the_input_stops_at_once(self):
        self.program('10 READ X\n20 PRINT X\n30 READ Y\n40 PRINT Y\n')
        write(os.path.join(self.folder, 'one.in'), '42\n')
        # (what, options, stdin, output, the message)
        cases = [
            ('no input', [], subprocess.DEVNULL, b'',
             'p.bas:1: error: line 10: READ needs a number, and the input has ended '
             '(0 bytes read)'),
            ('a file read to its end', ['-i', 'one.in'], subprocess.DEVNULL, b'42 ' + NEWLINE,
             'p.bas:3: error: line 30: READ needs a number, and the input has ended '
             '(3 bytes read)'),
            ('standard input at its end', ['-i', '-'], open(os.path.join(self.folder, 'one.in')),
             b'42 ' + NEWLINE,
             'p.bas:3: error: line 30: READ needs a number, and the input has ended '
             '(3 bytes read)'),
        ]
        for title, options, stdin, output, message in cases:
            with self.subTest(title):
                start = time.monotonic()
                result = self.run_program('p.bas', '-t', '30', *options, stdin=stdin)
                self.assertLess(time.monotonic() - start, 10, 'not at once')
                self.assertEqual(result.returncode, 8, result.stderr)
                self.assertEqual(result.stdout, output)
                self.assertEqual(result.stderr.decode(), message + '\n')
                if stdin is not subprocess.DEVNULL:
                    stdin.close()

    def test_a_number_cut_by_the_end_is_still_read(self):
        # The last number has no end character: READ waits for one.
        self.program('10 READ X\n20 PRINT X\n')
        write(os.path.join(self.folder, 'cut.in'), '42')
        result = self.run_program('p.bas', '-t', '30', '-i', 'cut.in')
        self.assertEqual(result.returncode, 8, result.stderr)
        self.assertIn(b'line 10: READ needs a number, and the input has ended (2 bytes read)',
                      result.stderr)


# A stand-in for s51 that answers its setup as s51 does (the commands'
# lines, each breakpoint set, the image's bytes), takes the 'run', then
# writes on its stderr and ends.
FAILING_S51 = r'''#!%s
import os, sys
setup = open(sys.argv[sys.argv.index('-C') + 1]).read().splitlines()
image = {}
for record in open('image.ihx').read().split():
    data = bytes.fromhex(record[1:])
    if data[3] == 0:
        image.update(((data[1] << 8 | data[2]) + i, byte) for i, byte in enumerate(data[4:-1]))
answers = []
for command in setup:
    words = command.split()
    answers.append(command + '\n')
    if words[0] == 'break':
        answers.append('Breakpoint 1 at 0x%%06x: 0x0 F? 00 NOP\n' %% int(words[1], 16))
    elif command.startswith('expression rom['):
        answers.append('%%d\n' %% image[int(command[15:-1], 16)])
sys.stdout.write(''.join(answers) + '\0')
sys.stdout.flush()
sys.stdout.write(sys.stdin.readline() + 'Simulation started, PC=0x000000\n')
sys.stdout.flush()
sys.stderr.write('s51 lost its way\nand ended\n')
sys.exit(1)
'''


class SimulatorEndsTest(RunCase):
    def s51(self, text):
        folder = os.path.join(self.folder, 'bin')
        os.makedirs(folder, exist_ok=True)
        write(os.path.join(folder, 's51'), text)
        os.chmod(os.path.join(folder, 's51'), 0o755)
        self.env['PATH'] = folder + os.pathsep + os.environ['PATH']

    def test_what_s51_wrote_on_its_stderr_is_told(self):
        self.s51(FAILING_S51 % sys.executable)
        self.program('10 PRINT 1\n20 GOTO 10\n')
        result = self.run_program('p.bas')
        self.assertEqual(result.returncode, 6, result.stderr)
        text = result.stderr.decode()
        self.assertTrue(text.startswith('s51 ended without stopping the program:\n'), text)
        self.assertTrue(text.endswith('\ns51 lost its way\nand ended\n'), text)
        self.assertTrue(os.path.isfile(os.path.join(self.folder, 'p.ihx')))
        self.assertNothingLeft()

    def test_the_image_is_written_when_s51_cannot_start(self):
        # An s51 whose interpreter is missing: it is found, but does not
        # start, and no other s51 is on the PATH.
        self.s51('#!%s\n' % os.path.join(self.folder, 'no-such-interpreter'))
        folder = os.path.join(self.folder, 'bin')
        for tool in ('sdas8051', 'sdld'):
            os.symlink(shutil.which(tool), os.path.join(folder, tool))
        self.env['PATH'] = folder
        self.program('10 PRINT 1\n')
        result = self.run_program('p.bas')
        self.assertEqual(result.returncode, 6, result.stderr)
        self.assertTrue(result.stderr.startswith(b'p.bas: error: s51: '), result.stderr)
        self.assertTrue(os.path.isfile(os.path.join(self.folder, 'p.ihx')))
        self.assertNothingLeft()


if __name__ == '__main__':
    args = sys.argv[1:]
    while args and args[0] in ('--runner', '--quillet'):
        SETTINGS[args[0]] = os.path.abspath(args[1])
        args = args[2:]
    test_parts.main([sys.argv[0]] + args)
