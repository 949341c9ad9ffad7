#!/usr/bin/env python3
"""Run dap_client_test.js, the VS Code debug-adapter test client driving
quillet-debug --dap, on copies of the programs in dap_programs/. Status 77
(skipped) without node or without the client (dap_install_client.py).

Usage: dap_client_test.py --tools TOOLS_DIR --quillet QUILLET --client NPM_DIR
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
SKIPPED = 77
LIMIT = 280     # seconds; below the test's CTest timeout


def main():
    parser = argparse.ArgumentParser(description='The DAP test client against quillet-debug.')
    parser.add_argument('--tools', required=True)
    parser.add_argument('--quillet', required=True)
    parser.add_argument('--client', required=True, help='where dap_install_client.py put it')
    args = parser.parse_args()
    node = shutil.which('node') or shutil.which('nodejs')
    modules = os.path.join(os.path.abspath(args.client), 'node_modules')
    if not node:
        print('dap_client_test.py: node is not installed: skipped')
        return SKIPPED
    if not os.path.isdir(os.path.join(modules, '@vscode', 'debugadapter-testsupport')):
        print('dap_client_test.py: the test client is not installed in %s: skipped' % modules)
        return SKIPPED
    environment = dict(os.environ, QUILLET=os.path.abspath(args.quillet))
    with tempfile.TemporaryDirectory(prefix='dap-client-') as work:
        programs = os.path.join(work, 'programs')
        shutil.copytree(os.path.join(HERE, 'dap_programs'), programs)
        command = [node, os.path.join(HERE, 'dap_client_test.js'), modules,
                   os.path.join(os.path.abspath(args.tools), 'quillet-debug'), programs]
        try:
            result = subprocess.run(command, env=environment, stdin=subprocess.DEVNULL,
                                    timeout=LIMIT)
        except subprocess.TimeoutExpired:
            print('dap_client_test.py: the client took more than %d s' % LIMIT)
            return 1
    return result.returncode


if __name__ == '__main__':
    sys.exit(main())
