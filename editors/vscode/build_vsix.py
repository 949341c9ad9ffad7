#!/usr/bin/env python3
"""Package the VS Code extension as a .vsix with @vscode/vsce.

Usage: build_vsix.py --out FILE.vsix --work DIR [--tools DIR]
       build_vsix.py --install-tools --tools DIR

The extension is copied into DIR, its one dependency (the language client
library) installed there from the npm registry, and vsce packs it. The npm
tools (vsce, and vscode-tmgrammar-test for the grammar's tests) are
installed into the tools folder (default DIR/npm) when they are missing.
Nothing is installed outside the two folders.
"""

import argparse
import os
import shutil
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
TOOLS = ['@vscode/vsce@3.9.2', 'vscode-tmgrammar-test@0.1.3']
LEFT_OUT = ('build_vsix.py', 'node_modules', 'package-lock.json', '__pycache__')


NO_NPM_STATUS = 77   # the tests take it as skipped


def npm(*args, cwd=None):
    npm_command = shutil.which('npm')
    if not npm_command:
        sys.stderr.write('build_vsix.py: npm is not installed (Debian package npm)\n')
        sys.exit(NO_NPM_STATUS)
    result = subprocess.run([npm_command, *args, '--no-audit', '--no-fund',
                             '--loglevel=error'], cwd=cwd, stdin=subprocess.DEVNULL)
    if result.returncode != 0:
        raise SystemExit('build_vsix.py: npm %s failed with status %d'
                         % (' '.join(args), result.returncode))


def tool(tools, name):
    return os.path.join(tools, 'node_modules', '.bin', name)


def install_tools(tools):
    if all(os.path.isfile(tool(tools, name)) for name in ('vsce', 'vscode-tmgrammar-test')):
        return
    os.makedirs(tools, exist_ok=True)
    npm('install', '--prefix', tools, *TOOLS)


def package(out, work, tools):
    install_tools(tools)
    extension = os.path.join(work, 'extension')
    shutil.rmtree(extension, ignore_errors=True)
    shutil.copytree(HERE, extension, ignore=shutil.ignore_patterns(*LEFT_OUT))
    npm('install', '--omit=dev', cwd=extension)
    out = os.path.abspath(out)
    result = subprocess.run([tool(tools, 'vsce'), 'package', '--out', out,
                             '--allow-missing-repository', '--skip-license'],
                            cwd=extension, stdin=subprocess.DEVNULL)
    if result.returncode != 0:
        raise SystemExit('build_vsix.py: vsce package failed with status %d' % result.returncode)


def main():
    parser = argparse.ArgumentParser(description='Package the Quillet VS Code extension.')
    parser.add_argument('--out', help='the .vsix to write')
    parser.add_argument('--work', help='a folder for the copy of the extension')
    parser.add_argument('--tools', help='where the npm tools are installed (default WORK/npm)')
    parser.add_argument('--install-tools', action='store_true',
                        help='only install the npm tools')
    args = parser.parse_args()
    if args.install_tools:
        if not args.tools:
            parser.error('--install-tools needs --tools')
        install_tools(os.path.abspath(args.tools))
        return 0
    if not args.out or not args.work:
        parser.error('--out and --work are needed')
    work = os.path.abspath(args.work)
    package(args.out, work, os.path.abspath(args.tools or os.path.join(work, 'npm')))
    return 0


if __name__ == '__main__':
    sys.exit(main())
