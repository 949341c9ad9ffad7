#!/usr/bin/env python3
"""Build the Debian package and use what it installs.

Usage: check_package.py --cpack CPACK --config CPackConfig.cmake
                        --version VERSION --source ROOT [unittest options]

Runs cpack -G DEB into a temporary folder, checks the package's name, its
control fields and its contents, unpacks it with dpkg-deb -x and runs the
unpacked compiler on the demo program (the expected assembly file is the
hand-derived fixture of the end-to-end test) and the unpacked runner on an
example.
"""

import glob
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

SETTINGS = {}
PACKAGE = {}

# What the C library package provides: anything else the compiler needs
# would have to be a dependency of its own.
C_LIBRARY = re.compile(r'^(libc\.so\.6|libm\.so\.6|ld-linux[-\w.]*\.so\.\d)$')


def run(command, **kwargs):
    return subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, **kwargs)


def setUpModule():
    folder = tempfile.mkdtemp(prefix='check_package.')
    PACKAGE['folder'] = folder
    built = run([SETTINGS['--cpack'], '-G', 'DEB', '--config', SETTINGS['--config'],
                 '-B', os.path.join(folder, 'out')])
    PACKAGE['cpack'] = built
    architecture = run(['dpkg', '--print-architecture']).stdout.decode().strip()
    PACKAGE['deb'] = os.path.join(folder, 'out', 'quillet_%s_%s.deb'
                                  % (SETTINGS['--version'], architecture))
    PACKAGE['root'] = os.path.join(folder, 'root')
    if os.path.isfile(PACKAGE['deb']):
        run(['dpkg-deb', '-x', PACKAGE['deb'], PACKAGE['root']])


def tearDownModule():
    shutil.rmtree(PACKAGE['folder'], ignore_errors=True)


def source(*parts):
    return os.path.join(SETTINGS['--source'], *parts)


class PackageTest(unittest.TestCase):
    def setUp(self):
        built = PACKAGE['cpack']
        self.assertEqual(built.returncode, 0, built.stdout + built.stderr)
        self.assertTrue(os.path.isfile(PACKAGE['deb']),
                        'no %s among %s' % (os.path.basename(PACKAGE['deb']),
                                            os.listdir(os.path.dirname(PACKAGE['deb']))))

    def field(self, name):
        result = run(['dpkg-deb', '-f', PACKAGE['deb'], name])
        self.assertEqual(result.returncode, 0, result.stderr)
        return result.stdout.decode().strip()

    def test_control_fields(self):
        self.assertEqual(self.field('Package'), 'quillet')
        self.assertEqual(self.field('Version'), SETTINGS['--version'])
        self.assertRegex(self.field('Maintainer'), r'^[^<>]+ <[^<>@\s]+@[^<>\s]+>$')
        self.assertTrue(self.field('Description'))
        # A static compiler depends on nothing, a dynamic one on the C library.
        self.assertRegex(self.field('Depends'), r'^(libc6( \(>= [0-9.]+\))?)?$')
        recommended = [word.strip() for word in self.field('Recommends').split(',')]
        for package in ('sdcc', 'sdcc-ucsim'):
            self.assertIn(package, recommended)

    def test_contents(self):
        listing = run(['dpkg-deb', '-c', PACKAGE['deb']]).stdout.decode()
        files = {line.split()[-1].lstrip('.') for line in listing.splitlines()}
        expected = ['/usr/bin/quillet', '/usr/bin/quillet-check', '/usr/bin/quillet-run', '/usr/bin/quillet-debug',
                    '/usr/bin/quillet-sdas', '/usr/bin/quillet-renum', '/usr/bin/quillet-lsp',
                    '/usr/share/quillet/serial.asm', '/usr/share/quillet/sim.asm']
        # The Vim files, where Vim and Neovim find them without configuration.
        expected += ['/usr/share/%s/%s/quillet.vim' % (place, folder)
                     for place in ('vim/vimfiles', 'nvim/site')
                     for folder in ('compiler', 'ftdetect', 'ftplugin', 'syntax')]
        if SETTINGS.get('--vsix'):
            expected.append('/usr/share/quillet/editors/' + SETTINGS['--vsix'])
        expected += ['/usr/share/man/man1/' + os.path.basename(page)
                     for page in glob.glob(source('man', '*.1'))]
        examples = '/usr/share/doc/quillet/examples/'
        expected += [examples + os.path.basename(name) for pattern in ('*.bas', '*.in', 'README.md')
                     for name in glob.glob(source('examples', pattern))]
        # The libraries that the examples' commands name.
        with open(source('examples', 'README.md')) as handle:
            expected += [examples + name for name in
                         re.findall(r'-l examples/([\w.]+\.asm)', handle.read())]
        for name in sorted(set(expected)):
            self.assertIn(name, files)

    def test_compiler_needs_the_c_library_alone(self):
        compiler = os.path.join(PACKAGE['root'], 'usr', 'bin', 'quillet')
        dynamic = run(['readelf', '-d', compiler])
        self.assertEqual(dynamic.returncode, 0, dynamic.stderr)
        needed = re.findall(r'\(NEEDED\)\s+Shared library: \[([^\]]+)\]', dynamic.stdout.decode())
        for library in needed:
            self.assertRegex(library, C_LIBRARY)
        # What it loads is what the package says it depends on.
        self.assertEqual(bool(needed), bool(self.field('Depends')))

    def test_unpacked_compiler_compiles_the_demo(self):
        work = tempfile.mkdtemp(dir=PACKAGE['folder'])
        shutil.copyfile(os.path.join(PACKAGE['root'], 'usr', 'share', 'doc', 'quillet',
                                     'examples', 'demo.bas'), os.path.join(work, 'DEMO.BAS'))
        result = run([os.path.join(PACKAGE['root'], 'usr', 'bin', 'quillet'), 'DEMO.BAS'], cwd=work)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stdout, b'Quillet Version 1.2\n')
        self.assertEqual(result.stderr, b'')
        with open(source('tests', 'fixtures', 'demo.expected.asm'), 'rb') as handle:
            expected = handle.read().replace(b'\n', b'\r\n')
        with open(os.path.join(work, 'DEMO.asm'), 'rb') as handle:
            self.assertEqual(handle.read(), expected)

    def test_unpacked_runner_runs_an_example(self):
        # The runner must find the unpacked compiler and runtime beside it,
        # not one named by the environment.
        environment = {key: value for key, value in os.environ.items()
                       if key not in ('QUILLET', 'QUILLET_LIB')}
        examples = os.path.join(PACKAGE['root'], 'usr', 'share', 'doc', 'quillet', 'examples')
        work = tempfile.mkdtemp(dir=PACKAGE['folder'])
        result = run([sys.executable, os.path.join(PACKAGE['root'], 'usr', 'bin', 'quillet-run'),
                      os.path.join(examples, 'bits.bas'), '-l', os.path.join(examples, 'bits_lib.asm'),
                      '-o', work], env=environment)
        self.assertEqual(result.returncode, 0, result.stderr)
        with open(source('tests', 'run', 'example_bits.expect'), 'rb') as handle:
            expected = handle.read().replace(b'\n', b'\n\r')
        self.assertEqual(result.stdout, expected)

    def test_unpacked_editing_tools_run(self):
        # quillet-renum and quillet-lsp find their modules, and the language
        # server the checker, in the unpacked tree.
        work = tempfile.mkdtemp(dir=PACKAGE['folder'])
        program = os.path.join(work, 'p.bas')
        with open(program, 'wb') as handle:
            handle.write(b'5 GOTO 7\n7 GOTO 9\n')
        bin_folder = os.path.join(PACKAGE['root'], 'usr', 'bin')
        result = run([sys.executable, os.path.join(bin_folder, 'quillet-renum'), program])
        self.assertEqual(result.returncode, 1)
        self.assertEqual(result.stderr, ('%s:2: error: line 7: GOTO 9: there is no line 9\n'
                                         % program).encode())
        messages = [
            {'jsonrpc': '2.0', 'id': 1, 'method': 'initialize', 'params': {'capabilities': {}}},
            {'jsonrpc': '2.0', 'method': 'initialized', 'params': {}},
            {'jsonrpc': '2.0', 'method': 'textDocument/didOpen', 'params': {'textDocument': {
                'uri': 'file://' + program, 'languageId': 'quillet', 'version': 1,
                'text': '5 GOTO 7\n7 GOTO 9\n'}}},
            {'jsonrpc': '2.0', 'id': 2, 'method': 'shutdown'},
            {'jsonrpc': '2.0', 'method': 'exit'},
        ]
        given = b''.join(b'Content-Length: %d\r\n\r\n%s' % (len(body), body) for body in
                         (json.dumps(message).encode() for message in messages))
        result = subprocess.run([sys.executable, os.path.join(bin_folder, 'quillet-lsp')],
                                input=given, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                timeout=60, env={'PATH': '/usr/bin:/bin'})
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn(b'"message":"line 7: GOTO 9: there is no line 9"', result.stdout)


if __name__ == '__main__':
    while len(sys.argv) > 2 and sys.argv[1] in ('--cpack', '--config', '--version', '--source',
                                                '--vsix'):
        SETTINGS[sys.argv[1]] = sys.argv[2]
        del sys.argv[1:3]
    unittest.main()
