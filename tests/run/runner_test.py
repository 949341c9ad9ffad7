#!/usr/bin/env python3
"""Tests of quillet-run: its steps, files, exit statuses and installed layout.

Usage: runner_test.py --runner RUNNER --quillet QUILLET
                      [--cmake CMAKE --build-dir BUILD] [unittest options]
"""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

SETTINGS = {}


def write(path, text):
    with open(path, 'w', newline='') as handle:
        handle.write(text)
    return path


def image_bytes(path):
    """The bytes of an Intel HEX file, in address order, gaps left out."""
    memory = {}
    with open(path) as handle:
        for line in handle:
            record = bytes.fromhex(line.strip()[1:])
            if record[3] == 0:
                address = record[1] << 8 | record[2]
                for offset, byte in enumerate(record[4:4 + record[0]]):
                    memory[address + offset] = byte
    return bytes(memory[address] for address in sorted(memory))


class RunnerTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix='runner_test.')
        self.addCleanup(shutil.rmtree, self.folder, True)

    def program(self, text, name='p.bas'):
        return write(os.path.join(self.folder, name), text)

    def run_program(self, *args, runner=None, env=None, quillet=True):
        command = [sys.executable, runner or SETTINGS['--runner']]
        if quillet:
            command += ['--quillet', SETTINGS['--quillet']]
        command += list(args)
        return subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env)

    def assertFails(self, result, status, *texts):
        self.assertEqual(result.returncode, status, result.stderr)
        for text in texts:
            self.assertIn(text, result.stderr.decode('latin-1'))

    def test_failing_steps_are_named_with_their_status(self):
        cases = [
            ('syntax error', '10 X = \n', 2, ['compile step failed', 'Line number 10: parse error']),
            ('undefined routine', '10 NOSUCH[]\n', 4,
             ['assemble step failed', 'p.asm:16: Error: <u> undefined symbol', 'lcall\tNOSUCH']),
            ('undefined global', '10 ASM\t.globl\tnothere\n20 ASM\tlcall\tnothere\n', 5,
             ['link step failed', "Undefined Global 'nothere'"]),
            ('line defined twice', '10 PRINT 1\n10 PRINT 2\n', 4, ['multiple definitions']),
        ]
        for title, text, status, messages in cases:
            with self.subTest(title):
                self.assertFails(self.run_program(self.program(text)), status, *messages)

    def test_time_limit_keeps_the_output_so_far(self):
        result = self.run_program(self.program('10 PRINT 1\n20 GOTO 20\n'), '-t', '0.5')
        self.assertFails(result, 124, 'time limit of 0.5 s exceeded')
        self.assertEqual(result.stdout, b'1 \n\r')

    def test_reading_past_the_input_waits_until_the_time_limit(self):
        program = self.program('10 READ X, Y\n20 PRINT X, Y\n')
        result = self.run_program(program, '-i', write(os.path.join(self.folder, 'in'), '4 '),
                                  '-t', '0.5')
        self.assertFails(result, 124, 'time limit')
        self.assertEqual(result.stdout, b'')

    def test_files_beside_the_program(self):
        # The compiler cuts the base name to 8 characters; the image keeps it whole.
        program = self.program('10 PRINT 3\n', name='longprogramname.bas')
        result = self.run_program(program, '-k')
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stdout, b'3 \n\r')
        for name in ('longprog.asm', 'longprogramname.ihx', 'longprogramname.s',
                     'longprogramname.lst', 'longprogramname.map'):
            self.assertTrue(os.path.isfile(os.path.join(self.folder, name)), name)
        with open(os.path.join(self.folder, 'longprogramname.ihx')) as handle:
            self.assertEqual(handle.readlines()[-1].strip(), ':00000001FF')

    def test_hardware_image_has_no_simulator_stop(self):
        # mov dptr,#0xffff / mov a,#'s' / movx @dptr,a: the stop of sim.asm
        stop = bytes.fromhex('90ffff7473f0')
        program = self.program('10 PRINT 1\n')
        image = os.path.join(self.folder, 'p.ihx')
        for args, stdout, has_stop in (([], b'1 \n\r', True), (['--hardware'], b'', False)):
            with self.subTest(args=args):
                result = self.run_program(program, *args)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(result.stdout, stdout)
                self.assertEqual(stop in image_bytes(image), has_stop)

    def test_output_folder_and_a_long_path(self):
        # The runner compiles in the program's own folder, so a deep folder
        # does not matter.
        deep = os.path.join(self.folder, *(['a_rather_long_folder_name'] * 5))
        os.makedirs(deep)
        program = write(os.path.join(deep, 'deep.bas'), '10 PRINT 4\n')
        out = os.path.join(self.folder, 'out')
        result = self.run_program(program, '-o', out)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stdout, b'4 \n\r')
        self.assertTrue(os.path.isfile(os.path.join(out, 'deep.ihx')))
        self.assertFalse(os.path.exists(os.path.join(deep, 'deep.asm')))

    def test_compiler_options_reach_the_compiler(self):
        program = self.program('10 X = 9\n20 PRINT MEM[64:0]\n')
        result = self.run_program(program, '-d', '0x4000', '-c', '0x0800')
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stdout, b'9 \n\r')

    def test_compiler_from_the_environment(self):
        env = dict(os.environ, QUILLET=SETTINGS['--quillet'])
        result = self.run_program(self.program('10 PRINT 5\n'), env=env, quillet=False)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stdout, b'5 \n\r')

    def test_usage_errors(self):
        program = self.program('10 PRINT 1\n')
        cases = [
            ('no program', [], 'no program given'),
            ('missing program', [os.path.join(self.folder, 'none.bas')], 'no program'),
            ('missing input', [program, '-i', os.path.join(self.folder, 'none.in')],
             'no input file'),
            ('unknown option', [program, '-x'], 'unknown option -x'),
            ('missing argument', [program, '-i'], 'option -i needs an argument'),
            ('three libraries', [program, '-l', 'a', '-l', 'b', '-l', 'c'],
             'too many libraries: the runtime takes two'),
        ]
        for title, args, message in cases:
            with self.subTest(title):
                self.assertFails(self.run_program(*args), 1, message)
        result = subprocess.run([sys.executable, SETTINGS['--runner'], program, '--quillet',
                                 os.path.join(self.folder, 'none')], stderr=subprocess.PIPE)
        self.assertFails(result, 1, 'no compiler at')

    def test_installed_runner_finds_the_compiler_and_the_runtime(self):
        if '--build-dir' not in SETTINGS:
            self.skipTest('needs --cmake and --build-dir')
        prefix = os.path.join(self.folder, 'prefix')
        install = subprocess.run([SETTINGS['--cmake'], '--install', SETTINGS['--build-dir'],
                                  '--prefix', prefix], stdout=subprocess.PIPE,
                                 stderr=subprocess.STDOUT)
        self.assertEqual(install.returncode, 0, install.stdout)
        for name in ('bin/quillet', 'bin/quillet-run', 'bin/quillet-sdas',
                     'share/quillet/serial.asm', 'share/quillet/sim.asm'):
            self.assertTrue(os.path.isfile(os.path.join(prefix, name)), name)
        env = {key: value for key, value in os.environ.items()
               if key not in ('QUILLET', 'QUILLET_LIB')}
        env['PATH'] = os.pathsep.join(
            folder for folder in env.get('PATH', '').split(os.pathsep)
            if not os.path.isfile(os.path.join(folder, 'quillet')))
        result = self.run_program(self.program('10 TITLE ok\n'),
                                  runner=os.path.join(prefix, 'bin', 'quillet-run'),
                                  env=env, quillet=False)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stdout, b' ok\n\r')


if __name__ == '__main__':
    args = sys.argv[1:]
    while args and args[0] in ('--runner', '--quillet', '--cmake', '--build-dir'):
        SETTINGS[args[0]] = args[1]
        args = args[2:]
    unittest.main(argv=[sys.argv[0]] + args)
