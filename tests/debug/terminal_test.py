#!/usr/bin/env python3
"""quillet-debug's terminal front end: scripted sessions, one per group of
commands, their output checked line by line against what the program must
show, worked out from its source by hand; then what a hostile user does
(a closed output, Ctrl-C while it runs, odd names, no quit).

Usage: terminal_test.py --debugger TOOLS/quillet-debug --quillet QUILLET [unittest options]
"""

import os
import pty
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SETTINGS = {}

# (name, program, options, commands, expected output, exit status)
SESSIONS = [
    ('breakpoints, display, the repeated next, a temporary breakpoint, set',
     'loop.bas', [],
     'break 10\nbreak 40\ntbreak 60\ninfo breakpoints\nrun\ncontinue\nprint I\np S\n'
     'display S\ncontinue\nnext\n\ninfo vars\ndelete 2\ncontinue\nset S = 100\nprint s\n'
     'info breakpoints\ncontinue\nquit\n',
     'breakpoint 1 at line 20 (loop.bas:2): line 10 has no code; bound to line 20\n'
     'breakpoint 2 at line 40 (loop.bas:4)\n'
     'temporary breakpoint 3 at line 60 (loop.bas:6)\n'
     '1  line 20 (loop.bas:2)\n'
     '2  line 40 (loop.bas:4)\n'
     '3  line 60 (loop.bas:6)  once\n'
     'loop.bas:2: line 20: breakpoint 1\n'
     '20 S = 0\n'
     'loop.bas:4: line 40: breakpoint 2\n'
     '40 S = S + I\n'
     'I = 1\n'
     'S = 0\n'
     'S = 0\n'
     'loop.bas:4: line 40: breakpoint 2\n'
     '40 S = S + I\n'
     'S = 1\n'
     'loop.bas:5: line 50: next\n'
     '50 NEXT I\n'
     'S = 3\n'
     'loop.bas:4: line 40: breakpoint 2\n'
     '40 S = S + I\n'
     'S = 3\n'
     'S = 3\n'
     'I = 3\n'
     'loop.bas:6: line 60: breakpoint 3\n'
     '60 PRINT S\n'
     'S = 6\n'
     'S = 100\n'
     's = 100\n'
     '1  line 20 (loop.bas:2)\n'
     '100 \n\r'
     'the program ended: status 0 (line 70 jumps to itself)\n', 0),
    ('the GOSUB stack, open loops, finish, until, MEM; a print after the end fails the script',
     'nest.bas', ['--batch'],
     'break 200\nrun\nbt\ninfo loops\nfinish\nbacktrace\nprint X\ndelete\nuntil 130\n'
     'next\np MEM[1:2]\ncontinue\nprint X\n',
     'breakpoint 1 at line 200 (nest.bas:9)\n'
     'nest.bas:9: line 200: breakpoint 1\n'
     '200 X = X + K\n'
     '#0  line 200 (nest.bas:9)\n'
     '#1  line 110 (nest.bas:6)\n'
     '#2  line 20 (nest.bas:2)\n'
     'FOR K TO 2  line 100 (nest.bas:5)\n'
     'nest.bas:7: line 120: finish\n'
     '120 NEXT K\n'
     '#0  line 120 (nest.bas:7)\n'
     '#1  line 20 (nest.bas:2)\n'
     'X = 6\n'
     'nest.bas:8: line 130: until\n'
     '130 RETURN\n'
     'nest.bas:3: line 30: next\n'
     '30 PRINT X\n'
     'MEM[1:2] = 8\n'
     '8 \n\r'
     'the program ended: status 0 (the program ran off its last line)\n'
     'the program is not running\n', 1),
    ('a watch, then a fault at its line, and --batch ends with its status',
     'recurse.bas', ['--batch', '--chip', '8051'],
     'break 20\nrun\nwatch N\ncontinue\ncontinue\ninfo watches\ndelete\nprint N\n'
     'continue\n',
     'breakpoint 1 at line 20 (recurse.bas:2)\n'
     'recurse.bas:2: line 20: breakpoint 1\n'
     '20 GOSUB 100\n'
     'watch 1: N = 0\n'
     'recurse.bas:4: line 100: watch N: 0 -> 1\n'
     '100 N = N + 1\n'
     'recurse.bas:4: line 100: watch N: 1 -> 2\n'
     '100 N = N + 1\n'
     '1  N = 2\n'
     'N = 2\n'
     'recurse.bas:5: line 110: stack overflow (GOSUB recursion: the GOSUB of line 110 runs '
     "again before its RETURN): the 8051's 128 bytes of internal RAM are full\n"
     '110 GOSUB 100\n'
     'the program faulted: status 7; run starts it again\n', 7),
    ('mistakes: no such command, line or name, before the run and after',
     'loop.bas', [],
     'step\nprint S\nfrobnicate\nbreak 35\nbreak x\nuntil\nlist 40\nlist\nhelp finish\n'
     'info nonsense\nstart\nprint NOPE\nprint Q\x1b[2J\nprint MEM[300:1]\nset S = x\nwatch A\n'
     'finish\n'
     'input 5\nquit\nprint S\n',
     'the program is not running\n'
     'the program is not running\n'
     'no command frobnicate: help lists them\n'
     'no line 35 in loop.bas\n'
     'break needs a BASIC line number\n'
     'until needs a BASIC line number\n'
     '10 REM count to three\n20 S = 0\n30 FOR I = 1 TO 3\n40 S = S + I\n50 NEXT I\n'
     '60 PRINT S\n70 GOTO 70\n'
     'line 7 is the last of loop.bas\n'
     'finish: run until the current GOSUB returns\n'
     'info breakpoints, vars, registers, loops, watches or display\n'
     'loop.bas:2: line 20: the first line\n'
     '20 S = 0\n'
     'no variable or register NOPE in loop.bas\n'
     'no variable or register Q\\x1b[2J in loop.bas\n'       # no terminal control
     '300 is more than a byte (0 to 255)\n'
     'set X = V, V a number\n'
     'only a variable or MEM[h:l] can be watched, not A\n'
     'not inside a GOSUB\n', 1),
    ('numbers: set of registers, values out of their range, far too long, not ASCII digits',
     'loop.bas', ['--batch'],
     'break 40\ndelete \u0661\ndelete watch \u00b2\ninfo breakpoints\n'
     'start\nset DPTR = 4660\nprint DPH\nprint DPL\nset DPTR = -1\nset DPTR = 65536\n'
     'set A = 256\nset R7 = -128\nbreak %(LONG)s\nset S = %(LONG)s\nprint MEM[%(LONG)s:1]\n'
     'delete watch %(LONG)s\nstep\nprint S\n' % {'LONG': '9' * 5000},
     'breakpoint 1 at line 40 (loop.bas:4)\n'
     'delete takes a breakpoint number, or watch and a number\n'   # an Arabic-Indic 1
     'delete watch takes a watch number\n'                         # a superscript 2
     '1  line 40 (loop.bas:4)\n'
     'loop.bas:2: line 20: the first line\n'
     '20 S = 0\n'
     'DPTR = 4660\n'                 # 0x1234
     'DPH = 18\n'
     'DPL = 52\n'
     'DPTR = 65535\n'
     '65536 is not a value of DPTR: 0 to 65535 (or -32768 to -1)\n'
     '256 is not a byte: 0 to 255 (or -128 to -1)\n'
     'R7 = 128\n'
     + '999999999999... is too large a number\n' * 4 +
     'loop.bas:3: line 30: step\n'
     '30 FOR I = 1 TO 3\n'
     'S = 0\n', 1),
    ('a fault: its cause at its line, the state still readable, status 7',
     'ret.bas', ['--batch'],
     'run\nprint I\nbt\ncontinue\n',
     'ret.bas:4: line 100: RETURN without GOSUB: the program jumped outside its code, to '
     '0x%(RET)s (a subroutine reached without GOSUB, for example past an END, which does '
     "not stop the program; or a RETURN inside a FOR loop, which takes the loop's limit for "
     'its return address)\n'
     '100 RETURN\n'
     'the program faulted: status 7; run starts it again\n'
     'I = 3\n'
     '#0  line 100 (ret.bas:4)\n'
     'the program is not running\n', 7),
    ('input for READ: typed, and the end of a -i file with status 8',
     'read.bas', ['--batch', '-i', 'read.in'],
     'run\n',
     '8 \n\r'
     'the program ended: status 8 (read.bas:1: error: line 10: READ needs a number, and the '
     'input has ended (2 bytes read))\n', 8),
    ('typed input',
     'read.bas', [],
     'run\ninput 7\ncontinue\nprint X\n',
     'read.bas:1: line 10: READ waits for input: give it with input TEXT\n'
     '10 READ X\n'
     '14 \n\r'
     'read.bas:1: line 10: READ waits for input: give it with input TEXT\n'
     '10 READ X\n'
     'X = 7\n', 0),
    ('-O: a variable set at a stop is the one the next line reads',
     'carry.bas', ['-O'],
     'break 20\nrun\nset X = 5\nc\n',
     'breakpoint 1 at line 20 (carry.bas:2)\n'
     'carry.bas:2: line 20: breakpoint 1\n'
     '20 Y = X + 1\n'
     'X = 5\n'
     '6 \n\r'
     'the program ended: status 0 (line 40 jumps to itself)\n', 0),
    ('-O: the open loop of a GOSUB and the GOSUB stack',
     'subloop.bas', ['-O', '--batch'],
     'break 110\nrun\ninfo loops\nbt\n',
     'breakpoint 1 at line 110 (subloop.bas:6)\n'
     'subloop.bas:6: line 110: breakpoint 1\n'
     '110 X = X + I\n'
     'FOR I TO 3  line 100 (subloop.bas:5)\n'
     '#0  line 110 (subloop.bas:6)\n'
     '#1  line 20 (subloop.bas:2)\n', 0),
]


def debugger(arguments, cwd, commands, **options):
    options = dict(dict(stdout=subprocess.PIPE, stderr=subprocess.PIPE), **options)
    return subprocess.run([sys.executable, SETTINGS['debugger']] + arguments, cwd=cwd,
                          input=commands.encode(), timeout=60, **options)


class Terminal:
    """The debugger on a terminal of its own (a pty), as a user types."""

    def __init__(self, test, work, *arguments):
        self.test = test
        self.pid, self.fd = pty.fork()
        if self.pid == 0:
            os.chdir(work)
            os.execv(sys.executable, [sys.executable, SETTINGS['debugger']] + list(arguments))
        self.seen = b''
        self.looked = 0         # what was matched already: each text is looked for after it

    def __enter__(self):
        return self

    def __exit__(self, *_):
        if self.pid is not None:
            os.kill(self.pid, signal.SIGKILL)
            os.waitpid(self.pid, 0)
        os.close(self.fd)

    def type(self, data):
        os.write(self.fd, data)

    def until(self, text, seconds=20):
        end = time.monotonic() + seconds
        while text not in self.seen[self.looked:] and time.monotonic() < end:
            ready, _, _ = select.select([self.fd], [], [], 0.1)
            if ready:
                try:
                    self.seen += os.read(self.fd, 4096)
                except OSError:
                    break
        self.test.assertIn(text, self.seen[self.looked:])
        self.looked = self.seen.index(text, self.looked) + len(text)

    def ended(self, seconds=20):
        """The debugger's exit status, once it has ended by itself."""
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            done, status = os.waitpid(self.pid, os.WNOHANG)
            if done:
                self.pid = None
                return os.waitstatus_to_exitcode(status)
            time.sleep(0.05)
        self.test.fail('the debugger did not end: %r' % self.seen)


class Sessions(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.mkdtemp(prefix='debug-terminal.')
        for name in os.listdir(os.path.join(HERE, 'programs')):
            shutil.copy(os.path.join(HERE, 'programs', name), self.work)
        os.environ['QUILLET'] = SETTINGS['quillet']

    def tearDown(self):
        shutil.rmtree(self.work, ignore_errors=True)

    def test_sessions(self):
        for name, program, options, commands, expected, status in SESSIONS:
            with self.subTest(name):
                result = debugger([program] + options, self.work, commands)
                output = result.stdout.decode('latin-1')
                values = {}
                if program == 'ret.bas':
                    values['RET'] = output.split('outside its code, to 0x')[1][:4]
                expected = expected % values if values else expected
                self.assertEqual(expected.split('\n'), output.split('\n'), result.stderr)
                self.assertEqual(status, result.returncode, result.stderr)
                self.assertNotIn(b'Traceback', result.stderr)

    def test_script_file_and_time_limit(self):
        """-x runs a file's commands; a run that never ends pauses at -t."""
        with open(os.path.join(self.work, 'script'), 'w') as handle:
            handle.write('run\ninfo loops\n')
        result = debugger(['spin.bas', '-x', 'script', '--batch', '-t', '0.5'], self.work, '')
        lines = result.stdout.decode().split('\n')
        self.assertRegex(lines[0], r'^spin\.bas:[12]: line [12]0: paused \(time limit of '
                                   r'0\.5 s\)$')
        self.assertEqual(['no open FOR loop', ''], lines[2:])
        self.assertEqual(0, result.returncode)

    def test_odd_name_and_no_quit(self):
        """A name that a shell would read; commands that end without quit."""
        odd = '-odd name;$(true).bas'
        shutil.copy(os.path.join(self.work, 'loop.bas'), os.path.join(self.work, odd))
        result = debugger(['--', odd], self.work, 'break 40\nrun\n')
        self.assertEqual(['breakpoint 1 at line 40 (%s:4)' % odd,
                          '%s:4: line 40: breakpoint 1' % odd,
                          '40 S = S + I', ''],
                         result.stdout.decode().split('\n'))
        self.assertEqual(0, result.returncode)

    def test_build_errors(self):
        with open(os.path.join(self.work, 'bad.bas'), 'w') as handle:
            handle.write('10 GOTO 20\n')
        result = debugger(['bad.bas'], self.work, 'run\n')
        self.assertEqual(2, result.returncode)
        self.assertIn('bad.bas:1: error: line 10:', result.stderr.decode())
        self.assertEqual(b'', result.stdout)
        result = debugger(['missing.bas'], self.work, '')
        self.assertEqual(1, result.returncode)
        self.assertIn('no program missing.bas', result.stderr.decode())

    def test_closed_output(self):
        """A reader that goes away: status 141, no traceback."""
        process = subprocess.Popen([sys.executable, SETTINGS['debugger'], 'loop.bas'],
                                   cwd=self.work, stdin=subprocess.PIPE,
                                   stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        process.stdout.close()
        _, errors = process.communicate(b'break 40\nrun\nbt\nnext\nnext\nnext\n', timeout=60)
        self.assertEqual(141, process.returncode, errors)
        self.assertNotIn(b'Traceback', errors)

    def test_full_output(self):
        """An output that cannot be written (a full disk): said in one line,
        status 1, and s51 and the work folder gone."""
        if not os.path.exists('/dev/full'):
            self.skipTest('needs /dev/full')
        temporary = os.path.join(self.work, 'tmp')
        os.mkdir(temporary)
        with open('/dev/full', 'w') as full:
            result = debugger(['--batch', 'loop.bas'], self.work, 'break 40\nrun\nbt\n',
                              env=dict(os.environ, TMPDIR=temporary), stdout=full)
        self.assertEqual(1, result.returncode, result.stderr)
        self.assertEqual(b'quillet-debug: cannot write the output: No space left on device\n',
                         result.stderr)
        self.assertEqual([], os.listdir(temporary))

    def test_at_a_terminal(self):
        """The prompt, Ctrl-C at the prompt and while the program runs, the
        end of input (Ctrl-D)."""
        with Terminal(self, self.work, 'spin.bas') as terminal:
            terminal.until(b'(quillet) ')
            terminal.type(b'\x03')
            terminal.until(b'quit (or q) ends the debugger\r\n(quillet) ')
            terminal.type(b'run\n')
            terminal.until(b'run\r\n')
            time.sleep(0.5)
            terminal.type(b'\x03')
            terminal.until(b': paused\r\n')
            terminal.until(b'(quillet) ')
            terminal.type(b'\x04')
            self.assertEqual(0, terminal.ended())

    def test_end_typed_while_a_run_pauses(self):
        """Ctrl-D typed at once after Ctrl-C, before the prompt is back,
        still ends the debugger."""
        with Terminal(self, self.work, 'spin.bas') as terminal:
            terminal.until(b'(quillet) ')
            terminal.type(b'run\n')
            terminal.until(b'run\r\n')
            time.sleep(0.5)
            terminal.type(b'\x03\x04')
            terminal.until(b': paused\r\n')
            self.assertEqual(0, terminal.ended())

    def test_interrupt_while_running(self):
        """Ctrl-C pauses the run; the session goes on at the line it paused."""
        process = subprocess.Popen([sys.executable, SETTINGS['debugger'], 'spin.bas',
                                    '-t', '0'], cwd=self.work, stdin=subprocess.PIPE,
                                   stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        process.stdin.write(b'run\n')
        process.stdin.flush()
        time.sleep(1.5)
        process.send_signal(signal.SIGINT)
        output, errors = process.communicate(b'bt\nquit\n', timeout=60)
        lines = output.decode().split('\n')
        self.assertRegex(lines[0], r'^spin\.bas:[12]: line [12]0: paused$', errors)
        self.assertRegex(lines[2], r'^#0  line [12]0 \(spin\.bas:[12]\)$')
        self.assertEqual(0, process.returncode, errors)


if __name__ == '__main__':
    arguments = sys.argv[1:]
    for option in ('--debugger', '--quillet'):
        index = arguments.index(option)
        SETTINGS[option[2:]] = os.path.abspath(arguments[index + 1])
        del arguments[index:index + 2]
    unittest.main(argv=[sys.argv[0]] + arguments)
