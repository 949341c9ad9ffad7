"""The command line of quillet-opt."""

import argparse
import dataclasses
import sys

from .. import VERSION
from ..tool_parser import ToolParser
from . import optimise_text

INTERRUPTED_STATUS = 130


@dataclasses.dataclass(frozen=True)
class Settings:
    input: str
    output: str
    stats: bool
    debug: bool = False

    @classmethod
    def from_argparse(cls, args):
        return cls(input=args.input, output=args.output or '-', stats=args.stats,
                   debug=args.debug)


def argument_parser():
    parser = ToolParser(
        prog='quillet-opt',
        description="Rewrite the 8051 assembly file that quillet writes into an equivalent, "
                    "smaller and faster one in the same dialect. Line labels, every label "
                    "that other code names, ASM lines and the library routines that can "
                    "run are kept as written; the others are left out (not with --debug).",
        epilog='Exit status: 0 written, 1 the input cannot be read or the output written, '
               'or a usage error.')
    parser.add_argument('input', metavar='IN.asm',
                        help="quillet's assembly file ('-': standard input)")
    parser.add_argument('-o', dest='output', metavar='OUT.asm',
                        help="where to write the result (default '-': standard output)")
    parser.add_argument('--stats', action='store_true',
                        help='write how often each rule fired on standard error')
    parser.add_argument('--debug', action='store_true',
                        help='code for quillet-debug: every BASIC line starts from nothing '
                             'known (no value kept in a register or assumed of a variable '
                             'past a line label) and the stack at every line start is laid '
                             'out as the compiler lays it out')
    parser.add_argument('--version', action='version', version='%(prog)s ' + VERSION)
    return parser


def main(argv=None):
    parser = argument_parser()
    try:
        args = parser.parse_args(argv)
    except SystemExit as leaving:
        # argparse ends with 2 on a usage error; every tool here uses 1.
        return 1 if leaving.code else 0
    settings = Settings.from_argparse(args)
    try:
        if settings.input == '-':
            data = sys.stdin.buffer.read()
        else:
            with open(settings.input, 'rb') as handle:
                data = handle.read()
    except OSError as error:
        sys.stderr.write('%s: %s\n' % (settings.input, error.strerror or error))
        return 1
    counts = {}
    try:
        text = optimise_text(data, counts, debug=settings.debug)
    except KeyboardInterrupt:
        return INTERRUPTED_STATUS
    try:
        if settings.output == '-':
            sys.stdout.buffer.write(text)
            sys.stdout.buffer.flush()
        else:
            with open(settings.output, 'wb') as output:
                output.write(text)
    except OSError as error:
        sys.stderr.write('%s: %s\n' % (settings.output, error.strerror or error))
        return 1
    if settings.stats:
        for name in sorted(counts):
            sys.stderr.write('%s %d\n' % (name, counts[name]))
    return 0
