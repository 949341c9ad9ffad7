#!/usr/bin/env python3
"""Tests of what quillet-run shows of each line's costs: --listing writes
PROG.lst with the image's own bytes (and -k keeps the assembler's listing
as PROG.s.lst), --profile gives the counts and cycles worked out by hand
(those of profile_test.py) and adds up to --cycles, --profile=FILE writes
them as CSV, and the memory summary comes after the builds that ask for it.

Usage: costs_test.py --tools TOOLS_DIR --quillet QUILLET [unittest options]
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

from built_program import settings_from
from intel_hex import image_memory
from listing_test import read_listing
from profile_test import CASES, DELAY

SETTINGS = {}
CYCLES = re.compile(r'p\.bas: ([0-9]+) machine cycles')
SUMMARY = re.compile(r'p\.bas: code ([0-9]+) bytes of the 8052\'s 8192 on chip')
CSV_HEADER = 'line,physical_line,count,cycles,cycles_with_calls,percent'
LOOP = '10 FOR I = 1 TO 3\n20 X = X + 1\n30 NEXT I\n'
# By hand (see profile_test.py): FOR 8, X = X + 1 14 a time, NEXT 18 back
# and 16 out, the start-up 18, the end's wait for TI 2.
LOOP_ROWS = {'start-up': (1, 18, 18), '10': (1, 8, 8), '20': (3, 42, 42),
             '30': (3, 2 * 18 + 16, 2 * 18 + 16), 'end': (1, 2, 2)}


def profile_rows(stderr):
    """{row: (count, cycles, cycles with calls)} of the table on stderr, in
    its order, and the total its title gives."""
    lines = stderr.splitlines()
    title = next(index for index, line in enumerate(lines) if ': profile of ' in line)
    total = int(lines[title].split(': profile of ')[1].split()[0])
    rows = {}
    for line in lines[title + 2:]:
        words = line.split()
        if len(words) < 5 or not words[-1].replace('.', '').isdigit():
            break
        rows[words[0]] = tuple(int(word) for word in words[-4:-1])
    return rows, total


class CostsTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix='costs_test.')
        self.addCleanup(shutil.rmtree, self.folder, True)

    def run_program(self, source, *args):
        with open(os.path.join(self.folder, 'p.bas'), 'w') as handle:
            handle.write(source)
        command = [sys.executable, os.path.join(SETTINGS['--tools'], 'quillet-run'),
                   '--no-check', '--quillet', SETTINGS['--quillet']] + list(args)
        result = subprocess.run(command, cwd=self.folder, stdin=subprocess.DEVNULL,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60)
        self.assertEqual(result.returncode, 0, result.stderr)
        return result.stderr.decode('latin-1')

    def path(self, name):
        return os.path.join(self.folder, name)

    def test_the_listing_holds_the_image(self):
        source = '10 FOR I = 1 TO 3\n20 DELAY[1]\n30 NEXT I\n40 GOSUB 100\n50 GOTO 50\n' \
                 '100 X = X + 1\n110 RETURN\n'
        # (what, options)
        for title, options in [('a simulated run, kept files', ['-k']),
                               ('a board at a code origin', ['--hardware', '-c', '0x0200'])]:
            with self.subTest(title):
                shutil.rmtree(self.folder)
                os.makedirs(self.folder)
                errors = self.run_program(source, 'p.bas', '--listing', '-l', DELAY, *options)
                image = image_memory(self.path('p.ihx'))
                with open(self.path('p.lst'), encoding='latin-1') as handle:
                    text = handle.read()
                listed, totals, routines, blocks = read_listing(text)
                self.assertTrue(listed)
                for address, byte in listed.items():
                    self.assertEqual(image.get(address), byte, hex(address))
                self.assertEqual(sum(totals) + sum(size for _, size in routines), len(image))
                self.assertEqual([head for head, _, _ in blocks[1:]],
                                 ['%5d  %s' % (phys, line)
                                  for phys, line in enumerate(source.splitlines(), 1)])
                # The summary names the image's whole size.
                self.assertEqual(int(SUMMARY.search(errors).group(1)), len(image))
                self.assertIn('\nmemory\n', text)
                kept = os.path.isfile(self.path('p.s.lst'))
                self.assertEqual(kept, '-k' in options)
                if kept:
                    with open(self.path('p.s.lst'), encoding='latin-1') as handle:
                        self.assertNotIn('Quillet listing', handle.read())

    def test_the_memory_summary_comes_where_it_is_asked_for(self):
        # (options, whether the summary is shown)
        for options, shown in [([], False), (['--cycles'], False), (['--memory'], True),
                               (['--hardware'], True), (['--listing'], True)]:
            with self.subTest(options=options):
                errors = self.run_program(LOOP, 'p.bas', *options)
                self.assertEqual(bool(SUMMARY.search(errors)), shown, errors)
                if shown:
                    self.assertIn('p.bas: stack up to 2 bytes (0x08-0x09) of 248 bytes', errors)

    def test_the_profile_by_line(self):
        cases = [(title, source, options, expected)
                 for title, source, options, _, expected in CASES]
        cases.append(('a loop', LOOP, [], LOOP_ROWS))
        # The second GOSUB returns to the line that stops the program: one
        # breakpoint times the return and stops the run (GOSUB and RETURN
        # take 2 cycles each; line 30 never runs).
        cases.append(('a timed return at the stop line',
                      '10 GOSUB 100\n20 GOSUB 100\n30 GOTO 30\n100 RETURN\n', [],
                      {'start-up': (1, 18, 18), '10': (1, 2, 4), '20': (1, 2, 4),
                       '100': (2, 4, 4)}))
        for title, source, options, expected in cases:
            # With --trace the traced lines' breakpoints also time calls.
            for trace in ([], ['--trace']):
                with self.subTest(title, trace=trace):
                    errors = self.run_program(source, '--profile', 'p.bas', '--cycles',
                                              *(options + trace))
                    rows, total = profile_rows(errors)
                    self.assertEqual(rows, expected)
                    cycles = int(CYCLES.search(errors).group(1))
                    self.assertEqual(total, cycles)
                    self.assertEqual(sum(row[1] for row in rows.values()), cycles)
                    self.assertEqual([row[1] for row in rows.values()],
                                     sorted((row[1] for row in rows.values()), reverse=True))

    def test_the_profiles_file_takes_an_equals_sign(self):
        with open(self.path('p.bas'), 'w') as handle:
            handle.write(LOOP)
        result = subprocess.run(
            [sys.executable, os.path.join(SETTINGS['--tools'], 'quillet-run'), '--no-check',
             '--quillet', SETTINGS['--quillet'], 'p.bas', '--profile', 'out.csv'],
            cwd=self.folder, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60)
        self.assertEqual(result.returncode, 1)
        self.assertTrue(result.stderr.decode().endswith(
            'quillet-run: unrecognized arguments: out.csv (--profile takes its file after an '
            'equals sign: --profile=FILE)\n'), result.stderr)
        self.assertEqual(sorted(os.listdir(self.folder)), ['p.bas'])

    def test_the_profile_as_csv(self):
        errors = self.run_program(LOOP, 'p.bas', '--profile=out.csv')
        self.assertNotIn('profile of', errors)
        with open(self.path('out.csv')) as handle:
            lines = handle.read().splitlines()
        self.assertEqual(lines[0], CSV_HEADER)
        rows = {}
        for line in lines[1:]:
            name, phys, count, cycles, with_calls, percent = line.split(',')
            rows[name] = (int(count), int(cycles), int(with_calls))
            self.assertEqual(phys, '' if name in ('start-up', 'end') else str(int(name) // 10))
            self.assertAlmostEqual(float(percent), 100.0 * int(cycles) / 122, places=2)
        self.assertEqual(rows, LOOP_ROWS)


if __name__ == '__main__':
    found, rest = settings_from(sys.argv[1:], ('--tools', '--quillet'))
    SETTINGS.update(found)
    unittest.main(argv=[sys.argv[0]] + rest)
