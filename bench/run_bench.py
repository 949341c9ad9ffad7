#!/usr/bin/env python3
"""Compiles the generated benchmark sources and prints a table of wall time,
peak memory, sizes and the ratio to the I/O floor measured in the same run.

The I/O floor is one process moving the bytes a compile must move: the source
read once and the assembly file written twice (as the temporary file and as
the assembly file), here `cat source asm asm > new-file`.

With --instructions each compile is also run once under callgrind (valgrind
must be installed) and the instructions it executed are shown, in millions.

Usage: run_bench.py QUILLET [--scales 0.125,0.25,0.5,1] [--runs 7] [--work DIR]
                    [--instructions]
"""
import argparse
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))


def timed(command, cwd, runs):
    times = []
    for _ in range(runs):
        start = time.perf_counter()
        subprocess.run(command, cwd=cwd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                       check=False, shell=isinstance(command, str))
        times.append(time.perf_counter() - start)
    return statistics.median(times)


def peak_kb(command, cwd):
    result = subprocess.run(['/usr/bin/time', '-v'] + command, cwd=cwd, stdout=subprocess.DEVNULL,
                            stderr=subprocess.PIPE, text=True, check=False)
    found = re.search(r'Maximum resident set size \(kbytes\): (\d+)', result.stderr)
    return int(found.group(1)) if found else -1


def instructions(command, cwd):
    """Instructions the command executes (callgrind), or None when it fails."""
    result = subprocess.run(['valgrind', '--tool=callgrind', '--callgrind-out-file=/dev/null']
                            + command, cwd=cwd, stdout=subprocess.DEVNULL,
                            stderr=subprocess.PIPE, text=True, check=False)
    found = re.search(r'Collected : (\d+)', result.stderr)
    if result.returncode != 0 or not found:
        sys.stderr.write('callgrind failed on %s: %s\n' % (' '.join(command), result.stderr[-500:]))
        return None
    return int(found.group(1))


def cases(directory):
    yield 'longest', ['longest.bas'], 'longest.bas', 'longest.asm'
    yield 'wide', ['wide.bas'], 'wide.bas', 'wide.asm'
    yield 'rawtext', ['rawtext.bas'], 'rawtext.bas', 'rawtext.asm'
    yield 'title', ['title.bas'], 'title.bas', 'title.asm'
    yield 'library', ['-l', 'library.lib', 'library.bas'], 'library.lib', 'library.asm'


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument('quillet')
    parser.add_argument('--scales', default='0.125,0.25,0.5,1')
    parser.add_argument('--runs', type=int, default=7)
    parser.add_argument('--work')
    parser.add_argument('--instructions', action='store_true',
                        help='count instructions with callgrind')
    args = parser.parse_args(argv)
    if args.instructions and shutil.which('valgrind') is None:
        sys.stderr.write('--instructions needs valgrind\n')
        return 1
    quillet = os.path.abspath(args.quillet)
    work = args.work or tempfile.mkdtemp(prefix='quillet-bench-')
    rows = []
    print('%-10s %6s %8s %8s %8s %9s %6s %8s'
          % ('source', 'scale', 'in KB', 'out KB', 'ms', 'floor ms', 'ratio', 'peak KB')
          + (' %8s' % 'M instr' if args.instructions else ''))
    for scale in [float(s) for s in args.scales.split(',')]:
        directory = os.path.join(work, 'scale-%s' % scale)
        subprocess.run([sys.executable, os.path.join(HERE, 'generate_sources.py'), directory,
                        '--scale', str(scale)], check=True)
        for name, words, source, output in cases(directory):
            command = [quillet] + words
            # A compile that fails or says anything on stderr makes its timing meaningless.
            first = subprocess.run(command, cwd=directory, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.PIPE, text=True, check=False)
            if (first.returncode != 0 or first.stderr
                    or not os.path.exists(os.path.join(directory, output))):
                sys.stderr.write('%s at scale %s: the compile failed (status %d): %s\n'
                                 % (name, scale, first.returncode, first.stderr))
                return 1
            library = os.path.join(directory, 'library.bas')
            source_kb = (os.path.getsize(os.path.join(directory, source))
                         + (os.path.getsize(library) if name == 'library' else 0)) / 1024
            output_kb = os.path.getsize(os.path.join(directory, output)) / 1024
            ms = timed(command, directory, args.runs) * 1000
            floor = timed('cat %s %s %s > floor.out' % (source, output, output), directory,
                          args.runs) * 1000
            peak = peak_kb(command, directory)
            counted = ''
            if args.instructions:
                count = instructions(command, directory)
                if count is None:
                    return 1
                counted = ' %8.1f' % (count / 1e6)
            rows.append((name, scale, ms))
            print('%-10s %6s %8.0f %8.0f %8.1f %9.1f %6.2f %8s%s'
                  % (name, scale, source_kb, output_kb, ms, floor, ms / floor, peak, counted),
                  flush=True)
    print()
    print('growth (time at a scale / time at half that scale):')
    by_case = {}
    for name, scale, ms in rows:
        by_case.setdefault(name, []).append((scale, ms))
    for name, points in by_case.items():
        steps = ['%.2f' % (b[1] / a[1]) for a, b in zip(points, points[1:])
                 if abs(b[0] - 2 * a[0]) < 1e-9]
        print('  %-10s %s' % (name, ' '.join(steps)))
    if not args.work:
        shutil.rmtree(work)
    return 0


if __name__ == '__main__':
    sys.exit(main())
