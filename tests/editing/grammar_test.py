#!/usr/bin/env python3
"""The TextMate grammar against the annotated samples in grammar/, with
vscode-tmgrammar-test (installed into the build's npm folder by the
editing.npm_tools test).

Usage: grammar_test.py --tools NPM_TOOLS_DIR --grammar GRAMMAR.json

Skipped (exit status 77) when the npm tool is not there.
"""

import argparse
import glob
import os
import subprocess
import sys

SKIPPED = 77
HERE = os.path.dirname(os.path.abspath(__file__))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--tools', required=True)
    parser.add_argument('--grammar', required=True)
    args = parser.parse_args()
    tester = os.path.join(args.tools, 'node_modules', '.bin', 'vscode-tmgrammar-test')
    if not os.path.isfile(tester):
        print('vscode-tmgrammar-test is not installed in %s: skipped' % args.tools)
        return SKIPPED
    samples = sorted(glob.glob(os.path.join(HERE, 'grammar', '*.bas')))
    if not samples:
        print('no annotated sample in %s' % os.path.join(HERE, 'grammar'))
        return 1
    result = subprocess.run([tester, '-g', args.grammar] + samples, timeout=120)
    return result.returncode


if __name__ == '__main__':
    sys.exit(main())
