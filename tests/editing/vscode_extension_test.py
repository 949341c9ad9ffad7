#!/usr/bin/env python3
"""The VS Code extension: its package.json names only files that exist and
the contributions the editor needs, its problem matcher reads the tools'
messages, and it packs into a .vsix with @vscode/vsce holding them all.

Usage: vscode_extension_test.py --extension EDITORS_VSCODE_DIR --tools NPM_TOOLS_DIR
                                [unittest options]
"""

import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest
import zipfile

SETTINGS = {}


def extension(*parts):
    return os.path.join(SETTINGS['--extension'], *parts)


def manifest():
    with open(extension('package.json')) as stream:
        return json.load(stream)


def named_files(value):
    """Every relative path ('./x' or 'x/y.json') a manifest names."""
    if isinstance(value, dict):
        for key, item in value.items():
            if key in ('main', 'path', 'configuration', 'icon') and isinstance(item, str):
                yield item
            else:
                yield from named_files(item)
    elif isinstance(value, list):
        for item in value:
            yield from named_files(item)


class ManifestTest(unittest.TestCase):
    def test_every_file_it_names_exists(self):
        names = list(named_files(manifest()))
        self.assertGreaterEqual(len(names), 3, names)
        for name in names:
            with self.subTest(name=name):
                self.assertTrue(os.path.isfile(extension(name)), name)

    def test_language_grammar_server_tasks_and_debugger(self):
        contributes = manifest()['contributes']
        self.assertEqual(contributes['languages'][0]['id'], 'quillet')
        self.assertIn('.bas', contributes['languages'][0]['extensions'])
        with open(extension(contributes['languages'][0]['configuration'])) as stream:
            configuration = json.load(stream)
        self.assertEqual(configuration['comments'], {'lineComment': 'REM'})
        self.assertIn(['(', ')'], configuration['brackets'])
        grammar = contributes['grammars'][0]
        with open(extension(grammar['path'])) as stream:
            self.assertEqual(json.load(stream)['scopeName'], grammar['scopeName'])
        self.assertEqual(grammar['scopeName'], 'source.quillet')
        self.assertEqual(contributes['debuggers'][0]['type'], 'quillet')
        snippet = contributes['debuggers'][0]['configurationSnippets'][0]['body']
        self.assertEqual((snippet['type'], snippet['request']), ('quillet', 'launch'))
        self.assertEqual(contributes['taskDefinitions'][0]['type'], 'quillet')
        with open(extension(manifest()['main'])) as stream:
            code = stream.read()
        for needed in ("'quillet-lsp'", "'--dap'", "'quillet-debug'", "['$quillet']"):
            self.assertIn(needed, code)

    def test_the_problem_matcher_reads_the_tools_messages(self):
        pattern = manifest()['contributes']['problemMatchers'][0]['pattern']
        regexp = re.compile(pattern['regexp'])
        cases = [
            ('prog.bas:12: warning: line 120: END does not stop the program',
             ('prog.bas', '12', 'warning', 'line 120: END does not stop the program')),
            ('dir/a b.bas:3: error: line -1: GOTO 7: there is no line 7',
             ('dir/a b.bas', '3', 'error', 'line -1: GOTO 7: there is no line 7')),
            ('prog.bas: error: quillet-check found errors: not run', None),
        ]
        for text, groups in cases:
            with self.subTest(text=text):
                match = regexp.match(text)
                if groups is None:
                    self.assertIsNone(match)
                    continue
                self.assertEqual(tuple(match.group(pattern[key]) for key in
                                       ('file', 'line', 'severity', 'message')), groups)

    @unittest.skipUnless(shutil.which('node'), 'node is not installed')
    def test_the_extension_code_parses(self):
        result = subprocess.run(['node', '--check', extension(manifest()['main'])],
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60)
        self.assertEqual(result.returncode, 0, result.stderr)


class PackageTest(unittest.TestCase):
    def test_it_packs_into_a_vsix_with_its_files(self):
        if not os.path.isfile(os.path.join(SETTINGS['--tools'], 'node_modules', '.bin', 'vsce')):
            self.skipTest('vsce is not installed in %s' % SETTINGS['--tools'])
        folder = tempfile.mkdtemp(prefix='vscode_extension.')
        try:
            out = os.path.join(folder, 'quillet.vsix')
            result = subprocess.run(
                [sys.executable, extension('build_vsix.py'), '--out', out,
                 '--work', folder, '--tools', SETTINGS['--tools']],
                stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=240)
            self.assertEqual(result.returncode, 0, result.stdout)
            with zipfile.ZipFile(out) as vsix:
                names = set(vsix.namelist())
                packed = json.loads(vsix.read('extension/package.json'))
            for name in list(named_files(manifest())) + [
                    'node_modules/vscode-languageclient/package.json']:
                self.assertIn('extension/' + os.path.normpath(name), names)
            self.assertNotIn('extension/build_vsix.py', names)
            self.assertEqual(packed['contributes'], manifest()['contributes'])
        finally:
            shutil.rmtree(folder)


if __name__ == '__main__':
    args = sys.argv[1:]
    while args and args[0] in ('--extension', '--tools'):
        SETTINGS[args[0]] = os.path.abspath(args[1])
        args = args[2:]
    unittest.main(argv=[sys.argv[0]] + args)
