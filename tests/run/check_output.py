#!/usr/bin/env python3
"""Run one BASIC program on the simulator and compare its serial output.

Usage: check_output.py --runner RUNNER --quillet QUILLET --work DIR
                       PROGRAM.bas EXPECTED [RUNNER OPTIONS...]

EXPECTED holds the exact bytes the program must send, written as a text
file: each line feed in it stands for the line end that PRINT and TITLE send
(line feed, then carriage return), so the file reads as the output looks.
PROGRAM.in, when it exists, is the program's serial input.
"""

import os
import subprocess
import sys


def main(argv):
    args = argv[1:]
    settings = {}
    while args and args[0] in ('--runner', '--quillet', '--work'):
        settings[args[0]] = args[1]
        args = args[2:]
    program, expected_file, extra = args[0], args[1], args[2:]

    with open(expected_file, 'rb') as handle:
        expected = handle.read().replace(b'\n', b'\n\r')
    # The programs exercise the generated code, warnings of the checker included.
    command = [sys.executable, settings['--runner'], program, '--no-check',
               '--quillet', settings['--quillet'], '-o', settings['--work']]
    input_file = os.path.splitext(program)[0] + '.in'
    if os.path.isfile(input_file):
        command += ['-i', input_file]
    result = subprocess.run(command + extra, stdout=subprocess.PIPE, stderr=subprocess.PIPE)

    failed = False
    if result.returncode != 0:
        print('quillet-run exited with status %d' % result.returncode)
        failed = True
    if result.stderr:
        print('quillet-run wrote on stderr:\n' + result.stderr.decode('latin-1'))
        failed = True
    if result.stdout != expected:
        print('serial output differs')
        print('  expected: %r' % expected)
        print('  actual:   %r' % result.stdout)
        failed = True
    return 1 if failed else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
