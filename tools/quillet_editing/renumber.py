"""quillet-renum: renumber the lines of a Quillet BASIC program and every
GOTO, GOSUB and THEN that names them, leaving every other byte as it was.

It refuses, changing nothing, wherever renumbering could change what the
program does: a syntax error, a jump to a missing line, a line number used
twice, lines out of order, a number above 32767, THEN with leading zeros
(THEN 050 names the label .L050, not line 50's .L50), and ASM text that
names a line label.
"""

import argparse
import dataclasses
import errno
import os
import re
import signal
import sys
import tempfile

from quillet_tools import VERSION
from quillet_tools.tool_parser import ToolParser

from .lexer import number_of
from .model import Program

LARGEST = 32767
DEFAULT_START = 10
DEFAULT_STEP = 10
REFUSED_STATUS = 1
USAGE_STATUS = 2
INTERRUPTED_STATUS = 130
# A line label in assembly text, any letter case (the assembler ignores it).
ASM_LINE_LABEL = re.compile(r'(?<![A-Za-z0-9_$.])\.[Ll]-?[0-9]+')

EPILOG = '''\
exit status:
  0  renumbered (or nothing to renumber)
  1  refused: renumbering could change the program; nothing was written
  2  usage error, or a file that cannot be read or written
  130  interrupted: a file being written is removed, the old one stays
'''


class UsageError(Exception):
    pass


@dataclasses.dataclass(frozen=True)
class Settings:
    program: str
    start: int = None        # None: 10, or with --from the first renumbered line's number
    step: int = DEFAULT_STEP
    from_line: int = None    # None: every line
    in_place: bool = False
    output: str = None       # None: standard output

    @classmethod
    def from_argparse(cls, args):
        return cls(program=args.program, start=args.start, step=args.step,
                   from_line=args.from_line, in_place=args.in_place, output=args.output)


@dataclasses.dataclass(frozen=True)
class Problem:
    """One reason to refuse, at a token of the program."""
    phys: int
    line: str       # the BASIC line number as messages show it
    text: str

    def message(self, program_name):
        return '%s:%d: error: line %s: %s' % (program_name, self.phys, self.line, self.text)


class Refused(Exception):
    def __init__(self, problems):
        super().__init__('%d problems' % len(problems))
        self.problems = problems


def line_number(text):
    value = int(text)
    if not 0 <= value <= LARGEST:
        raise argparse.ArgumentTypeError('a line number from 0 to %d, not %s' % (LARGEST, text))
    return value


def step_number(text):
    value = int(text)
    if not 1 <= value <= LARGEST:
        raise argparse.ArgumentTypeError('a step from 1 to %d, not %s' % (LARGEST, text))
    return value


class ArgumentParser(ToolParser):
    def error(self, message):
        raise UsageError(message)


def argument_parser():
    parser = ArgumentParser(
        prog='quillet-renum', formatter_class=argparse.RawDescriptionHelpFormatter,
        description='Renumber the lines of a Quillet BASIC program and every GOTO, GOSUB and\n'
                    'THEN that names them; every other byte stays as it was. Refuses, with\n'
                    'PROGRAM.bas:PHYS: error: line N: text and nothing written, where\n'
                    'renumbering could change what the program does.',
        epilog=EPILOG)
    parser.add_argument('program', metavar='PROGRAM.bas', help='the BASIC program')
    parser.add_argument('--start', type=line_number, metavar='N',
                        help='the first new number (default 10; with --from, the number of '
                             'the first line renumbered)')
    parser.add_argument('--step', type=step_number, default=DEFAULT_STEP, metavar='K',
                        help='the distance between new numbers (default %d)' % DEFAULT_STEP)
    parser.add_argument('--from', dest='from_line', type=line_number, metavar='N',
                        help='renumber only the lines numbered N and above')
    where = parser.add_mutually_exclusive_group()
    where.add_argument('-i', dest='in_place', action='store_true',
                       help='rewrite the program in place (the old text is not kept)')
    where.add_argument('-o', dest='output', metavar='OUT',
                       help='write the renumbered program to OUT (default: standard output)')
    parser.add_argument('--version', action='version', version='%(prog)s ' + VERSION)
    return parser


# -- the renumbering ------------------------------------------------------

def problem_at(program, token, text):
    if token is None:
        phys = program.source.phys(len(program.source.view))
        line = program.lines[-1] if program.lines else None
    else:
        phys = program.phys(token)
        line = program.line_of(program.index_of(token))
    return Problem(phys, line.shown if line else '0', text)


def printable(text):
    """A token's text for a message: bytes outside printable ASCII as \\xNN."""
    return ''.join(char if ' ' <= char <= '~' else '\\x%02x' % ord(char) for char in text)


def problems(program):
    """Why renumbering this program could change it, in source order."""
    found = []

    def add(token, text):
        found.append((token.view_start if token else len(program.source.view),
                      problem_at(program, token, text)))

    for token, message in program.errors:
        where = "at '%s'" % printable(token.text) if token else 'at the end'
        add(token, 'syntax error %s (%s): renumbering needs a program the compiler reads '
                   'without errors' % (where, message))
    first = {}
    previous = None
    for line in program.lines:
        if line.number > LARGEST:
            add(line.token, 'line number %s is above %d' % (line.shown, LARGEST))
        elif line.value in first:
            add(line.token, 'line number %s is used twice (first on physical line %d): a '
                            'jump to it is ambiguous' % (line.shown, first[line.value].phys))
        elif previous is not None and line.number < previous.number:
            add(line.token, 'line %s comes after line %s (physical line %d): put the lines '
                            'in order first' % (line.shown, previous.shown, previous.phys))
        first.setdefault(line.value, line)
        previous = line
    for reference in program.references:
        digits = reference.target.text
        named = '%s %s' % (reference.keyword, digits)
        number = number_of(digits)
        if number > LARGEST:
            add(reference.target, '%s: the number is above %d' % (named, LARGEST))
        elif program.target_of(reference) is not None:
            continue
        elif number in first:
            add(reference.target, '%s jumps to the label .L%s, but line %d is labelled .L%d: '
                                  'write THEN %d first' % (named, digits, number, number, number))
        else:
            add(reference.target, '%s: there is no line %d' % (named, number))
    for keyword, text in program.raw:
        match = ASM_LINE_LABEL.search(text.text) if keyword.kind == 'ASM' else None
        if match:
            add(keyword, 'the ASM text names the line label %s, which renumbering would not '
                         'change' % match.group(0))
    return [problem for _, problem in sorted(found, key=lambda entry: entry[0])]


def new_numbers(program, settings):
    """{old value: new number} for the lines renumbered."""
    chosen = [line for line in program.lines
              if settings.from_line is None or line.number >= settings.from_line]
    if not chosen:
        return {}
    start = settings.start
    if start is None:
        start = DEFAULT_START if settings.from_line is None else chosen[0].number
    kept = program.lines[:len(program.lines) - len(chosen)]
    if kept and start <= kept[-1].number:
        raise Refused([problem_at(program, chosen[0].token,
                                  '--start %d is not above line %s, the last line kept'
                                  % (start, kept[-1].shown))])
    mapping = {}
    for position, line in enumerate(chosen):
        number = start + position * settings.step
        if number > LARGEST:
            raise Refused([problem_at(program, line.token,
                                      'its new number would be %d, above %d: use a smaller '
                                      '--start or --step' % (number, LARGEST))])
        mapping[line.value] = number
    return mapping


def edits_for(program, mapping):
    """(start, end, new text) for every line number and jump target whose
    line gets a new number, in file order."""
    tokens = [line.token for line in program.lines]
    tokens += [reference.target for reference in program.references]
    tokens.sort(key=lambda token: token.start)
    edits = []
    for token in tokens:
        number = number_of(token.text)
        if number in mapping and token.text != str(mapping[number]):
            edits.append((token.start, token.end, str(mapping[number])))
    return edits


def applied(data, edits):
    pieces = []
    at = 0
    for start, end, text in edits:
        pieces += [data[at:start], text.encode()]
        at = end
    pieces.append(data[at:])
    return b''.join(pieces)


def checked(program):
    """The program, if it can be renumbered; raises Refused."""
    found = problems(program)
    if found:
        raise Refused(found)
    return program


def renumbered(data, settings):
    """The renumbered program's bytes; raises Refused."""
    program = checked(Program(data))
    return applied(data, edits_for(program, new_numbers(program, settings)))


def renaming(program, line, number):
    """The edits that give one line the number and every jump to it the
    same; raises Refused where quillet-renum would refuse, before or after."""
    checked(program)
    if not 0 <= number <= LARGEST:
        raise Refused([problem_at(program, line.token, 'the new number %d is not a line number '
                                                       'from 0 to %d' % (number, LARGEST))])
    edits = edits_for(program, {line.value: number})
    after = Program(applied(program.source.data, edits))
    found = problems(after)
    if found:
        raise Refused(found)
    return edits


# -- files -------------------------------------------------------------------

def write_beside(path, data):
    """Write data to path through a new file in the same folder, renamed over
    it at the end: the old file stays whole if anything fails."""
    target = os.path.realpath(path)
    if os.path.isdir(target):
        raise IsADirectoryError(errno.EISDIR, os.strerror(errno.EISDIR), path)
    folder = os.path.dirname(target)
    try:
        handle, temporary = tempfile.mkstemp(prefix='.quillet-renum.', dir=folder)
    except OSError as error:
        raise OSError(error.errno, error.strerror, path)
    try:
        with os.fdopen(handle, 'wb') as stream:
            stream.write(data)
            stream.flush()
            os.fsync(stream.fileno())
        if os.path.exists(target):
            os.chmod(temporary, os.stat(target).st_mode & 0o7777)
        os.replace(temporary, target)
    except BaseException:
        if os.path.exists(temporary):
            os.unlink(temporary)
        raise


def same_file(first, second):
    try:
        return os.path.samefile(first, second)
    except OSError:
        return os.path.realpath(first) == os.path.realpath(second)


def run(settings):
    if settings.output is not None and same_file(settings.output, settings.program):
        raise UsageError('-o %s names the program itself: use -i to rewrite it in place'
                         % settings.output)
    with open(settings.program, 'rb') as stream:
        data = stream.read()
    result = renumbered(data, settings)
    if settings.in_place:
        if result != data:
            write_beside(settings.program, result)
    elif settings.output is not None:
        write_beside(settings.output, result)
    else:
        write_all(sys.stdout.fileno(), result)


def write_all(descriptor, data):
    """Write every byte, or raise (a closed pipe raises BrokenPipeError)."""
    view = memoryview(data)
    while view:
        view = view[os.write(descriptor, view):]


def terminated(signal_number, frame):
    # Leave through the clean-up of a half-written file, like Ctrl-C.
    raise KeyboardInterrupt


def main(argv=None):
    signal.signal(signal.SIGTERM, terminated)
    parser = argument_parser()
    try:
        settings = Settings.from_argparse(parser.parse_args(argv))
        run(settings)
    except UsageError as error:
        sys.stderr.write('%s\nquillet-renum: error: %s\n' % (parser.format_usage().rstrip(),
                                                             error))
        return USAGE_STATUS
    except Refused as refused:
        for problem in refused.problems:
            sys.stderr.write(problem.message(settings.program) + '\n')
        return REFUSED_STATUS
    except BrokenPipeError:
        # The reader went away: nothing more can be written there.
        sys.stderr.write('quillet-renum: error: the output was closed before the program '
                         'was written whole\n')
        devnull = os.open(os.devnull, os.O_WRONLY)
        os.dup2(devnull, sys.stdout.fileno())
        return USAGE_STATUS
    except OSError as error:
        sys.stderr.write('quillet-renum: error: %s: %s\n' % (error.filename or settings.program,
                                                           error.strerror or error))
        return USAGE_STATUS
    except KeyboardInterrupt:
        return INTERRUPTED_STATUS
    return 0
