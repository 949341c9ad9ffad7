#!/usr/bin/env python3
"""The command line every helper tool shares: --help, --version (the
project's version, as CMake has it) and the usage line on a bad option.

Usage: tools_cli_test.py --tools TOOLS_DIR --version VERSION [unittest options]
"""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

SETTINGS = {}
TOOLS = ('quillet-run', 'quillet-debug', 'quillet-sdas')


def run(tool, *args):
    return subprocess.run([sys.executable, os.path.join(SETTINGS['--tools'], tool)] + list(args),
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60)


class CommandLineTest(unittest.TestCase):
    def test_help_version_and_a_bad_option(self):
        # (arguments, status, what stdout starts with, what stderr starts with)
        cases = [
            (['--help'], 0, 'usage: {tool} ', ''),
            (['-h'], 0, 'usage: {tool} ', ''),
            (['--version'], 0, '{tool} {version}\n', ''),
            (['--no-such-option', 'x'], 1, '', 'usage: {tool} '),
            ([], 1, '', 'usage: {tool} '),
        ]
        for tool in TOOLS:
            for args, status, stdout, stderr in cases:
                with self.subTest(tool=tool, args=args):
                    result = run(tool, *args)
                    self.assertEqual(result.returncode, status, result.stderr)
                    fill = dict(tool=tool, version=SETTINGS['--version'])
                    self.assertTrue(result.stdout.decode().startswith(stdout.format(**fill)),
                                    result.stdout)
                    self.assertTrue(result.stderr.decode().startswith(stderr.format(**fill)),
                                    result.stderr)
                    if args == ['--version']:
                        self.assertEqual(result.stdout.decode().splitlines()[0] + '\n',
                                         stdout.format(**fill))

    def test_help_and_version_that_cannot_be_written_fail(self):
        # argparse drops an error in writing its own texts; a full disk is a
        # failure in one line, a closed pipe one without a word. (tool, the
        # closed pipe's status: the runner's family says 141, the others 1
        # for every failure)
        if not os.path.exists('/dev/full'):
            self.skipTest('needs /dev/full')
        tools = (('quillet-run', 141), ('quillet-debug', 141), ('quillet-renum', 141),
                 ('quillet-lsp', 141), ('quillet-opt', 1), ('quillet-sdas', 1))
        for tool, closed_status in tools:
            for option in ('--help', '--version'):
                with self.subTest(tool=tool, option=option):
                    command = [sys.executable, os.path.join(SETTINGS['--tools'], tool), option]
                    with open('/dev/full', 'wb') as full:
                        result = subprocess.run(command, stdout=full, stderr=subprocess.PIPE,
                                                timeout=60)
                    self.assertEqual(result.returncode, 1)
                    self.assertEqual(result.stderr, b'%s: cannot write the output: No space left '
                                     b'on device\n' % tool.encode())
                    read_end, write_end = os.pipe()
                    os.close(read_end)
                    try:
                        result = subprocess.run(command, stdout=write_end,
                                                stderr=subprocess.PIPE, timeout=60)
                    finally:
                        os.close(write_end)
                    self.assertEqual(result.returncode, closed_status)
                    self.assertEqual(result.stderr, b'')

    def test_ctrl_c_while_the_modules_load(self):
        # Each executable beside a package of its name whose loading is
        # interrupted: status 130 and no traceback.
        executables = ('quillet-run', 'quillet-debug', 'quillet-sdas', 'quillet-opt',
                       'quillet-renum', 'quillet-lsp')
        for name in executables:
            with self.subTest(tool=name):
                folder = tempfile.mkdtemp(prefix='tools_cli_test.')
                self.addCleanup(shutil.rmtree, folder, True)
                shutil.copy(os.path.join(SETTINGS['--tools'], name), folder)
                for package in ('quillet_tools', 'quillet_editing'):
                    os.makedirs(os.path.join(folder, package))
                    with open(os.path.join(folder, package, '__init__.py'), 'w') as handle:
                        handle.write('import os, signal, time\n'
                                     'os.kill(os.getpid(), signal.SIGINT)\ntime.sleep(5)\n')
                result = subprocess.run([sys.executable, os.path.join(folder, name)],
                                        stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                        timeout=60)
                self.assertEqual((result.returncode, result.stderr), (130, b''))

    def test_the_runners_version_names_its_compiler_and_checker(self):
        # A compiler named by --quillet, with a checker beside it, or none.
        folder = tempfile.mkdtemp(prefix='tools_cli_test.')
        self.addCleanup(shutil.rmtree, folder, True)
        compiler = os.path.join(folder, 'quillet')
        for name in ('quillet', 'quillet-check'):
            with open(os.path.join(folder, name), 'w') as handle:
                handle.write('#!/bin/sh\n')
            os.chmod(os.path.join(folder, name), 0o755)
        cases = [(True, 'checker: %s' % os.path.join(folder, 'quillet-check')),
                 (False, 'checker: none found')]
        for with_checker, checker in cases:
            with self.subTest(checker=with_checker):
                if not with_checker:
                    os.remove(os.path.join(folder, 'quillet-check'))
                environment = dict(os.environ, PATH=os.defpath if with_checker else folder)
                result = subprocess.run(
                    [sys.executable, os.path.join(SETTINGS['--tools'], 'quillet-run'),
                     '--version', '--quillet', compiler], stdout=subprocess.PIPE,
                    stderr=subprocess.PIPE, env=environment, timeout=60)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(result.stdout.decode(), 'quillet-run %s\ncompiler: %s\n%s\n'
                                 % (SETTINGS['--version'], compiler, checker))

    def test_the_runners_options_become_its_settings(self):
        sys.path.insert(0, SETTINGS['--tools'])
        from quillet_tools import runner, settings
        parse = runner.argument_parser().parse_args
        every = settings.RunSettings.from_arguments(parse([
            'p.bas', '-i', 'in.txt', '-t', '2.5', '-o', 'out', '-k', '-l', 'a.asm', '-l', 'b.asm',
            '-c', '0x100', '-d', '512', '--hardware', '--hex', '--chip', '8051', '--trace',
            '--vars', '--cycles', '--listing', '--profile=p.csv', '--memory', '-O',
            '--no-check', '--quillet', 'q']))
        expected = dict(program='p.bas', input='in.txt', limit=2.5, out_dir='out', keep=True,
                        libraries=('a.asm', 'b.asm'), code_origin='0x100', data_origin='512',
                        hardware=True, hex=True, chip='8051', trace=True, vars=True,
                        cycles=True, listing=True, profile='p.csv', memory=True, check=False,
                        optimise=True, quillet='q')
        self.assertEqual({name: getattr(every, name) for name in expected}, expected)
        self.assertEqual(settings.RunSettings.from_arguments(parse(['p.bas'])),
                         settings.RunSettings(program='p.bas'))
        # Read-only; replace() changes a copy, and only what it names.
        with self.assertRaises(AttributeError):
            every.limit = 1.0
        moved = every.replace(program='other.bas', input=None)
        self.assertEqual((moved.program, moved.input, every.program, every.input),
                         ('other.bas', None, 'p.bas', 'in.txt'))
        self.assertEqual(moved.replace(program='p.bas', input='in.txt'), every)
        with self.assertRaises(TypeError):
            every.replace(limits=1.0)

    def test_the_runners_quick_end_keeps_what_was_written(self):
        # Text still in the streams' buffers comes out; a status that is not
        # a number is shown and ends with 1, as sys.exit does it.
        code = ('import sys; sys.path.insert(0, sys.argv[1]); from quillet_tools import runner\n'
                'sys.stdout.write("out"); sys.stderr.write("err")\n'
                'runner.leave(int(sys.argv[2]) if sys.argv[2].isdigit() else sys.argv[2])\n')
        environment = {name: value for name, value in os.environ.items()
                       if name != 'PYTHONUNBUFFERED'}     # the streams buffered
        for status, expected, stderr in (('3', 3, b'err'), ('0', 0, b'err'),
                                         ('gone', 1, b'errgone\n')):
            with self.subTest(status=status):
                result = subprocess.run([sys.executable, '-c', code, SETTINGS['--tools'], status],
                                        stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                        env=environment, timeout=60)
                self.assertEqual((result.returncode, result.stdout, result.stderr),
                                 (expected, b'out', stderr))

    def test_a_module_loaded_ahead(self):
        # Loaded in a thread while the run waits: the module is whole when
        # imported; a failure there says nothing (the import says it).
        code = ('import sys, threading; sys.path.insert(0, sys.argv[1])\n'
                'from quillet_tools import runner\n'
                'runner.preload("simulator"); runner.preload("no_such_module")\n'
                'from quillet_tools import simulator\n'
                'print(callable(simulator.simulate))\n'
                'for thread in threading.enumerate():\n'
                '    if thread is not threading.current_thread(): thread.join()\n'
                'try:\n'
                '    from quillet_tools import no_such_module\n'
                'except ImportError:\n'
                '    print("refused")\n')
        result = subprocess.run([sys.executable, '-c', code, SETTINGS['--tools']],
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60)
        self.assertEqual((result.returncode, result.stdout, result.stderr),
                         (0, b'True\nrefused\n', b''))

    def test_the_modules_carry_the_project_version(self):
        sys.path.insert(0, SETTINGS['--tools'])
        import quillet_tools
        self.assertEqual(quillet_tools.VERSION, SETTINGS['--version'])


if __name__ == '__main__':
    args = sys.argv[1:]
    while args and args[0] in ('--tools', '--version'):
        SETTINGS[args[0]] = args[1]
        args = args[2:]
    SETTINGS['--tools'] = os.path.abspath(SETTINGS['--tools'])
    unittest.main(argv=[sys.argv[0]] + args)
