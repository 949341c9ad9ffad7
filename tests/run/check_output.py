#!/usr/bin/env python3
"""Run one BASIC program on the simulator and compare its serial output.

Usage: check_output.py --runner RUNNER --quillet QUILLET --work DIR
                       [--status N] [--begins] PROGRAM.bas EXPECTED
                       [RUNNER OPTIONS...]

EXPECTED holds the exact bytes the program must send, written as a text
file: each line feed in it stands for the line end that PRINT and TITLE send
(line feed, then carriage return), so the file reads as the output looks.
PROGRAM.in, when it exists, is the program's serial input.

--status N expects the runner to exit with N instead of 0 (its message on
stderr is then allowed); --begins expects the output to begin with EXPECTED,
for a program whose later output is not its own to decide (one that runs
into code nobody called).
"""

import os
import subprocess
import sys


def main(argv):
    args = argv[1:]
    settings = {'--status': '0'}
    begins = False
    while args and args[0] in ('--runner', '--quillet', '--work', '--status', '--begins'):
        if args[0] == '--begins':
            begins = True
            args = args[1:]
            continue
        settings[args[0]] = args[1]
        args = args[2:]
    status = int(settings['--status'])
    program, expected_file, extra = args[0], args[1], args[2:]

    with open(expected_file, 'rb') as handle:
        expected = handle.read().replace(b'\n', b'\n\r')
    command = [sys.executable, settings['--runner'], program,
               '--quillet', settings['--quillet'], '-o', settings['--work']]
    input_file = os.path.splitext(program)[0] + '.in'
    if os.path.isfile(input_file):
        command += ['-i', input_file]
    result = subprocess.run(command + extra, stdout=subprocess.PIPE, stderr=subprocess.PIPE)

    failed = False
    if result.returncode != status:
        print('quillet-run exited with status %d, not %d' % (result.returncode, status))
        failed = True
    if result.stderr and status == 0:
        print('quillet-run wrote on stderr:\n' + result.stderr.decode('latin-1'))
        failed = True
    output = result.stdout[:len(expected)] if begins else result.stdout
    if output != expected:
        print('serial output differs')
        print('  expected: %r' % expected)
        print('  actual:   %r' % result.stdout)
        failed = True
    return 1 if failed else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
