"""A conversation with SDCC's s51 simulator, in frames that cannot merge.

s51 runs in the run's private work folder and opens only files of fixed
names there: its setup commands (-C), the image, the serial pipes. No user
text reaches its command line or its command interpreter, and it opens no
network port (no -Z, -k or port= option).

Framing: -P makes s51's prompt a NUL byte, -b drops its colours. The setup
runs from a command file (-C), where s51 shows each command's line before
its answer. Later commands are typed on its console, a pseudo-terminal (s51
reads commands while it simulates only from a terminal): each answer ends
with a prompt, and s51 echoes what it reads before it runs a command, so an
answer can only be preceded by a piece of the echo, which is known. (Its
'exec' command is no way round the echo: it does not answer while the
serial line holds input the program has not read.) Each batch ends with a
mark whose answer closes it, so that a late prompt cannot shift the answers.

s51 polls its console only every tenth of a second once it waits for
commands, so a run costs no such wait where it can be helped: 'run' is typed
while s51 still reads its setup file, and the breakpoint at the runtime's
end asks the final questions itself, each answer after a mark.

Some of what s51 prints (the image's loading, its statistics) goes through a
buffer that is written only when it quits: nothing here waits for that.
"""

import os
import re
import signal
import subprocess
import threading

from . import threads

STOP = re.compile(r'Stop at 0x([0-9a-fA-F]+): \(([0-9]+)\) ?(.*)')
STARTED = re.compile(r'Simulation started, PC=0x([0-9a-fA-F]+)')
SETUP_FILE = 'setup.cmd'
SERIAL_IN = 'serial.in'
SERIAL_OUT = 'serial.out'
ERRORS_FILE = 's51.err'


def dump_command(memory, start, end):
    return 'dump %s 0x%x 0x%x 8' % (memory, start, end)


def parse_dump(answer, start, end):
    """The bytes from start to end of s51's answer to dump_command. s51
    breaks its rows where it likes: each row holds the bytes up to the next
    row's address."""
    rows = [DUMP.match(line.strip()) for line in answer.splitlines() if line.strip()]
    if not rows or not all(rows):
        raise SessionError('s51 gave a memory dump the runner cannot read: %r'
                           % answer.strip()[:80])
    data = bytearray()
    ends = [int(row.group(1), 16) for row in rows[1:]] + [end + 1]
    for row, row_end in zip(rows, ends):
        words = row.group(2).split()
        count = row_end - int(row.group(1), 16)
        if int(row.group(1), 16) != start + len(data) or not 0 < count <= len(words):
            raise SessionError('s51 gave a memory dump the runner cannot read: %r'
                               % row.group(0)[:80])
        data += bytes(int(word, 16) for word in words[:count])
    return bytes(data)


def marked_answers(lines, mark, count):
    """The answers to count commands that a breakpoint ran, each after a
    line 'expression MARK+i' (a breakpoint's commands are not echoed), the
    last mark closing them; None when the marks are not all there."""
    found = []
    for index, line in enumerate(lines):
        if len(found) <= count and line == str(mark + len(found)):
            found.append(index)
    if len(found) != count + 1:
        return None
    return [''.join(line + '\n' for line in lines[begin + 1:end])
            for begin, end in zip(found, found[1:])]


class SessionError(Exception):
    """s51 failed, or said something the runner cannot read: status 6."""


MARK = 987654000          # the value of the last question of each batch
BATCH = 32                # commands typed at once
# s51 drops a line of what it reads from its console when about 1,400 bytes
# come at once; every write to it stays well below that.
TYPED_BYTES = 768
MARK_ROOM = 32            # the mark's line closing a group
# A row: its address, then its bytes; the last may end the line once the
# text column (a blank for the byte 0x20) is stripped.
DUMP = re.compile(r'0x([0-9a-fA-F]+) +((?:[0-9a-fA-F]{2}(?: +|$))*)')


def typed_groups(commands, most=BATCH, size=TYPED_BYTES):
    """commands cut into groups of at most most commands and, with the mark
    that closes each, at most size bytes (a longer command goes alone)."""
    group, length = [], MARK_ROOM
    for command in commands:
        if group and (len(group) == most or length + len(command) + 1 > size):
            yield group
            group, length = [], MARK_ROOM
        group.append(command)
        length += len(command) + 1
    if group:
        yield group


def setup_answers(frame, commands):
    """The answers to the setup commands in the first frame, which holds
    each command's line (s51 shows the lines of its -C file) and its answer.
    A missing command line raises SessionError."""
    answers = []
    at = 0
    for index, command in enumerate(commands):
        line = command + '\n'
        found = frame.find(line, at)
        # A command line starts a line of its own, or follows the last one at once.
        while found > at and frame[found - 1] != '\n':
            found = frame.find(line, found + 1)
        if found < 0:
            raise SessionError('s51 gave no answer the runner can read to %r' % command)
        if index:
            answers.append(frame[at:found])
        at = found + len(line)
    if commands:
        answers.append(frame[at:])
    return answers


def common_prefix(text, other):
    length = 0
    for a, b in zip(text, other):
        if a != b:
            break
        length += 1
    return length


def batch_answers(frames, commands):
    """The answers to typed commands: frames are the texts s51 printed for
    them, one per prompt. s51 echoes what it reads from its console before
    it runs a command, so a frame can start with the next part of the echo;
    what follows is the answer (no answer starts like a command line)."""
    echo = ''.join(command + '\n' for command in commands)
    at = 0
    answers = []
    for frame in frames:
        length = common_prefix(frame, echo[at:])
        at += length
        answers.append(frame[length:])
    return answers


class Session:
    """One s51 process: started with its setup commands, then batches of
    commands and their answers, and the lines it prints while it runs.

    watch(text) is called for each complete line s51 prints (a thread of
    its own calls it; the trace reads the run's breakpoint stops there)."""

    def __init__(self, work, chip, setup, watch=None):
        self.work = work
        self.watch = watch
        self.text = []            # what s51 printed, as frames split at prompts
        self.partial = ''         # the frame being printed
        self.lines = []           # complete lines of the run, in order
        self.line_start = ''
        self.stops = []           # indices in lines of its 'Stop at' lines
        self.done = False
        self.batches = 0
        self.changed = threading.Condition()
        self.process = None
        self.terminal = None
        self.reader = None
        self._write(SETUP_FILE, setup)
        # os.openpty, which pty.openpty tries first, without loading pty and tty.
        self.terminal, console = os.openpty()
        errors = None
        try:
            # s51's stderr goes to a file, read only for a message: a run
            # needs no thread to drain it.
            errors = open(os.path.join(work, ERRORS_FILE), 'wb')
            self.process = subprocess.Popen(
                ['s51', '-t', chip, '-P', '-b', '-C', SETUP_FILE,
                 '-S', 'in=%s,out=%s' % (SERIAL_IN, SERIAL_OUT)],
                cwd=work, stdin=console, stdout=subprocess.PIPE, stderr=errors,
                start_new_session=True)
        except OSError as error:
            os.close(self.terminal)
            self.terminal = None
            raise SessionError('s51: %s' % error)
        finally:
            os.close(console)
            if errors is not None:
                errors.close()
        self.reader = threads.start_daemon(self._read)

    def write_commands(self, name, commands):
        """A file of commands in the work folder (s51's own folder), for
        s51 to execute with exec."""
        self._write(name, commands)

    def _write(self, name, commands):
        with open(os.path.join(self.work, name), 'w', encoding='ascii') as handle:
            handle.write(''.join(command + '\n' for command in commands))

    def _read(self):
        output = self.process.stdout
        while True:
            data = output.read1(65536)
            if not data:
                break
            self._take(data.decode('latin-1'))
        with self.changed:
            self.done = True
            self.changed.notify_all()

    @property
    def errors(self):
        """The lines s51 has written on its stderr."""
        try:
            with open(os.path.join(self.work, ERRORS_FILE), 'rb') as handle:
                lines = handle.read().split(b'\n')
        except OSError:
            return []
        if lines[-1] == b'':
            lines.pop()
        return [line.decode('latin-1').rstrip('\r\n') for line in lines]

    def _take(self, text):
        with self.changed:
            *complete, self.partial = (self.partial + text).split('\0')
            self.text += complete
            lines = (self.line_start + text.replace('\0', '')).split('\n')
            self.line_start = lines.pop()
            for line in lines:
                if STOP.match(line):
                    self.stops.append(len(self.lines))
                self.lines.append(line)
            self.changed.notify_all()
        if self.watch:
            for line in lines:
                self.watch(line)

    # -- waiting ---------------------------------------------------------

    def wait_for(self, test, timeout):
        """Wait until test() holds or s51 ends; False on the timeout."""
        with self.changed:
            return self.changed.wait_for(lambda: test() or self.done, timeout)

    def prompts(self):
        with self.changed:
            return len(self.text)

    def ended(self):
        return self.done

    def how_it_ended(self):
        """'ended', with the signal that ended s51 if one did."""
        try:
            status = self.process.wait(timeout=1)
        except subprocess.TimeoutExpired:
            return 'ended'
        return 'ended (killed by signal %d)' % -status if status < 0 else 'ended'

    def wait_for_prompt(self, count, timeout):
        """Wait for the count-th prompt; SessionError if none comes."""
        if not self.wait_for(lambda: len(self.text) >= count, timeout) or \
                len(self.text) < count:
            raise SessionError('s51 %s' % (self.how_it_ended() if self.done
                                           else 'stopped answering'))
        return self.text[count - 1]

    # -- commands --------------------------------------------------------

    def type(self, line):
        """Type one short line on the console (run, stop, quit)."""
        try:
            os.write(self.terminal, (line + '\n').encode('ascii'))
        except OSError:
            pass

    def ready(self, timeout=10):
        """Wait until s51 has run its setup and shows its first prompt:
        typed before, a line is lost. Returns the setup's answers."""
        frame = self.wait_for_prompt(1, timeout)
        with open(os.path.join(self.work, SETUP_FILE), encoding='ascii') as handle:
            setup = handle.read().splitlines()
        return setup_answers(frame, setup)

    def batch(self, commands, timeout=30):
        """Run commands (a list of lines) while the simulation is stopped;
        returns their answers, one text each. They are typed a few at a
        time (the terminal holds only so much), each group followed by a
        mark whose answer ends it: counted back from it, each prompt closes
        one command's answer."""
        answers = []
        for group in typed_groups(commands):
            answers += self._group(group, timeout)
        return answers

    def _group(self, commands, timeout):
        self.batches += 1
        mark = str(MARK + self.batches)
        # Asked as a sum, so that no piece of the echo reads as its answer.
        typed = list(commands) + ['expression %d+1' % (int(mark) - 1)]
        with self.changed:
            start = len(self.text)
        try:
            os.write(self.terminal, ''.join(line + '\n' for line in typed).encode('ascii'))
        except OSError as error:
            raise SessionError('s51 takes no commands: %s' % error.strerror)

        def closing(frame):
            return frame.endswith(mark + '\n')

        def answered():
            return any(closing(frame) for frame in self.text[start:])
        if not self.wait_for(answered, timeout) or not answered():
            raise SessionError('s51 %s' % (self.how_it_ended() if self.done
                                           else 'stopped answering'))
        with self.changed:
            end = max(index for index, frame in enumerate(self.text) if closing(frame)) + 1
            frames = self.text[end - len(typed):end]
        answers = batch_answers(frames, typed)
        if len(answers) != len(typed) or answers[-1] != mark + '\n':
            raise SessionError('s51 gave answers the runner cannot read')
        return answers[:-1]

    def read_memory(self, memory, start, end):
        """The bytes of memory (xram, iram, rom, ...) from start to end."""
        answer, = self.batch([dump_command(memory, start, end)])
        return parse_dump(answer, start, end)

    def start_run(self, setup, before_run=None):
        """Type 'run' while s51 still runs its setup file: it reads the line
        as soon as the setup ends, instead of at its next poll of the
        console (a tenth of a second later). Typed before s51 has set up its
        console, the line would be lost: its first setup line shows that it
        has. before_run, if given, is called just before (s51 has opened its
        serial files by then). Returns the lines' count before the run."""
        self.wait_for(lambda: setup[0] in self.lines, 10)
        if before_run is not None:
            before_run()
        start = len(self.lines)
        self.type('run')
        return start

    def run_started(self, start, timeout=0.3):
        """Whether s51 took the 'run' of start_run; if not, it is typed again."""
        self.wait_for(lambda: len(self.text) >= 1, 10)
        if not self.wait_for(lambda: 'run' in self.lines[start:], timeout):
            self.type('run')

    def close(self):
        """End s51 and let go of everything of the session; safe to call
        more than once, whatever happened before."""
        process = self.process
        if process and process.poll() is None:
            try:
                os.killpg(process.pid, signal.SIGKILL)
            except OSError:
                process.kill()
        if process:
            process.wait()
        if self.reader:
            self.reader.join(timeout=5)
        if process:
            process.stdout.close()
        if self.terminal is not None:
            os.close(self.terminal)
            self.terminal = None
        self.process = None

    def quit(self, timeout=2):
        """Ask s51 to quit, then end it all."""
        if self.process and self.process.poll() is None:
            self.type('quit')
            try:
                self.process.wait(timeout=timeout)
            except subprocess.TimeoutExpired:
                pass
        self.close()

