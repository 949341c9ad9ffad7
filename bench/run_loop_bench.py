#!/usr/bin/env python3
"""The edit-run loop: quillet-run against the same steps run back to back.

For a one-line, a 100-line and a 1,000-line program, and a --trace of 6,000
lines, prints the median wall time of quillet-run (with the checker) and of
its floor: Python's start, the compiler, the checker, sdas8051 and sdld on
the files the runner made (kept with -k), and s51 loading the image and
running it to its stop with every command given up front in a command file.
Each of the runs times the runner once and then each step of the floor once,
so that a change of the machine's load meets the two alike; the floor is the
sum of its steps' medians.

The runner's modules are compiled on every run where Python writes no
bytecode (PYTHONDONTWRITEBYTECODE set); --cached-bytecode times it with the
bytecode kept, as Python keeps it by default (in a folder of the benchmark's
own, through PYTHONPYCACHEPREFIX). --runner times another quillet-run, such
as an installed one (which comes with its bytecode).

Usage: run_loop_bench.py QUILLET [--runs 7] [--cached-bytecode] [--runner PATH]
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
RUNNER = os.path.join(HERE, '..', 'tools', 'quillet-run')
LIB = os.path.join(HERE, '..', 'lib')


def program(lines):
    """lines numbered lines that each change a variable, then the end."""
    return ''.join('%d V%d = %d\n' % (line, line % 50, line % 256)
                   for line in range(1, lines)) + '%d PRINT 1\n' % lines


def timed_once(command, cwd, env=None):
    start = time.perf_counter()
    subprocess.run(command, cwd=cwd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                   stdin=subprocess.DEVNULL, check=False, env=env)
    return time.perf_counter() - start


def floor_steps(quillet, folder, stem, trace_lines):
    """The commands of the floor, run in folder where the runner kept its files."""
    checker = os.path.join(os.path.dirname(quillet), 'quillet-check')
    steps = [[sys.executable, '-c', 'pass'],
             [quillet, '-l', os.path.join(LIB, 'sim.asm'), '-l', os.path.join(LIB, 'serial.asm'),
              stem + '.bas']]
    if os.path.isfile(checker):
        steps.append([checker, stem + '.bas'])
    steps += [['sdas8051', '-losa', stem + '.s'],
              ['sdld', '-n', '-m', '-w', '-i', stem + '.ihx', stem + '.rel']]
    idle = None
    addresses = []
    with open(os.path.join(folder, stem + '.map')) as handle:
        for text in handle:
            words = text.split()
            if len(words) == 3 and words[0] == 'C:':
                if words[2].lower() == 'sim_idle':
                    idle = int(words[1], 16)
                if words[2].lower().startswith('.l'):
                    addresses.append(int(words[1], 16))
    commands = ['fill rom 0 0xffff 0xa5', 'file "%s.ihx"' % stem, 'break 0x%x' % idle]
    if trace_lines:
        commands += [command for address in addresses[:trace_lines]
                     for command in ('break 0x%x' % address, 'commands run')]
    commands += ['run', 'state', 'quit']
    with open(os.path.join(folder, 'floor.cmd'), 'w') as handle:
        handle.write('\n'.join(commands) + '\n')
    steps.append(['s51', '-t', '8052', '-P', '-b', '-C', 'floor.cmd',
                  '-S', 'in=/dev/null,out=floor.out'])
    return steps


def runner_environment(cached, folder):
    """The runner's environment: this one, or with its bytecode kept in folder."""
    if not cached:
        return None
    env = dict(os.environ, PYTHONPYCACHEPREFIX=os.path.join(folder, 'bytecode'))
    env.pop('PYTHONDONTWRITEBYTECODE', None)
    return env


def measure(quillet, lines, runs, trace, cached=False, runner_path=RUNNER):
    folder = tempfile.mkdtemp(prefix='run_loop_bench.')
    try:
        stem = 'p%d' % lines
        with open(os.path.join(folder, stem + '.bas'), 'w') as handle:
            handle.write(program(lines))
        options = ['--trace'] if trace else []
        runner = [sys.executable, runner_path, '--quillet', quillet, '-k', stem + '.bas'] + options
        env = runner_environment(cached, folder)
        # The first run keeps the files the floor's steps read (and the bytecode).
        subprocess.run(runner, cwd=folder, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                       check=True, env=env)
        steps = floor_steps(quillet, folder, stem, lines if trace else 0)
        times = {'run': [], 'untraced': []}
        step_times = [[] for _ in steps]
        for _ in range(runs):
            times['run'].append(timed_once(runner, folder, env))
            if trace:
                times['untraced'].append(timed_once(runner[:-1], folder, env))
            for step, taken in zip(steps, step_times):
                taken.append(timed_once(step, folder))
        run = statistics.median(times['run'])
        untraced = statistics.median(times['untraced']) if trace else run
        return run, sum(statistics.median(taken) for taken in step_times), untraced
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split('\n')[0])
    parser.add_argument('quillet')
    parser.add_argument('--runs', type=int, default=7)
    parser.add_argument('--cached-bytecode', action='store_true',
                        help="keep the runner's bytecode from run to run")
    parser.add_argument('--runner', default=RUNNER,
                        help='the quillet-run to time (default: the one of this tree)')
    args = parser.parse_args()
    quillet = os.path.abspath(args.quillet)
    cached = args.cached_bytecode or not os.environ.get('PYTHONDONTWRITEBYTECODE')
    runner_path = os.path.abspath(args.runner)
    print('the runner: %s' % runner_path)
    print("the runner's bytecode: %s" % ('kept' if cached else
                                         'as installed, else compiled on every run'))
    print('%-22s %9s %9s %7s' % ('program', 'runner s', 'floor s', 'ratio'))
    for lines in (1, 100, 1000):
        run, floor, _ = measure(quillet, lines, args.runs, False, cached, runner_path)
        print('%-22s %9.3f %9.3f %7.2f' % ('%d lines' % lines, run, floor, run / floor))
    run, floor, untraced = measure(quillet, 6000, args.runs, True, cached, runner_path)
    print('%-22s %9.3f %9.3f %7.2f' % ('--trace, 6000 lines', run, floor, run / floor))
    budget = 3 * untraced + 6000 * 20e-6
    print('trace: %.3f s; untraced %.3f s, so 3 x untraced + 20 us per line = %.3f s (%s)'
          % (run, untraced, budget, 'within' if run <= budget else 'over'))


if __name__ == '__main__':
    main()
