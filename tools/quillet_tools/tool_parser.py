"""The argument parser every tool builds on, and the writing of the texts
it shows itself.

argparse writes --help and --version itself and drops an error in writing
them, so a tool whose output is a full disk or a closed pipe would exit 0
having shown nothing. Here such an error ends the tool as any output it
cannot write does: a line on stderr and status 1, or status 141 and
nothing more for a closed pipe.
"""

import argparse
import os
import sys

CLOSED_OUTPUT_STATUS = 128 + 13         # as if ended by SIGPIPE
UNWRITTEN_STATUS = 1


def write_or_exit(prog, text, stream=None):
    """Write text to stream (stdout) and flush it, or end the tool."""
    stream = stream or sys.stdout
    try:
        stream.write(text)
        stream.flush()
    except BrokenPipeError:
        quiet(stream)
        raise SystemExit(CLOSED_OUTPUT_STATUS)
    except (OSError, ValueError) as error:
        quiet(stream)
        try:
            sys.stderr.write('%s: cannot write the output: %s\n'
                             % (prog, getattr(error, 'strerror', None) or error))
            sys.stderr.flush()
        except (OSError, ValueError):
            pass
        raise SystemExit(UNWRITTEN_STATUS)


def quiet(stream):
    """Nothing more reaches a stream that failed, and the interpreter's last
    flush finds nothing to complain about."""
    try:
        null = os.open(os.devnull, os.O_WRONLY)
        os.dup2(null, stream.fileno())
        os.close(null)
    except (OSError, ValueError, AttributeError):
        pass


class ToolParser(argparse.ArgumentParser):
    def _print_message(self, message, file=None):
        if message:
            write_or_exit(self.prog, message, file or sys.stderr)
