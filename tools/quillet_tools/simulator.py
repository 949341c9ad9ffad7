"""A run of the image on SDCC's s51 simulator, told in the program's terms.

simulate() composes the parts: the s51 session (s51_session), the serial
line (serial_line) and the judge of stops (stop_judge). Everything s51 is
given lies in the run's private work folder under fixed names; the user's
names appear only in messages.
"""

import os
import re
import shutil
import sys
import threading
import time

from . import line_code, stop_judge
from .s51_session import Session, SessionError, STOP, dump_command, marked_answers, parse_dump
from .serial_line import Outflow, SerialLine
from .stop_judge import (Outcome, CLOSED_PIPE_STATUS, SIMULATOR_STATUS, BREAKPOINT_STOP,
                         UNKNOWN_CODE, judge, input_ended)

CHIPS = ('8051', '8052')
CRYSTAL_HZ = 11059200
UNUSED_CODE = 0xa5
IMAGE = 'image.ihx'
OUTPUT_STATUS = 1         # the output could not be written (not a closed pipe)
CLOCKS = re.compile(r'Total time since last reset= *\S+ sec \(([0-9]+) clks\)')
PC = re.compile(r'PC= *0x([0-9a-fA-F]+)')
NUMBER = re.compile(r'\s*([0-9]+)\s*')
BREAKPOINT_SET = re.compile(r'Breakpoint [0-9]+ at 0x([0-9a-fA-F]+)')
TEXT_ROUTINES = ('title', 'title_next', 'title_done', 'serial_put')
IDLE_LOOP = 'serial_idle'   # serial.asm's jump to itself, free of breakpoints
STEPPED = '109'           # the stop of a step command
END_MARK = 987650000      # marks the answers the end's breakpoint gives
SCON_MARK = 987640000     # a stop line's breakpoint asks them too, then SCON after this mark
SCON_TI = 0x02            # set once the UART has sent its byte
DRAIN_STEPS = 1200        # 2 cycles each: longer than one byte at 9600 baud
# READ's wait for a byte: serial.asm's jnb RI,serial_get, then clr RI.
WAIT_FOR_BYTE = 'serial_get'
WAITING = 3000            # passes of that loop (6,000 cycles, six bytes' time)
WAIT_CODE = bytes((0x30, 0x98))
MOST_BREAKPOINTS = 8000   # s51 0.6.4 corrupts its heap at about 8,470
PRIME_WAIT = 5            # seconds for the input pipe to take the start of a -i file


# -- what s51 is told ---------------------------------------------------

def read_wait(program_map):
    """The address of the loop in which READ waits for a byte, if the
    serial runtime is the one linked."""
    address = program_map.symbols.get(WAIT_FOR_BYTE)
    if address is not None and program_map.code_bytes(address, 2) == WAIT_CODE:
        return address
    return None


def arm_read_wait(address):
    """A breakpoint that stops READ once it has waited WAITING passes for
    one byte; each byte that comes sets it up afresh."""
    return ['clear 0x%x' % address, 'break 0x%x %d' % (address, WAITING)]


def setup_commands(program_map, trace, chip='8052', variables=False, timed=(), statistic=None,
                   plan=None):
    """The commands s51 runs before the run: the breakpoints are each
    followed by their own commands, so no breakpoint number is needed.
    timed: the program addresses where a profiled run reads the clock
    (profile.timed_addresses); statistic: (low, high) of the code whose
    execution counts the end asks for; plan: trace_plan(program_map),
    when already worked out."""
    setup = loading_commands(program_map)
    questions = final_questions(program_map, chip, variables, statistic)
    asked = ';'.join(command for index, question in enumerate(questions)
                     for command in ('expression %d' % (END_MARK + index), question)) \
        + ';expression %d' % (END_MARK + len(questions))
    end = program_map.symbols.get(stop_judge.END_LOOP)
    if end is not None:
        # At the runtime's end the questions are asked at once, by the breakpoint.
        setup += ['break 0x%x' % end, 'commands ' + asked]
    # s51 keeps one breakpoint per address: a stop line, a traced line and
    # a timed call or return share it, and it does what each needs. A line
    # that stops the program asks the questions too, and whether the UART
    # is still sending (then the end lets it finish).
    timed = set(timed)
    timing = profile_module().TIMING if timed else None
    stops = program_map.stop_addresses()
    for address in stops:
        setup += ['break 0x%x' % address,
                  'commands %s%s;expression %d;expression sfr[0x98]'
                  % (timing + ';' if address in timed else '', asked, SCON_MARK)]
    wait = read_wait(program_map)
    if wait is not None:
        setup += arm_read_wait(wait)[1:]
        # The byte came: READ's wait starts again at the next byte.
        setup += ['break 0x%x' % (wait + 3),
                  'commands %s;run' % ';'.join(arm_read_wait(wait))]
    traced = sorted((plan or trace_plan(program_map))[0]) if trace else []
    if len(traced) > MOST_BREAKPOINTS:
        raise SessionError('--trace needs a breakpoint at %d lines (those that a jump, '
                           'a call or a return reaches), and s51 holds at most %d'
                           % (len(traced), MOST_BREAKPOINTS))
    going_on = sorted(set(traced) | (timed - set(stops)))
    if len(going_on) > MOST_BREAKPOINTS:
        raise SessionError('--profile needs %d breakpoints (at the calls it times, their '
                           'returns%s), and s51 holds at most %d'
                           % (len(going_on), ' and the traced lines' if trace else '',
                              MOST_BREAKPOINTS))
    for address in going_on:
        setup += ['break 0x%x' % address,
                  'commands %srun' % (timing + ';' if address in timed else '')]
    return setup


def loading_commands(program_map):
    """The setup's start: errors that stop the run, the UART, the image
    loaded into code memory filled with an unknown opcode (and probed), a
    breakpoint at the reset address."""
    setup = ['set error unknown_code on', 'set error invalid_address on',
             'expression uart0_check_often=1', 'expression uart0_flowctrl=1',
             'fill rom 0 0xffff 0x%02x' % UNUSED_CODE, 'file "%s"' % IMAGE]
    setup += ['expression rom[0x%x]' % address for address in probes(program_map)]
    if program_map.homes:
        # quillet-opt's flag register: no loop's variable is in a register yet.
        setup.append('expression iram[0x%x]=0' % program_map.homes['flag'])
    return setup + ['break 0']


def profile_module():
    """The profile's module, loaded only for a profiled run."""
    from . import profile
    return profile


def probes(program_map):
    """Addresses whose bytes show that the image was loaded."""
    image = sorted(program_map.image)
    return sorted({image[0], image[len(image) // 2], image[-1]}) if image else []


def check_setup(setup, answers, program_map):
    """Every breakpoint set where asked, and the image in code memory."""
    for command, answer in zip(setup, answers):
        words = command.split()
        if words[0] == 'break':
            match = BREAKPOINT_SET.search(answer)
            if not match or int(match.group(1), 16) != int(words[1], 16):
                raise SessionError('s51 did not set the breakpoint at %s: %s'
                                   % (words[1], answer.strip()))
        elif command.startswith('expression rom['):
            address = int(command[len('expression rom['):-1], 16)
            match = NUMBER.fullmatch(answer)
            if not match or int(match.group(1)) != program_map.image[address]:
                return False
    return True


def trace_plan(program_map):
    """(the line addresses the trace needs a breakpoint at, {such an address:
    the line addresses run after it without a jump}). A line whose code
    cannot jump, call or return runs on into the next one; the next needs
    no breakpoint of its own when nothing jumps, calls or returns to it."""
    starts = program_map.line_addresses()
    stops = set(program_map.stop_addresses())
    ends = starts[1:] + [program_map.code_end if program_map.code_end is not None
                         else (starts[-1] if starts else 0)]
    codes = [program_map.code_bytes(start, end - start) for start, end in zip(starts, ends)]
    reached = set()
    for start, code in zip(starts, codes):
        reached |= line_code.targets(code, start)
    through = [line_code.falls_through(code, start) for start, code in zip(starts, codes)]
    # Code outside the lines (the start, the libraries) jumps only to the
    # first line and to the return addresses of its calls.
    needed = set(starts[:1])
    for index, start in enumerate(starts):
        if start in reached or (index and not through[index - 1]):
            needed.add(start)
    traced = needed - stops
    chains = {}
    for index, start in enumerate(starts):
        if start in traced:
            chain = []
            while (through[index] and index + 1 < len(starts)
                   and starts[index + 1] not in needed and starts[index + 1] not in stops):
                index += 1
                chain.append(starts[index])
            chains[start] = chain
    return traced, chains


class Tracer:
    """A reader of s51's lines that writes [N] for each line that starts.
    The lines the trace plan breaks at have a breakpoint whose command is
    'run'; the lines that stop the program have one that stops the
    simulation; the lines run after a breakpoint's line without a jump are
    written once the run is seen past them."""

    def __init__(self, program_map, notes, plan=None):
        self.map = program_map
        self.notes = notes
        self.stops = set(program_map.stop_addresses())
        self.chains = (plan or trace_plan(program_map))[1]
        self.pending = []
        self.lock = threading.Lock()    # the reader of s51 and the end both flush
        # A line without code (END, REM) shares its address with the next
        # line: the line shown is the one whose code runs, the last of them.
        self.starting = {}
        for line in program_map.lines:
            if line.address is not None and program_map.in_program(line.address):
                self.starting[line.address] = b'[%d]\n' % line.number

    def __call__(self, text):
        with self.lock:
            self._take(text)

    def _take(self, text):
        match = stop_judge.STARTED.match(text)
        stop = STOP.match(text)
        if stop and stop.group(2) == STEPPED:
            return    # the drain after the run's end, in the runtime
        if stop:
            # Stopped before the instruction at its address: a line that
            # starts there has not started.
            self._passed(int(stop.group(1), 16) - 1)
            if stop.group(2) == BREAKPOINT_STOP and int(stop.group(1), 16) in self.stops:
                match = stop
        if match:
            address = int(match.group(1), 16)
            shown = self.starting.get(address)
            # At a line's breakpoint the run has left the lines before it
            # behind, whichever way it came; elsewhere (a resumed stop) it
            # may be inside them.
            self._passed(None if shown else address)
            if shown:
                self.notes.put(shown)
                self.pending = list(self.chains.get(address, ()))

    def passed(self, address):
        """The run is at address: the pending lines it has reached ran."""
        with self.lock:
            self._passed(address)

    def _passed(self, address):
        inside = address is not None and self.map.in_program(address)
        pending = self.pending
        count = 0
        while count < len(pending) and (not inside or pending[count] <= address):
            count += 1
        if count:
            # One write for the lines run on in a row (thousands, without a jump).
            self.notes.put(b''.join(self.starting[start] for start in pending[:count]))
        self.pending = [start for start in pending[count:] if not inside or start > address]


# -- the run ------------------------------------------------------------

class Run:
    """One run to its stop: the session, the serial line, the time limit."""

    def __init__(self, session, serial, program_map, options, broken):
        self.session = session
        self.serial = serial
        self.map = program_map
        self.options = options
        self.broken = broken          # an Event: stdout or stderr is closed
        self.deadline = time.monotonic() + options.limit
        self.resumed = []             # mov a,acc instructions stepped over
        self.read_ended = None        # the bytes read, when READ found no more
        self.taken_at_wait = 0        # bytes s51 had taken at READ's last long wait

    def left(self):
        return max(self.deadline - time.monotonic(), 0)

    def go(self):
        """Run until the program stops for good; returns whether the time
        limit struck."""
        session = self.session
        wait = read_wait(self.map)
        count = 0                     # start_run has typed the first 'run'
        while True:
            session.wait_for(lambda: len(session.stops) > count or self.broken.is_set(),
                             self.left())
            if self.broken.is_set():
                return False
            if len(session.stops) <= count:
                if session.ended():
                    return False
                return self.stop()
            stop = STOP.match(session.lines[session.stops[-1]])
            address, reason = int(stop.group(1), 16), stop.group(2)
            if reason == BREAKPOINT_STOP and address == wait:
                if self.waits_for_nothing():
                    return False
                if not self.left():
                    return self.stop()
                session.batch(arm_read_wait(wait))
                count = self.resume()
                continue
            unknown = self.stepped_over()
            if unknown is None:
                return False
            self.resumed.append(unknown)
            session.batch(['pc 0x%x' % (unknown + 2)])
            count = self.resume()

    def resume(self):
        """Run on after a stop; returns the count of stops before."""
        count = len(self.session.stops)
        self.session.type('run')
        return count

    def waits_for_nothing(self):
        """READ has waited long: True when the input has ended (noted in
        read_ended); otherwise waits for more input or the time limit."""
        serial = self.serial
        given = serial.given
        while not self.broken.is_set():
            taken = serial.taken()
            if serial.input_ended() and taken == self.taken_at_wait:
                self.read_ended = serial.given
                return True
            # Run on when s51 has bytes to read, or more come, or it took
            # some since READ last waited this long (perhaps while stopped
            # here): the program may not have received those yet.
            if serial.input_ended() or serial.waiting() or serial.given > given \
                    or not self.left():
                self.taken_at_wait = taken
                return False
            serial.wait_for_input(serial.given, min(self.left(), 0.05))
        return False

    def stop(self):
        """The time limit: stop the simulation."""
        session = self.session
        count = session.prompts()
        session.type('stop')
        session.wait_for(lambda: session.prompts() > count, 5)
        return True

    def stepped_over(self):
        """s51 takes mov a,acc (e5 e0), which the compiler writes for a read
        of ACC, for an unknown code; it changes nothing, so the run goes on
        behind it. Returns its address, or None for any other stop."""
        session = self.session
        with session.changed:
            stops = session.stops
            since = session.lines[stops[-2] + 1 if len(stops) > 1 else 0:stops[-1]]
        unknown = [UNKNOWN_CODE.search(line) for line in since]
        unknown = [int(match.group(1), 16) for match in unknown if match]
        if unknown and self.map.code_bytes(unknown[-1], 2) == b'\xe5\xe0':
            return unknown[-1]
        return None


def final_questions(program_map, chip, variables, statistic=None):
    """What is asked after the stop, in one batch: history, state, SP, DPTR,
    the stack's top, then the variables' memory in runs (variable_runs),
    then for a profile the execution counts of the code from low to high
    (statistic: (low, high), or None)."""
    top = 0x7f if chip == '8051' else 0xff
    commands = ['history list 24', 'state', 'expression SP', 'expression DPH*256+DPL']
    # The last two bytes of internal RAM: after a stack overflow, the return
    # address of the GOSUB that filled it, if a GOSUB did.
    commands += ['expression iram[0x%x]' % address for address in (top - 1, top)]
    if variables:
        commands += variable_dumps(program_map)
    if statistic is not None:
        commands.append('statistic rom 0x%x 0x%x' % statistic)
    return commands


def still_sending(lines):
    """Whether the UART was still sending a byte at the stop of a line that
    stops the program, from the answer its breakpoint gave after SCON_MARK
    (False where it gave none: the runtime's end waits for the UART)."""
    mark = str(SCON_MARK)
    places = [index for index, line in enumerate(lines) if line == mark]
    if not places or places[-1] + 1 >= len(lines):
        return False
    match = NUMBER.fullmatch(lines[places[-1] + 1])
    return not match or not int(match.group(1)) & SCON_TI


def drain(program_map):
    """The UART may still be sending the last byte: let it finish, in the
    runtime's idle loop (a stop drops a byte that is being sent)."""
    idle = program_map.symbols.get(IDLE_LOOP)
    return ['pc 0x%x' % idle, 'step %d' % DRAIN_STEPS] if idle is not None else []


def variable_runs(program_map):
    """(start, end) of each run of neighbouring variable addresses."""
    runs = []
    for address in sorted({address for _, address in program_map.variables}):
        if runs and address == runs[-1][1] + 1:
            runs[-1][1] = address
        else:
            runs.append([address, address])
    return [tuple(run) for run in runs]


def variable_dumps(program_map):
    """The dumps of the variables' memory and, where quillet-opt keeps loop
    variables in registers, of register bank 0."""
    dumps = [dump_command('xram', start, end) for start, end in variable_runs(program_map)]
    if program_map.homes:
        dumps.append(dump_command('iram', 0, 7))
    return dumps


def variable_values(answers, program_map, pc=None):
    """The value of each variable, from the answers to variable_dumps; a
    variable that the loop the program stopped in keeps in a register is
    taken from there (pc: where it stopped)."""
    memory = {}
    for (start, end), answer in zip(variable_runs(program_map), answers):
        memory.update(zip(range(start, end + 1), parse_dump(answer, start, end)))
    values = {name: memory[address] for name, address in program_map.variables}
    homes = program_map.homes
    if homes:
        bank = parse_dump(answers[len(variable_runs(program_map))], 0, 7)
        for name, register in homes['regions'].get(flag_value(bank, homes['flag'], program_map, pc),
                                                   ()):
            values[name] = bank[register]
    return [values[name] for name, _ in program_map.variables]


def flag_value(bank, flag, program_map, pc):
    """The region the program is in: the flag register's value, or the one
    the instruction at pc is about to give it (a loop's entry sets the flag
    right after its register takes the variable)."""
    value = bank[flag]
    if pc is None:
        return value
    code = program_map.code_bytes(pc, 2)
    if code[0] == 0x08 + flag:           # inc Rn
        return (value + 1) & 0xff
    if code[0] == 0x18 + flag:           # dec Rn
        return (value - 1) & 0xff
    if code[0] == 0x78 + flag:           # mov Rn,#data
        return code[1]
    return value


def numbers(answers):
    """The answers that are plain numbers, as ints; SessionError for another."""
    values = []
    for answer in answers:
        match = NUMBER.fullmatch(answer)
        if not match:
            raise SessionError('s51 gave an answer the runner cannot read: %r'
                               % answer.strip()[:80])
        values.append(int(match.group(1)))
    return values


class Profiling:
    """What a profiled run asks of s51: the clock at the timed addresses,
    and at the end the execution counts of the code from low to high."""

    def __init__(self, timed, low, high):
        self.timed = timed
        self.statistic = (low, high)


def simulate(image, work, program_map, options, stdout, stderr, profiling=None,
             while_starting=None):
    """Run image; returns an Outcome. options: chip, limit, input (None, a
    path, or '-'), trace, vars, program (the name messages show);
    profiling: a Profiling, or None; while_starting: called while s51
    starts, before the program runs (its exceptions end the run). A
    profiled run's Outcome has the execution counts
    (profile.execution_counts) and the clock readings
    (profile.breakpoint_events)."""
    shutil.copyfile(image, os.path.join(work, IMAGE))
    broken = Alarm()
    output = Outflow(stdout, broken.set)
    notes = Outflow(stderr, broken.set)
    serial = None
    try:
        serial = SerialLine(work, options.input, output, sys.stdin)
        outcome = converse(work, program_map, options, serial, notes, broken, profiling,
                           while_starting)
    finally:
        if serial is not None:
            serial.close()
    delivered = output.finish() and notes.finish()
    if output.broken_pipe() or notes.broken_pipe():
        return Outcome(CLOSED_PIPE_STATUS)
    if not delivered:
        error = output.error or notes.error
        return Outcome(OUTPUT_STATUS, '%s: the output could not be written: %s'
                       % (options.program, getattr(error, 'strerror', None) or error))
    return outcome


def converse(work, program_map, options, serial, notes, broken, profiling=None,
             while_starting=None):
    """The session from start to end; s51 is ended whatever happens."""
    session = None
    timed, statistic = (profiling.timed, profiling.statistic) if profiling else ((), None)
    try:
        plan = trace_plan(program_map) if options.trace else None
        setup = setup_commands(program_map, options.trace, options.chip, options.vars, timed,
                               statistic, plan)
        trace = Tracer(program_map, notes, plan) if options.trace else None
        session = Session(work, options.chip, setup, trace)
        if while_starting is not None:
            while_starting()
        broken.wakes(session.changed)
        run_start = session.start_run(setup, lambda: serial.wait_primed(PRIME_WAIT))
        answers = session.ready()
        if not check_setup(setup, answers, program_map):
            return Outcome(SIMULATOR_STATUS, 's51 did not load the image')
        session.run_started(run_start)
        run = Run(session, serial, program_map, options, broken)
        timed_out = run.go()
        if broken.is_set():
            return Outcome(CLOSED_PIPE_STATUS)
        if session.ended():
            return Outcome(SIMULATOR_STATUS, 's51 ended without stopping the program:\n'
                           + '\n'.join(session.lines[-10:] + session.errors[-5:]))
        run_end = len(session.lines)
        questions = final_questions(program_map, options.chip, options.vars, statistic)
        with session.changed:
            answers = marked_answers(session.lines[run_start:], END_MARK, len(questions))
        if answers is None or timed_out:
            # One exchange: the answers, then the UART's last byte let go.
            answers = session.batch(questions + drain(program_map))[:len(questions)]
        elif still_sending(session.lines[run_start:]):
            session.batch(drain(program_map))
        pc = PC.search(answers[1])
        dumps = len(variable_dumps(program_map)) if options.vars else 0
        values = variable_values(answers[6:6 + dumps], program_map,
                                 int(pc.group(1), 16) if pc else None) if options.vars else []
        with session.changed:
            run_lines = [line for line in session.lines[run_start:run_end]
                         if not any('0x%04x' % address in line for address in run.resumed)]
        history = answers[0].splitlines()
        clocks = CLOCKS.search(answers[1])
        if trace and pc:
            trace.passed(int(pc.group(1), 16) - 1)
        sp, dptr = numbers(answers[2:4])
        stack_top = bytes(value for value in numbers(answers[4:6]) if value < 256)
        caller = None
        if (timed_out or run.read_ended is not None) and pc:
            caller = running_line(session, program_map, int(pc.group(1), 16), sp, dptr)
        if run.read_ended is not None:
            outcome = input_ended(options.program, caller or last_line(history, program_map),
                                  run.read_ended)
        else:
            outcome = judge(run_lines, history, timed_out, True, program_map, options,
                            stack_top, caller)
        outcome.clocks = int(clocks.group(1)) if clocks else None
        if profiling:
            profile = profile_module()
            counts = profile.execution_counts(answers[6 + dumps].splitlines())
            # The setup's probes of the image read code memory once each.
            for address in probes(program_map):
                if counts.get(address):
                    counts[address] -= 1
            outcome.counts = counts
            with session.changed:
                outcome.events = profile.breakpoint_events(session.lines[run_start:run_end])
        outcome.variables = [(name, value) for (name, _), value
                             in zip(program_map.variables, values)]
        return outcome
    except SessionError as error:
        return Outcome(SIMULATOR_STATUS, '%s: error: %s' % (options.program, error))
    finally:
        if session is not None:
            session.close()


class Alarm:
    """An event that also wakes whoever waits on the conditions it was given
    (a closed stdout or stderr wakes the run waiting for s51)."""

    def __init__(self):
        self.event = threading.Event()
        self.conditions = []

    def wakes(self, condition):
        self.conditions.append(condition)
        if self.event.is_set():
            self.set()

    def set(self):
        self.event.set()
        for condition in self.conditions:
            with condition:
                condition.notify_all()

    def is_set(self):
        return self.event.is_set()


def running_line(session, program_map, pc, sp, dptr):
    """The line running at pc: its own, or inside a runtime routine the line
    whose call the stack holds (TITLE takes its return address off the
    stack: its text, which DPTR walks, lies in the line that called it)."""
    if program_map.in_program(pc):
        return program_map.line_at(pc)
    caller = None
    if 8 <= sp < 256:
        caller = stop_judge.calling_line(session.read_memory('iram', 8, sp), program_map)
    if caller is None and program_map.routine_at(pc) in TEXT_ROUTINES:
        caller = program_map.line_at(dptr)
    return caller


def last_line(history, program_map):
    """The last BASIC line the history shows (the READ that waits)."""
    for address, _ in reversed(stop_judge.executed(history)):
        if program_map.in_program(address):
            return program_map.line_at(address)
    return None
