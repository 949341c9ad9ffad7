"""quillet-run's command line: its options, its exit statuses, signals.

The run: check (quillet-check, when it is there), compile (with the
simulator and serial runtimes, then the user's libraries), translate for
sdas8051, assemble, link (then the memory report and the listing, when
asked for), simulate (profiled with --profile). Every outcome is told in
the terms of the BASIC source: 'PROG.bas:PHYS: error: line N: cause'. The
steps themselves are in build; this module only reads the command line and
reports.
"""

import argparse
import importlib
import math
import os
import re
import shutil
import signal
import sys
import tempfile

from . import VERSION, children, threads
from .build import Build, Tools
from .errors import SetupError, StepFailed, Stopped, UsageError
from .locate import find_tool
from .results import shown
from .settings import CHIPS, DEFAULT_CHIP, DEFAULT_LIMIT, LIMIT_MAX, RunSettings
from .tool_parser import CLOSED_OUTPUT_STATUS, ToolParser, quiet, write_or_exit

STEP_STATUS = {'compile': 2, 'check': 2, 'translate': 3, 'assemble': 4, 'link': 5}
USAGE_STATUS = 1
# SIGINT, SIGTERM and SIGHUP, where the system has them.
SIGNALS = threads.HANDLED
ORIGIN = r'0[xX][0-9A-Fa-f]+|[0-9]+'      # compiled only when an origin is given
PROFILE_TO_STDERR = '--profile=-'

EPILOG = '''\
exit status:
  0    the program ran to its end (the simulator runtime stopped it) or
       reached a line that jumps to itself (90 GOTO 90)
  1    usage or setup error (a missing tool names the package to install),
       or a result would replace an input of the run (nothing is written)
  2    the compiler or the checker reported an error
  3    translation, 4 assembly, 5 link failed (errors name the BASIC line;
       code past the 64 KB of code memory is a link error)
  6    the simulator failed or stopped in a way the runner does not know
  7    the program faulted: stack overflow, a jump back to the reset address
       or out of its code, an invalid instruction
  8    a READ found the input ended (the output so far is written)
  124  time limit exceeded (the output so far is written)
  129  hung up (SIGHUP), 130 interrupted (SIGINT), 143 terminated (SIGTERM)
  141  standard output or standard error was closed
'''


class ArgumentParser(ToolParser):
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
                        help='host-time limit of the simulation: a number of seconds above 0 '
                             'and at most %g (default %g)' % (LIMIT_MAX, DEFAULT_LIMIT))
    parser.add_argument('-o', dest='out_dir', metavar='DIR',
                        help='put the files in DIR instead of beside the program')
    parser.add_argument('-k', dest='keep', action='store_true',
                        help='keep the sdas8051 source, its listing (PROGRAM.s.lst), symbols '
                             'and map there too')
    parser.add_argument('-l', dest='libraries', metavar='LIBRARY', action='append', default=[],
                        help='a library of your own for the compiler (up to two; three '
                             'with --hardware)')
    parser.add_argument('-c', dest='code_origin', metavar='ORIGIN', type=origin,
                        help='code origin, passed on to the compiler: decimal, or '
                             'hexadecimal after 0x')
    parser.add_argument('-d', dest='data_origin', metavar='ORIGIN', type=origin,
                        help='data origin, passed on to the compiler: decimal, or '
                             'hexadecimal after 0x')
    parser.add_argument('--hardware', action='store_true',
                        help='only build the image for a real board (the serial runtime '
                             'alone), print its path and code range, do not run')
    parser.add_argument('--hex', action='store_true',
                        help='also write PROGRAM.hex, the image packed by packihx')
    parser.add_argument('--chip', choices=CHIPS, default=DEFAULT_CHIP,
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
    parser.add_argument('--listing', action='store_true',
                        help='write PROGRAM.lst: each BASIC line with the code compiled from '
                             'it (addresses, bytes, cycles), the routines and the memory '
                             'report')
    parser.add_argument('--profile', metavar='FILE', nargs='?', const='-',
                        help='after the run, write how often each BASIC line ran and the '
                             'machine cycles it took, as a table on stderr, or as CSV to FILE '
                             '(give the file with an equals sign: --profile=FILE)')
    parser.add_argument('--memory', action='store_true',
                        help='print the memory report (code, variables, stack bound) after a '
                             'simulated build too, as --hardware, --listing and --profile do')
    parser.add_argument('-O', dest='optimise', action='store_true',
                        help='make the compiled code smaller and faster with quillet-opt '
                             '(the .asm written is the optimised one)')
    parser.add_argument('--no-check', dest='check', action='store_false',
                        help='do not run quillet-check on the program first')
    parser.add_argument('--quillet', metavar='PATH',
                        help='the compiler (default: $QUILLET, the quillet beside this tool, '
                             "on PATH, or the quick start's build/quillet of the source tree); "
                             'a Windows build, PATH/quillet.exe or PATH.exe, runs under wine')
    parser.add_argument('--version', action='store_true',
                        help='print the version, the compiler and the checker this run would '
                             'use, and exit')
    return parser


def seconds(text):
    try:
        value = float(text)
    except ValueError:
        raise argparse.ArgumentTypeError('-t needs a number of seconds, not %s' % shown(text))
    if not (math.isfinite(value) and 0 < value <= LIMIT_MAX):
        raise argparse.ArgumentTypeError('-t needs a number of seconds above 0 and at most %g, '
                                         'not %s' % (LIMIT_MAX, shown(text)))
    return value


def origin(text):
    # The compiler takes any text (and reads nonsense as 0): only numbers pass.
    if not re.fullmatch(ORIGIN, text):
        raise argparse.ArgumentTypeError('an origin is a number, decimal or hexadecimal after '
                                         '0x, not %s' % shown(text))
    return text


def version_parser():
    parser = argparse.ArgumentParser(add_help=False)
    parser.add_argument('--version', action='store_true')
    parser.add_argument('--quillet')
    return parser


def version_text(quillet, tool_dir):
    lines = ['quillet-run %s' % VERSION]
    try:
        tools = Tools.find(RunSettings(program='', quillet=quillet), tool_dir)
        lines += ['compiler: %s' % shown(tools.compiler),
                  'checker: %s' % (shown(tools.checker) if tools.checker else 'none found')]
    except SetupError as error:
        lines.append('compiler: none (%s)' % error)
    return ''.join(line + '\n' for line in lines)


def profile_flag(argv):
    """A bare --profile takes no value: the word after it is the program or
    another option, never the profile's file (that is --profile=FILE)."""
    argv = list(sys.argv[1:] if argv is None else argv)
    end = argv.index('--') if '--' in argv else len(argv)
    return [PROFILE_TO_STDERR if index < end and word == '--profile' else word
            for index, word in enumerate(argv)]


def check_arguments(settings):
    if len(settings.libraries) > (3 if settings.hardware else 2):
        raise UsageError("too many libraries: the runtime takes %s of the compiler's four"
                         % ('one' if settings.hardware else 'two'))
    if settings.profile is not None and settings.hardware:
        raise UsageError('--profile needs a run: it does not go with --hardware')
    if settings.out_dir is not None and not settings.out_dir:
        raise UsageError('-o needs a folder name')


def report(text):
    sys.stderr.write(text + '\n')
    sys.stderr.flush()


def file_mode():
    """The mode of a new file, as the user's umask makes it."""
    mask = os.umask(0o022)
    os.umask(mask)
    return 0o666 & ~mask


def run(settings, tool_dir):
    """One run, in a private work folder removed at the end."""
    check_arguments(settings)
    tools = Tools.find(settings, tool_dir)
    for tool in ('sdas8051', 'sdld') + (('packihx',) if settings.hex else ()) + \
            (() if settings.hardware else ('s51',)):
        find_tool(tool)
    work = tempfile.mkdtemp(prefix='quillet-run.')
    try:
        build = Build(settings, tools, work, report, file_mode())
        build.prepare()
        try:
            status = run_steps(build, settings, work)
        except StepFailed:
            # Kept also when a step failed: the listing shows what the assembler saw.
            deliver_kept(build)
            raise
        deliver_kept(build)
        return status
    finally:
        with threads.signals_held():
            children.end_all()
            shutil.rmtree(work, ignore_errors=True)


def deliver_kept(build):
    if build.settings.keep and build.asm:
        for suffix, path in build.kept_files():
            build.deliver(suffix, path)


def run_steps(build, settings, work):
    if settings.check:
        # The compiler runs while the checker does; the checker still
        # speaks first, and its errors stop the run.
        build.start_compile()
        build.check()
    build.compile()
    if settings.optimise:
        build.optimise()
    # The .asm is written for the user, and the warnings about its name
    # shown, while sdas8051 runs; a step that fails before still tells its
    # error after them. The map is made while sdas8051 runs too (the
    # translation needs it only to tell an error).
    try:
        build.translate()
        build.start_assembly()
    finally:
        build.deliver('.asm', build.asm)
        build.warn_about_names()
    build.map()
    if not settings.hardware:
        # Loaded while sdas8051 still runs, not after the link.
        preload('simulator')
    build.finish_assembly()
    image = build.link()
    reports = (settings.hardware or settings.listing or settings.memory
               or settings.profile is not None)
    if reports or settings.hex:
        build.deliver('.ihx', image)
    if settings.hex:
        build.deliver('.hex', build.pack())
    # The layout of the code by line takes a while on a long program (and
    # its modules a while to load): it is worked out only when shown.
    layout = None
    if reports:
        from . import listing
        layout = listing.layout(build.program_map)
        report_memory(build, settings, layout)
    if settings.hardware:
        low, high, size = image_extent(build.program_map)
        sys.stdout.write('%s: code 0x%04x-0x%04x, %d bytes\n' % (
            build.shown_result('.ihx'), low or 0, high or 0, size))
        sys.stdout.flush()
        return 0
    # With nothing to tell before the run, the image is written for the user
    # while s51 starts.
    deliver = None if reports or settings.hex else lambda: build.deliver('.ihx', image)
    return simulate(build, settings, image, work, layout, deliver)


def report_memory(build, settings, layout):
    """The memory report's summary and its warnings on stderr, and the
    listing that ends with it in full."""
    from . import listing, memory
    runtime = tuple(name for _, name, _ in build.libraries[:len(build.libraries)
                                                              - len(build.user_libraries)])
    result = memory.memory_report(build.program_map, layout, settings.chip, build.name,
                                  runtime=runtime)
    messages = result.diagnostics()
    errors = [text for text in messages if ': error: ' in text]
    if errors:
        # The link refuses code past 64 KB first; should one get through, it fails so.
        raise StepFailed('link', '\n'.join(errors))
    for text in result.summary() + messages:
        report(text)
    if settings.listing:
        text = listing.listing_text(build.program_map, layout, build.source, build.name,
                                    settings.chip, result)
        # The source's bytes stay as they are; a name outside Latin-1 is escaped.
        build.write(build.results.path('.lst'), text.encode('latin-1', 'backslashreplace'))


def image_extent(program_map):
    addresses = program_map.image
    if not addresses:
        return None, None, 0
    return min(addresses), max(addresses), len(addresses)


def preload(name):
    """Import the module name of this package in a thread of its own, while
    the run waits for a child: the import that needs the module waits for
    it (and meets again, in its turn, whatever failed here)."""
    def load():
        try:
            importlib.import_module('%s.%s' % (__package__, name))
        except Exception:
            pass
    threads.start_daemon(load)


def simulate(build, settings, image, work, layout, deliver=None):
    """The run on s51; deliver: what writes the image for the user, done
    while s51 starts (and in any case before anything of the run is told)."""
    from . import simulator
    # The simulator shows the program by name, and reads the work copy of the input.
    options = settings.replace(program=build.name, input=build.input_copy())
    sites, profiling = None, None
    if settings.profile is not None:
        from . import profile
        sites = profile.timed_sites(layout)
        low, high, _ = image_extent(build.program_map)
        profiling = simulator.Profiling(profile.timed_addresses(sites), low or 0, high or 0)
    pending = [deliver] if deliver else []

    def while_starting():
        pending.pop()()
    try:
        outcome = simulator.simulate(image, work, build.program_map, options,
                                     sys.stdout.buffer, sys.stderr, profiling,
                                     while_starting if pending else None)
    finally:
        if pending:
            pending.pop()()           # s51 never started: the image is written all the same
    if outcome.message:
        report(outcome.message)
    if settings.vars:
        for name, value in outcome.variables:
            sys.stderr.write('%s = %d\n' % (name, value))
    if settings.cycles and outcome.clocks is not None:
        cycles = outcome.clocks // 12
        sys.stderr.write('%s: %d machine cycles, %.3f ms at 11.0592 MHz\n'
                         % (build.name, cycles, outcome.clocks * 1000.0 / simulator.CRYSTAL_HZ))
    sys.stderr.flush()
    if profiling and outcome.clocks is not None and outcome.counts:
        from . import profile
        write_profile(build, settings, profile.profile(layout, sites, outcome.counts,
                                                       outcome.clocks, outcome.events))
    return outcome.status


def write_profile(build, settings, result):
    target = settings.profile_file()
    if target is None:
        sys.stderr.write(result.table(build.name))
        sys.stderr.flush()
    else:
        build.write(target, result.csv().encode('ascii'))


def stop_on_signal(number, frame):
    # The first signal ends the run; the cleanup after it is not interrupted.
    for each in SIGNALS:
        signal.signal(each, signal.SIG_IGN)
    raise Stopped(128 + number)


def main(argv=None, tool_dir=None):
    for number in SIGNALS:
        signal.signal(number, stop_on_signal)
    tool_dir = tool_dir or os.path.dirname(os.path.abspath(sys.argv[0]))
    parser = argument_parser()
    try:
        status = command(parser, argv, tool_dir)
        sys.stdout.flush()
        sys.stderr.flush()
    except Stopped as stopped:
        status = stopped.status
    except BrokenPipeError:
        status = CLOSED_OUTPUT_STATUS
    if status == CLOSED_OUTPUT_STATUS:
        quiet_closed_streams()
    return status


def command(parser, argv, tool_dir):
    """Parse, run and report; returns the exit status."""
    try:
        # --version needs no program, but reads --quillet.
        early, _ = version_parser().parse_known_args(argv)
        if early.version:
            write_or_exit('quillet-run', version_text(early.quillet, tool_dir))
            return 0
        settings = RunSettings.from_arguments(parser.parse_args(profile_flag(argv)))
        return run(settings, tool_dir)
    except SystemExit as leaving:       # --help
        return leaving.code or 0
    except UsageError as error:
        hint = ''
        if 'unrecognized arguments' in str(error) and PROFILE_TO_STDERR in profile_flag(argv):
            hint = ' (--profile takes its file after an equals sign: --profile=FILE)'
        sys.stderr.write(parser.format_usage() + 'quillet-run: %s%s\n' % (error, hint))
        return USAGE_STATUS
    except SetupError as error:
        report('quillet-run: %s' % error)
        return USAGE_STATUS
    except StepFailed as failure:
        report('%s\nquillet-run: %s step failed' % (failure, failure.step))
        return STEP_STATUS[failure.step]
    except KeyboardInterrupt:
        return 128 + signal.SIGINT
    except BrokenPipeError:
        raise
    except OSError as error:
        where = '%s: ' % shown(error.filename) if error.filename else ''
        report('quillet-run: %s%s' % (where, error.strerror or error))
        return USAGE_STATUS
    except Exception as error:          # a fault of the runner: one line, not a traceback
        report('quillet-run: internal error, please report it: %s: %s'
               % (type(error).__name__, shown(str(error))))
        return USAGE_STATUS


def leave(status):
    """End the process with status at once, once main has returned: the
    run has ended its children, removed its work folder and written its
    output (its threads are daemons with nothing left to do), so the
    interpreter's teardown, which takes about a tenth of a short run, is
    skipped. A signal now comes too late to change the status."""
    if not isinstance(status, int) or not 0 <= status <= 255:
        sys.exit(status)              # as sys.exit shows and maps it
    if hasattr(signal, 'pthread_sigmask'):
        signal.pthread_sigmask(signal.SIG_BLOCK, SIGNALS)
    for stream in (sys.stdout, sys.stderr):
        try:
            stream.flush()
        except (OSError, ValueError):
            pass
    os._exit(status)


def quiet_closed_streams():
    """After a closed stdout or stderr: nothing more is written, and the
    interpreter's last flush finds nothing to complain about."""
    for stream in (sys.stdout, sys.stderr):
        try:
            stream.flush()
        except (OSError, ValueError):
            quiet(stream)
