"""quillet-debug's command line (minimal: the DAP front end only, until the
terminal front end's options join it)."""

import argparse
import sys

from .. import VERSION
from . import dap


def main(tool_dir):
    parser = argparse.ArgumentParser(
        prog='quillet-debug',
        description='Debug a Quillet BASIC program on the s51 simulator at the level of '
                    'its BASIC lines.')
    parser.add_argument('--dap', action='store_true',
                        help='speak the Debug Adapter Protocol on stdin and stdout (for an '
                             "editor's debugger)")
    parser.add_argument('--quillet', metavar='PATH', help='the compiler')
    parser.add_argument('--version', action='version', version='quillet-debug %s' % VERSION)
    args = parser.parse_args()
    if not args.dap:
        parser.error('only --dap is available in this build')
    return dap.serve(tool_dir, args.quillet)


if __name__ == '__main__':
    sys.exit(main(sys.path[0]))
