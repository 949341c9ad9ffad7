"""The debugger's engine: one program, built as the runner builds it and
run on s51 from stop to stop, told in BASIC lines.

Every stop is a breakpoint of s51 that asks its own questions (chip_state's
stop_questions) the moment it is hit: s51 looks at its console only every
tenth of a second while it waits, so the answer to a stop never waits for
that. A step sets breakpoints where the line's code can lead (its jumps'
targets, the next line, a GOSUB's target, a RETURN's return address) and
runs once; 'next' and 'finish' make theirs hold only at the stack depth of
the frame they stand in (an s51 condition on SP), so a GOSUB and all it
calls run without a stop. A watch is an s51 event breakpoint on writes to
the variable's byte of external memory.
"""

import dataclasses
import os
import re
import shutil
import tempfile
import threading
import time
from typing import Optional

from .. import line_code, simulator, stop_judge
from ..build import Build, Tools
from ..errors import SetupError, StepFailed, UsageError
from ..locate import find_tool
from ..results import shown
from ..s51_session import STOP, TYPED_BYTES, Session, SessionError, marked_answers
from ..serial_line import SerialLine
from ..runner import STEP_STATUS, USAGE_STATUS as SETUP_STATUS
from ..settings import DEFAULT_CHIP, RunSettings
from . import chip_state
from .chip_state import State, breakpoint_commands, stop_questions

EVENT_STOP = '112'
EVENT = re.compile(r"Event `write' at xram\[0x([0-9a-fA-F]+)\]: 0x([0-9a-fA-F]+)")
EVENT_ROW = re.compile(r'^([0-9]+) +event +\S+ +\S+ +\S+ +0x([0-9a-fA-F]+) +write', re.M)
MEMORY = re.compile(r'MEM\[\s*([A-Za-z0-9_.$]+)\s*:\s*([A-Za-z0-9_.$]+)\s*\]$', re.I)
TYPED_CHUNK = TYPED_BYTES - 8   # bytes typed at once with 'run'
RUN_FILE = 'run.cmd'            # in the work folder, s51's own
SETTLE = 0.2              # seconds the serial output may take to reach on_output at a stop
NOT_RUNNING = 'the program is not running'


@dataclasses.dataclass(frozen=True)
class DebugSettings:
    program: str                        # PROG.bas
    libraries: tuple = ()               # -l
    input_path: Optional[str] = None    # -i
    chip: str = DEFAULT_CHIP
    code_origin: Optional[int] = None   # -c
    data_origin: Optional[int] = None   # -d
    quillet: Optional[str] = None       # --quillet
    no_check: bool = False
    optimise: bool = False              # -O
    limit: Optional[float] = None       # host seconds a run may go on before it is paused


class LoadError(Exception):
    """The build failed: messages as the runner prints them, and its status."""

    def __init__(self, messages, status):
        super().__init__('\n'.join(messages))
        self.messages = list(messages)
        self.status = status


@dataclasses.dataclass(frozen=True)
class Place:
    number: int                   # the BASIC line number
    phys: int                     # its physical line (1-based)


@dataclasses.dataclass(frozen=True)
class Breakpoint:
    id: int
    requested: int                # the BASIC line asked for (a physical line for DAP)
    place: Place                  # the line it is bound to
    temporary: bool
    note: Optional[str]


@dataclasses.dataclass(frozen=True)
class Stop:
    reason: str                   # entry, breakpoint, step, watch, pause, input, fault, end
    place: Optional[Place]
    breakpoint: Optional[int] = None
    watch: Optional[tuple] = None         # (expression, old, new)
    cause: Optional[str] = None           # a fault's cause; a pause's, when not asked for
    status: Optional[int] = None          # for end and fault: the runner's exit status
    meaning: Optional[str] = None         # for end: what the status means


@dataclasses.dataclass
class Watch:
    expression: str
    address: int                  # in external memory
    value: int


def place_of(line):
    return Place(line.number, line.phys) if line is not None else None


class Output:
    """The serial line's sink: each piece straight to on_output."""

    def __init__(self, on_output):
        self.on_output = on_output

    def put(self, data):
        self.on_output(data)


class Engine:
    """One program under the debugger. on_output(bytes) takes the serial
    output as it comes (from a reader thread), on_warning(str) the checker's
    warnings. Every method but pause and close is called from one thread."""

    def __init__(self, settings, tool_dir, on_output, on_warning):
        self.settings = settings
        self.tool_dir = tool_dir
        self.on_output = on_output
        self.on_warning = on_warning
        self.work = None
        self.build = None
        self.map = None
        self.spans = []
        self.session = None
        self.serial = None
        self.feed = None              # the write end of the typed input
        self.stdin = None             # its read end, the serial line's source
        self.runs = 0
        self.breaks = {}              # id -> (Breakpoint, address)
        self.next_id = 1
        self.watches = {}             # id -> Watch
        self.next_watch = 1
        self.events = {}              # watched address -> s51's number of its event breakpoint
        self.fault_line = None        # the Line of a fault, as the runner names it
        self.shown_line = None        # the line a watch stop names (the code that wrote)
        self.set_in_s51 = {}          # address -> condition of the stop breakpoints s51 has
        self.state = None             # the chip at the last stop
        self.condition = 'loaded'     # loaded, stopped, faulted, ended
        self.last_stop = None
        self.read_waits = False       # stopped in READ's wait: re-arm it before running on
        self.lock = threading.Lock()
        self.running = False
        self.pause_asked = False
        self.closed = False
        self.stop_seen = []           # monotonic time each 'Stop at' line arrived

    # -- the build --------------------------------------------------------

    @property
    def program_name(self):
        return self.build.name if self.build else self.settings.program

    def run_settings(self, out_dir):
        settings = self.settings

        def origin(value):
            return None if value is None else str(value)
        return RunSettings(program=settings.program, input=settings.input_path,
                           out_dir=out_dir, libraries=tuple(settings.libraries),
                           code_origin=origin(settings.code_origin),
                           data_origin=origin(settings.data_origin), chip=settings.chip,
                           check=not settings.no_check, optimise=settings.optimise,
                           quillet=settings.quillet)

    def load(self):
        """Check, compile, assemble and link into a private work folder."""
        try:
            self.work = tempfile.mkdtemp(prefix='quillet-debug.')
            out = os.path.join(self.work, 'out')
            os.makedirs(out)
            run_settings = self.run_settings(out)
            if run_settings.chip not in simulator.CHIPS:
                raise UsageError('no chip %s: 8051 or 8052' % run_settings.chip)
            if len(run_settings.libraries) > 2:
                raise UsageError("too many libraries: the runtime takes two of the "
                                 "compiler's four")
            tools = Tools.find(run_settings, self.tool_dir)
            for tool in ('sdas8051', 'sdld', 's51'):
                find_tool(tool)
            build = Build(run_settings, tools, self.work, self.on_warning)
            self.build = build
            build.prepare()
            if run_settings.check:
                build.check()
            build.compile()
            if run_settings.optimise:
                # Every line starts from nothing known, with the stack as
                # compiled: a value set at a stop is read, the loops and
                # GOSUBs are where the stack shows them.
                build.optimise(debug=True)
            build.warn_about_names()
            build.map()
            build.translate()
            build.assemble()
            self.image = build.link()
        except (SetupError, UsageError) as error:
            raise LoadError(['quillet-debug: %s' % error], SETUP_STATUS)
        except StepFailed as failure:
            raise LoadError(str(failure).splitlines()
                            + ['quillet-debug: %s step failed' % failure.step],
                            STEP_STATUS[failure.step])
        except OSError as error:
            raise LoadError(['quillet-debug: %s' % (error.strerror or error)], SETUP_STATUS)
        self.map = build.program_map
        self.spans = self.map.loop_spans()
        # Worked out once: a long program's lines are many.
        self.stop_lines = set(self.map.stop_addresses())
        self.fixed = self.fixed_addresses()
        self.source_order = self.variables_in_source_order()
        self.options = run_settings.replace(program=build.name)

    # -- the session ------------------------------------------------------

    def fixed_addresses(self):
        """The breakpoints the setup sets for good: the reset address, the
        runtime's end, the lines that stop the program, READ's wait."""
        fixed = {0}
        end = self.map.symbols.get(stop_judge.END_LOOP)
        if end is not None:
            fixed.add(end)
        fixed |= self.stop_lines
        wait = simulator.read_wait(self.map)
        if wait is not None:
            fixed |= {wait, wait + 3}
        return fixed

    def setup_commands(self, first):
        questions = breakpoint_commands(stop_questions(self.map, self.settings.chip))
        setup = simulator.loading_commands(self.map)
        end = self.map.symbols.get(stop_judge.END_LOOP)
        for address in ([end] if end is not None else []) + sorted(self.stop_lines):
            setup += ['break 0x%x' % address, questions]
        wait = simulator.read_wait(self.map)
        if wait is not None:
            setup += simulator.arm_read_wait(wait)[1:]
            setup += ['break 0x%x' % (wait + 3),
                      'commands %s;run' % ';'.join(simulator.arm_read_wait(wait))]
        wanted = self.wanted({first: None} if first is not None else {})
        for address, condition in sorted(wanted.items()):
            setup += [break_command(address, condition), questions]
        self.set_in_s51 = wanted
        return setup

    def start(self):
        """Start the program afresh on s51; it stops at its first line."""
        if self.map is None or self.closed:
            raise ValueError('no program loaded' if not self.closed else 'the engine is closed')
        self.end_session()
        self.runs += 1
        folder = os.path.join(self.work, 'run%d' % self.runs)
        os.makedirs(folder)
        shutil.copyfile(self.image, os.path.join(folder, simulator.IMAGE))
        source = self.build.input_copy()
        stdin = None
        if source is None:
            # No -i: what READ reads is typed with feed_input.
            read_end, self.feed = os.pipe()
            self.fed = 0
            os.set_blocking(self.feed, False)
            stdin = os.fdopen(read_end, 'rb', buffering=0)
            source = '-'
        self.serial = SerialLine(folder, source, Output(self.on_output), stdin)
        self.taken_at_wait = 0        # bytes s51 had taken at READ's last long wait
        self.stdin = stdin
        starts = self.map.line_addresses()
        first = starts[0] if starts else None
        setup = self.setup_commands(first)
        self.stop_seen = []
        self.session = Session(folder, self.settings.chip, setup, self.seen)
        self.condition = 'stopped'
        self.state = None
        self.fault_line = None
        self.last_stop = None
        self.read_waits = False
        run_start = self.s51().start_run(
            setup, lambda: self.serial.wait_primed(simulator.PRIME_WAIT))
        answers = self.s51().ready()
        if not simulator.check_setup(setup, answers, self.map):
            raise SessionError('s51 did not load the image')
        self.s51().run_started(run_start)
        stop = self.wait_and_judge('entry', {first: None} if first is not None else {},
                                   already=0, from_line=run_start)
        return stop

    def seen(self, text):
        if STOP.match(text):
            self.stop_seen.append(time.monotonic())

    def end_session(self):
        """End s51 and the serial line; close may call it from another thread."""
        with self.lock:
            session, serial, feed, stdin = self.session, self.serial, self.feed, self.stdin
            self.session = self.serial = self.feed = self.stdin = None
        if session is not None:
            session.close()
        if serial is not None:
            serial.close()
        if feed is not None:
            os.close(feed)
        if stdin is not None:
            stdin.close()
        self.set_in_s51 = {}
        self.events = {}

    def close(self):
        """End s51, remove the work folder; safe more than once, from any thread."""
        with self.lock:
            if self.closed:
                return
            self.closed = True
        try:
            self.end_session()
        finally:
            if self.work:
                shutil.rmtree(self.work, ignore_errors=True)
                self.work = None
            self.condition = 'ended'

    # -- breakpoints and watches --------------------------------------------

    def bind(self, line):
        """The address and the line a breakpoint on line binds to."""
        if line.address is None:
            raise ValueError('line %d has no code' % line.number)
        note = None
        if self.map.in_program(line.address):
            bound = self.map.line_at(line.address)
            address = line.address
        else:
            # Lines without code at the very end: the program's end, where
            # the runtime stops it.
            bound = line
            address = self.map.symbols.get(stop_judge.END_LOOP, line.address)
            note = 'line %d has no code; the program ends there' % line.number
        if bound is not line and bound.number != line.number:
            note = 'line %d has no code; bound to line %d' % (line.number, bound.number)
        return address, bound, note

    def set_breakpoint(self, number, temporary=False):
        lines = self.map.lines_numbered(number) if self.map else []
        if not lines:
            raise ValueError('no line %d in %s' % (number, self.program_name))
        address, bound, note = self.bind(lines[0])
        return self.add_breakpoint(number, address, bound, note, temporary)

    def set_breakpoint_at_phys(self, phys):
        if phys < 1:
            raise ValueError('line %d is not a line of %s: its lines count from 1'
                             % (phys, self.program_name))
        later = [line for line in self.map.lines if line.phys >= phys]
        if not later:
            raise ValueError('no numbered line at or after line %d of %s'
                             % (phys, self.program_name))
        line = min(later, key=lambda entry: entry.phys)
        address, bound, note = self.bind(line)
        if note is None and line.phys != phys:
            note = 'no line starts there; bound to line %d' % bound.number
        return self.add_breakpoint(phys, address, bound, note, False)

    def add_breakpoint(self, requested, address, bound, note, temporary):
        breakpoint = Breakpoint(self.next_id, requested, place_of(bound), temporary, note)
        self.next_id += 1
        self.breaks[breakpoint.id] = (breakpoint, address)
        return breakpoint

    def delete_breakpoint(self, id=None):
        if id is None:
            self.breaks.clear()
        elif id in self.breaks:
            del self.breaks[id]
        else:
            raise ValueError('no breakpoint %d' % id)

    def breakpoints(self):
        return [breakpoint for breakpoint, _ in self.breaks.values()]

    def watch(self, expression):
        """Stop where the code changes a variable or MEM[h:l]."""
        self.require_state()
        address = self.memory_address(expression)
        if address is None:
            raise ValueError('only a variable or MEM[h:l] can be watched, not %s'
                             % shown(expression.strip()))
        watch = Watch(expression.strip(), address, self.xram(address))
        number = self.next_watch
        self.next_watch += 1
        self.watches[number] = watch
        return number

    def delete_watch(self, id):
        watch = self.watches.pop(id, None)
        if watch is None:
            raise ValueError('no watch %d' % id)
        if any(other.address == watch.address for other in self.watches.values()):
            return
        number = self.events.pop(watch.address, None)
        if number is not None and self.session is not None and self.condition == 'stopped':
            self.s51().batch(['delete %d' % number])

    def wanted(self, targets):
        """Address -> condition of the stop breakpoints a run needs (None:
        no condition; a breakpoint of the user's takes none)."""
        fixed = self.fixed
        wanted = {}
        for address, condition in targets.items():
            if address not in fixed:
                wanted[address] = condition
        for _, address in self.breaks.values():
            if address not in fixed:
                wanted[address] = None
        return wanted

    def sync_commands(self, targets):
        """What s51 must be told before a run: stop breakpoints cleared and
        set, watches set, READ's wait armed again."""
        wanted = self.wanted(targets)
        commands = []
        for address in sorted(self.set_in_s51):
            if wanted.get(address, 'gone') != self.set_in_s51[address]:
                commands.append('clear 0x%x' % address)
        questions = breakpoint_commands(stop_questions(self.map, self.settings.chip))
        for address in sorted(wanted):
            if self.set_in_s51.get(address, 'gone') != wanted[address]:
                commands += [break_command(address, wanted[address]), questions]
        self.set_in_s51 = wanted
        if self.read_waits:
            commands += simulator.arm_read_wait(simulator.read_wait(self.map))
            self.read_waits = False
        return commands

    def arm_watches(self):
        """An s51 event breakpoint on each watched byte that has none yet;
        s51 names them only in its list of breakpoints."""
        new = sorted({watch.address for watch in self.watches.values()} - set(self.events))
        if not new:
            return
        questions = breakpoint_commands(stop_questions(self.map, self.settings.chip))
        commands = []
        for address in new:
            commands += ['break xram w 0x%x' % address, questions]
        # s51 names event breakpoints only in its list (and an event
        # breakpoint does not always answer with a prompt: the list is the
        # answer closed by the mark).
        listing = self.s51().batch(commands + ['info breakpoints'])[-1]
        for match in EVENT_ROW.finditer(listing):
            if int(match.group(2), 16) in new:
                self.events[int(match.group(2), 16)] = int(match.group(1))
        missing = [address for address in new if address not in self.events]
        if missing:
            raise SessionError('s51 did not set a watch on xram 0x%x' % missing[0])

    # -- running ------------------------------------------------------------

    def require_running(self):
        if self.condition != 'stopped' or self.session is None:
            raise ValueError(NOT_RUNNING)

    def require_state(self):
        if self.condition not in ('stopped', 'faulted') or self.state is None:
            raise ValueError(NOT_RUNNING)

    def cont(self):
        return self.go('breakpoint', {})

    def step(self):
        return self.go('step', self.step_targets(over=False))

    def next(self):
        return self.go('step', self.step_targets(over=True))

    def finish(self):
        self.require_running()
        frames = self.frames()
        if len(frames) < 2 or frames[0].returns_to is None:
            raise ValueError('not inside a GOSUB')
        return self.go('step', {frames[0].returns_to: 'SP==%d' % (frames[0].base - 2)})

    def until(self, number):
        self.require_running()
        lines = self.map.lines_numbered(number)
        if not lines:
            raise ValueError('no line %d in %s' % (number, self.program_name))
        address, _, _ = self.bind(lines[0])
        return self.go('step', {address: None})

    def pause(self):
        """From any thread: a running cont, step, ... ends with 'pause'."""
        with self.lock:
            if not self.running or self.closed or self.session is None:
                return
            self.pause_asked = True
            session = self.session
        session.type('stop')

    def go(self, reason, targets):
        self.require_running()
        session = self.session
        self.arm_watches()
        commands = self.sync_commands(targets)
        # Typed with 'run' in one go: s51 reads it all at one look at its
        # console. More than the console takes at once (breakpoints set at a
        # stop) go through a file s51 executes, still in that one look.
        if sum(len(text) + 1 for text in commands) > TYPED_CHUNK:
            session.write_commands(RUN_FILE, commands)
            commands = ['exec "%s"' % RUN_FILE]
        already = len(session.stops)
        from_line = len(session.lines)
        self.type_lines(commands + ['run'])
        return self.wait_and_judge(reason, targets, already, from_line)

    def type_lines(self, lines):
        try:
            os.write(self.s51().terminal, ''.join(line + '\n' for line in lines)
                     .encode('ascii'))
        except OSError as error:
            raise SessionError('s51 takes no commands: %s' % error.strerror)

    def wait_and_judge(self, reason, targets, already, from_line):
        """Wait for s51's next stop and tell it in BASIC terms; stops that
        are not the ones asked for run on."""
        session = self.session
        with self.lock:
            self.running = True
            self.pause_asked = False
        deadline = (time.monotonic() + self.settings.limit) if self.settings.limit else None
        timed_out = False
        try:
            while True:
                left = None if deadline is None else max(deadline - time.monotonic(), 0)
                session.wait_for(lambda: len(session.stops) > already, left)
                if len(session.stops) <= already:
                    if session.ended():
                        raise SessionError('s51 %s' % session.how_it_ended())
                    # The time limit: stopped like a pause.
                    timed_out = True
                    with self.lock:
                        self.pause_asked = True
                    session.type('stop')
                    session.wait_for(lambda: len(session.stops) > already, 5)
                    if len(session.stops) <= already:
                        raise SessionError('s51 stopped answering')
                stop = self.judge_stop(reason, targets, already, from_line, timed_out)
                if stop is not None:
                    self.last_stop = stop
                    self.settle_output()
                    return stop
                already = len(session.stops)
                from_line = len(session.lines)
                # A pause asked for while s51 stood still stops the run at once.
                with self.lock:
                    again = ['stop'] if self.pause_asked else []
                self.type_lines(self.sync_commands(targets) + ['run'] + again)
        except SessionError:
            self.condition = 'ended'
            self.end_session()
            raise
        finally:
            with self.lock:
                self.running = False

    def settle_output(self):
        """The serial output the program sent before the stop has reached on_output."""
        serial = self.serial
        if serial is None:
            return
        end = time.monotonic() + SETTLE
        while not serial.output_settled() and time.monotonic() < end:
            time.sleep(0.001)

    def s51(self):
        """The session, or SessionError once close (from another thread) ended it."""
        session = self.session
        if session is None:
            raise SessionError('s51 was ended')
        return session

    def judge_stop(self, reason, targets, already, from_line, timed_out=False):
        """The Stop for s51's stop, or None to run on."""
        session = self.session
        with session.changed:
            index = session.stops[already]
            text = session.lines[index]
            lines = session.lines[from_line:index]
        match = STOP.match(text)
        address, code = int(match.group(1), 16), match.group(2)
        wait = simulator.read_wait(self.map)
        end = self.map.symbols.get(stop_judge.END_LOOP)
        with self.lock:
            paused = self.pause_asked
        if code == stop_judge.BREAKPOINT_STOP and address == wait and not paused:
            return self.read_waiting(address)
        if code == stop_judge.BREAKPOINT_STOP and address == end:
            asked = any(bound == address for _, bound in self.breaks.values())
            if not asked or (self.state is not None and self.state.pc == address):
                return self.ended(0, 'the program ran off its last line', None)
        if code == stop_judge.BREAKPOINT_STOP and address in self.stop_lines:
            # A line that only jumps to itself: the program stays there for
            # good. A stop asked for there comes first, the end after it.
            here = self.map.line_at(address)
            asked = address in targets or any(bound == address
                                              for _, bound in self.breaks.values())
            if not asked or (self.state is not None and self.state.pc == address):
                return self.ended(0, 'line %d jumps to itself' % here.number, here)
        if code not in (stop_judge.BREAKPOINT_STOP, EVENT_STOP) and not paused:
            unknown = simulator.Run(session, self.serial, self.map, self.options,
                                    threading.Event()).stepped_over()
            if unknown is not None:
                session.batch(['pc 0x%x' % (unknown + 2)])
                return None
            return self.faulted(lines + [text], address)
        if code == stop_judge.BREAKPOINT_STOP and address == 0:
            return self.faulted(lines + [text], address)
        self.state = self.read_state(address, lines)
        self.shown_line = None
        if paused:
            return Stop('pause', place_of(self.line_now()),
                        cause=('time limit of %g s' % self.settings.limit) if timed_out
                        else None)
        if code == EVENT_STOP:
            return self.watch_stop(index)
        for breakpoint, bound in sorted(self.breaks.values(), key=lambda pair: pair[0].id):
            if bound == address:
                if breakpoint.temporary:
                    del self.breaks[breakpoint.id]
                return Stop('breakpoint', breakpoint.place, breakpoint=breakpoint.id)
        if address in targets:
            condition = targets[address]
            if condition is None or self.state.sp == int(condition.split('==')[1]):
                return Stop(reason, place_of(self.line_now()))
        return None

    def read_state(self, pc, lines):
        """The chip at the stop: from the breakpoint's own answers, else asked."""
        questions = stop_questions(self.map, self.settings.chip)
        answers = marked_answers(lines, chip_state.STOP_MARK, len(questions))
        if answers is None:
            answers = self.s51().batch(questions)
        return State.from_answers(pc, answers, self.map, self.settings.chip)

    def line_now(self, state=None):
        """The line running: its own, or in a routine the line that called it."""
        state = state or self.state
        if self.condition == 'faulted' and self.fault_line is not None:
            return self.fault_line
        if self.shown_line is not None:
            return self.shown_line
        if self.map.in_program(state.pc):
            return self.map.line_at(state.pc)
        if state.pc == self.map.symbols.get(stop_judge.END_LOOP):
            # At the end: the lines without code after the last line's code.
            ending = [line for line in self.map.lines if line.address == self.map.code_end]
            return ending[-1] if ending else None
        return stop_judge.calling_line(state.stack(), self.map)

    def watch_stop(self, index):
        """A write to a watched byte: a stop where its value changed. The
        line after s51's stop names the instruction that wrote."""
        session = self.session

        def event():
            for text in session.lines[index + 1:index + 4]:
                match = EVENT.search(text)
                if match:
                    return int(match.group(2), 16)
            return None
        session.wait_for(lambda: event() is not None or len(session.lines) > index + 3, 0.5)
        with session.changed:
            writer = event()
        changed = None
        for watch in self.watches.values():
            value = self.xram(watch.address)
            if value != watch.value and changed is None:
                changed = (watch.expression, watch.value, value)
            watch.value = value
        if changed is None:
            return None
        line = self.map.line_at(writer) if writer is not None else None
        self.shown_line = line
        return Stop('watch', place_of(self.line_now()), watch=changed)

    def read_waiting(self, address):
        """READ waits for a byte: run on when one is on its way; end the run
        when the -i input has ended; stop for typed input without -i."""
        serial = self.serial
        self.read_waits = True
        deadline = time.monotonic() + 1

        def settled():
            if self.feed is None:
                return serial.input_ended()
            return serial.given >= self.fed      # typed bytes still on their way
        while not serial.waiting() and not settled() and time.monotonic() < deadline:
            serial.wait_for_input(serial.given, 0.05)
        # Bytes are coming, or s51 took some since READ last waited this long
        # (perhaps while stopped here) that the program may not have yet:
        # READ waits again.
        taken = serial.taken()
        if serial.waiting() or not settled() or \
                (self.feed is None and taken != self.taken_at_wait):
            self.taken_at_wait = taken
            return None
        self.state = self.read_state(address, [])
        caller = stop_judge.calling_line(self.state.stack(), self.map)
        if self.feed is None:
            outcome = stop_judge.input_ended(self.program_name, caller, serial.given)
            return self.ended(outcome.status, outcome.message, caller)
        return Stop('input', place_of(caller))

    def ended(self, status, meaning, line):
        # The UART may still be sending the last byte.
        self.s51().batch(simulator.drain(self.map))
        self.settle_output()
        self.condition = 'ended'
        self.state = None
        stop = Stop('end', place_of(line), status=status, meaning=meaning)
        self.end_session()
        return stop

    def faulted(self, lines, address):
        """A fault: the runner's cause, at the line where it happened."""
        session = self.session
        # The runner's questions and the stop's own, in one batch.
        questions = simulator.final_questions(self.map, self.settings.chip, False)
        state_questions = stop_questions(self.map, self.settings.chip)
        answers = session.batch(questions + state_questions)
        history = answers[0].splitlines()
        stack_top = bytes(value for value in simulator.numbers(answers[4:6]) if value < 256)
        outcome = stop_judge.judge(lines, history, False, True, self.map, self.options,
                                   stack_top)
        self.state = State.from_answers(address, answers[len(questions):], self.map,
                                        self.settings.chip)
        message = outcome.message or ''
        place = None
        cause = message
        found = re.match(re.escape(self.program_name) + r':([0-9]+): error: line (-?[0-9]+): (.*)',
                         message, re.S)
        if found:
            place = Place(int(found.group(2)), int(found.group(1)))
            cause = found.group(3)
            self.fault_line = next((line for line in self.map.lines
                                    if line.phys == place.phys), None)
        elif message.startswith(self.program_name + ': error: '):
            cause = message[len(self.program_name + ': error: '):]
        self.state.overflowed = cause.startswith('stack overflow')
        if outcome.status == 0:
            return self.ended(0, 'the program stopped', None)
        self.condition = 'faulted'
        return Stop('fault', place or place_of(self.line_now()), cause=cause,
                    status=outcome.status)

    # -- where the program is -------------------------------------------------

    def step_targets(self, over):
        """Where the line's code can lead to the start of another line (or of
        itself), each with the SP its frame has there when over is set."""
        self.require_running()
        state = self.state
        frames = self.frames()
        top = frames[0]
        line = self.map.line_at(state.pc) if self.map.in_program(state.pc) else top.line
        if line is None or line.address is None:
            return {}
        base = top.base
        starts = self.map.line_addresses()
        later = [start for start in starts if start > line.address]
        end = later[0] if later else (self.map.code_end or line.address)
        code = self.map.code_bytes(line.address, end - line.address)
        gosubs, behind, returns = set(), set(), False
        for address, instruction in line_code.instructions(code, line.address):
            if instruction[0] == 0x12 and len(instruction) == 3:
                target = instruction[1] << 8 | instruction[2]
                behind.add(address + 3)
                if target in starts:
                    gosubs.add(target)
            elif instruction[0] == 0x22:
                returns = True
        targets = {}

        def add(address, sp):
            if address not in targets or targets[address] is not None:
                targets[address] = ('SP==%d' % sp) if over else None

        for target in line_code.targets(code, line.address) | {end}:
            if target in gosubs:
                if not over:
                    targets[target] = None
            elif line.address < target < end or not self.map.in_program(target):
                continue
            else:
                add(target, base + len(chip_state.open_loops(self.spans, target)))
        if returns and top.returns_to is not None:
            add(top.returns_to, base - 2)
        return targets

    def frames(self):
        self.require_state()
        return chip_state.frames(self.state, self.map, self.spans, self.line_now())

    def backtrace(self):
        return [place_of(frame.line) for frame in self.frames()]

    def loops(self):
        return [(variable, limit, place_of(line)) for frame in self.frames()
                for variable, limit, line in frame.loops]

    # -- reading and writing ----------------------------------------------------

    def variable_address(self, name):
        exact = [address for variable, address in self.map.variables if variable == name]
        if exact:
            return exact[0]
        folded = [address for variable, address in self.map.variables
                  if variable.upper() == name.upper()]
        return folded[0] if folded else None

    def memory_address(self, expression):
        """The external memory address of a variable or MEM[h:l], or None."""
        text = expression.strip()
        match = MEMORY.match(text)
        if match:
            high, low = (self.number_or_variable(part) for part in match.groups())
            return high << 8 | low
        return self.variable_address(text)

    def number_or_variable(self, text):
        if re.fullmatch(r'[0-9]+', text):
            value = whole_number(text)
            if value > 255:
                raise ValueError('%s is more than a byte (0 to 255)' % shown(text))
            return value
        address = self.variable_address(text)
        if address is None:
            value = self.state.register(text) if re.fullmatch(r'[A-Za-z][A-Za-z0-9]*', text) \
                else None
            if value is None or text.upper() in ('PC', 'DPTR'):
                raise ValueError('no variable %s in %s' % (shown(text), self.program_name))
            return value
        return self.xram(address)

    def xram(self, address):
        if address not in self.state.xram:
            self.state.xram[address] = self.s51().read_memory('xram', address, address)[0]
        return self.state.xram[address]

    def read(self, expression):
        self.require_state()
        text = expression.strip()
        address = self.memory_address(text)
        if address is not None:
            if self.session is None:
                raise ValueError(NOT_RUNNING)
            return self.xram(address)
        value = self.state.register(text) if re.fullmatch(r'[A-Za-z][A-Za-z0-9]*', text) \
            else None
        if value is None:
            raise ValueError('no variable or register %s in %s' % (shown(text),
                                                                   self.program_name))
        return value

    def write(self, expression, value):
        self.require_state()
        if self.session is None:
            raise ValueError(NOT_RUNNING)
        text = expression.strip()
        address = self.memory_address(text)
        upper = text.upper()
        if address is not None:
            byte = checked_byte(value)
            self.s51().batch(['expression xram[0x%x]=%d' % (address, byte)])
            self.state.xram[address] = byte
            for watch in self.watches.values():
                if watch.address == address:
                    watch.value = byte
            return
        upper = chip_state.ALIASES.get(upper, upper)
        if upper == 'PC':
            raise ValueError('PC cannot be set: the program goes on from its line')
        if upper == 'DPTR':
            if not -32768 <= value <= 65535:
                raise ValueError('%d is not a value of DPTR: 0 to 65535 (or -32768 to -1)'
                                 % value)
            word = value % 65536
            self.write('DPH', word >> 8)
            self.write('DPL', word & 255)
            return
        if re.fullmatch(r'R[0-7]', upper):
            byte = checked_byte(value)
            where = self.state.bank_address(int(upper[1]))
            self.s51().batch(['expression iram[0x%x]=%d' % (where, byte)])
            self.state.iram = self.state.iram[:where] + bytes([byte]) \
                + self.state.iram[where + 1:]
            return
        if upper in chip_state.SFR:
            byte = checked_byte(value)
            where = chip_state.SFR[upper]
            self.s51().batch(['expression sfr[0x%x]=%d' % (where, byte)])
            self.state.sfr[where] = byte
            return
        raise ValueError('no variable or register %s in %s' % (shown(text),
                                                                   self.program_name))

    def variables(self):
        """Every variable with its value, in the order the source names them."""
        self.require_state()
        return [(name, self.state.xram.get(address, 0))
                for name, address in self.source_order]

    def variables_in_source_order(self):
        def key(item):
            index, (name, _) = item
            line = self.map.first_use(name)
            if line is None:
                return (1 << 30, 0, index)
            text = self.map.source.text(line.phys)
            found = re.search(r'(?<![A-Za-z0-9_])%s(?![A-Za-z0-9_])' % re.escape(name), text,
                              re.I)
            return (line.phys, found.start() if found else 0, index)
        return [pair for _, pair in sorted(enumerate(self.map.variables), key=key)]

    def registers(self):
        self.require_state()
        return [(name, self.state.register(name)) for name in chip_state.SHOWN_REGISTERS]

    def feed_input(self, data):
        if self.feed is None:
            raise ValueError('the input comes from the -i file' if self.settings.input_path
                             else NOT_RUNNING)
        try:
            written = os.write(self.feed, data)
        except BlockingIOError:
            written = 0
        self.fed += written
        if written < len(data):
            raise ValueError('the serial line holds more input than READ has taken: %d of '
                             'the %d bytes were sent' % (written, len(data)))

    def cycles(self):
        self.require_state()
        if self.session is None:
            raise ValueError(NOT_RUNNING)
        answer, = self.s51().batch(['state'])
        clocks = simulator.CLOCKS.search(answer)
        if not clocks:
            raise SessionError('s51 gave no clock count: %r' % answer.strip()[:80])
        return int(clocks.group(1)) // 12

    def source_line(self, phys):
        return self.map.source.text(phys) if self.map else ''

    def place_of_number(self, number):
        """The Place of BASIC line number, or None."""
        lines = self.map.lines_numbered(number)
        return place_of(lines[0]) if lines else None

    def lines(self):
        """Every numbered line, as Places, in source order."""
        return [place_of(line) for line in self.map.lines]


def break_command(address, condition):
    return 'break 0x%x' % address + (' 1 if %s' % condition if condition else '')


def whole_number(text, base=10):
    """int(text, base) of a number the user typed. Python refuses thousands
    of decimal digits in words of its own; no line, address or value here has
    more than a few digits, so a long number is refused in the user's."""
    digits = text.strip().lstrip('+-')
    if len(digits[2:] if digits[:2].lower() == '0x' else digits.lstrip('0')) > 12:
        raise ValueError('%s... is too large a number' % shown(text.strip()[:12]))
    return int(text, base)


def checked_byte(value):
    if not -128 <= value <= 255:
        raise ValueError('%d is not a byte: 0 to 255 (or -128 to -1)' % value)
    return value % 256

