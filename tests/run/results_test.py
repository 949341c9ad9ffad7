#!/usr/bin/env python3
"""Tests of the names a run gives its files and shows in messages, and of
the rule that a result never replaces an input.

Usage: results_test.py --tools TOOLS_DIR [unittest options]
"""

import os
import shutil
import sys
import tempfile
import unittest

SETTINGS = {}


class NamesTest(unittest.TestCase):
    def test_the_compilers_cut_of_a_name(self):
        # (the program as named, the base name of its files, or None: refused)
        cases = [
            ('p.bas', 'p'), ('dir/longprogramname.bas', 'longprog'), ('a.b.c', 'a.b'),
            ('noext', 'noext'), ('  lead.bas', 'lead'), ('dir.x/y', 'y'), ('a\\b.bas', 'b'),
            ('p.bas ', 'p'), ('ünï.bas', 'ünï'), ('abcdefghé.bas', 'abcdefgh'),
            ('abcdéfgh.bas', 'abcdéfg'),              # é is two bytes: 8 in all
            ('abcdefgé.bas', None), ('.bas', None), ('dir/', None), ('   .x', None),
            (os.fsdecode(b'abcdefg\xe9.bas'), os.fsdecode(b'abcdefg\xe9')),  # not UTF-8: kept
        ]
        for name, stem in cases:
            with self.subTest(name=name):
                if stem is None:
                    with self.assertRaises(results.SetupError):
                        results.compiled_stem(name)
                else:
                    self.assertEqual(results.compiled_stem(name), stem)

    def test_the_work_copys_name(self):
        for stem, work in (('p', 'p'), ('Sum_2', 'Sum_2'), ('a.b', 'program'),
                           ('-x', 'program'), ('ünï', 'program'), ('a b', 'program')):
            with self.subTest(stem=stem):
                self.assertEqual(results.work_stem(stem), work)

    def test_names_as_messages_show_them(self):
        cases = [('p.bas', 'p.bas'), ('a\nb', 'a\\nb'), ('c\rquit', 'c\\rquit'),
                 ('t\tb', 't\\tb'), ('e\x1b[2J', 'e\\x1b[2J'), ('ünï', 'ünï'),
                 (os.fsdecode(b'x\xff'), 'x\\xff'), ('back\\slash', 'back\\slash')]
        for name, text in cases:
            with self.subTest(name=name):
                self.assertEqual(results.shown(name), text)


class ClashTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix='results_test.')
        self.addCleanup(shutil.rmtree, self.folder, True)

    def path(self, name, text=None):
        path = os.path.join(self.folder, name)
        if text is not None:
            with open(path, 'w') as handle:
                handle.write(text)
        return path

    def test_same_file(self):
        program = self.path('p.bas', '10 END\n')
        os.link(program, self.path('hard'))
        os.symlink(program, self.path('soft'))
        cases = [(program, program, True), (self.path('hard'), program, True),
                 (self.path('soft'), program, True), (self.path('./p.bas'), program, True),
                 (self.path('other'), program, False), (self.path('none'), self.path('none'), True)]
        for a, b, same in cases:
            with self.subTest(a=a):
                self.assertEqual(results.same_file(a, b), same)

    def test_writing_replaces_a_link_not_its_target(self):
        target = self.path('target', 'keep\n')
        os.symlink(target, self.path('p.ihx'))
        results.write_atomically(self.path('p.ihx'), b'new\n', 0o644)
        with open(target) as handle:
            self.assertEqual(handle.read(), 'keep\n')
        self.assertFalse(os.path.islink(self.path('p.ihx')))
        with open(self.path('p.ihx')) as handle:
            self.assertEqual(handle.read(), 'new\n')
        self.assertEqual(sorted(os.listdir(self.folder)), ['p.ihx', 'target'])


if __name__ == '__main__':
    args = sys.argv[1:]
    while args and args[0] in ('--tools',):
        SETTINGS[args[0]] = os.path.abspath(args[1])
        args = args[2:]
    sys.path.insert(0, SETTINGS['--tools'])
    from quillet_tools import results  # noqa: E402
    unittest.main(argv=[sys.argv[0]] + args)
