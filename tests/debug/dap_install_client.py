#!/usr/bin/env python3
"""Install the VS Code project's debug-adapter test client
(@vscode/debugadapter-testsupport) from the npm registry into a folder of the
build, once. Status 77 (the tests take it as skipped) when npm is missing or
the registry cannot be reached.

Usage: dap_install_client.py --prefix DIR
"""

import argparse
import json
import os
import shutil
import subprocess
import sys

PACKAGE = '@vscode/debugadapter-testsupport'
VERSION = '1.68.0'
SKIPPED = 77


def installed(prefix):
    manifest = os.path.join(prefix, 'node_modules', *PACKAGE.split('/'), 'package.json')
    try:
        with open(manifest, encoding='utf-8') as handle:
            return json.load(handle).get('version') == VERSION
    except (OSError, ValueError):
        return False


def main():
    parser = argparse.ArgumentParser(description='Install the DAP test client into DIR.')
    parser.add_argument('--prefix', required=True, help='the folder to install into')
    prefix = os.path.abspath(parser.parse_args().prefix)
    if installed(prefix):
        return 0
    npm = shutil.which('npm')
    if not npm:
        print('dap_install_client.py: npm is not installed (Debian package npm): skipped')
        return SKIPPED
    os.makedirs(prefix, exist_ok=True)
    quiet = ['--no-audit', '--no-fund', '--loglevel=error']
    result = subprocess.run([npm, 'install', '--prefix', prefix, '%s@%s' % (PACKAGE, VERSION)]
                            + quiet, stdin=subprocess.DEVNULL)
    if result.returncode == 0 and installed(prefix):
        return 0
    ping = subprocess.run([npm, 'ping'] + quiet, stdin=subprocess.DEVNULL,
                          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    if ping.returncode != 0:
        print('dap_install_client.py: the npm registry cannot be reached: skipped')
        return SKIPPED
    print('dap_install_client.py: npm install %s@%s failed with status %d'
          % (PACKAGE, VERSION, result.returncode))
    return 1


if __name__ == '__main__':
    sys.exit(main())
