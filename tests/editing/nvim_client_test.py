#!/usr/bin/env python3
"""quillet-lsp through a real client: headless Neovim's built-in LSP client
opens a program and reads back the diagnostics at their lines, the place of
a definition, the text of a hover and the program after a rename's edits;
the same Neovim run checks the Vim files (filetype, highlighting, and
:make with the quillet compiler file).

Usage: nvim_client_test.py --tools TOOLS_DIR --checker QUILLET_CHECK
                           --vim EDITORS_VIM_DIR [unittest options]

Skipped (exit status 77) when nvim is not installed; scripts/test.sh
installs Debian's neovim when it runs as root.
"""

import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

SETTINGS = {}
SKIPPED = 77
HERE = os.path.dirname(os.path.abspath(__file__))

PROGRAM = ('10 REM count to three\r\n'
           '20 FOR I = 1 TO 3 : GOSUB 100 : NEXT I\r\n'
           '30 K = 300 : GOTO 30\r\n'
           '100 PRINT I : RETURN\r\n')
# (line from 1, column from 1) -> the syntax group expected there.
SYNTAX = [((1, 1), 'quilletLineNumber'), ((1, 4), 'quilletRawKeyword'), ((1, 9), 'quilletRemark'),
          ((2, 4), 'quilletKeyword'), ((2, 12), 'quilletNumber'), ((2, 21), 'quilletJumpWord'),
          ((2, 28), 'quilletTarget'), ((4, 5), 'quilletIO'), ((4, 11), 'quilletVariable')]


class NeovimTest(unittest.TestCase):
    def test_diagnostics_definition_hover_and_rename(self):
        folder = tempfile.mkdtemp(prefix='nvim_client.')
        try:
            self.run_neovim(folder)
        finally:
            shutil.rmtree(folder)

    def run_neovim(self, folder):
        program = os.path.join(folder, 'count.bas')
        with open(program, 'wb') as stream:
            stream.write(PROGRAM.encode())
        out = os.path.join(folder, 'out.json')
        other = os.path.join(folder, 'other.bas')
        with open(other, 'w') as stream:
            stream.write('PRINT "no line numbers"\n')
        environment = dict(os.environ, HOME=folder, XDG_CONFIG_HOME=folder,
                           XDG_DATA_HOME=folder, XDG_STATE_HOME=folder,
                           QUILLET_NVIM_OUT=out, QUILLET_NVIM_OTHER=other,
                           QUILLET_CHECKER=SETTINGS['--checker'],
                           QUILLET_NVIM_SYNTAX=json.dumps([place for place, _ in SYNTAX]),
                           QUILLET_NVIM_PLACES=json.dumps({
                               'definition': [2, 27], 'hover': [2, 27], 'rename': [4, 0]}),
                           QUILLET_LSP_COMMAND=json.dumps([
                               sys.executable, os.path.join(SETTINGS['--tools'], 'quillet-lsp'),
                               '--checker', SETTINGS['--checker']]))
        command = ['nvim', '--headless', '-u', 'NONE', '-i', 'NONE', '-n',
                   '--cmd', 'set runtimepath^=' + SETTINGS['--vim'],
                   '--cmd', 'filetype plugin on', '--cmd', 'syntax on', program,
                   '-c', 'luafile ' + os.path.join(HERE, 'nvim_client.lua')]
        result = subprocess.run(command, env=environment, stdin=subprocess.DEVNULL,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=90)
        self.assertTrue(os.path.isfile(out), result.stdout + result.stderr)
        with open(out) as stream:
            found = json.load(stream)
        self.assertEqual(found['filetype'], 'quillet')
        self.assertNotEqual(found['other_filetype'], 'quillet')
        self.assertEqual(found['syntax'], [group for _, group in SYNTAX])
        # The constant 300: a warning under it (line 3, columns 7 to 10).
        self.assertEqual(found['diagnostics'],
                         [[2, 7, 10, 2, 'line 30: constant 300 is above 255: the chip holds '
                                        '44 (300 modulo 256)']])
        self.assertEqual(found['definition'], {'start': {'line': 3, 'character': 0},
                                               'end': {'line': 3, 'character': 3}})
        self.assertIn('called by GOSUB from line 20', found['hover'])
        self.assertIn('100 PRINT I : RETURN', found['hover'])
        self.assertEqual(found['renamed'], ['10 REM count to three',
                                            '20 FOR I = 1 TO 3 : GOSUB 500 : NEXT I',
                                            '30 K = 300 : GOTO 30',
                                            '500 PRINT I : RETURN'])
        self.assertEqual(found['quickfix'], [[3, 'w', 'line 30: constant 300 is above 255: '
                                                  'the chip holds 44 (300 modulo 256)']])
        # Written back with the file's own CR LF line ends.
        with open(program, 'rb') as stream:
            self.assertEqual(stream.read(), PROGRAM.replace('GOSUB 100', 'GOSUB 500')
                             .replace('\n100 ', '\n500 ').encode())


if __name__ == '__main__':
    args = sys.argv[1:]
    while args and args[0] in ('--tools', '--checker', '--vim'):
        SETTINGS[args[0]] = os.path.abspath(args[1])
        args = args[2:]
    if not shutil.which('nvim'):
        print('nvim is not installed (Debian package neovim): skipped')
        sys.exit(SKIPPED)
    unittest.main(argv=[sys.argv[0]] + args)
