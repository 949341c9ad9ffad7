#!/usr/bin/env python3
"""quillet-opt over whole programs: the examples and the run-time test
programs of the differential test, and random programs, each compiled once
and run on s51 with the command-port runtime as compiled, as optimised by
the quillet-opt of this tree and, with --baseline, by the one of another
tools folder (an older checkout's tools/). For each the program's own code
bytes (from its entry label to the first runtime routine) and the machine
cycles of its run; the totals of each group, and every program whose
optimised run is slower or larger than the baseline's, or behaves
otherwise.

Usage: opt_programs.py QUILLET [--baseline TOOLS] [--random N] [--seed S]
                       [--jobs J] [--work DIR]
"""

import argparse
import concurrent.futures
import os
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
sys.path.insert(0, os.path.join(ROOT, 'tests', 'opt'))
import differential_test  # noqa: E402
import random_programs  # noqa: E402
from pipeline import PORT, Pipeline, image_symbols  # noqa: E402


def program_bytes(folder, stem):
    """Bytes from the entry label to the runtime's first routine."""
    symbols = image_symbols(folder, stem)
    return symbols['sim_end'] - symbols['start']


def baseline_optimise(tools, asm, folder):
    """The baseline quillet-opt's output for asm (bytes)."""
    path = os.path.join(folder, 'in.asm')
    with open(path, 'wb') as handle:
        handle.write(asm)
    result = subprocess.run([sys.executable, os.path.join(tools, 'quillet-opt'), path],
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=120)
    if result.returncode != 0:
        raise RuntimeError('the baseline quillet-opt failed: ' + result.stderr.decode())
    return result.stdout


def measure(pipeline, case, work, baseline):
    """{'compiled'|'optimised'|'baseline': (bytes, cycles, behaviour)}."""
    name, source, input_bytes, libraries, options = case
    folder = os.path.join(work, name)
    asm = pipeline.compile(source, folder, libraries, PORT, options)
    asm = differential_test.ACC_READ.sub(b'\tnop', asm)
    versions = {'compiled': asm, 'optimised': pipeline.optimise(asm)}
    if baseline:
        versions['baseline'] = baseline_optimise(baseline, asm, folder)
    found = {}
    for stem, text in versions.items():
        run = pipeline.run(text, folder, stem, input_bytes, PORT)
        found[stem] = (program_bytes(folder, stem), run.cycles, run.behaviour())
    shutil.rmtree(folder, ignore_errors=True)
    return found


def cases(source, work, random_count, seed):
    def path(relative):
        return os.path.join(source, relative)
    found = []
    for name, program, data, libraries, options, timed in differential_test.FIXED:
        if timed:
            continue        # its cycles are those of its delay routine
        found.append((name, path(program), open(path(data), 'rb').read() if data else b'',
                      [path(library) for library in libraries], options))
    os.makedirs(os.path.join(work, 'sources'), exist_ok=True)
    for number in range(seed, seed + random_count):
        program = os.path.join(work, 'sources', 'r%d.bas' % number)
        with open(program, 'w') as handle:
            handle.write(random_programs.program(number))
        found.append(('random_%d' % number, program, random_programs.program_input(number),
                      [path('tests/run/programs/routines.asm')], []))
    return found


def main():
    parser = argparse.ArgumentParser(description=__doc__.split('\n\n')[0])
    parser.add_argument('quillet', help='the compiler')
    parser.add_argument('--baseline', help="another quillet-opt's tools folder to compare with")
    parser.add_argument('--random', type=int, default=200, help='how many random programs')
    parser.add_argument('--seed', type=int, default=1, help='the first random program')
    parser.add_argument('--jobs', type=int, default=4)
    parser.add_argument('--work', help='a folder for the files (default: a scratch folder)')
    args = parser.parse_args()
    work = args.work or tempfile.mkdtemp(prefix='quillet-opt-programs.')
    pipeline = Pipeline(os.path.join(ROOT, 'tools'), args.quillet, os.path.join(ROOT, 'lib'))
    baseline = os.path.abspath(args.baseline) if args.baseline else None
    try:
        with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
            results = list(pool.map(lambda case: (case[0], measure(pipeline, case, work,
                                                                   baseline)),
                                    cases(ROOT, work, args.random, args.seed)))
    finally:
        if not args.work:
            shutil.rmtree(work, ignore_errors=True)
    stems = ['compiled'] + (['baseline'] if baseline else []) + ['optimised']
    problems = 0
    for group in ('fixed', 'random'):
        chosen = [found for name, found in results if name.startswith('random') == (group == 'random')]
        if not chosen:
            continue
        totals = {stem: [sum(found[stem][i] for found in chosen) for i in (0, 1)]
                  for stem in stems}
        base = totals['compiled']
        print('%-6s %d programs: ' % (group, len(chosen)) + ', '.join(
            '%s %d bytes (%+.1f %%) %d cycles (%+.1f %%)'
            % (stem, totals[stem][0], 100.0 * (totals[stem][0] - base[0]) / base[0],
               totals[stem][1], 100.0 * (totals[stem][1] - base[1]) / base[1])
            for stem in stems))
    reference = 'baseline' if baseline else 'compiled'
    for name, found in results:
        mine, theirs = found['optimised'], found[reference]
        if mine[2] != found['compiled'][2]:
            print('DIFFERS %s: %r, compiled %r' % (name, mine[2], found['compiled'][2]))
            problems += 1
        elif mine[1] > theirs[1] or mine[0] > theirs[0]:
            print('WORSE %s: %d bytes %d cycles, %s %d bytes %d cycles'
                  % (name, mine[0], mine[1], reference, theirs[0], theirs[1]))
            problems += 1
    return 1 if problems else 0


if __name__ == '__main__':
    sys.exit(main())
