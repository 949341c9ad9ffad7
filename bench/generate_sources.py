#!/usr/bin/env python3
"""Writes the benchmark's BASIC sources (and libraries) at a given scale.

Each kind is made so that its cost sits in one part of the compiler: the
parser and code generator (many short lines), the variable table (one
expression over very many names), raw text (long REM and ASM lines, TITLE
texts whose every byte becomes a line of output) and the output filter
(large libraries full of push/pop pairs).
"""
import argparse
import os
import sys

STATEMENTS = [
    'A{n} = B + C * 2 - D / 3',
    'FOR I = 1 TO 10',
    'P1 = I AND 15',
    'NEXT I',
    'IF (A{n} > 100) THEN 10',
    'PRINT A{n}, B;',
    'READ X, Y',
    'MEM[1:{b}] = X XOR Y',
    'Z = MEM[0:{b}] MOD 7',
    'DELAY[{b}]',
    'W = READY[] + 1',
    'GOSUB 10',
    'TITLE Hello',
    'REM a remark',
    'ASM\tnop',
    'GOTO 10',
    'RETURN',
]


def longest_program(scale):
    # about 9,990 lines is the most the parser's stack admits
    lines = max(1, int(9900 * scale))
    out = []
    for n in range(lines):
        stmt = STATEMENTS[n % len(STATEMENTS)].format(n=n % 97, b=n % 256)
        out.append('%d %s\n' % (10 + n, stmt))
    return ''.join(out)


def wide_expression(scale):
    names = max(2, int(100_000 * scale))
    return '10 X = ' + ' + '.join('V%d' % i for i in range(names)) + '\n20 END\n'


def raw_text(scale):
    # long remarks and assembly lines, about 10 MB at full scale
    lines = max(1, int(2000 * scale))
    text = 'x' * 2500
    out = []
    for n in range(lines):
        if n % 2:
            out.append('%d REM %s %s\n' % (n, text, text))
        else:
            out.append('%d ASM\t; %s %s\n' % (n, text, text))
    return ''.join(out)


def title_text(scale):
    # about 1 MB of TITLE text: every byte becomes one .db line
    lines = max(1, int(4000 * scale))
    text = 'Hello, 8051 world! ' * 13
    return ''.join('%d TITLE %s;\n' % (n, text) for n in range(lines))


def library_text(scale):
    # about 5 MB of library text, half of it push/pop pairs to drop
    blocks = max(1, int(100_000 * scale))
    block = '\tpush\tacc\n\tpop\tacc\n\tmov\ta,#1\t; load\n\tpush\tacc\n\tpop\tb\n'
    return 'routine:\n' + block * blocks + '\tret\n'


KINDS = {
    'longest': longest_program,
    'wide': wide_expression,
    'rawtext': raw_text,
    'title': title_text,
}


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument('directory')
    parser.add_argument('--scale', type=float, default=1.0)
    args = parser.parse_args(argv)
    os.makedirs(args.directory, exist_ok=True)
    for kind, make in KINDS.items():
        with open(os.path.join(args.directory, kind + '.bas'), 'w', newline='') as f:
            f.write(make(args.scale))
    with open(os.path.join(args.directory, 'library.bas'), 'w', newline='') as f:
        f.write('10 CALLME[]\n20 END\n')
    with open(os.path.join(args.directory, 'library.lib'), 'w', newline='') as f:
        f.write(library_text(args.scale))
    return 0


if __name__ == '__main__':
    sys.exit(main())
