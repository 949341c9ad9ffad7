#!/usr/bin/env python3
"""quillet-opt's loop registers are exact at every stop: each program is
stepped on s51 one instruction at a time, as compiled and as optimised, and
at every step the variables are read as the runner reads them at a stop
(simulator.variable_values: from memory, or from bank 0 where the flag
register, or the instruction about to set it, says that a loop keeps them).
Each variable must take the same values in the same order in both runs.

Usage: exact_stops_test.py --tools DIR --quillet PATH --source DIR --work DIR [--random N]
                          [--jobs J]
"""

import argparse
import concurrent.futures
import os
import re
import shutil
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import random_programs  # noqa: E402
from pipeline import DATA_NAME, PORT, Pipeline, image_symbols  # noqa: E402

MARK = 987612345         # before the program counter of each step
DUMPED = 987612346       # after each dump
STEPS = 6000

# (name, program, input): loops with a variable in a register, left every way
# (each reads its variable often enough to pay for its write-backs).
PROGRAMS = [
    ('sum', '10 S = 0\n20 FOR I = 1 TO 20\n30 S = S + I\n40 NEXT I\n50 PRINT S\n', b''),
    ('nested, left from inside both',
     '10 S = 0 : T = 0 : U = 0\n20 FOR I = 1 TO 5\n25 U = U + I\n30 FOR J = 1 TO I\n'
     '40 S = S + J : T = T + J\n50 IF (S > 12) THEN 90\n60 NEXT J\n70 NEXT I\n80 GOTO 100\n'
     '90 PRINT S, I, J\n100 END\n', b''),
    ('a GOSUB and PRINT in the loop',
     '10 C = 0\n20 FOR I = 1 TO 6\n30 GOSUB 100\n35 PRINT I;\n40 NEXT I\n50 GOTO 200\n'
     '100 C = C + 2\n110 RETURN\n200 PRINT C\n', b''),
    ('READ into the loop variable',
     '10 FOR I = 1 TO 50\n20 READ I\n40 NEXT I\n', b'7 20 48 50\n'),
    ('a GOTO back to the FOR', '10 K = 0 : L = 0\n20 FOR I = 1 TO 3\n30 K = K + I\n'
     '35 L = L + I\n40 IF (K < 20) THEN 20\n50 NEXT I\n', b''),
    ('loops one after another',
     '10 FOR I = 1 TO 4\n20 T = T + I\n30 NEXT I\n40 FOR J = 9 TO 12\n50 T = T XOR J\n'
     '60 NEXT J\n70 FOR I = 250 TO 3\n80 T = T + 1\n90 NEXT I\n', b''),
]


def histories(pipeline, asm, work, stem, input_bytes, homes):
    """Each variable's values, in order, at every instruction of the run."""
    from quillet_tools import program_map as program_maps
    from quillet_tools import simulator
    pipeline.build(asm, work, stem)
    symbols = image_symbols(work, stem)
    program_map = program_maps.ProgramMap(b'', asm, len(asm.splitlines()))
    with open(os.path.join(work, stem + '.ihx')) as handle:
        program_map.add_image(handle.read())
    names = DATA_NAME.findall(asm.decode('latin-1').split('; Compiled basic program')[0])
    with open(os.path.join(work, stem + '.in'), 'wb') as handle:
        handle.write(input_bytes)
    program_map.homes = homes or None
    commands = ['set error unknown_code on', 'fill rom 0 0xffff 0xa5', 'file "%s.ihx"' % stem]
    if homes:
        commands.append('expression iram[0x%x]=0' % homes['flag'])
    dumps = simulator.variable_dumps(program_map)
    for _ in range(STEPS):
        commands += ['step', 'expression %d' % MARK, 'expression PC']
        for dump in dumps:
            commands += [dump, 'expression %d' % DUMPED]
    commands.append('quit')
    # A command file: s51 drops commands piped in faster than it reads them.
    with open(os.path.join(work, stem + '.cmd'), 'w') as handle:
        handle.write(''.join(command + '\n' for command in commands))
    result = subprocess.run(
        ['s51', '-t', '8052', '-I', 'if=xram[0xffff],in=%s.in,out=%s.out' % (stem, stem),
         '-C', stem + '.cmd'],
        cwd=work, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
        timeout=300)
    chunks = result.stdout.decode('latin-1').split('\n%d\n' % MARK)[1:]
    found = {name: [] for name in names}
    ended = False
    for chunk in chunks:
        # s51 echoes the commands of its command file.
        lines = [line for line in chunk.split('\n')
                 if not line.startswith(('expression', 'dump', 'step'))]
        pc = int(lines[0])
        pieces = '\n'.join(lines[1:]).split('\n%d\n' % DUMPED)
        answers = ['\n'.join(line for line in piece.split('\n') if line.startswith('0x')) + '\n'
                   for piece in pieces[:len(dumps)]]
        values = simulator.variable_values(answers[:len(dumps)], program_map, pc)
        for (name, _), value in zip(program_map.variables, values):
            if not found[name] or found[name][-1] != value:
                found[name].append(value)
        if pc == symbols['sim_idle']:
            ended = True
            break
    if not ended:
        raise TooLong('%s did not end within %d steps' % (stem, STEPS))
    return found


class TooLong(RuntimeError):
    pass


def check(pipeline, name, text, input_bytes, work, libraries=()):
    """Problems found in one program; its files stay only where one was."""
    folder = os.path.join(work, re.sub(r'\W+', '_', name))
    # The source apart from the compiler's work folder, which it is copied
    # into; each program has both of its own, as programs are checked side
    # by side.
    sources = folder + '.source'
    os.makedirs(sources, exist_ok=True)
    source = os.path.join(sources, 'p.bas')
    with open(source, 'w') as handle:
        handle.write(text)
    try:
        asm = pipeline.compile(source, folder, libraries, PORT)
    finally:
        shutil.rmtree(sources, ignore_errors=True)
    homes = {}
    optimised = pipeline.opt.optimise_text(asm, homes=homes)
    if not homes:
        shutil.rmtree(folder, ignore_errors=True)
        return ['%s: no loop variable went to a register' % name]
    try:
        compiled = histories(pipeline, asm, folder, 'plain', input_bytes, None)
        fast = histories(pipeline, optimised, folder, 'fast', input_bytes, homes)
    except TooLong:
        shutil.rmtree(folder, ignore_errors=True)
        raise
    if compiled != fast:
        return ['%s: the variables as a stop shows them differ (files in %s)\n  compiled:  %r\n'
                '  optimised: %r' % (name, folder, compiled, fast)]
    shutil.rmtree(folder, ignore_errors=True)
    return []


def main():
    parser = argparse.ArgumentParser(description=__doc__.split('\n\n')[0])
    parser.add_argument('--tools', required=True)
    parser.add_argument('--quillet', required=True)
    parser.add_argument('--source', required=True)
    parser.add_argument('--work', required=True)
    parser.add_argument('--random', type=int, default=30,
                        help='the random programs of seeds 1 to N looked at')
    parser.add_argument('--jobs', type=int, default=4, help='programs checked side by side')
    args = parser.parse_args()
    pipeline = Pipeline(os.path.abspath(args.tools), args.quillet,
                        os.path.join(os.path.abspath(args.source), 'lib'))
    if os.path.isdir(args.work):
        shutil.rmtree(args.work)
    os.makedirs(args.work)
    # Random programs too, those of the first seeds whose loops go to
    # registers and that end within the steps followed.
    routines = os.path.join(os.path.abspath(args.source), 'tests', 'run', 'programs',
                            'routines.asm')

    def fixed(case):
        name, text, input_bytes = case
        return check(pipeline, name, text, input_bytes, args.work)

    def random_case(seed):
        try:
            return check(pipeline, 'random %d' % seed, random_programs.program(seed),
                         random_programs.program_input(seed), args.work, [routines])
        except TooLong:
            return None

    with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
        fixed_results = list(pool.map(fixed, PROGRAMS))
        random_results = list(pool.map(random_case, range(1, 1 + args.random)))
    problems = [problem for found in fixed_results for problem in found]
    checked = len(PROGRAMS)
    for found in random_results:
        if found is None or (found and found[0].endswith('no loop variable went to a register')):
            continue
        checked += 1
        problems += found
    for problem in problems:
        print('FAIL ' + problem)
    print('%d passed, %d failed' % (checked - len(problems), len(problems)))
    return 1 if problems else 0


if __name__ == '__main__':
    sys.exit(main())
