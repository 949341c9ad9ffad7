#!/usr/bin/env python3
"""The debugger's answer to a stop: a scripted session on the engine.

A program with a loop, nested GOSUBs and a variable to watch is driven
through breakpoints, steps into and over GOSUBs, finish, until and a watch.
For every stop, the time from the simulator's stop (the moment its 'Stop at'
line reaches the engine) to the engine's answer (the call returning its
Stop, the chip's state read) is taken, and the wall time of the whole
command (which includes s51's look at its console, once every tenth of a
second, for the commands that set the breakpoints and run). Prints each
kind's count and median, and the median over the session.

Usage: debug_bench.py QUILLET [--rounds 3]
"""
import argparse
import os
import statistics
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
TOOLS = os.path.join(HERE, '..', 'tools')
sys.path.insert(0, TOOLS)

from quillet_tools.debugger.engine import DebugSettings, Engine  # noqa: E402

PROGRAM = '''\
10 REM a loop over nested GOSUBs
20 T = 0
30 FOR I = 1 TO 20
40 GOSUB 100
50 NEXT I
60 PRINT T
70 GOTO 70
100 FOR J = 1 TO 3
110 GOSUB 200
120 NEXT J
130 RETURN
200 T = T + J
210 RETURN
'''

# (command, arguments), one round of the session.
SESSION = [('set_breakpoint', (110,)), ('cont', ()), ('step', ()), ('step', ()),
           ('step', ()), ('next', ()), ('next', ()), ('finish', ()), ('next', ()),
           ('delete_breakpoint', ()), ('until', (200,)), ('next', ()), ('finish', ()),
           ('watch', ('T',)), ('cont', ()), ('cont', ()), ('cont', ()), ('delete_watches', ()),
           ('set_breakpoint', (40,)), ('cont', ()), ('next', ()), ('next', ()), ('cont', ())]


def delete_watches(engine):
    for number in list(engine.watches):
        engine.delete_watch(number)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('quillet')
    parser.add_argument('--rounds', type=int, default=3)
    arguments = parser.parse_args()
    os.environ['QUILLET'] = os.path.abspath(arguments.quillet)
    folder = tempfile.mkdtemp(prefix='debug-bench.')
    program = os.path.join(folder, 'bench.bas')
    with open(program, 'w') as handle:
        handle.write(PROGRAM)
    answers = {}
    walls = {}
    engine = Engine(DebugSettings(program=program), TOOLS, lambda data: None,
                    lambda text: None)
    try:
        engine.load()
        for _ in range(arguments.rounds):
            engine.start()
            engine.delete_breakpoint()
            delete_watches(engine)
            for method, args in SESSION:
                if method == 'delete_watches':
                    delete_watches(engine)
                    continue
                seen = len(engine.stop_seen)
                started = time.monotonic()
                result = getattr(engine, method)(*args)
                answered = time.monotonic()
                if method in ('cont', 'step', 'next', 'finish', 'until'):
                    if len(engine.stop_seen) <= seen:
                        sys.exit('no stop seen for %s' % method)
                    answers.setdefault(method, []).append(answered - engine.stop_seen[-1])
                    walls.setdefault(method, []).append(answered - started)
                    if result.reason in ('end', 'fault'):
                        sys.exit('the session ended early: %r' % (result,))
    finally:
        engine.close()
        os.remove(program)
        os.rmdir(folder)
    print('%-8s %6s %22s %18s' % ('command', 'stops', 'stop to answer (ms)', 'whole command (ms)'))
    for method in ('cont', 'step', 'next', 'finish', 'until'):
        if method in answers:
            print('%-8s %6d %22.2f %18.1f' % (method, len(answers[method]),
                                              1000 * statistics.median(answers[method]),
                                              1000 * statistics.median(walls[method])))
    every = [value for values in answers.values() for value in values]
    print('all      %6d %22.2f   (max %.2f ms)' % (len(every), 1000 * statistics.median(every),
                                                   1000 * max(every)))
    print()
    print('%-28s %18s' % ('breakpoints set at a stop', 'continue (ms)'))
    for count, wall in breakpoints_at_a_stop(arguments.rounds):
        print('%-28d %18.1f' % (count, 1000 * wall))
    return 0


def breakpoints_at_a_stop(rounds, counts=(1, 100, 300)):
    """The median wall time of a continue after count breakpoints were set at
    a stop, on a program of 1,000 lines (each new breakpoint is told to s51
    before the run goes on)."""
    folder = tempfile.mkdtemp(prefix='debug-bench.')
    program = os.path.join(folder, 'long.bas')
    with open(program, 'w') as handle:
        handle.write(''.join('%d X = X + 1\n' % (10 * line) for line in range(1, 1001)))
    results = []
    engine = Engine(DebugSettings(program=program), TOOLS, lambda data: None,
                    lambda text: None)
    try:
        engine.load()
        for count in counts:
            walls = []
            for _ in range(rounds):
                engine.start()
                engine.delete_breakpoint()
                engine.set_breakpoint(20)
                engine.cont()
                for line in range(10000 - 10 * (count - 1), 10001, 10):
                    engine.set_breakpoint(line)
                started = time.monotonic()
                stop = engine.cont()
                walls.append(time.monotonic() - started)
                if stop.reason != 'breakpoint':
                    sys.exit('no breakpoint stop: %r' % (stop,))
            results.append((count, statistics.median(walls)))
    finally:
        engine.close()
        os.remove(program)
        os.rmdir(folder)
    return results


if __name__ == '__main__':
    sys.exit(main())
