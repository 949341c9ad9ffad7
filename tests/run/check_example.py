#!/usr/bin/env python3
"""Run an example with the command that examples/README.md gives for it.

Usage: check_example.py --runner RUNNER --quillet QUILLET --work DIR
                        --readme README [--status N] [--begins]
                        NAME.bas (EXPECTED | --image) [RUNNER OPTIONS...]

The command is taken from the README's line for NAME.bas and run from the
project root (the README's parent folder), with the compiler and the work
folder added (--quillet QUILLET -o DIR) and then RUNNER OPTIONS.

EXPECTED holds the exact bytes the program must send, each line feed in it
standing for the line end LF CR, as for the run-time tests. --status N
expects the exit status N instead of 0 (its message on stderr is then
allowed); --begins expects the output to begin with EXPECTED, for a program
whose later output is not its own to decide (one that runs into code that
nothing called). --image checks a --hardware build instead: DIR/NAME.ihx
must be well-formed Intel HEX with code from address 0 on.
"""

import os
import re
import shlex
import subprocess
import sys


def readme_command(readme, program):
    """The runner's arguments in the README's command for PROGRAM."""
    with open(readme) as handle:
        text = handle.read()
    for command in re.findall(r'`(tools/quillet-run [^`]*)`', text):
        words = shlex.split(command)
        if 'examples/' + program in words:
            return words[1:]
    raise ValueError('%s gives no command for %s' % (readme, program))


def hex_problems(path):
    """What is wrong with an Intel HEX file, as a list of texts."""
    problems, addresses, ended = [], set(), False
    with open(path) as handle:
        lines = [line.strip() for line in handle if line.strip()]
    for number, line in enumerate(lines, 1):
        try:
            record = bytes.fromhex(line[1:]) if line.startswith(':') else b''
        except ValueError:
            record = b''
        if len(record) < 5 or len(record) != record[0] + 5:
            problems.append('line %d is not a record: %s' % (number, line))
            continue
        if sum(record) % 256 != 0:
            problems.append('line %d has a wrong checksum' % number)
        if ended:
            problems.append('line %d follows the end record' % number)
        if record[3] == 0:
            address = record[1] << 8 | record[2]
            addresses.update(range(address, address + record[0]))
        elif record[3] == 1:
            ended = True
    if not ended:
        problems.append('no end record')
    if 0 not in addresses:
        problems.append('no code at address 0')
    return problems


def main(argv):
    args = argv[1:]
    settings = {'--status': '0'}
    flags = set()
    while args and args[0] in ('--runner', '--quillet', '--work', '--readme', '--status', '--begins'):
        if args[0] == '--begins':
            flags.add(args.pop(0))
            continue
        settings[args[0]] = args[1]
        args = args[2:]
    program, expected_file, extra = args[0], args[1], args[2:]
    status = int(settings['--status'])

    root = os.path.dirname(os.path.dirname(os.path.abspath(settings['--readme'])))
    command = [sys.executable, settings['--runner']] + readme_command(settings['--readme'], program)
    command += ['--quillet', settings['--quillet'], '-o', settings['--work']] + extra
    result = subprocess.run(command, cwd=root, stdout=subprocess.PIPE, stderr=subprocess.PIPE)

    problems = []
    if result.returncode != status:
        problems.append('quillet-run exited with status %d, not %d:\n%s'
                        % (result.returncode, status, result.stderr.decode('latin-1')))
    elif result.stderr and status == 0:
        problems.append('quillet-run wrote on stderr:\n' + result.stderr.decode('latin-1'))
    if expected_file == '--image':
        image = os.path.join(settings['--work'], os.path.splitext(program)[0] + '.ihx')
        if os.path.isfile(image):
            problems += ['%s: %s' % (image, problem) for problem in hex_problems(image)]
        else:
            problems.append('no image %s' % image)
    else:
        with open(expected_file, 'rb') as handle:
            expected = handle.read().replace(b'\n', b'\n\r')
        output = result.stdout[:len(expected)] if '--begins' in flags else result.stdout
        if output != expected:
            problems.append('serial output differs\n  expected: %r\n  actual:   %r'
                            % (expected, result.stdout))
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
