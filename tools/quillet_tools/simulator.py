"""A run of the image on SDCC's s51 simulator, told in the program's terms.

s51 is driven through its command input: the code memory outside the image
is filled with h'a5, an opcode the 8051 lacks, and unknown opcodes stop the
simulation, so a jump out of the code stops at once; a breakpoint at the
reset address catches a jump back to it; the stack and internal RAM errors
stop it too. When it stops (or at the time limit) the execution history
tells which instruction did it, and the program map which BASIC line that is.

The serial output comes through a named pipe and is copied to stdout as it
arrives; with input '-' the runner's stdin is copied into another one.
"""

import os
import pty
import re
import subprocess
import sys
import termios
import threading
import time

from .program_map import diagnostic

TIME_LIMIT_STATUS = 124
FAULT_STATUS = 7
SIMULATOR_STATUS = 6
CHIPS = ('8051', '8052')
CRYSTAL_HZ = 11059200
UNUSED_CODE = 0xa5
MARK = 987654000          # expression values that delimit the answers
MARK_PREFIX = str(MARK)[:6]

STOP = re.compile(r'Stop at 0x([0-9a-fA-F]+): \(([0-9]+)\) ?(.*)')
STARTED = re.compile(r'Simulation started, PC=0x([0-9a-fA-F]+)')
HISTORY = re.compile(r'0x([0-9a-fA-F]+) +(?:[F?] +)?((?:[0-9a-fA-F]{2} )+) *(.*)')
UNKNOWN_CODE = re.compile(r'unknown instruction code at 0x([0-9a-fA-F]+)')
INVALID_ADDRESS = re.compile(r'invalid address (0x[0-9a-fA-F]+) in memory (\w+)')
OVERFLOW = re.compile(r'Stack overflow, PC=0x([0-9a-fA-F]+)')
CLOCKS = re.compile(r'Total time since last reset= *\S+ sec \(([0-9]+) clks\)')
ESCAPE = re.compile(r'\x1b\[[0-9;]*[A-Za-z]')
PROMPT = re.compile(r'^(?:[0-9]+> )+')
NORMAL_STOP = '110'       # the program wrote 's' to the simulator interface
BREAKPOINT_STOP = '104'
ERROR_STOP = '108'        # an error of the program, in the simulator's words
IDLE_LOOP = 'sim_idle'    # sim.asm's jump to itself
DRAIN_STEPS = 1200        # 2 cycles each: longer than one byte at 9600 baud


class Outcome:
    def __init__(self, status, message=None):
        self.status = status
        self.message = message
        self.variables = []   # (name, value) at the end of the run
        self.clocks = None    # oscillator periods the run took


class Session:
    """One s51 process and what it prints, read by a thread of its own."""

    def __init__(self, command, cwd, trace):
        self.trace = trace
        self.asked = 0
        self.lines = []           # what s51 printed, prompts and colours left out
        self.stops = []           # indices of its 'Stop at' lines
        self.marks = {}           # a mark's text -> index of its line
        self.ready = False        # s51 has set up its console
        self.done = False         # s51 has ended
        self.changed = threading.Condition()
        # s51 reads commands while it simulates only from a terminal: its
        # command input is a pseudo-terminal, without echo.
        self.terminal, commands = pty.openpty()
        attributes = termios.tcgetattr(commands)
        attributes[3] &= ~termios.ECHO
        termios.tcsetattr(commands, termios.TCSANOW, attributes)
        try:
            self.process = subprocess.Popen(command, cwd=cwd, stdin=commands,
                                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        finally:
            os.close(commands)
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()
        # Commands typed before s51 has set up its console are lost.
        self.wait_for(lambda: self.ready, 5)

    def _read(self):
        for raw in self.process.stdout:
            text = PROMPT.sub('', ESCAPE.sub('', raw.decode('latin-1')).rstrip('\r\n'))
            if self.trace:
                self.trace(text)
            with self.changed:
                if STOP.match(text):
                    self.stops.append(len(self.lines))
                elif text.startswith(MARK_PREFIX):
                    self.marks[text] = len(self.lines)
                elif 'serial output' in text:
                    self.ready = True
                self.lines.append(text)
                self.changed.notify_all()
        with self.changed:
            self.done = True
            self.changed.notify_all()

    def send(self, *commands):
        try:
            os.write(self.terminal, ''.join(command + '\n' for command in commands).encode())
        except OSError:
            pass

    def wait_for(self, test, timeout):
        """Wait until test() holds or s51 ends; False on the timeout."""
        with self.changed:
            return self.changed.wait_for(lambda: test() or self.done, timeout)

    def stopped(self, count):
        """A test: s51 has stopped the simulation count times."""
        return lambda: len(self.stops) >= count

    def ask(self, commands, timeout=10):
        """The lines s51 prints for commands, between two marks."""
        self.asked += 1
        start, end = str(MARK + 2 * self.asked), str(MARK + 2 * self.asked + 1)
        self.send('expression ' + start, *commands)
        self.send('expression ' + end)
        self.wait_for(lambda: end in self.marks, timeout)
        with self.changed:
            begin = self.marks.get(start, len(self.lines) - 1) + 1
            return self.lines[begin:self.marks.get(end, len(self.lines))]

    def ended(self):
        return self.done

    def finish(self):
        self.send('quit')
        try:
            self.process.wait(timeout=5)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        self.reader.join(timeout=5)
        os.close(self.terminal)


def copy_output(path, stream):
    """Copy the serial output pipe to stream as it arrives (a thread)."""
    with open(path, 'rb', buffering=0) as pipe:
        while True:
            data = pipe.read(4096)
            if not data:
                return
            stream.write(data)
            stream.flush()


def copy_input(path, source):
    """Copy source (a file descriptor) into the serial input pipe, as it arrives."""
    with open(path, 'wb', buffering=0) as pipe:
        while True:
            try:
                data = os.read(source, 4096)
            except OSError:
                return
            if not data:
                return
            try:
                pipe.write(data)
            except OSError:
                return


def release(path, mode):
    """Open the far end of a named pipe, so that a thread blocked opening it goes on."""
    try:
        os.close(os.open(path, mode | os.O_NONBLOCK))
    except OSError:
        pass


class SerialLine:
    """The simulated UART's two ends: the output through a named pipe copied
    to stdout as it arrives; the input a file, nothing, or (for '-') stdin
    copied into another named pipe."""

    def __init__(self, work, source, stdout):
        self.output = os.path.join(work, 'serial.out')
        os.mkfifo(self.output)
        self.copier = threading.Thread(target=copy_output, args=(self.output, stdout),
                                       daemon=True)
        self.copier.start()
        self.feeder = None
        self.input = source or os.devnull
        if source == '-':
            self.input = os.path.join(work, 'serial.in')
            os.mkfifo(self.input)
            self.feeder = threading.Thread(target=copy_input,
                                           args=(self.input, sys.stdin.fileno()), daemon=True)
            self.feeder.start()

    def close(self):
        """After s51 has ended: the output copied in full, the threads let go."""
        release(self.output, os.O_WRONLY)
        self.copier.join(timeout=5)
        if self.feeder and self.feeder.is_alive():
            release(self.input, os.O_RDONLY)


def tracer(program_map, stderr):
    """A reader of s51's lines that writes [N] for each line that starts:
    every line's address has a breakpoint whose command is 'run', but for
    the lines that stop the program, whose breakpoint stops the simulation."""
    stops = set(program_map.stop_addresses())

    def trace(text):
        match = STARTED.match(text)
        stop = STOP.match(text)
        if stop and stop.group(2) == BREAKPOINT_STOP and int(stop.group(1), 16) in stops:
            match = stop
        if match:
            # A line without code (END, REM) shares its address with the
            # next line: the line shown is the one whose code runs.
            lines = program_map.lines_starting_at(int(match.group(1), 16))
            if lines:
                stderr.write('[%d]\n' % lines[-1].number)
                stderr.flush()
    return trace


def setup_commands(ihx, program_map, trace):
    # The breakpoint numbers follow the order they are set in: 1 is the reset
    # address, then the lines that stop the program, then the traced lines.
    setup = ['set error unknown_code on', 'set error invalid_address on',
             'expression uart0_check_often=1', 'expression uart0_flowctrl=1',
             'fill rom 0 0xffff 0x%02x' % UNUSED_CODE, 'file "%s"' % ihx, 'step', 'break 0']
    stops = program_map.stop_addresses()
    setup += ['break 0x%x' % address for address in stops]
    if trace:
        traced = [address for address in program_map.line_addresses() if address not in stops]
        for number, address in enumerate(traced, 2 + len(stops)):
            setup += ['break 0x%x' % address, 'commands %d run' % number]
    return setup


def simulate(ihx, work, program_map, options, stdout, stderr):
    """Run ihx; returns an Outcome. options: chip, limit, input (None, a
    path, or '-'), trace, vars, program (the name messages show)."""
    serial = SerialLine(work, options.input, stdout)
    command = ['s51', '-t', options.chip, '-S', 'in=%s,out=%s' % (serial.input, serial.output),
               '-I', 'if=xram[0xffff]']
    try:
        session = Session(command, work, options.trace and tracer(program_map, stderr))
    except OSError as error:
        serial.close()
        return Outcome(SIMULATOR_STATUS, 's51: %s' % error)
    session.send(*setup_commands(ihx, program_map, options.trace))
    loaded = session.wait_for(session.stopped(1), 10)
    session.send('run')
    timed_out, resumed = run_to_stop(session, program_map, options.limit)
    if timed_out:
        session.send('stop')
        session.wait_for(session.stopped(2 + len(resumed)), 5)
    with session.changed:
        run_lines = [line for line in session.lines
                     if not any('0x%04x' % address in line for address in resumed)]
    history = session.ask(['history list 24'])
    clocks = [CLOCKS.search(line) for line in session.ask(['state'])]
    values = session.ask(['expression xram[0x%04x]' % address
                          for _, address in program_map.variables]) if options.vars else []
    # The last two bytes of internal RAM: after a stack overflow, the return
    # address of the GOSUB that filled it, if a GOSUB did.
    top = 0x7f if options.chip == '8051' else 0xff
    stack_top = bytes(int(line) for line in session.ask(
        ['expression iram[0x%x]' % address for address in (top - 1, top)])
        if re.fullmatch(r'[0-9]+', line) and int(line) < 256)
    idle = program_map.symbols.get(IDLE_LOOP)
    if idle is not None and not session.ended():
        # The UART may still be sending the last byte: let it finish, in the
        # runtime's idle loop (a stop drops a byte that is being sent).
        session.ask(['pc 0x%x' % idle, 'step %d' % DRAIN_STEPS])
    session.finish()
    serial.close()

    outcome = judge(run_lines, history, timed_out, loaded, program_map, options, stack_top)
    outcome.clocks = next((int(match.group(1)) for match in clocks if match), None)
    numbers = [line for line in values if re.fullmatch(r'[0-9]+', line)]
    outcome.variables = [(name, int(value)) for (name, _), value
                         in zip(program_map.variables, numbers)]
    return outcome


def run_to_stop(session, program_map, limit):
    """Wait for the program to stop or the time limit; returns (whether the
    limit struck, the addresses of the mov a,acc instructions stepped over).

    s51 takes mov a,acc (e5 e0), which the compiler writes for a read of
    ACC, for an unknown code; it changes nothing, so the run goes on behind it."""
    deadline = time.monotonic() + limit
    resumed = []
    while True:
        if not session.wait_for(session.stopped(2 + len(resumed)),
                                max(deadline - time.monotonic(), 0)):
            return True, resumed
        with session.changed:
            stops = session.stops
            since = session.lines[stops[-2] + 1 if len(stops) > 1 else 0:stops[-1]]
        unknown = [UNKNOWN_CODE.search(line) for line in since]
        unknown = [int(match.group(1), 16) for match in unknown if match]
        if not unknown or program_map.code_bytes(unknown[-1], 2) != b'\xe5\xe0':
            return False, resumed
        resumed.append(unknown[-1])
        session.send('pc 0x%x' % (unknown[-1] + 2), 'run')


def executed(history):
    """(address, instruction text) of each history line, oldest first."""
    return [(int(match.group(1), 16), match.group(3).split(None, 1)[0] if match.group(3) else '')
            for match in map(HISTORY.match, history) if match]


def judge(lines, history, timed_out, loaded, program_map, options, stack_top=b''):
    """The outcome of a run from what s51 printed; stack_top is the last two
    bytes of internal RAM (low, high), where an overflowing stack ends."""
    lines = [line for line in lines if line is not None]
    if not loaded or not any('words read from' in line for line in lines):
        return Outcome(SIMULATOR_STATUS, 's51 did not load the image:\n'
                       + '\n'.join(lines[-10:]))
    steps = executed(history)
    run_from = next((index for index, line in enumerate(lines) if STARTED.match(line)), 0)
    reports = [line for line in lines[run_from:] if line.strip()]
    stop = [STOP.match(line) for line in reports]
    stop = [match for match in stop if match]
    program = options.program

    def last_line_ran(skip_address=None):
        for address, _ in reversed(steps):
            if address != skip_address and program_map.in_program(address):
                return program_map.line_at(address)
        return None

    def fault(line, text):
        return Outcome(FAULT_STATUS, diagnostic(program, line, 'error', text))

    if timed_out:
        line = last_line_ran()
        return Outcome(TIME_LIMIT_STATUS, diagnostic(
            program, line, 'error', 'time limit of %g s exceeded (the program was still '
            'running; a loop that never ends, or READ waiting for input)' % options.limit))
    if not stop:
        return Outcome(SIMULATOR_STATUS, 's51 ended without stopping the program:\n'
                       + '\n'.join(reports[-10:]))
    address, reason = int(stop[-1].group(1), 16), stop[-1].group(2)
    for text in reports:
        overflow = OVERFLOW.search(text)
        invalid = INVALID_ADDRESS.search(text)
        unknown = UNKNOWN_CODE.search(text)
        if overflow or (invalid and invalid.group(2) == 'iram' and steps
                        and steps[-1][1] in ('PUSH', 'LCALL', 'ACALL')):
            at = int(overflow.group(1), 16) if overflow else steps[-1][0]
            # A stack that GOSUBs filled ends in a return address: the GOSUB
            # that made it overflow is the line to name.
            gosub = (program_map.gosub_returning_to(stack_top[0] | stack_top[1] << 8)
                     if len(stack_top) == 2 else None)
            line = gosub or program_map.line_at(at) or last_line_ran()
            return fault(line, 'stack overflow (GOSUB nesting too deep, or GOSUB without '
                               'RETURN, or GOTO out of a FOR loop repeated): the %s\'s %d '
                               'bytes of internal RAM are full' % (
                                   options.chip, 128 if options.chip == '8051' else 256))
        if invalid:
            return fault(last_line_ran(), 'the simulator stopped: %s' % text.strip())
        if unknown:
            target = int(unknown.group(1), 16)
            if program_map.in_image(target):
                return fault(program_map.line_at(target) or last_line_ran(),
                             'invalid instruction at 0x%04x (the simulator: %s)'
                             % (target, text.strip()))
            return jumped(steps, target, 'outside its code, to 0x%04x' % target,
                          program_map, program, fault, last_line_ran)
    if reason == NORMAL_STOP:
        return Outcome(0)
    if reason == BREAKPOINT_STOP and address in program_map.stop_addresses():
        # A line that jumps to itself: the program has stopped where it meant to.
        return Outcome(0)
    if reason == BREAKPOINT_STOP and address == 0:
        return jumped(steps, 0, 'back to the reset address 0, to start again',
                      program_map, program, fault, last_line_ran)
    words = '; '.join([text.strip() for text in reports if 'rror' in text]
                      + [stop[-1].group(0)])
    if reason == ERROR_STOP:
        return fault(last_line_ran(), 'the simulator stopped: %s' % words)
    return Outcome(SIMULATOR_STATUS, diagnostic(
        program, last_line_ran(), 'error', 'the simulator stopped for a reason the runner '
        'does not know: %s' % words))


def jumped(steps, target, where, program_map, program, fault, last_line_ran):
    """A jump to target, outside the program: name the instruction that made it."""
    earlier = [step for step in steps if step[0] != target]
    source = earlier[-1] if earlier else None
    if source and program_map.in_program(source[0]):
        line = program_map.line_at(source[0])
        if source[1] == 'RET':
            return fault(line, 'RETURN without GOSUB: the program jumped %s (a subroutine '
                               'reached without GOSUB, for example past an END, which does '
                               'not stop the program; or a RETURN inside a FOR loop, which '
                               "takes the loop's limit for its return address)" % where)
        return fault(line, 'the program jumped %s' % where)
    routine = source and program_map.routine_at(source[0])
    by = ('the routine %s' % routine) if routine else 'code outside the program'
    return fault(last_line_ran(target),
                 'the program jumped %s from %s (a routine that does not return with the '
                 'stack as it found it, or a bad jump); this is the last line that ran'
                 % (where, by))
