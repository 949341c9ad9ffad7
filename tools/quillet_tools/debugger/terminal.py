"""quillet-debug's terminal front end: gdb's commands over the engine.

A stop prints 'PROG.bas:PHYS: line N: REASON' and the source line; values
print as NAME = VALUE, in decimal as the dialect prints them. Commands come
line by line from a terminal (with line editing and history and the prompt
'(quillet) '), a pipe or a file. The program's serial output is written to
standard output as it is produced, before the stop that follows it.
"""

import fcntl
import os
import re
import select
import struct
import sys
import termios
import threading

from ..results import shown
from ..s51_session import SessionError
from .engine import whole_number

PROMPT = '(quillet) '
REPEATED = ('step', 'next')
LISTED = 10               # physical lines a list shows

# name: (aliases, what it does) -- the help, and the commands known.
COMMANDS = {
    'break': (('b',), 'break N: stop at BASIC line N (a line without code binds to the next)'),
    'tbreak': ((), 'tbreak N: stop at line N once'),
    'delete': ((), 'delete [K]: delete breakpoint K, or every breakpoint and watch; '
                   '"delete watch K" deletes watch K'),
    'info': ((), 'info WHAT: breakpoints, vars, registers, loops, watches or display'),
    'run': (('r',), 'run: start the program afresh; it runs to a breakpoint'),
    'start': ((), 'start: start the program afresh and stop at its first line'),
    'continue': (('c',), 'continue: run on to the next breakpoint, watch or fault'),
    'step': (('s',), 'step: run to the start of the next BASIC line, into a GOSUB'),
    'next': (('n',), 'next: like step, but over a GOSUB and all it calls'),
    'finish': ((), 'finish: run until the current GOSUB returns'),
    'until': ((), 'until N: run to line N'),
    'print': (('p',), 'print X: a variable, a register (A, B, R0..R7, DPTR, SP, PSW, PC, '
                      'P1, ...) or MEM[h:l]'),
    'set': ((), 'set X = V: give a variable, a register or MEM[h:l] the value V'),
    'display': ((), 'display X: print X at every stop'),
    'undisplay': ((), 'undisplay [X]: print X (or everything) no more at stops'),
    'watch': ((), 'watch X: stop at the line whose code changes variable X or MEM[h:l]'),
    'backtrace': (('bt', 'where'), 'backtrace: the line now, then each GOSUB waiting for '
                                   'its RETURN, innermost first'),
    'list': (('l',), 'list [N]: the source around line N, or the next lines'),
    'input': ((), 'input TEXT: send TEXT and a line end on the serial line for READ'),
    'cycles': ((), 'cycles: the machine cycles the program has taken so far'),
    'help': (('h',), 'help [command]: the commands, or what one does'),
    'quit': (('q',), 'quit: end the program and the debugger'),
}
ALIAS = {alias: name for name, (aliases, _) in COMMANDS.items() for alias in aliases}
ALIAS.update({name: name for name in COMMANDS})
INFO = {'breakpoints': 'breakpoints', 'break': 'breakpoints', 'b': 'breakpoints',
        'vars': 'vars', 'variables': 'vars', 'registers': 'registers', 'reg': 'registers',
        'loops': 'loops', 'watches': 'watches', 'watch': 'watches', 'display': 'display'}


class Quit(Exception):
    """The user's quit."""


class Terminal:
    """One session: engine, where lines go (out, a text stream), and
    whether a person types (the prompt, Ctrl-C at the prompt)."""

    def __init__(self, engine, out, interactive):
        self.engine = engine
        self.out = out
        self.interactive = interactive
        self.lock = threading.Lock()
        self.displays = []
        self.last = None              # the command an empty line repeats
        self.listed = None            # the physical line the next list starts at
        self.status = None            # the program's status once it has ended
        self.list_next = 1
        self.inside_line = False      # the program's output ended inside a line
        self.failed = False           # a command failed: a script did not do all it asked

    # -- output -------------------------------------------------------------

    def say(self, text=''):
        with self.lock:
            # The program's output stopped inside a line: the debugger's own starts afresh.
            self.out.write(('\n' if self.inside_line else '') + text + '\n')
            self.inside_line = False
            self.out.flush()

    def serial_output(self, data):
        """The program's output, as it comes (from the engine's reader
        thread). A closed output is found by the next line written."""
        with self.lock:
            try:
                self.out.flush()
                buffer = getattr(self.out, 'buffer', None)
                if buffer is not None:
                    buffer.write(data)
                    buffer.flush()
                else:
                    self.out.write(data.decode('latin-1'))
                    self.out.flush()
            except (OSError, ValueError):
                pass
            if data:
                self.inside_line = data[-1:] not in (b'\n', b'\r')

    def where(self, place):
        return '%s:%d' % (self.engine.program_name, place.phys)

    def show_stop(self, stop, command):
        engine = self.engine
        if stop.reason == 'end':
            self.status = stop.status
            self.say('the program ended: status %d (%s)' % (stop.status, stop.meaning))
            return
        if stop.reason == 'fault':
            self.status = stop.status
        reason = {
            'entry': 'the first line',
            'breakpoint': 'breakpoint %s' % stop.breakpoint,
            'step': command,
            'watch': stop.watch and 'watch %s: %d -> %d' % stop.watch,
            'pause': 'paused' + (' (%s)' % stop.cause if stop.cause else ''),
            'input': 'READ waits for input: give it with input TEXT',
            'fault': stop.cause,
        }.get(stop.reason, stop.reason)
        if stop.reason == 'pause' and self.interactive:
            self.say()            # behind the ^C the terminal shows
        if stop.place is None:
            self.say('%s: %s' % (engine.program_name, reason))
        else:
            self.say('%s: line %d: %s' % (self.where(stop.place), stop.place.number, reason))
            self.say(source_text(engine.source_line(stop.place.phys)))
            self.listed = stop.place.phys
        if stop.reason == 'fault':
            self.say('the program faulted: status %d; run starts it again' % stop.status)
        for expression in self.displays:
            self.show_value(expression)

    def show_value(self, expression):
        try:
            self.say('%s = %d' % (expression, self.engine.read(expression)))
        except ValueError as error:
            self.say('%s: %s' % (expression, error))

    # -- the loop -------------------------------------------------------------

    def read_commands(self, stream):
        """Run the commands of stream (a file of lines); False on quit."""
        for raw in stream:
            if not self.command(raw.rstrip('\r\n')):
                return False
        return True

    def interact(self):
        """Commands typed at the prompt, with line editing; False on quit."""
        try:
            import readline  # noqa: F401  (line editing and history for input())
        except ImportError:
            pass
        while True:
            try:
                if end_typed_ahead(sys.stdin):
                    raise EOFError
                line = input(PROMPT)
            except EOFError:
                self.say()
                return False
            except KeyboardInterrupt:
                self.say('\nquit (or q) ends the debugger')
                continue
            if not self.command(line):
                return False

    def command(self, line):
        """Run one command line; False when it was quit."""
        text = line.strip()
        if not text:
            if self.last is None:
                return True
            text = self.last
        word, _, rest = text.partition(' ')
        name = ALIAS.get(word.lower())
        rest = rest.strip()
        self.last = name if name in REPEATED else None
        if name is None:
            self.failed = True
            self.say('no command %s: help lists them' % shown(word))
            return True
        try:
            getattr(self, 'do_' + name)(rest)
            return True
        except Quit:
            return False
        except ValueError as error:
            self.say(str(error))
        except SessionError as error:
            self.say('s51 failed: %s; run starts the program again' % error)
        except KeyboardInterrupt:
            self.say('interrupted')
        except (OSError, Quit):
            raise
        except Exception as error:      # a fault of the debugger: one line, not a traceback
            self.say('internal error, please report it: %s: %s' % (type(error).__name__,
                                                                  shown(str(error))))
        self.failed = True
        return True

    # -- the commands -----------------------------------------------------------

    def line_number(self, text, command):
        if not re.fullmatch(r'-?[0-9]+', text or ''):
            raise ValueError('%s needs a BASIC line number' % command)
        return whole_number(text)

    def do_break(self, rest, temporary=False):
        breakpoint = self.engine.set_breakpoint(self.line_number(rest, 'break'), temporary)
        self.say('%sbreakpoint %d at line %d (%s)%s' % (
            'temporary ' if temporary else '', breakpoint.id, breakpoint.place.number,
            self.where(breakpoint.place), ': ' + breakpoint.note if breakpoint.note else ''))

    def do_tbreak(self, rest):
        self.do_break(rest, True)

    def do_delete(self, rest):
        words = rest.split()
        if words[:1] == ['watch']:
            if len(words) != 2 or not re.fullmatch(r'[0-9]+', words[1]):
                raise ValueError('delete watch takes a watch number')
            self.engine.delete_watch(whole_number(words[1]))
        elif rest:
            if not re.fullmatch(r'[0-9]+', rest):     # not isdigit(): '²' is one
                raise ValueError('delete takes a breakpoint number, or watch and a number')
            self.engine.delete_breakpoint(whole_number(rest))
        else:
            self.engine.delete_breakpoint()
            for number in list(self.engine.watches):
                self.engine.delete_watch(number)

    def do_info(self, rest):
        what = INFO.get(rest.lower())
        if what is None:
            raise ValueError('info breakpoints, vars, registers, loops, watches or display')
        if what == 'breakpoints':
            breakpoints = self.engine.breakpoints()
            if not breakpoints:
                self.say('no breakpoints')
            for breakpoint in breakpoints:
                self.say('%d  line %d (%s)%s' % (
                    breakpoint.id, breakpoint.place.number, self.where(breakpoint.place),
                    '  once' if breakpoint.temporary else ''))
        elif what == 'vars':
            for name, value in self.engine.variables():
                self.say('%s = %d' % (name, value))
        elif what == 'registers':
            for name, value in self.engine.registers():
                self.say(('%s = %d' if name not in ('DPTR', 'PC') else '%s = 0x%04x')
                         % (name, value))
        elif what == 'loops':
            loops = self.engine.loops()
            if not loops:
                self.say('no open FOR loop')
            for variable, limit, place in loops:
                self.say('FOR %s TO %d  line %d (%s)' % (variable, limit, place.number,
                                                        self.where(place)))
        elif what == 'watches':
            for number, watch in sorted(self.engine.watches.items()):
                self.say('%d  %s = %d' % (number, watch.expression, watch.value))
        else:
            for expression in self.displays:
                self.say(expression)

    def do_run(self, rest):
        self.status = None
        stop = self.engine.start()
        at_breakpoint = [breakpoint for breakpoint in self.engine.breakpoints()
                         if stop.reason == 'entry' and breakpoint.place == stop.place]
        if at_breakpoint:
            if at_breakpoint[0].temporary:
                self.engine.delete_breakpoint(at_breakpoint[0].id)
            self.show_stop(stop.__class__('breakpoint', stop.place,
                                          breakpoint=at_breakpoint[0].id), 'run')
            return
        if stop.reason != 'entry':
            self.show_stop(stop, 'run')
            return
        self.show_stop(self.engine.cont(), 'run')

    def do_start(self, rest):
        self.status = None
        self.show_stop(self.engine.start(), 'start')

    def do_continue(self, rest):
        self.show_stop(self.engine.cont(), 'continue')

    def do_step(self, rest):
        self.show_stop(self.engine.step(), 'step')

    def do_next(self, rest):
        self.show_stop(self.engine.next(), 'next')

    def do_finish(self, rest):
        self.show_stop(self.engine.finish(), 'finish')

    def do_until(self, rest):
        self.show_stop(self.engine.until(self.line_number(rest, 'until')), 'until')

    def do_print(self, rest):
        if not rest:
            raise ValueError('print needs a variable, a register or MEM[h:l]')
        self.say('%s = %d' % (rest, self.engine.read(rest)))

    def do_set(self, rest):
        target, equals, value = rest.partition('=')
        if not equals or not target.strip() or not re.fullmatch(r'\s*-?[0-9]+\s*', value):
            raise ValueError('set X = V, V a number')
        target = target.strip()
        if target.lower().startswith('var '):
            target = target[4:].strip()
        self.engine.write(target, whole_number(value))
        self.say('%s = %d' % (target, self.engine.read(target)))

    def do_display(self, rest):
        if not rest:
            for expression in self.displays:
                self.show_value(expression)
            return
        self.engine.read(rest)
        if rest not in self.displays:
            self.displays.append(rest)
        self.show_value(rest)

    def do_undisplay(self, rest):
        if not rest:
            self.displays = []
        elif rest in self.displays:
            self.displays.remove(rest)
        else:
            raise ValueError('%s is not displayed' % shown(rest))

    def do_watch(self, rest):
        number = self.engine.watch(rest)
        self.say('watch %d: %s = %d' % (number, rest, self.engine.read(rest)))

    def do_backtrace(self, rest):
        for depth, place in enumerate(self.engine.backtrace()):
            if place is None:
                self.say('#%d  outside the program' % depth)
            else:
                self.say('#%d  line %d (%s)' % (depth, place.number, self.where(place)))

    def do_list(self, rest):
        """Around line N; bare, around the stop just shown, else the next lines."""
        engine = self.engine
        if rest:
            place = engine.place_of_number(self.line_number(rest, 'list'))
            if place is None:
                raise ValueError('no line %s in %s' % (rest, engine.program_name))
            first = place.phys - LISTED // 2
        elif self.listed is not None:
            first = self.listed - LISTED // 2
        else:
            first = self.list_next
        first = max(first, 1)
        self.listed = None
        count = len(engine.map.source.lines)
        if first > count:
            raise ValueError('line %d is the last of %s' % (count, engine.program_name))
        last = min(first + LISTED - 1, count)
        for phys in range(first, last + 1):
            self.say(source_text(engine.source_line(phys)))
        self.list_next = last + 1

    def do_input(self, rest):
        self.engine.feed_input((rest + '\n').encode('latin-1', 'replace'))

    def do_cycles(self, rest):
        self.say('%d machine cycles' % self.engine.cycles())

    def do_help(self, rest):
        if rest:
            name = ALIAS.get(rest.lower())
            if name is None:
                raise ValueError('no command %s' % shown(rest))
            aliases, text = COMMANDS[name]
            self.say(text + ('  (also %s)' % ', '.join(aliases) if aliases else ''))
            return
        for name, (aliases, text) in COMMANDS.items():
            self.say(text.split(':')[0].ljust(18) + text.split(':', 1)[1].strip())
        self.say('An empty line repeats step or next.')

    def do_quit(self, rest):
        raise Quit()


def source_text(text):
    """A source line as shown: a control character (an escape sequence in a
    REM) is written as its code, not sent to the terminal."""
    return ''.join(character if character == '\t' or 32 <= ord(character) < 127
                   or ord(character) >= 160 else '\\x%02x' % ord(character)
                   for character in text)


def stream_lines(stream):
    return iter(stream.readline, '')


def stdin_lines():
    return stream_lines(sys.stdin)


def end_typed_ahead(stream):
    """Whether Ctrl-D was typed at the terminal while a command ran. The
    terminal, in its line mode then, keeps it as a read of nothing, which
    readline, once it takes the terminal over for the prompt, never sees:
    it is taken here. Typed-ahead text is left for the prompt."""
    try:
        fd = stream.fileno()
        ready, _, _ = select.select([fd], [], [], 0)
        if not ready:
            return False
        waiting = struct.unpack('i', fcntl.ioctl(fd, termios.FIONREAD, b'\0' * 4))[0]
        return waiting == 0 and os.read(fd, 1) == b''
    except (OSError, ValueError):
        return False
