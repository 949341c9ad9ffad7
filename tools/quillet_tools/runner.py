"""quillet-run: compile a BASIC program and run it on the s51 simulator.

The steps: compile (with the simulator and serial runtimes, then the user's
libraries), check (quillet-check, when it is there), translate for sdas8051,
assemble, link, simulate. Every outcome is told in the terms of the BASIC
source: 'PROG.bas:PHYS: error: line N: cause'.
"""

import argparse
import glob
import os
import re
import shutil
import subprocess
import sys
import tempfile

from . import VERSION, sdas, simulator, toolchain
from .program_map import ProgramMap, text_lines, NUMBERED, signed16
from .toolchain import SetupError, StepFailed

STEP_STATUS = {'compile': 2, 'check': 2, 'translate': 3, 'assemble': 4, 'link': 5}
USAGE_STATUS = 1
INTERRUPTED_STATUS = 130
DEFAULT_LIMIT = 10.0
DEFAULT_CHIP = '8052'
COMPILER_LINE_ERROR = re.compile(r'Line number (-?[0-9]+): (.*)')

EPILOG = '''\
exit status:
  0    the program ran to its end (the simulator runtime stopped it) or
       reached a line that jumps to itself (90 GOTO 90)
  1    usage or setup error (a missing tool names the package to install)
  2    the compiler or the checker reported an error
  3    translation, 4 assembly, 5 link failed (errors name the BASIC line)
  6    the simulator failed or stopped in a way the runner does not know
  7    the program faulted: stack overflow, a jump back to the reset address
       or out of its code, an invalid instruction
  8    a READ found the input ended (the output so far is written)
  124  time limit exceeded (the output so far is written)
  130  interrupted
'''


class UsageError(Exception):
    pass


class ArgumentParser(argparse.ArgumentParser):
    def error(self, message):
        raise UsageError(message)


def argument_parser():
    parser = ArgumentParser(
        prog='quillet-run', formatter_class=argparse.RawDescriptionHelpFormatter,
        description='Compile a Quillet BASIC program with the simulator and serial runtimes,\n'
                    'assemble and link it with SDCC (sdas8051, sdld) and run it on the s51\n'
                    "simulator; the program's serial output goes to standard output as it is\n"
                    'produced. Every outcome is told as PROGRAM.bas:PHYS: error: line N: cause.',
        epilog=EPILOG)
    parser.add_argument('program', metavar='PROGRAM.bas', help='the BASIC program')
    parser.add_argument('-i', dest='input', metavar='INPUT',
                        help="what the program's READ statements read: a file, or '-' for "
                             'standard input as it arrives (default: nothing)')
    parser.add_argument('-t', dest='limit', metavar='SECONDS', type=seconds,
                        default=DEFAULT_LIMIT,
                        help='host-time limit of the simulation (default %g)' % DEFAULT_LIMIT)
    parser.add_argument('-o', dest='out_dir', metavar='DIR',
                        help='put the files in DIR instead of beside the program')
    parser.add_argument('-k', dest='keep', action='store_true',
                        help='keep the sdas8051 source, listing, symbols and map there too')
    parser.add_argument('-l', dest='libraries', metavar='LIBRARY', action='append', default=[],
                        help='a library of your own for the compiler (up to two; three '
                             'with --hardware)')
    parser.add_argument('-c', dest='code_origin', metavar='ORIGIN',
                        help='code origin, passed on to the compiler')
    parser.add_argument('-d', dest='data_origin', metavar='ORIGIN',
                        help='data origin, passed on to the compiler')
    parser.add_argument('--hardware', action='store_true',
                        help='only build the image for a real board (the serial runtime '
                             'alone), print its path and code range, do not run')
    parser.add_argument('--hex', action='store_true',
                        help='also write PROGRAM.hex, the image packed by packihx')
    parser.add_argument('--chip', choices=simulator.CHIPS, default=DEFAULT_CHIP,
                        help='the simulated chip: 8051 (128 bytes of internal RAM) or 8052 '
                             '(256; the default): how deep GOSUB can nest')
    parser.add_argument('--trace', action='store_true',
                        help='write [N] on stderr as each BASIC line N starts executing')
    parser.add_argument('--vars', action='store_true',
                        help='when the run ends, write every variable as NAME = VALUE on '
                             'stderr')
    parser.add_argument('--cycles', action='store_true',
                        help='write the machine cycles the run took, and their time at '
                             '11.0592 MHz, on stderr')
    parser.add_argument('--no-check', dest='check', action='store_false',
                        help='do not run quillet-check on the program')
    parser.add_argument('--quillet', metavar='PATH',
                        help='the compiler (default: $QUILLET, the quillet beside this tool, '
                             'on PATH, or the newest in a build folder of the source tree); '
                             'a Windows build, PATH/quillet.exe or PATH.exe, runs under wine')
    parser.add_argument('--version', action='version', version='%(prog)s ' + VERSION)
    return parser


def seconds(text):
    try:
        value = float(text)
    except ValueError:
        raise argparse.ArgumentTypeError('-t needs a number of seconds, not %s' % text)
    if not value > 0:
        raise argparse.ArgumentTypeError('-t needs a positive number of seconds')
    return value


class Context:
    """What one run knows: its options, where the files are, and the map."""

    def __init__(self, args, tool_dir):
        self.args = args
        self.tool_dir = tool_dir
        self.program = args.program           # the name messages show
        self.program_map = None
        self.libraries = []                   # shown as the libraries searched
        self.asm_name = None
        self.source_lines = []
        # Files are shown in the folder the user would look in.
        self.shown_folder = args.out_dir or os.path.dirname(args.program)
        self.compiler_options = []
        for flag, value in (('-c', args.code_origin), ('-d', args.data_origin)):
            if value is not None:
                self.compiler_options += [flag, value]

    def source_line(self, line):
        if 0 < line.phys <= len(self.source_lines):
            return self.source_lines[line.phys - 1].decode('latin-1')
        return ''


def find_quillet(explicit, tool_dir):
    if explicit:
        # A Windows build may be named without its .exe, or by its folder.
        for path in (explicit, explicit + '.exe', os.path.join(explicit, 'quillet.exe')):
            if os.path.isfile(path) and os.access(path, os.X_OK):
                return os.path.abspath(path)
        raise SetupError('no compiler at %s' % explicit)
    candidates = [os.environ.get('QUILLET'), os.path.join(tool_dir, 'quillet'),
                  shutil.which('quillet')]
    # In the source tree: the most recently built compiler of any build folder.
    built = glob.glob(os.path.join(tool_dir, '..', 'build*', 'quillet'))
    candidates += sorted(built, key=os.path.getmtime, reverse=True)
    for candidate in candidates:
        if candidate and os.path.isfile(candidate) and os.access(candidate, os.X_OK):
            return os.path.abspath(candidate)
    raise SetupError('quillet not found: give --quillet PATH or set QUILLET')


def find_runtime(tool_dir):
    """The folder holding sim.asm and serial.asm: installed or source tree."""
    for folder in (os.environ.get('QUILLET_LIB'),
                   os.path.join(tool_dir, '..', 'share', 'quillet'),
                   os.path.join(tool_dir, '..', 'lib')):
        if folder and os.path.isfile(os.path.join(folder, 'serial.asm')):
            return os.path.abspath(folder)
    raise SetupError('runtime libraries (serial.asm, sim.asm) not found: set QUILLET_LIB')


def compiler_invocation(quillet):
    """The words that start the compiler, and its switch character: a
    Windows build (quillet.exe) takes '/', and off Windows runs under wine."""
    if not quillet.lower().endswith('.exe'):
        return [quillet], '-'
    if os.name == 'nt':
        return [quillet], '/'
    os.environ.setdefault('WINEDEBUG', '-all')
    return ['wine', quillet], '/'


def compile_in(folder, quillet, source, options):
    """Compile a copy of source in folder; returns (the .asm path the
    compiler chose, its messages). The compiler derives the name itself.
    options come in pairs: '-c', '-d' or '-l' and its value."""
    os.makedirs(folder)
    name = os.path.basename(source)
    shutil.copyfile(source, os.path.join(folder, name))
    command, switch = compiler_invocation(quillet)
    for flag, value in zip(options[::2], options[1::2]):
        command += [switch + flag[1:], value]
    try:
        result = subprocess.run(command + [name], cwd=folder,
                                stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE)
    except OSError as error:
        raise SetupError('%s: %s' % (quillet, error))
    written = [entry for entry in os.listdir(folder) if entry.endswith('.asm')]
    errors = result.stderr.decode('latin-1').strip()
    if result.returncode != 0 and not errors:
        errors = 'quillet exited with status %d' % result.returncode
    return (os.path.join(folder, written[0]) if written else None), errors


def compiled_name(quillet, work, name):
    """The .asm name the compiler gives a source called name (it is asked,
    on an empty file of that name, so that no second copy of its rule exists)."""
    folder = tempfile.mkdtemp(dir=work)
    empty = os.path.join(folder, 'empty')
    os.makedirs(empty)
    source = os.path.join(empty, name)
    open(source, 'wb').close()
    asm, _ = compile_in(os.path.join(folder, 'compile'), quillet, source, [])
    return asm and os.path.basename(asm)


def warn_about_names(context, quillet, work, asm_name):
    """Warn when the compiler's cut changes the name, or when another source
    in the same folder cuts to the same name and would share its files."""
    program = os.path.abspath(context.program)
    name = os.path.basename(program)
    stem = os.path.splitext(asm_name)[0]
    warnings = []
    if stem != os.path.splitext(name)[0]:
        warnings.append('%s: warning: the compiler cuts the name to %s: the files are %s.asm '
                        'and %s.ihx' % (context.program, stem, stem, stem))
    folder = os.path.dirname(program)
    for other in sorted(os.listdir(folder)):
        if (other != name and other.lower().endswith('.bas') and stem in other
                and compiled_name(quillet, work, other) == asm_name):
            warnings.append('%s: warning: %s also compiles to %s: the two overwrite each '
                            "other's files" % (context.program, other, asm_name))
    for text in warnings:
        sys.stderr.write(text + '\n')


def compiler_errors(context, errors):
    """The compiler's 'Line number N: text' messages, with the physical line."""
    messages = []
    numbered = {}
    for phys, text in enumerate(context.source_lines, 1):
        match = NUMBERED.match(text)
        if match:
            numbered.setdefault(signed16(int(match.group(1))), phys)
    for text in errors.splitlines():
        match = COMPILER_LINE_ERROR.match(text.strip())
        if match and int(match.group(1)) in numbered:
            messages.append('%s:%d: error: line %s: %s' % (
                context.program, numbered[int(match.group(1))], match.group(1),
                match.group(2)))
        elif match:
            messages.append('%s: error: line %s: %s' % (context.program, match.group(1),
                                                         match.group(2)))
        elif text.strip():
            messages.append(text.strip())
    return '\n'.join(messages)


def check_program(context, quillet):
    """Run quillet-check on the program, when it is found beside the
    compiler, in a folder of the compiler's build tree, beside this tool or
    on PATH. Its messages go to stderr; errors stop the run."""
    if not context.args.check:
        return
    folder = os.path.dirname(quillet)
    candidates = ([os.path.join(folder, 'quillet-check')]
                  + sorted(glob.glob(os.path.join(folder, '*', 'quillet-check')))
                  + [os.path.join(context.tool_dir, 'quillet-check'),
                     shutil.which('quillet-check')])
    checker = next((path for path in candidates
                    if path and os.path.isfile(path) and os.access(path, os.X_OK)), None)
    if not checker:
        return
    command = [checker, context.program]
    for library in context.args.libraries:
        command += ['-l', library]
    try:
        result = subprocess.run(command, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE)
    except OSError as error:
        raise SetupError('%s: %s' % (checker, error))
    sys.stderr.write(result.stderr.decode('latin-1'))
    sys.stderr.flush()
    if result.returncode == 1:
        raise StepFailed('check', 'quillet-check found errors: not run')
    if result.returncode != 0:
        raise SetupError('%s failed with status %d' % (checker, result.returncode))


def read_file(path):
    with open(path, 'rb') as handle:
        return handle.read()


def check_arguments(args):
    if not os.path.isfile(args.program):
        raise UsageError('no program %s' % args.program)
    if args.input not in (None, '-'):
        if not os.path.isfile(args.input):
            raise UsageError('no input file %s' % args.input)
        args.input = os.path.abspath(args.input)
    if len(args.libraries) > (3 if args.hardware else 2):
        raise UsageError("too many libraries: the runtime takes %s of the compiler's four"
                         % ('one' if args.hardware else 'two'))
    for tool in ('sdas8051', 'sdld') + (('packihx',) if args.hex else ()) + \
            (() if args.hardware else ('s51',)):
        toolchain.find_tool(tool)


def run(context):
    args = context.args
    quillet = find_quillet(args.quillet, context.tool_dir)
    runtime = find_runtime(context.tool_dir)
    check_arguments(args)
    program = os.path.abspath(args.program)
    folder = os.path.abspath(args.out_dir) if args.out_dir else os.path.dirname(program)
    os.makedirs(folder, exist_ok=True)
    # sim.asm first after the code, so that a program running off its end stops the run.
    runtime_names = ['serial.asm'] if args.hardware else ['sim.asm', 'serial.asm']
    libraries = [os.path.join(runtime, name) for name in runtime_names]
    libraries += [os.path.abspath(library) for library in args.libraries]
    context.libraries = runtime_names + args.libraries
    context.source_lines = text_lines(read_file(program))

    work = tempfile.mkdtemp(prefix='quillet-run.')
    stem = None
    try:
        asm = compile_program(context, quillet, program, libraries, folder, work)
        stem = os.path.splitext(os.path.basename(asm))[0]
        check_program(context, quillet)
        context.program_map = map_program(context, quillet, program, asm, libraries, work)
        translated = os.path.join(work, stem + '.s')
        translate(context, asm, translated)
        toolchain.assemble(translated, context)
        linked = os.path.join(work, stem + '.ihx')
        toolchain.link(os.path.join(work, stem + '.rel'), linked, context)
        image = os.path.join(folder, stem + '.ihx')
        shutil.copyfile(linked, image)
        if args.hex:
            toolchain.pack(image, os.path.join(folder, stem + '.hex'))
        context.program_map.add_link_map(read_file(os.path.join(work, stem + '.map'))
                                         .decode('latin-1'))
        context.program_map.add_image(read_file(image).decode('latin-1'))
        if args.hardware:
            low, high, size = toolchain.image_extent(image)
            sys.stdout.write('%s: code 0x%04x-0x%04x, %d bytes\n' % (
                os.path.join(context.shown_folder, stem + '.ihx'), low or 0, high or 0, size))
            return 0
        return simulate(context, linked, work)
    finally:
        # Kept also when a step failed: the listing shows what the assembler saw.
        if args.keep and stem:
            for suffix in ('.s', '.lst', '.sym', '.map'):
                kept = os.path.join(work, stem + suffix)
                if os.path.isfile(kept):
                    shutil.copyfile(kept, os.path.join(folder, stem + suffix))
        shutil.rmtree(work, ignore_errors=True)


def compile_program(context, quillet, program, libraries, folder, work):
    """Compile with the libraries; the .asm goes to folder under the
    compiler's own name for it. Returns its path in the work folder."""
    library_options = [word for library in libraries for word in ('-l', library)]
    asm, errors = compile_in(os.path.join(work, 'compile'), quillet, program,
                             context.compiler_options + library_options)
    # The compiler exits with 0 after syntax errors, so any diagnostic fails.
    if errors or not asm:
        raise StepFailed('compile', compiler_errors(context, errors)
                         or 'quillet wrote no assembly file')
    asm_name = os.path.basename(asm)
    shutil.copyfile(asm, os.path.join(folder, asm_name))
    context.asm_name = os.path.join(context.shown_folder, asm_name)
    warn_about_names(context, quillet, work, asm_name)
    return asm


def map_program(context, quillet, program, asm, libraries, work):
    """The program map; where the program's own lines end comes from
    compiling it once more without libraries."""
    alone, _ = compile_in(os.path.join(work, 'alone'), quillet, program,
                          context.compiler_options)
    # Without libraries the file ends with the program and the closing two lines.
    program_end = len(text_lines(read_file(alone))) - 2 if alone else 0
    return ProgramMap(read_file(program), read_file(asm), program_end,
                      [(name, read_file(path)) for name, path in zip(context.libraries,
                                                                     libraries)])


def translate(context, asm, target):
    try:
        text = sdas.translate_text(read_file(asm), reset_vector=True)
    except sdas.TranslateError as error:
        match = re.match(r'line ([0-9]+): (.*)', str(error))
        if not match:
            raise StepFailed('translate', '%s: error: %s' % (context.asm_name, error))
        raise StepFailed('translate', toolchain.AssemblerErrors(context).at(
            int(match.group(1)), 'error', match.group(2)))
    with open(target, 'wb') as handle:
        handle.write(text)


def simulate(context, image, work):
    args = context.args
    outcome = simulator.simulate(image, work, context.program_map, args,
                                 sys.stdout.buffer, sys.stderr)
    if outcome.message:
        sys.stderr.write(outcome.message + '\n')
    if args.vars:
        for name, value in outcome.variables:
            sys.stderr.write('%s = %d\n' % (name, value))
    if args.cycles and outcome.clocks is not None:
        cycles = outcome.clocks // 12
        sys.stderr.write('%s: %d machine cycles, %.3f ms at 11.0592 MHz\n'
                         % (context.program, cycles,
                            outcome.clocks * 1000.0 / simulator.CRYSTAL_HZ))
    return outcome.status


def main(argv=None, tool_dir=None):
    parser = argument_parser()
    try:
        args = parser.parse_args(argv)
        context = Context(args, tool_dir or os.path.dirname(os.path.abspath(sys.argv[0])))
        status = run(context)
    except SystemExit as leaving:       # --help and --version
        return leaving.code or 0
    except UsageError as error:
        sys.stderr.write(parser.format_usage() + 'quillet-run: %s\n' % error)
        return USAGE_STATUS
    except SetupError as error:
        sys.stderr.write('quillet-run: %s\n' % error)
        return USAGE_STATUS
    except StepFailed as failure:
        sys.stderr.write('%s\nquillet-run: %s step failed\n' % (failure, failure.step))
        return STEP_STATUS[failure.step]
    except KeyboardInterrupt:
        sys.stderr.write('quillet-run: interrupted\n')
        return INTERRUPTED_STATUS
    sys.stdout.flush()
    return status
