#!/usr/bin/env python3
"""quillet-opt proven on s51: each program is compiled once, then run as the
compiler wrote it and as quillet-opt rewrote it, on the same input. The serial
output, the final variables and the way the run stopped must be the same, and
the optimised run must take no more machine cycles.

Cycles are compared on runs with the command-port runtime (simio.asm), whose
output costs no waiting for the serial line; the behaviour is compared on
those and, for the examples and the run-time test programs, also with the
simulator and serial runtimes the runner links. Programs that measure their
own time (a timer around a routine) are compared by what they print apart
from the numbers the timer gives.

The code quillet-opt makes for the debugger (--debug) is proven the same way,
on the fixed programs and the first of the random ones.

Usage: differential_test.py --tools DIR --quillet PATH --source DIR --work DIR
                            [--random N] [--seed S] [--debug-random N] [--jobs J]
                            [--no-fixed]
"""

import argparse
import concurrent.futures
import os
import re
import shutil
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import random_programs  # noqa: E402
from pipeline import PORT, SERIAL, Pipeline  # noqa: E402

# (name, source, input, libraries, compiler options, timed) relative to the source tree.
FIXED = [
    ('example_sum', 'examples/sum.bas', 'examples/sum.in', [], [], False),
    ('example_calc', 'examples/calc.bas', 'examples/calc.in', [], [], False),
    ('example_table', 'examples/table.bas', None, [], [], False),
    ('example_bits', 'examples/bits.bas', None, ['examples/bits_lib.asm'], [], False),
    ('example_demo', 'examples/demo.bas', 'examples/demo.in', ['examples/out.asm'], [], False),
]
for _name in ['arith', 'prec', 'ifs', 'loops', 'gosub', 'mem', 'regs', 'read', 'print',
              'names', 'asm']:
    FIXED.append((_name, 'tests/run/programs/%s.bas' % _name,
                  'tests/run/programs/read.in' if _name == 'read' else None, [], [], False))
FIXED += [
    ('calls', 'tests/run/programs/calls.bas', None, ['tests/run/programs/routines.asm'], [],
     False),
    ('origin', 'tests/run/programs/origin.bas', None, [], ['-c', '0x0100', '-d', '0x2000'],
     False),
    ('delay', 'tests/run/programs/delay.bas', None, ['examples/delay.asm'], [], True),
    ('loops_left', 'tests/opt/loops_left.bas', None, [], [], False),
]


def comparisons():
    """A program that counts, for every byte X and each constant K of a few
    on both sides of the sign boundary, how often X > K, X < K and X = K hold,
    with K written as a number and as a variable, and prints the counts: the
    signed tests at their edges."""
    lines, number = [], 10
    for constant in (0, 1, 100, 126, 127, 128, 129, 200, 254, 255):
        for relation, right in [(r, o) for r in '><=' for o in (str(constant), 'V')]:
            lines += ['%d C = 0 : V = %d' % (number, constant),
                      '%d FOR X = 0 TO 255' % (number + 1),
                      '%d IF (X %s %s) THEN %d' % (number + 2, relation, right, number + 4),
                      '%d GOTO %d' % (number + 3, number + 5),
                      '%d C = C + 1' % (number + 4), '%d NEXT X' % (number + 5),
                      '%d PRINT C' % (number + 6)]
            number += 10
    return ''.join(line + '\n' for line in lines)


# Built for a board and never ending: only checked to assemble.
BUILD_ONLY = [('example_blink', 'examples/blink.bas', ['examples/delay.asm'])]


ACC_READ = re.compile(rb'^\tmov\ta,acc(?=\r?$)', re.M | re.I)


class Case:
    def __init__(self, name, source, input_bytes, libraries, options, timed, runtimes,
                 debug=True):
        self.name, self.source, self.input = name, source, input_bytes
        self.libraries, self.options, self.timed = libraries, options, timed
        self.runtimes = runtimes
        self.debug = debug        # also the code quillet-opt --debug makes


def logic(output):
    """What a timed program prints, its numbers left out."""
    return re.sub(rb'[0-9]+', b'#', output)


def check(pipeline, case, work):
    """Messages about what differs (none when all is well), and the
    (bytes, cycles) before and after of the port runtime's runs."""
    problems, measured = [], None
    for runtime in case.runtimes:
        folder = os.path.join(work, case.name, runtime)
        asm = pipeline.compile(case.source, folder, case.libraries, runtime, case.options)
        # s51 cannot run mov a,ACC (e5 e0), which changes nothing; the runner
        # steps over it. Here a nop stands in for it, in both runs.
        asm = ACC_READ.sub(b'\tnop', asm)
        plain = pipeline.run(asm, folder, 'plain', case.input, runtime)
        if plain.stop[0] in (None, 'timeout'):
            problems.append('%s (%s): the compiled program itself did not stop: %s'
                            % (case.name, runtime, plain.stop))
            continue
        # The code for the debugger too, where the case asks for it.
        for stem in ('fast', 'debug') if case.debug else ('fast',):
            optimised = pipeline.optimise(asm, debug=stem == 'debug')
            with open(os.path.join(folder, stem + '.asm'), 'wb') as handle:
                handle.write(optimised)
            fast = pipeline.run(optimised, folder, stem, case.input, runtime)
            name = case.name + ('' if stem == 'fast' else ' for the debugger')
            if case.timed:
                same = (logic(plain.output) == logic(fast.output) and plain.stop == fast.stop)
            else:
                same = plain.behaviour() == fast.behaviour()
            if not same:
                problems.append('%s (%s): behaviour differs (files in %s)\n  compiled:  %r\n'
                                '  optimised: %r' % (name, runtime, folder,
                                                     plain.behaviour(), fast.behaviour()))
            if runtime == PORT and stem == 'fast':
                measured = (plain.code_bytes, fast.code_bytes, plain.cycles, fast.cycles)
            if runtime == PORT and not case.timed and fast.cycles > plain.cycles:
                problems.append('%s: the optimised run takes %d cycles, the compiled one %d'
                                % (name, fast.cycles, plain.cycles))
            if fast.code_bytes > plain.code_bytes:
                problems.append('%s (%s): the optimised image is larger: %d bytes, not %d'
                                % (name, runtime, fast.code_bytes, plain.code_bytes))
    if not problems:
        shutil.rmtree(os.path.join(work, case.name), ignore_errors=True)
    return problems, measured


def guarded(pipeline, case, work):
    try:
        return check(pipeline, case, work)
    except RuntimeError as error:
        return ['%s: %s' % (case.name, error)], None


def main():
    parser = argparse.ArgumentParser(description=__doc__.split('\n\n')[0])
    parser.add_argument('--tools', required=True)
    parser.add_argument('--quillet', required=True)
    parser.add_argument('--source', required=True, help='the source tree')
    parser.add_argument('--work', required=True)
    parser.add_argument('--random', type=int, default=40, help='how many random programs')
    parser.add_argument('--seed', type=int, default=1, help='the first random program')
    parser.add_argument('--debug-random', type=int, default=20,
                        help='how many of the random programs also run as optimised for '
                             'the debugger')
    parser.add_argument('--jobs', type=int, default=4)
    parser.add_argument('--no-fixed', action='store_true',
                        help='only the random programs')
    args = parser.parse_args()
    args.source = os.path.abspath(args.source)
    pipeline = Pipeline(os.path.abspath(args.tools), args.quillet, os.path.join(args.source, "lib"))
    if os.path.isdir(args.work):
        shutil.rmtree(args.work)
    os.makedirs(args.work)

    def path(relative):
        return os.path.join(args.source, relative)

    cases = []
    if not args.no_fixed:
        for name, source, data, libraries, options, timed in FIXED:
            input_bytes = open(path(data), 'rb').read() if data else b''
            cases.append(Case(name, path(source), input_bytes, [path(l) for l in libraries],
                              options, timed, [SERIAL, PORT]))
    sources = os.path.join(args.work, 'random')
    os.makedirs(sources)
    if not args.no_fixed:
        source = os.path.join(sources, 'compare.bas')
        with open(source, 'w') as handle:
            handle.write(comparisons())
        cases.append(Case('comparisons', source, b'', [], [], False, [PORT]))
    for seed in range(args.seed, args.seed + args.random):
        source = os.path.join(sources, 'r%d.bas' % seed)
        with open(source, 'w') as handle:
            handle.write(random_programs.program(seed))
        cases.append(Case('random_%d' % seed, source, random_programs.program_input(seed),
                          [path('tests/run/programs/routines.asm')], [], False, [PORT],
                          seed < args.seed + args.debug_random))

    problems, totals = [], {'fixed': [0, 0, 0, 0], 'random': [0, 0, 0, 0]}
    with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
        results = pool.map(lambda case: (case, guarded(pipeline, case, args.work)), cases)
        for case, (found, measured) in results:
            problems += found
            if measured:
                group = totals['random' if case.name.startswith('random') else 'fixed']
                for index, value in enumerate(measured):
                    group[index] += value
    if not args.no_fixed:
        for name, source, libraries in BUILD_ONLY:
            folder = os.path.join(args.work, name)
            try:
                asm = pipeline.compile(path(source), folder, [path(l) for l in libraries])
                pipeline.build(pipeline.optimise(asm), folder, 'fast')
                pipeline.build(pipeline.optimise(asm, debug=True), folder, 'debug')
            except RuntimeError as error:
                problems.append('%s: %s' % (name, error))
    for group, (before, after, slow, fast) in totals.items():
        if before:
            print('%-6s code %6d -> %6d bytes (%5.1f %% less), cycles %8d -> %8d (%5.1f %% less)'
                  % (group, before, after, 100.0 * (before - after) / before, slow, fast,
                     100.0 * (slow - fast) / slow))
    for problem in problems:
        print('FAIL ' + problem)
    print('%d programs, %d problems' % (len(cases), len(problems)))
    return 1 if problems else 0


if __name__ == '__main__':
    sys.exit(main())
