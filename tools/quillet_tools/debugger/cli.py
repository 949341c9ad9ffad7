"""quillet-debug's command line: the terminal front end, or --dap."""

import argparse
import dataclasses
import os
import signal
import sys

from .. import VERSION, runner
from ..errors import UsageError
from ..results import shown
from ..runner import (CLOSED_OUTPUT_STATUS, USAGE_STATUS, ArgumentParser, quiet_closed_streams,
                      version_text)
from ..settings import CHIPS, DEFAULT_CHIP
from ..tool_parser import write_or_exit
from .engine import DebugSettings, Engine, LoadError
from .terminal import Terminal, stdin_lines, stream_lines

SCRIPT_LIMIT = 10.0       # seconds a run may take when no one types the commands
COMMAND_FAILED_STATUS = 1  # a command of a script failed (as a usage error)

EPILOG = '''\
commands (help COMMAND at the prompt tells more):
  break N (b), tbreak N, delete [K], info breakpoints, run (r), start,
  continue (c), step (s), next (n), finish, until N, print X (p), set X = V,
  display X, watch X, backtrace (bt), info vars, info registers, info loops,
  list [N], input TEXT, cycles, help [command], quit (q); an empty line
  repeats step or next. X is a variable, a register or MEM[h:l].

exit status:
  0    quit, or the commands ended (with --batch: the program's status, 0
       when it has not ended)
  1    usage or setup error, or the output could not be written; from a
       script or a pipe, a command that failed (when the program's status in
       --batch is 0)
  2-5  the program did not build (check or compile, translate, assemble, link)
  6    the simulator failed
  7    with --batch, the program faulted; 8, a READ found the -i input ended
  130  interrupted, 141 standard output closed, 143 terminated, 129 hung up
'''


def argument_parser():
    parser = ArgumentParser(
        prog='quillet-debug', formatter_class=argparse.RawDescriptionHelpFormatter,
        description='Debug a Quillet BASIC program on the s51 simulator at the level of its\n'
                    'lines: breakpoints, steps into and over GOSUBs, the GOSUB stack, the\n'
                    'open FOR loops, variables, registers and memory, watches, faults at\n'
                    'their line. Commands as in gdb, typed at the prompt (quillet), read\n'
                    'from a pipe or from -x FILE.',
        epilog=EPILOG)
    parser.add_argument('program', metavar='PROGRAM.bas', nargs='?', help='the BASIC program')
    parser.add_argument('-i', dest='input', metavar='INPUT',
                        help="what the program's READ statements read (default: what the "
                             'input command types)')
    parser.add_argument('-l', dest='libraries', metavar='LIBRARY', action='append', default=[],
                        help='a library of your own for the compiler (up to two)')
    parser.add_argument('-c', dest='code_origin', metavar='ORIGIN', type=origin,
                        help='code origin: decimal, or hexadecimal after 0x')
    parser.add_argument('-d', dest='data_origin', metavar='ORIGIN', type=origin,
                        help='data origin: decimal, or hexadecimal after 0x')
    parser.add_argument('--chip', choices=CHIPS, default=DEFAULT_CHIP,
                        help='the simulated chip: 8051 (128 bytes of internal RAM) or 8052 '
                             '(256; the default)')
    parser.add_argument('-O', dest='optimise', action='store_true',
                        help='debug the code as quillet-opt makes it')
    parser.add_argument('--no-check', dest='check', action='store_false',
                        help='do not run quillet-check on the program first')
    parser.add_argument('-x', dest='commands', metavar='FILE',
                        help='run the commands of FILE first')
    parser.add_argument('--batch', action='store_true',
                        help='end after the commands of -x FILE or standard input, with the '
                             "program's exit status")
    parser.add_argument('-t', dest='limit', metavar='SECONDS', type=seconds,
                        help='pause a run that goes on longer than SECONDS of host time; 0: '
                             'never (default: never at a terminal, %g s when the commands come '
                             'from a file or a pipe)' % SCRIPT_LIMIT)
    parser.add_argument('--dap', action='store_true',
                        help='speak the Debug Adapter Protocol on standard input and output, '
                             'for an editor (no program: the editor launches it)')
    parser.add_argument('--quillet', metavar='PATH',
                        help='the compiler (default: $QUILLET, the quillet beside this tool, '
                             "on PATH, or the quick start's build/quillet of the source tree)")
    parser.add_argument('--version', action='store_true',
                        help='print the version, the compiler and the checker it would use, '
                             'and exit')
    return parser


def origin(text):
    """The runner's origin (decimal, or hexadecimal after 0x) as a number."""
    text = runner.origin(text)
    return int(text, 16) if text[:2].lower() == '0x' else int(text)


def seconds(text):
    try:
        value = float(text)
    except ValueError:
        raise argparse.ArgumentTypeError('-t needs a number of seconds, not %s' % shown(text))
    if not 0 <= value <= 86400:
        raise argparse.ArgumentTypeError('-t needs a number of seconds from 0 to 86400')
    return value


def stop_on_signal(number, frame):
    for each in (signal.SIGTERM, signal.SIGHUP):
        signal.signal(each, signal.SIG_IGN)
    raise SystemExit(128 + number)


def main(argv=None, tool_dir=None):
    tool_dir = tool_dir or os.path.dirname(os.path.abspath(sys.argv[0]))
    if sys.stdout is None:
        return CLOSED_OUTPUT_STATUS     # started with standard output closed
    # Started with stdin or stderr closed: no commands, no messages.
    sys.stdin = sys.stdin or open(os.devnull)
    sys.stderr = sys.stderr or open(os.devnull, 'w')
    for number in (signal.SIGTERM, signal.SIGHUP):
        signal.signal(number, stop_on_signal)
    for stream, errors in ((sys.stdout, 'backslashreplace'), (sys.stderr, 'backslashreplace'),
                           (sys.stdin, 'replace')):
        try:
            # What the terminal's encoding lacks is escaped (or replaced in
            # the commands read), not fatal.
            stream.reconfigure(errors=errors)
        except (AttributeError, ValueError):
            pass
    parser = argument_parser()
    try:
        arguments = parser.parse_args(argv)
    except UsageError as error:
        sys.stderr.write(parser.format_usage() + 'quillet-debug: %s\n' % error)
        return USAGE_STATUS
    except SystemExit as leaving:       # --help
        return leaving.code or 0
    if arguments.version:
        try:
            write_or_exit('quillet-debug', version_text(arguments.quillet, tool_dir)
                          .replace('quillet-run %s' % VERSION, 'quillet-debug %s' % VERSION))
        except SystemExit as leaving:
            return leaving.code
        return 0
    if arguments.dap:
        try:
            from . import dap
        except ImportError:
            sys.stderr.write('quillet-debug: this build has no DAP front end\n')
            return USAGE_STATUS
        return dap.serve(tool_dir, arguments.quillet)
    if not arguments.program:
        sys.stderr.write(parser.format_usage()
                         + 'quillet-debug: the program is missing (PROGRAM.bas)\n')
        return USAGE_STATUS
    if arguments.input == '-':
        sys.stderr.write(parser.format_usage() + 'quillet-debug: -i - would read the commands '
                         "as the program's input: give a file, or type it with input TEXT\n")
        return USAGE_STATUS
    try:
        status = session(arguments, tool_dir)
        sys.stdout.flush()
    except BrokenPipeError:
        status = CLOSED_OUTPUT_STATUS
    except KeyboardInterrupt:
        status = 128 + signal.SIGINT
    except OSError as error:            # the output cannot be written: a full disk, ...
        try:
            sys.stderr.write('quillet-debug: cannot write %s: %s\n' % (
                shown(error.filename) if error.filename else 'the output',
                error.strerror or error))
            sys.stderr.flush()
        except (OSError, ValueError):
            pass
        quiet_closed_streams()
        status = USAGE_STATUS
    if status == CLOSED_OUTPUT_STATUS:
        quiet_closed_streams()
    return status


def settings_from(arguments, interactive):
    limit = arguments.limit
    if limit is None:
        limit = None if interactive else SCRIPT_LIMIT
    return DebugSettings(program=arguments.program, libraries=tuple(arguments.libraries),
                         input_path=arguments.input, chip=arguments.chip,
                         code_origin=arguments.code_origin, data_origin=arguments.data_origin,
                         quillet=arguments.quillet, no_check=not arguments.check,
                         optimise=arguments.optimise, limit=limit or None)


def session(arguments, tool_dir):
    interactive = sys.stdin.isatty() and not arguments.batch
    script = None
    if arguments.commands is not None:
        try:
            script = open(arguments.commands, encoding='utf-8', errors='replace')
        except OSError as error:
            sys.stderr.write('quillet-debug: cannot read %s: %s\n'
                             % (shown(arguments.commands), error.strerror))
            return USAGE_STATUS
    settings = settings_from(arguments, interactive and script is None)
    terminal = None

    def output(data):
        terminal.serial_output(data)

    def warning(text):
        sys.stderr.write(text + '\n')
        sys.stderr.flush()

    engine = Engine(settings, tool_dir, output, warning)
    terminal = Terminal(engine, sys.stdout, interactive)
    previous = signal.signal(signal.SIGINT, lambda number, frame: interrupted(engine, interactive))
    try:
        try:
            engine.load()
        except LoadError as error:
            for text in error.messages:
                warning(text)
            return error.status
        going = True
        if script is not None:
            with script:
                going = terminal.read_commands(stream_lines(script))
        if going and not arguments.batch:
            if interactive:
                # The script's time limit was for the script: at the prompt, -t or none.
                engine.settings = dataclasses.replace(
                    engine.settings, limit=arguments.limit or None)
                terminal.interact()
            else:
                terminal.read_commands(stdin_lines())
        elif going and arguments.batch and script is None:
            terminal.read_commands(stdin_lines())
        # A command of a script that failed fails the session, unless the
        # program's own status in --batch says more.
        failed = COMMAND_FAILED_STATUS if terminal.failed and not interactive else 0
        if arguments.batch:
            return terminal.status or failed
        return failed
    finally:
        signal.signal(signal.SIGINT, previous)
        engine.close()


def interrupted(engine, interactive):
    """Ctrl-C: pauses a running program; at the prompt, a fresh line; in a
    script, the end."""
    if engine.running:
        engine.pause()
        return
    if interactive:
        raise KeyboardInterrupt
    raise SystemExit(128 + signal.SIGINT)
