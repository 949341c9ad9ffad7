"""quillet-debug --dap: the Debug Adapter Protocol front end, on standard
input and output.

The framing (Content-Length headers) is the language server's; the messages
are the protocol's requests, responses and events. One handler per request
in a dispatch table. Every call into the engine happens on one worker
thread, in the order the requests came; the reader thread answers only what
needs no engine (threads, a request while the program runs) and interrupts a
run through the two engine calls that are safe from another thread: pause
(the pause request), close (disconnect, terminate, the end of the input, a
signal: s51 ended at once, the work folder removed).
"""

import codecs
import dataclasses
import os
import queue
import re
import signal
import sys
import threading
import time
import traceback

from quillet_editing import protocol

from .. import children
from ..errors import SetupError
from ..s51_session import SessionError
from ..settings import CHIPS
from .engine import DebugSettings, Engine, LoadError, whole_number

THREAD_ID = 1
VARIABLES, REGISTERS, LOOPS = 1, 2, 3          # the scopes' variablesReference
REASON = {'entry': 'entry', 'breakpoint': 'breakpoint', 'step': 'step', 'watch': 'data breakpoint',
          'pause': 'pause', 'input': 'pause', 'fault': 'exception'}
INPUT_COMMAND = re.compile(r'\s*input\s+(.+)$', re.I | re.S)
# Requests that look at or move the program: refused while it runs.
NEEDS_STOP = {'stackTrace', 'scopes', 'variables', 'setVariable', 'setExpression', 'evaluate',
              'continue', 'next', 'stepIn', 'stepOut', 'exceptionInfo', 'dataBreakpointInfo'}
RUNS = {'continue', 'next', 'stepIn', 'stepOut'}
NUMBER = re.compile(r'\s*([-+]?[0-9]+|0[xX][0-9A-Fa-f]+)\s*$')
ASSIGNMENT = re.compile(r'\s*([^=]+?)\s*=\s*(\S+)\s*$')
GATHER = 0.02                   # seconds the serial output is gathered into one event
CLOSE_WAIT = 5.0                # seconds the worker may take to end a run being closed
CLOSED_OUTPUT_STATUS = 128 + 13  # as quillet-run: ended as by SIGPIPE
PROTOCOL_ERROR_STATUS = 1
ERROR_ID = 1                    # the one id of this adapter's error messages

CAPABILITIES = {
    'supportsConfigurationDoneRequest': True,
    'supportsEvaluateForHovers': True,
    'supportsSetVariable': True,
    'supportsSetExpression': True,
    'supportsTerminateRequest': True,
    'supportsDataBreakpoints': True,
    'supportsExceptionInfoRequest': True,
    'supportTerminateDebuggee': True,
    'supportsConditionalBreakpoints': False,
    'supportsHitConditionalBreakpoints': False,
    'supportsFunctionBreakpoints': False,
    'supportsStepBack': False,
    'supportsRestartRequest': False,
    'exceptionBreakpointFilters': [],
}


class Refused(Exception):
    """A request that fails: answered with success false and this text."""


class Closed(Exception):
    """The client's side is gone (closed output): the session ends."""


@dataclasses.dataclass(frozen=True)
class LaunchArguments:
    """The launch request's arguments, checked."""
    program: str
    input: str = None
    libraries: tuple = ()
    chip: str = '8052'
    code_origin: int = None
    data_origin: int = None
    stop_on_entry: bool = False
    no_check: bool = False
    no_debug: bool = False

    @classmethod
    def from_request(cls, arguments):
        def text(name, default=None):
            value = arguments.get(name, default)
            if value is not None and (not isinstance(value, str) or not value):
                raise Refused("launch: '%s' must be a file name" % name)
            return value

        def flag(name):
            value = arguments.get(name, False)
            if not isinstance(value, bool):
                raise Refused("launch: '%s' must be true or false" % name)
            return value

        program = text('program')
        if program is None:
            raise Refused("launch: 'program' names the BASIC program to debug")
        libraries = arguments.get('libraries', [])
        if isinstance(libraries, str):
            libraries = [libraries]
        if not isinstance(libraries, list) or not all(isinstance(name, str) and name
                                                      for name in libraries):
            raise Refused("launch: 'libraries' must be a list of file names")
        chip = arguments.get('chip', '8052')
        if isinstance(chip, int) and not isinstance(chip, bool):
            chip = str(chip)
        if chip not in CHIPS:
            raise Refused("launch: 'chip' must be %s" % ' or '.join(CHIPS))
        return cls(program=program, input=text('input'), libraries=tuple(libraries), chip=chip,
                   code_origin=origin(arguments, 'codeOrigin'),
                   data_origin=origin(arguments, 'dataOrigin'),
                   stop_on_entry=flag('stopOnEntry'), no_check=flag('noCheck'),
                   no_debug=flag('noDebug'))


def origin(arguments, name):
    """An origin as a number, or as text in decimal or 0x hexadecimal."""
    value = arguments.get(name)
    if value is None:
        return None
    if isinstance(value, str):
        match = NUMBER.match(value)
        if match and not match.group(1).startswith(('-', '+')):
            value = whole_number(match.group(1), 0)
    if isinstance(value, bool) or not isinstance(value, int) or not 0 <= value <= 0xFFFF:
        raise Refused("launch: '%s' must be an address from 0 to 65535 (or 0x0 to 0xFFFF)" % name)
    return value


def number(text):
    """A value typed by the user: decimal (signed) or 0x hexadecimal."""
    if not isinstance(text, str):
        raise Refused('%r is not a number as text (decimal, or hexadecimal after 0x)'
                      % (text,))
    match = NUMBER.match(text)
    if not match:
        raise Refused('%r is not a number (decimal, or hexadecimal after 0x)' % text)
    return whole_number(match.group(1), 0)


class Channel:
    """The adapter's side of the stream: numbered messages, written whole by
    one thread at a time. A stream that cannot take them sets closed."""

    def __init__(self, stream):
        self.stream = stream
        self.lock = threading.Lock()
        self.seq = 0
        self.closed = False
        self.answered = set()           # the seq of each request answered

    def send(self, message):
        with self.lock:
            if self.closed:
                raise Closed()
            self.seq += 1
            message['seq'] = self.seq
            if message['type'] == 'response':
                self.answered.add(message['request_seq'])
            try:
                protocol.write_message(self.stream, message)
            except (OSError, ValueError):
                self.closed = True
                raise Closed()

    def respond(self, request, body=None):
        message = {'type': 'response', 'request_seq': request.get('seq', 0), 'success': True,
                   'command': request.get('command', '')}
        if body is not None:
            message['body'] = body
        self.send(message)

    def refuse(self, request, text, short=None):
        self.send({'type': 'response', 'request_seq': request.get('seq', 0), 'success': False,
                   'command': request.get('command', ''), 'message': short or text,
                   'body': {'error': {'id': ERROR_ID, 'format': text.replace('{', '{{')
                                      .replace('}', '}}'), 'showUser': True}}})

    def event(self, name, body=None):
        message = {'type': 'event', 'event': name}
        if body is not None:
            message['body'] = body
        self.send(message)


class SerialOutput:
    """The program's serial output as 'stdout' output events, gathered for
    up to GATHER seconds: a printing loop sends tens of events a second, not
    one per byte. flush() sends what is held, before a stop is told."""

    def __init__(self, channel, on_closed):
        self.channel = channel
        self.on_closed = on_closed
        self.decoder = codecs.getincrementaldecoder('utf-8')('replace')
        self.held = []
        self.lock = threading.Lock()    # held while sending too: the output keeps its order
        self.arrived = threading.Event()
        threading.Thread(target=self.send_on, daemon=True).start()

    def put(self, data):
        text = self.decoder.decode(bytes(data))
        if text:
            with self.lock:
                self.held.append(text)
            self.arrived.set()

    def send_on(self):
        while True:
            self.arrived.wait()
            time.sleep(GATHER)
            self.arrived.clear()
            self.flush()

    def flush(self):
        with self.lock:
            text, self.held = ''.join(self.held), []
            if not text:
                return
            try:
                self.channel.event('output', {'category': 'stdout', 'output': text})
            except Closed:
                self.on_closed()


class Adapter:
    def __init__(self, channel, tool_dir, quillet=None):
        self.channel = channel
        self.tool_dir = tool_dir
        self.quillet = quillet
        self.engine = None
        self.launch = None
        self.line_base = 1              # the client's first line: 1, or 0
        self.configured = False
        self.started = False            # the program runs (or stands at a stop)
        self.ended = False
        self.last_stop = None
        self.pending = None             # breakpoints set before the launch: (source, lines)
        self.breakpoint_ids = {}        # the engine's breakpoint id -> the client's
        self.watch_ids = {}             # watched expression (upper case) -> (engine id, client id)
        self.next_id = 0
        self.running = threading.Event()
        self.closing = threading.Event()
        self.finished = threading.Event()   # disconnect answered: the session is over
        self.done = threading.Event()       # the adapter ends (finished, or the client gone)
        self.pause_wanted = False
        self.jobs = queue.Queue()
        self.output = SerialOutput(channel, self.gone)
        self.worker = threading.Thread(target=self.work, daemon=True)
        self.worker.start()

    # ---- the reader thread ---------------------------------------------------------------

    def receive(self, message):
        """One message from the client, on the reader thread."""
        if not isinstance(message, dict) or message.get('type') != 'request':
            if isinstance(message, dict) and message.get('type') in ('response', 'event'):
                return                 # nothing is asked of the client: nothing to match
            self.note('a message that is not a request was ignored: %s' % shorten(message))
            return
        command = message.get('command')
        if not isinstance(message.get('seq'), int) or not isinstance(command, str):
            self.note('a request without a seq number or command was ignored: %s'
                      % shorten(message))
            return
        if not isinstance(message.get('arguments', {}), dict):
            self.channel.refuse(message, "%s: 'arguments' must be an object" % command)
            return
        if self.finished.is_set():
            self.channel.refuse(message, 'the session is over')
            return
        if command == 'threads':
            self.channel.respond(message, {'threads': [{'id': THREAD_ID,
                                                        'name': self.thread_name()}]})
        elif command == 'pause':
            self.on_pause(message)
        elif command in ('disconnect', 'terminate'):
            self.stop_now()
            self.jobs.put(message)
        elif self.running.is_set() and command in NEEDS_STOP:
            self.channel.refuse(message, 'the program is running: pause it first', 'notStopped')
        else:
            if command in RUNS or command == 'configurationDone':
                self.running.set()      # before the next request is read
            self.jobs.put(message)

    def on_pause(self, request):
        if self.running.is_set():
            self.pause_wanted = True
            self.interrupt()
        self.channel.respond(request)

    def interrupt(self):
        engine = self.engine
        if engine is not None and self.running.is_set():
            engine.pause()

    def stop_now(self):
        """The session ends: a run is not paused but cut, s51 ended at once
        (the engine's close is safe from any thread); the run then fails
        on the worker, quietly."""
        self.closing.set()
        engine = self.engine
        if engine is not None and self.running.is_set():
            engine.close()

    def shut(self):
        """The client is gone or the adapter must end: end s51, remove the
        work folder. Waits a bounded time for the worker."""
        self.stop_now()
        self.jobs.put(None)
        self.worker.join(CLOSE_WAIT)
        if self.worker.is_alive():
            self.close_engine()
            children.end_all()

    # ---- the worker thread ---------------------------------------------------------------

    def work(self):
        while True:
            request = self.jobs.get()
            if request is None:
                self.close_engine()
                return
            try:
                self.handle(request)
            except Closed:
                self.closing.set()
                self.close_engine()
                self.done.set()
                return
            finally:
                if request.get('command') in RUNS or request.get('command') == 'configurationDone':
                    self.running.clear()
                    self.pause_wanted = False
            if self.finished.is_set():
                self.done.set()
                return

    def handle(self, request):
        command = request['command']
        handler = HANDLERS.get(command)
        if handler is None:
            self.channel.refuse(request, "'%s' is not a request this debugger knows" % command)
            return
        if self.closing.is_set() and command not in ('disconnect', 'terminate'):
            self.settle()
            self.channel.refuse(request, 'the session is ending')
            return
        try:
            handler(self, request, request.get('arguments') or {})
        except (Refused, ValueError, SetupError, SessionError, OSError) as error:
            # ValueError: the engine's own message, in the user's terms.
            self.settle()
            self.fail(request, str(error))
        except Closed:
            raise
        except Exception as error:     # a fault of this program: told, and the session goes on
            traceback.print_exc()
            self.settle()
            self.fail(request, 'internal error: %s' % error)

    def settle(self):
        """Nothing runs any more: said before the client is answered, so that
        the request it sends next is not refused as coming while running."""
        self.running.clear()

    def fail(self, request, text):
        """A request that failed: refused, or, when it was answered already
        (a run that failed after its response), told and the session ended."""
        if request.get('seq') not in self.channel.answered:
            self.channel.refuse(request, text)
            return
        if self.closing.is_set():
            return                      # a run cut by the session's end
        self.note(text)
        self.close_engine()
        self.ended = True
        self.channel.event('terminated')

    def close_engine(self):
        engine, self.engine = self.engine, None
        if engine is not None:
            engine.close()

    # ---- requests ------------------------------------------------------------------------

    def initialize(self, request, arguments):
        self.line_base = 1 if arguments.get('linesStartAt1', True) is not False else 0
        self.channel.respond(request, CAPABILITIES)

    def do_launch(self, request, arguments):
        if self.launch is not None:
            raise Refused('a program is launched already')
        launch = LaunchArguments.from_request(arguments)
        settings = DebugSettings(program=launch.program, libraries=launch.libraries,
                                 input_path=launch.input, chip=launch.chip,
                                 code_origin=launch.code_origin,
                                 data_origin=launch.data_origin, quillet=self.quillet,
                                 no_check=launch.no_check)
        engine = Engine(settings, self.tool_dir, self.on_output, self.on_warning)
        self.engine = engine
        try:
            engine.load()
            entry = engine.start()
        except LoadError as error:
            self.close_engine()
            raise Refused('\n'.join(error.messages) or 'the program did not build')
        except BaseException:
            self.close_engine()
            raise
        self.launch = launch
        self.started = True
        self.last_stop = entry
        pending, self.pending = self.pending, None
        self.channel.event('initialized')
        if pending is not None and not launch.no_debug and self.same_program(pending[0]):
            for breakpoint in self.bind(pending[1]):
                self.channel.event('breakpoint', {'reason': 'changed', 'breakpoint': breakpoint})
        self.channel.respond(request)
        if self.configured:
            self.begin()

    def configuration_done(self, request, arguments):
        if self.configured:
            raise Refused('configurationDone came already')
        if self.launch is None:
            self.settle()           # nothing to run until the launch
        self.channel.respond(request)
        self.configured = True
        if self.launch is not None:
            self.begin()

    def begin(self):
        """The first stop after the configuration: entry, a breakpoint on the
        first line, or wherever the run takes it."""
        entry = self.last_stop
        if entry is None or entry.reason != 'entry':
            self.report(entry)
            return
        if self.launch.stop_on_entry and not self.launch.no_debug:
            self.report(entry)
            return
        at_entry = [breakpoint for breakpoint in self.engine.breakpoints()
                    if entry.place is not None and breakpoint.place == entry.place]
        if at_entry and not self.launch.no_debug:
            self.report(dataclasses.replace(entry, reason='breakpoint', breakpoint=at_entry[0].id))
            return
        self.run(self.engine.cont)

    def set_breakpoints(self, request, arguments):
        source = arguments.get('source') or {}
        if 'breakpoints' in arguments or 'lines' not in arguments:
            lines = [breakpoint.get('line') if isinstance(breakpoint, dict) else None
                     for breakpoint in arguments.get('breakpoints') or []]
        else:
            lines = arguments.get('lines')      # the older form
        if not isinstance(lines, list) or not all(isinstance(line, int) and
                                                  not isinstance(line, bool) for line in lines):
            raise Refused("setBreakpoints: each breakpoint needs a line number")
        phys_lines = [line + 1 - self.line_base for line in lines]
        if self.engine is None or not self.same_program(source):
            if self.engine is None and self.launch is None:
                self.pending = (source, phys_lines)
                answer = [{'verified': False, 'line': line, 'reason': 'pending',
                           'message': 'set when the program is launched'} for line in lines]
            else:
                answer = [{'verified': False, 'line': line, 'reason': 'failed',
                           'message': 'not the program being debugged'} for line in lines]
            self.channel.respond(request, {'breakpoints': answer})
            return
        if self.launch.no_debug:
            answer = [{'verified': False, 'line': line,
                       'message': 'the program runs without debugging'} for line in lines]
            self.channel.respond(request, {'breakpoints': answer})
            return
        # A condition, a hit count or a log message is not supported: such a
        # breakpoint is not set (a stop where none was asked for would mislead).
        extras = [isinstance(breakpoint, dict) and any(
            breakpoint.get(key) for key in ('condition', 'hitCondition', 'logMessage'))
            for breakpoint in arguments.get('breakpoints') or []] or [False] * len(lines)
        bound = iter(self.bind([phys for phys, extra in zip(phys_lines, extras) if not extra]))
        answer = [{'verified': False, 'line': line, 'reason': 'failed',
                   'message': 'conditions, hit counts and log messages are not supported'}
                  if extra else next(bound) for line, extra in zip(lines, extras)]
        self.channel.respond(request, {'breakpoints': answer})

    def bind(self, phys_lines):
        """Replace the breakpoints with those at phys_lines; their answers."""
        self.engine.delete_breakpoint(None)
        self.breakpoint_ids = {}
        answers = []
        for phys in phys_lines:
            try:
                breakpoint = self.engine.set_breakpoint_at_phys(phys)
            except ValueError as error:
                answers.append({'verified': False, 'line': phys - 1 + self.line_base,
                                'reason': 'failed', 'message': str(error)})
                continue
            client_id = self.breakpoint_ids.get(breakpoint.id) or self.new_id()
            self.breakpoint_ids[breakpoint.id] = client_id
            answer = {'id': client_id, 'verified': True, 'source': self.source(),
                      'line': breakpoint.place.phys - 1 + self.line_base}
            if breakpoint.note:
                answer['message'] = breakpoint.note
            answers.append(answer)
        return answers

    def set_exception_breakpoints(self, request, arguments):
        # Faults always stop the program: there is nothing to choose.
        self.channel.respond(request, {'breakpoints': []})

    def data_breakpoint_info(self, request, arguments):
        engine = self.running_engine()
        name = arguments.get('name')
        if not isinstance(name, str) or not name.strip():
            raise Refused("dataBreakpointInfo: 'name' names a variable or MEM[h:l]")
        name = name.strip()
        if arguments.get('variablesReference') == REGISTERS:
            body = {'dataId': None, 'description': 'a register cannot be watched: only a '
                                                   'variable or MEM[h:l]'}
        else:
            # The engine says what it can watch: a watch set and taken back.
            try:
                probe = engine.watch(name)
            except ValueError as error:
                body = {'dataId': None, 'description': str(error)}
            else:
                engine.delete_watch(probe)
                body = {'dataId': name, 'description': 'stop where %s changes' % name,
                        'accessTypes': ['write'], 'canPersist': False}
        self.channel.respond(request, body)

    def set_data_breakpoints(self, request, arguments):
        engine = self.running_engine()
        wanted = arguments.get('breakpoints')
        if not isinstance(wanted, list) or not all(isinstance(item, dict) and
                                                   isinstance(item.get('dataId'), str)
                                                   for item in wanted):
            raise Refused("setDataBreakpoints: each breakpoint needs a 'dataId'")
        for engine_id, _ in self.watch_ids.values():
            engine.delete_watch(engine_id)
        self.watch_ids = {}
        answers = []
        for item in wanted:
            expression = item['dataId'].strip()
            key = expression.upper()
            if key in self.watch_ids:
                answers.append({'id': self.watch_ids[key][1], 'verified': True})
                continue
            try:
                engine_id = engine.watch(expression)
            except ValueError as error:
                answers.append({'verified': False, 'message': str(error)})
                continue
            client_id = self.new_id()
            self.watch_ids[key] = (engine_id, client_id)
            answers.append({'id': client_id, 'verified': True,
                            'message': 'stops where %s changes' % expression})
        self.channel.respond(request, {'breakpoints': answers})

    def stack_trace(self, request, arguments):
        places = self.running_engine().backtrace()
        stop = self.last_stop
        if places and stop is not None and stop.reason in ('watch', 'fault') and stop.place:
            # The line the stop is told at: the one whose code changed the
            # watched value, the one the fault's cause names.
            places = [stop.place] + places[1:]
        start = arguments.get('startFrame') or 0
        levels = arguments.get('levels') or 0
        if not isinstance(start, int) or not isinstance(levels, int) or start < 0 or levels < 0:
            raise Refused("stackTrace: 'startFrame' and 'levels' must be numbers from 0")
        shown = places[start:start + levels] if levels else places[start:]
        frames = [{'id': start + index + 1, 'name': 'line %d' % place.number,
                   'source': self.source(), 'line': place.phys - 1 + self.line_base,
                   'column': self.line_base}
                  for index, place in enumerate(shown)]
        self.channel.respond(request, {'stackFrames': frames, 'totalFrames': len(places)})

    def scopes(self, request, arguments):
        self.running_engine()
        self.channel.respond(request, {'scopes': [
            {'name': 'Variables', 'variablesReference': VARIABLES, 'expensive': False},
            {'name': 'Registers', 'presentationHint': 'registers',
             'variablesReference': REGISTERS, 'expensive': False},
            {'name': 'Open FOR loops', 'variablesReference': LOOPS, 'expensive': False}]})

    def variables(self, request, arguments):
        engine = self.running_engine()
        reference = arguments.get('variablesReference')
        if reference == VARIABLES:
            shown = [variable(name, value) for name, value in engine.variables()]
        elif reference == REGISTERS:
            shown = [variable(name, value) for name, value in engine.registers()]
        elif reference == LOOPS:
            shown = [variable(name, engine.read(name),
                              '%d TO %d, line %d' % (engine.read(name), limit, place.number))
                     for name, limit, place in engine.loops()]
        else:
            raise Refused('variables: no such variablesReference: %r' % (reference,))
        self.channel.respond(request, {'variables': shown})

    def set_variable(self, request, arguments):
        engine = self.running_engine()
        if arguments.get('variablesReference') not in (VARIABLES, REGISTERS, LOOPS):
            raise Refused('setVariable: no such variablesReference: %r'
                          % (arguments.get('variablesReference'),))
        name = arguments.get('name')
        if not isinstance(name, str):
            raise Refused("setVariable: 'name' must be a variable's or register's name")
        engine.write(name, number(arguments.get('value')))
        self.channel.respond(request, {'value': str(engine.read(name))})

    def set_expression(self, request, arguments):
        engine = self.running_engine()
        expression = arguments.get('expression')
        if not isinstance(expression, str):
            raise Refused("setExpression: 'expression' must be text")
        engine.write(expression.strip(), number(arguments.get('value')))
        self.channel.respond(request, {'value': str(engine.read(expression.strip()))})

    def evaluate(self, request, arguments):
        engine = self.running_engine()
        expression = arguments.get('expression')
        if not isinstance(expression, str) or not expression.strip():
            raise Refused("evaluate: 'expression' names a variable, a register or MEM[h:l]")
        typed = INPUT_COMMAND.match(expression)
        if arguments.get('context') == 'repl' and typed:
            # The debug console's 'input TEXT': TEXT and a line end for READ.
            engine.feed_input((typed.group(1) + '\n').encode('latin-1', 'replace'))
            self.channel.respond(request, {'result': 'sent to the serial line',
                                           'variablesReference': 0})
            return
        assignment = ASSIGNMENT.match(expression)
        if arguments.get('context') == 'repl' and assignment:
            # The debug console's 'X = 5' sets X, as the terminal's 'set X = 5'.
            target = assignment.group(1)
            engine.write(target, number(assignment.group(2)))
            expression = target
        self.channel.respond(request, {'result': str(engine.read(expression.strip())),
                                       'variablesReference': 0})

    def exception_info(self, request, arguments):
        stop = self.last_stop
        if stop is None or stop.reason != 'fault':
            raise Refused('the program is not stopped at a fault')
        self.channel.respond(request, {'exceptionId': 'fault', 'description': stop.cause,
                                       'breakMode': 'always'})

    def cont(self, request, arguments):
        self.move(request, lambda: self.engine.cont())

    def next(self, request, arguments):
        self.move(request, lambda: self.engine.next())

    def step_in(self, request, arguments):
        self.move(request, lambda: self.engine.step())

    def step_out(self, request, arguments):
        self.move(request, lambda: self.engine.finish())

    def move(self, request, how):
        self.running_engine()
        body = {'allThreadsContinued': True} if request['command'] == 'continue' else None
        ended = self.last_stop is not None and self.last_stop.reason == 'fault'
        if ended:
            self.settle()
        self.channel.respond(request, body)
        if ended:
            # A fault is where the program ends: only its status is left to tell.
            self.finish_run(self.last_stop.status, self.last_stop.meaning or self.last_stop.cause)
            return
        self.run(how)

    def run(self, how):
        if self.closing.is_set():
            return                  # the session ends before this run begins
        self.running.set()
        try:
            if self.pause_wanted and self.last_stop is not None:
                # Paused before the run began: it stays where it is.
                stop = dataclasses.replace(self.last_stop, reason='pause', breakpoint=None,
                                           watch=None)
            else:
                self.channel.event('continued', {'threadId': THREAD_ID,
                                                 'allThreadsContinued': True})
                stop = how()
        finally:
            self.pause_wanted = False
            self.running.clear()
        if self.closing.is_set():
            return
        self.report(stop)

    def report(self, stop):
        self.settle()
        self.last_stop = stop
        if stop.reason == 'end':
            self.finish_run(stop.status, stop.meaning)
            return
        if stop.reason == 'fault' and self.launch.no_debug:
            self.finish_run(stop.status, stop.cause)
            return
        body = {'reason': REASON[stop.reason], 'threadId': THREAD_ID, 'allThreadsStopped': True}
        if stop.reason == 'breakpoint' and stop.breakpoint in self.breakpoint_ids:
            body['hitBreakpointIds'] = [self.breakpoint_ids[stop.breakpoint]]
            body['description'] = 'Paused on breakpoint'
        elif stop.reason == 'watch' and stop.watch:
            expression, old, new = stop.watch
            body['text'] = '%s: %d -> %d' % (expression, old, new)
            body['description'] = 'Paused on watch %s: %d -> %d' % (expression, old, new)
            watched = self.watch_ids.get(expression.strip().upper())
            if watched:
                body['hitBreakpointIds'] = [watched[1]]
        elif stop.reason == 'fault':
            body['text'] = stop.cause
            body['description'] = 'Paused on fault: %s' % stop.cause
        elif stop.reason == 'input':
            body['text'] = 'READ waits for input'
            body['description'] = ('Paused: READ waits for input (type input TEXT in the debug '
                                   'console)')
        elif stop.reason == 'pause' and stop.cause:
            body['description'] = 'Paused: %s' % stop.cause
        self.output.flush()
        self.channel.event('stopped', body)

    def finish_run(self, status, meaning):
        self.settle()
        self.ended = True
        self.started = False
        status = 0 if status is None else status
        self.output.flush()
        text = 'the program ended: status %d%s\n' % (status, ' (%s)' % meaning if meaning else '')
        self.channel.event('output', {'category': 'console', 'output': text})
        self.channel.event('exited', {'exitCode': status})
        self.channel.event('terminated')

    def terminate(self, request, arguments):
        was_running = self.started
        self.close_engine()
        self.started = False
        self.closing.clear()            # the client still sends disconnect
        self.channel.respond(request)
        if was_running:
            self.channel.event('terminated')

    def disconnect(self, request, arguments):
        self.close_engine()
        self.started = False
        self.finished.set()
        self.channel.respond(request)

    # ---- helpers -------------------------------------------------------------------------

    def running_engine(self):
        if self.launch is None:
            raise Refused('no program is launched: send launch first')
        if self.engine is None or self.ended:
            raise Refused('the program is not running')
        return self.engine

    def same_program(self, source):
        path = source.get('path') if isinstance(source, dict) else None
        if not isinstance(path, str):
            name = source.get('name') if isinstance(source, dict) else None
            return isinstance(name, str) and name == os.path.basename(self.launch.program)
        return same_file(path, self.launch.program)

    def source(self):
        program = self.launch.program
        return {'name': os.path.basename(program), 'path': os.path.abspath(program)}

    def thread_name(self):
        if self.launch is None:
            return 'the program'
        return os.path.basename(self.launch.program)

    def new_id(self):
        self.next_id += 1
        return self.next_id

    def on_output(self, data):
        if not self.done.is_set():
            self.output.put(data)

    def on_warning(self, text):
        try:
            self.channel.event('output', {'category': 'console',
                                          'output': text.rstrip('\n') + '\n'})
        except Closed:
            self.gone()

    def note(self, text):
        try:
            self.channel.event('output', {'category': 'console', 'output': 'quillet-debug: %s\n'
                                          % text})
        except Closed:
            self.gone()

    def gone(self):
        """The client's end of the output closed: the session ends (the main
        thread ends s51; this may be the engine's own output thread)."""
        self.closing.set()
        self.done.set()


HANDLERS = {
    'initialize': Adapter.initialize,
    'launch': Adapter.do_launch,
    'configurationDone': Adapter.configuration_done,
    'setBreakpoints': Adapter.set_breakpoints,
    'setExceptionBreakpoints': Adapter.set_exception_breakpoints,
    'dataBreakpointInfo': Adapter.data_breakpoint_info,
    'setDataBreakpoints': Adapter.set_data_breakpoints,
    'stackTrace': Adapter.stack_trace,
    'scopes': Adapter.scopes,
    'variables': Adapter.variables,
    'setVariable': Adapter.set_variable,
    'setExpression': Adapter.set_expression,
    'evaluate': Adapter.evaluate,
    'exceptionInfo': Adapter.exception_info,
    'continue': Adapter.cont,
    'next': Adapter.next,
    'stepIn': Adapter.step_in,
    'stepOut': Adapter.step_out,
    'terminate': Adapter.terminate,
    'disconnect': Adapter.disconnect,
}


def variable(name, value, shown=None):
    return {'name': name, 'value': shown if shown is not None else str(value),
            'evaluateName': name, 'variablesReference': 0}


def same_file(one, other):
    try:
        return os.path.samefile(one, other)
    except OSError:
        return os.path.normcase(os.path.abspath(one)) == os.path.normcase(os.path.abspath(other))


def shorten(message, limit=200):
    text = repr(message)
    return text if len(text) <= limit else text[:limit] + '...'


class Interrupted(BaseException):
    def __init__(self, number):
        super().__init__(number)
        self.number = number


def on_signal(number, frame):
    raise Interrupted(number)


def read_requests(reader, adapter, outcome):
    """The reader thread: each message to the adapter until the input ends
    or cannot be read; outcome[0] is then the exit status."""
    try:
        while not adapter.finished.is_set():
            try:
                message = protocol.read_message(reader)
            except protocol.ResponseError as error:
                adapter.note('a message that is not JSON was ignored (%s)' % error.message)
                continue
            except protocol.ProtocolError as error:
                sys.stderr.write('quillet-debug: %s\n' % error)
                outcome[0] = PROTOCOL_ERROR_STATUS
                return
            if message is None:
                return
            adapter.receive(message)
    except Closed:
        outcome[0] = CLOSED_OUTPUT_STATUS
    except (OSError, ValueError) as error:
        sys.stderr.write('quillet-debug: %s\n' % error)
        outcome[0] = PROTOCOL_ERROR_STATUS
    finally:
        adapter.done.set()


def serve(tool_dir, quillet=None, reader=None, writer=None):
    """Speak the protocol on reader and writer (stdin and stdout as bytes)
    until the client disconnects or goes; the exit status. Whatever ends
    the session (disconnect, the end of the input, a framing error, a
    closed output, a signal), s51 is ended and the work folder removed."""
    if reader is None:
        # A stream of its own: the reader thread may still wait in it when
        # the interpreter ends, which sys.stdin must not be doing.
        reader = os.fdopen(os.dup(sys.stdin.fileno()), 'rb')
    if writer is None:
        # The protocol's own copy of standard output; descriptor 1 itself then
        # goes to stderr, so that nothing else (a child process, a stray
        # print) can write into the stream.
        sys.stdout.flush()
        writer = os.fdopen(os.dup(sys.stdout.fileno()), 'wb')
        os.dup2(sys.stderr.fileno(), sys.stdout.fileno())
    channel = Channel(writer)
    adapter = Adapter(channel, tool_dir, quillet)
    outcome = [0]
    previous = {}
    if threading.current_thread() is threading.main_thread():
        for name in ('SIGTERM', 'SIGHUP', 'SIGINT'):
            number = getattr(signal, name, None)
            if number is not None:
                previous[number] = signal.signal(number, on_signal)
    try:
        threading.Thread(target=read_requests, args=(reader, adapter, outcome),
                         daemon=True).start()
        while not adapter.done.wait(0.25):
            pass
    except Interrupted as signalled:
        outcome[0] = 128 + signalled.number
    finally:
        if adapter.finished.is_set():
            adapter.worker.join(CLOSE_WAIT)
        else:
            adapter.shut()
        for number, handler in previous.items():
            signal.signal(number, handler)
    if channel.closed and outcome[0] == 0:
        return CLOSED_OUTPUT_STATUS
    return outcome[0]
