#!/usr/bin/env python3
"""Build one BASIC program for a real board and check the image it gives.

Usage: check_image.py --runner RUNNER --quillet QUILLET --work DIR
                      PROGRAM.bas [RUNNER OPTIONS...]

Runs quillet-run --hardware with the compiled files going to DIR and checks
that it succeeds and leaves DIR/PROGRAM.ihx: well-formed Intel HEX records
with correct checksums, an end record, and code from address 0 (the reset
vector) on.
"""

import os
import subprocess
import sys


def check_hex(path):
    """The problems found in an Intel HEX file, as a list of texts."""
    problems = []
    addresses = set()
    ended = False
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
    settings = {}
    while args and args[0] in ('--runner', '--quillet', '--work'):
        settings[args[0]] = args[1]
        args = args[2:]
    program, extra = args[0], args[1:]
    command = [sys.executable, settings['--runner'], '--hardware', program,
               '--quillet', settings['--quillet'], '-o', settings['--work']] + extra
    result = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    if result.returncode != 0:
        print('quillet-run exited with status %d:\n%s'
              % (result.returncode, result.stderr.decode('latin-1')))
        return 1
    image = os.path.join(settings['--work'],
                         os.path.splitext(os.path.basename(program))[0] + '.ihx')
    if not os.path.isfile(image):
        print('no image %s' % image)
        return 1
    problems = check_hex(image)
    for problem in problems:
        print('%s: %s' % (image, problem))
    return 1 if problems else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
