#!/usr/bin/env python3
"""The debugger's engine driven through sequences of commands on small
programs (programs/), each result checked against what the program must do
at that point, worked out from its source by hand.

Usage: engine_test.py --tools TOOLS_DIR --quillet QUILLET [SCENARIO...]
(no scenario: all of them).
"""

import argparse
import os
import sys
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
PROGRAMS = os.path.join(HERE, 'programs')


class At:
    """A Stop: its reason and BASIC line, and any other fields given."""

    def __init__(self, reason, line=None, **fields):
        self.reason = reason
        self.line = line
        self.fields = fields

    def check(self, stop):
        problems = []
        if stop.reason != self.reason:
            problems.append('reason %r, not %r' % (stop.reason, self.reason))
        number = stop.place.number if stop.place else None
        if self.line is not None and number != self.line:
            problems.append('line %r, not %r' % (number, self.line))
        for name, value in self.fields.items():
            got = getattr(stop, name)
            if name == 'cause' and isinstance(got, str) and got.startswith(value):
                continue
            if got != value:
                problems.append('%s %r, not %r' % (name, got, value))
        return problems


class Since:
    """Machine cycles: this many more than at the previous cycles()."""

    def __init__(self, count):
        self.count = count


class Raises:
    def __init__(self, text):
        self.text = text


class Bound:
    """A Breakpoint bound to line, with the note given (None: none)."""

    def __init__(self, line, note=None):
        self.line = line
        self.note = note

    def check(self, breakpoint):
        problems = []
        if breakpoint.place.number != self.line:
            problems.append('bound to line %d, not %d' % (breakpoint.place.number, self.line))
        if breakpoint.note != self.note:
            problems.append('note %r, not %r' % (breakpoint.note, self.note))
        return problems


def lines(places):
    return [place.number if place else None for place in places]


def loops(found):
    return [(variable, limit, place.number) for variable, limit, place in found]


# name: (program, settings, [(method, arguments, expected, how the result is read)])
# 'lines' reads a backtrace as its line numbers, 'loops' the open loops as
# (variable, limit, FOR line), 'pairs' a list as it is.
SCENARIOS = {
    # loop.bas: 10 REM, 20 S = 0, 30 FOR I = 1 TO 3, 40 S = S + I, 50 NEXT I,
    # 60 PRINT S, 70 GOTO 70.
    'loop': ('loop.bas', {}, [
        ('start', (), At('entry', 20)),       # line 10 has no code: 20's runs first
        ('set_breakpoint', (10,), Bound(20, 'line 10 has no code; bound to line 20')),
        ('set_breakpoint', (35,), Raises('no line 35')),
        ('set_breakpoint', (40,), Bound(40)),
        ('cont', (), At('breakpoint', 40, breakpoint=2)),
        ('cycles', (), Since(None)),
        ('read', ('I',), 1),
        ('read', ('s',), 0),                  # names in any case
        ('loops', (), [('I', 3, 30)], loops),
        ('backtrace', (), [40], lines),
        ('cont', (), At('breakpoint', 40)),
        # Lines 40 and 50 once: S = S + I is mov dptr, movx, push, mov dptr,
        # movx, pop, add, mov dptr, movx (17 cycles); NEXT I going on is mov
        # dptr, movx, inc, movx, pop, clr, dec, subb, jnz, push, ljmp (18).
        ('cycles', (), Since(35)),
        ('variables', (), [('S', 1), ('I', 2)]),
        ('step', (), At('step', 50)),
        ('step', (), At('breakpoint', 40)),   # NEXT jumps back to the loop's head
        ('read', ('I',), 3),
        ('delete_breakpoint', (), None),
        ('next', (), At('step', 50)),
        ('next', (), At('step', 60)),         # the loop ends
        ('loops', (), [], loops),
        ('read', ('S',), 6),
        ('read', ('nothing',), Raises('no variable or register nothing')),
        ('next', (), At('step', 70)),
        ('next', (), At('end', status=0, meaning='line 70 jumps to itself')),
        ('read', ('S',), Raises('the program is not running')),
        ('cont', (), Raises('the program is not running')),
        ('start', (), At('entry', 20)),       # again, from the start
        ('until', (60,), At('step', 60)),
        ('read', ('S',), 6),
    ], b'6 \n\r'),
    # nest.bas: 10 X = 5, 20 GOSUB 100, 30 PRINT X, 40 GOTO 999,
    # 100 FOR K = 1 TO 2, 110 GOSUB 200, 120 NEXT K, 130 RETURN,
    # 200 X = X + K, 210 MEM[1:2] = X, 220 RETURN, 999 END.
    'gosub': ('nest.bas', {}, [
        ('start', (), At('entry', 10)),
        ('step', (), At('step', 20)),
        ('step', (), At('step', 100)),        # into the GOSUB
        ('backtrace', (), [100, 20], lines),
        ('finish', (), At('step', 30)),       # all of 100 to 130 ran: X = 5 + 1 + 2
        ('read', ('X',), 8),
        ('read', ('MEM[1:2]',), 8),
        ('finish', (), Raises('not inside a GOSUB')),
        ('start', (), At('entry', 10)),
        ('set_breakpoint', (200,), Bound(200)),
        ('cont', (), At('breakpoint', 200)),
        ('backtrace', (), [200, 110, 20], lines),
        ('loops', (), [('K', 2, 100)], loops),   # the FOR of the GOSUB that waits
        ('read', ('K',), 1),
        ('finish', (), At('step', 120)),      # behind line 110's GOSUB
        ('backtrace', (), [120, 20], lines),
        ('read', ('X',), 6),
        ('delete_breakpoint', (1,), None),
        ('next', (), At('step', 110)),        # NEXT K: K = 2 runs the body again
        ('next', (), At('step', 120)),        # over the GOSUB 200
        ('read', ('X',), 8),
        ('next', (), At('step', 130)),
        ('next', (), At('step', 30)),         # RETURN: behind line 20's GOSUB
        ('backtrace', (), [30], lines),
        ('next', (), At('step', 40)),
        ('next', (), At('end', status=0, meaning='the program ran off its last line')),
    ], b'8 \n\r'),
    'end line': ('nest.bas', {}, [
        ('start', (), At('entry', 10)),
        ('set_breakpoint', (999,), Bound(999, 'line 999 has no code; the program ends there')),
        ('set_breakpoint_at_phys', (4,), Bound(40)),
        ('set_breakpoint_at_phys', (13,), Raises('no numbered line at or after line 13')),
        ('cont', (), At('breakpoint', 40, breakpoint=2)),
        ('cont', (), At('breakpoint', 999, breakpoint=1)),   # all output sent by then
        ('read', ('X',), 8),
        ('backtrace', (), [999], lines),
        ('cont', (), At('end', status=0)),
    ], b'8 \n\r'),
    # deep.bas: 10 D = 0, 20 GOSUB 100, 30 GOTO 30, 100 D = D + 1,
    # 110 IF (D = 5) THEN 130, 120 GOSUB 100, 130 RETURN: recursion four deep.
    'recursion': ('deep.bas', {}, [
        ('start', (), At('entry', 10)),
        ('set_breakpoint', (120,), Bound(120)),
        ('cont', (), At('breakpoint', 120)),
        ('cont', (), At('breakpoint', 120)),
        ('read', ('D',), 2),
        ('backtrace', (), [120, 120, 20], lines),
        ('delete_breakpoint', (), None),
        ('next', (), At('step', 130)),        # over the GOSUBs 3 and 4 deep, in this frame
        ('read', ('D',), 5),
        ('backtrace', (), [130, 120, 20], lines),
        ('finish', (), At('step', 130)),      # the frame below, behind its GOSUB
        ('backtrace', (), [130, 20], lines),
        ('step', (), At('step', 30)),
        ('backtrace', (), [30], lines),
        ('next', (), At('end', 30, status=0, meaning='line 30 jumps to itself')),
    ], b''),
    'watch': ('nest.bas', {}, [
        ('start', (), At('entry', 10)),
        ('set_breakpoint', (20,), Bound(20)),
        ('cont', (), At('breakpoint', 20)),
        ('write', ('MEM[1:2]', 0), None),
        ('watch', ('X',), 1),
        ('watch', ('MEM[1:X]',), 2),          # MEM[1:5], which no line writes
        ('watch', ('MEM[1:2]',), 3),
        ('watch', ('A',), Raises('only a variable or MEM[h:l]')),
        ('cont', (), At('watch', 200, watch=('X', 5, 6))),
        ('backtrace', (), [200, 110, 20], lines),
        ('cont', (), At('watch', 210, watch=('MEM[1:2]', 0, 6))),
        ('delete_watch', (1,), None),
        ('cont', (), At('watch', 210, watch=('MEM[1:2]', 6, 8))),
        ('cont', (), At('end', status=0)),
    ], b'8 \n\r'),
    'write': ('loop.bas', {}, [
        ('start', (), At('entry', 20)),
        ('until', (40,), At('step', 40)),
        ('write', ('S', 250), None),
        ('write', ('B', 9), None),
        ('read', ('b',), 9),
        ('write', ('R3', 17), None),
        ('read', ('R3',), 17),
        ('write', ('MEM[0:200]', -1), None),  # -1 is the byte 255
        ('read', ('MEM[0:200]',), 255),
        ('write', ('S', 256), Raises('256 is not a byte')),
        ('write', ('PC', 3), Raises('PC cannot be set')),
        ('read', ('SP',), 8),                 # the loop's limit is on the stack
        ('read', ('MEM[1:2',), Raises('no variable or register')),
        ('until', (60,), At('step', 60)),
        ('read', ('S',), 250 + 1 + 2 + 3 - 256),   # bytes wrap round
    ], b''),
    # recurse.bas: 10 N = 0, 20 GOSUB 100, 30 GOTO 30, 100 N = N + 1, 110 GOSUB 100.
    'fault': ('recurse.bas', {}, [
        ('start', (), At('entry', 10)),
        ('cont', (), At('fault', 110, status=7, cause='stack overflow (GOSUB recursion: the '
                                                        'GOSUB of line 110 runs again before '
                                                        'its RETURN)')),
        ('cont', (), Raises('the program is not running')),
    ], b''),
    # ret.bas: 10 FOR I = 1 TO 2, 20 GOSUB 100, 30 NEXT I, 100 RETURN: after
    # the loop, line 30 runs on into 100, whose RETURN finds no GOSUB.
    'return': ('ret.bas', {}, [
        ('start', (), At('entry', 10)),
        ('set_breakpoint', (100,), Bound(100)),
        ('cont', (), At('breakpoint', 100)),
        ('backtrace', (), [100, 20], lines),
        ('cont', (), At('breakpoint', 100)),
        ('read', ('I',), 2),
        ('cont', (), At('breakpoint', 100)),     # reached from line 30 now
        ('backtrace', (), [100], lines),
        ('read', ('I',), 3),
        ('cont', (), At('fault', 100, status=7, cause='RETURN without GOSUB')),
        ('read', ('I',), 3),                  # the state at the fault can still be read
    ], b''),
    # read.bas: 10 READ X, 20 PRINT X * 2, 30 GOTO 10.
    'typed input': ('read.bas', {}, [
        ('start', (), At('entry', 10)),
        ('cont', (), At('input', 10)),
        ('feed_input', (b'21\n',), None),
        ('cont', (), At('input', 10)),
        ('read', ('X',), 21),
        ('feed_input', (b'200 ',), None),
        ('next', (), At('step', 20)),
        ('read', ('X',), 200),
    ], b'42 \n\r'),
    # readloop.bas: 10 FOR I = 1 TO 2, 20 READ X, 30 NEXT I, 40 GOTO 40.
    'input in a loop': ('readloop.bas', {}, [
        ('start', (), At('entry', 10)),
        ('cont', (), At('input', 20)),
        ('loops', (), [('I', 2, 10)], loops),  # below the READ routine's return address
        ('backtrace', (), [20], lines),
        ('feed_input', (b'1 2 ',), None),
        ('cont', (), At('end', status=0, meaning='line 40 jumps to itself')),
    ], b''),
    'input file': ('read.bas', {'input_path': os.path.join(PROGRAMS, 'read.in')}, [
        ('start', (), At('entry', 10)),
        ('cont', (), At('end', 10, status=8)),
    ], b'8 \n\r'),
    # spin.bas: 10 X = X + 1, 20 GOTO 10, which never ends.
    'pause': ('spin.bas', {}, [
        ('start', (), At('entry', 10)),
        ('cont', (), At('pause')),            # paused from another thread
    ], b''),
    'time limit': ('spin.bas', {'limit': 0.3}, [
        ('start', (), At('entry', 10)),
        ('cont', (), At('pause', cause='time limit of 0.3 s')),
        ('next', (), At('step')),
    ], b''),
    # Built with -O, where quillet-opt keeps nothing from one line to the
    # next and the stack as compiled. carry.bas: 10 X = 1, 20 Y = X + 1,
    # 30 PRINT Y, 40 GOTO 40: line 20 reads X, and its own A and DPTR.
    'optimised set': ('carry.bas', {'optimise': True}, [
        ('start', (), At('entry', 10)),
        ('set_breakpoint', (20,), Bound(20)),
        ('cont', (), At('breakpoint', 20)),
        ('write', ('X', 5), None),
        ('write', ('A', 9), None),
        ('write', ('DPTR', 0), None),
        ('write', ('B', 200), None),
        ('next', (), At('step', 30)),
        ('read', ('Y',), 6),
        ('read', ('X',), 5),
        ('cont', (), At('end', status=0, meaning='line 40 jumps to itself')),
    ], b'6 \n\r'),
    # subloop.bas: 10 X = 1, 20 GOSUB 100, 30 PRINT X, 40 GOTO 40,
    # 100 FOR I = 1 TO 3, 110 X = X + I, 120 NEXT I, 130 GOSUB 200, 140 RETURN,
    # 200 RETURN.
    'optimised loop in a GOSUB': ('subloop.bas', {'optimise': True}, [
        ('start', (), At('entry', 10)),
        ('set_breakpoint', (110,), Bound(110)),
        ('cont', (), At('breakpoint', 110)),
        ('loops', (), [('I', 3, 100)], loops),
        ('backtrace', (), [110, 20], lines),
        ('write', ('I', 2), None),            # one pass less: X = 1 + 2 + 3
        ('delete_breakpoint', (), None),
        ('next', (), At('step', 120)),
        ('loops', (), [('I', 3, 100)], loops),
        ('next', (), At('step', 110)),
        ('read', ('I',), 3),
        ('until', (130,), At('step', 130)),
        ('loops', (), [], loops),             # the loop has ended, its limit is off
        ('backtrace', (), [130, 20], lines),
        ('read', ('X',), 6),
        ('step', (), At('step', 200)),
        ('backtrace', (), [200, 130, 20], lines),   # behind the loop: no limit below
        ('loops', (), [], loops),
        ('step', (), At('step', 140)),
        ('step', (), At('step', 30)),
        ('backtrace', (), [30], lines),
        ('cont', (), At('end', status=0)),
    ], b'6 \n\r'),
    # long.bas: 5 X = 0, 10 X = X + 1, 20 X = X + 1, ... 2000 X = X + 1, 2010 PRINT X,
    # 2020 END. A hundred breakpoints set at a stop are more than s51's
    # console takes at once.
    'many breakpoints': ('long.bas', {}, [
        ('start', (), At('entry', 5)),
        ('set_breakpoint', (20,), Bound(20)),
        ('cont', (), At('breakpoint', 20, breakpoint=1)),
        ('read', ('X',), 1),
    ] + [('set_breakpoint', (line,), Bound(line)) for line in range(1010, 2001, 10)] + [
        ('cont', (), At('breakpoint', 1010, breakpoint=2)),
        ('read', ('X',), 100),
        ('cont', (), At('breakpoint', 1020, breakpoint=3)),
        ('read', ('X',), 101),
        ('delete_breakpoint', (), None),
        ('set_breakpoint', (2000,), Bound(2000)),
        ('cont', (), At('breakpoint', 2000)),
        ('read', ('X',), 199),
        ('cont', (), At('end', status=0)),
    ], b'200 \n\r'),
}
# nest.bas with -O: a FOR inside a GOSUB, a GOSUB inside that FOR.
SCENARIOS['optimised gosub'] = ('nest.bas', {'optimise': True}, SCENARIOS['gosub'][2],
                                SCENARIOS['gosub'][3])


def run_scenario(name, tools, quillet):
    sys.path.insert(0, tools)
    from quillet_tools.debugger.engine import DebugSettings, Engine
    program, settings, steps, output = SCENARIOS[name]
    os.environ['QUILLET'] = quillet
    received = []
    engine = Engine(DebugSettings(program=os.path.join(PROGRAMS, program), **settings), tools,
                    received.append, lambda text: None)
    problems = []
    cycles = None
    try:
        engine.load()
        for index, step in enumerate(steps):
            method, arguments, expected = step[:3]
            reader = step[3] if len(step) > 3 else (lambda value: value)
            pauser = None
            if name == 'pause' and method == 'cont':
                pauser = threading.Timer(0.3, engine.pause)
                pauser.start()
            try:
                result = getattr(engine, method)(*arguments)
            except ValueError as error:
                if isinstance(expected, Raises) and expected.text in str(error):
                    continue
                problems.append('%d %s%r: ValueError %s' % (index, method, arguments, error))
                continue
            finally:
                if pauser:
                    pauser.join()
            where = '%d %s%r' % (index, method, arguments)
            if isinstance(expected, Raises):
                problems.append('%s: %r, not the error %r' % (where, result, expected.text))
            elif isinstance(expected, Since):
                if expected.count is not None and result - cycles != expected.count:
                    problems.append('%s: %d cycles since, not %d' % (where, result - cycles,
                                                                      expected.count))
                cycles = result
            elif isinstance(expected, (At, Bound)):
                problems += ['%s: %s' % (where, text) for text in expected.check(result)]
            elif reader(result) != expected:
                problems.append('%s: %r, not %r' % (where, reader(result), expected))
    finally:
        engine.close()
    if b''.join(received) != output:
        problems.append('serial output %r, not %r' % (b''.join(received), output))
    if engine.work is not None:
        problems.append('the work folder is left')
    # Closing again is harmless, and a pause after the end does nothing.
    engine.close()
    engine.pause()
    return problems


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--tools', required=True)
    parser.add_argument('--quillet', required=True)
    parser.add_argument('scenarios', nargs='*')
    arguments = parser.parse_args()
    failed = 0
    for name in arguments.scenarios or sorted(SCENARIOS):
        started = time.monotonic()
        problems = run_scenario(name, arguments.tools, arguments.quillet)
        print('%s: %s (%.1f s)' % (name, 'FAILED' if problems else 'ok',
                                   time.monotonic() - started))
        for text in problems:
            print('  ' + text)
        failed += bool(problems)
    return 1 if failed else 0


if __name__ == '__main__':
    sys.exit(main())
