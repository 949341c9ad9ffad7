#!/usr/bin/env python3
"""Tests of the profile by line: programs with loops of known trip counts,
run on s51 by a small driver of the test's own (a command file on stdin:
load, the profile's breakpoints, run, the code-memory statistic, the
clock). Counts and cycles are worked out by hand; the cycles add up to the
clock s51 reports and to what quillet-run --cycles reports.

Usage: profile_test.py --tools TOOLS_DIR --quillet QUILLET [unittest options]
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

from built_program import BuiltProgram, settings_from

SETTINGS = {}
HERE = os.path.dirname(os.path.abspath(__file__))
DELAY = os.path.join(HERE, '..', '..', 'examples', 'delay.asm')
RUNNER_CYCLES = re.compile(r': ([0-9]+) machine cycles')
MAX_STACK = re.compile(r'Max value of stack pointer= *0x([0-9a-fA-F]+)')

# Cycles by hand, per run of a line:
#   FOR V = 1 TO n: mov a,#1 (1), mov dptr (2), movx (2), mov a,#n (1), push (2)   8
#   X = X + 1: mov dptr, movx, push, mov a,#1, pop b, add, mov dptr, movx         14
#   NEXT: mov dptr, movx, inc, movx, pop b, clr c, dec, subb, jnz   14, then
#         back to the loop: push b, ljmp (+4) 18, or out: sjmp (+2) 16
#   GOSUB, GOTO, RETURN: 2
#   the start-up: lcall basint (2) and basint (16)                                 18
#   the runtime's end: jnb TI,sim_end once (2), TI being set when nothing
#         is being sent; the run stops at the breakpoint on sim_idle, before
#         its sjmp runs                                                           2
# DELAY[n] (examples/delay.asm): mov a,#n (1), lcall (2), and in DELAY
#   jz (2), mov r7,a (1), n times 921, ret (2).
END = (1, 2, 2)
NESTED = '''10 FOR I = 1 TO 5
20 FOR J = 1 TO 3
30 X = X + 1
40 NEXT J
50 NEXT I
60 GOSUB 100
70 GOSUB 100
80 GOTO 200
100 X = X + 1
110 RETURN
200 END
'''
SHARED = '''10 FOR I = 1 TO 3
20 DELAY[1]
30 NEXT I
40 DELAY[2]
50 GOSUB 100
60 GOTO 200
100 DELAY[0]
110 RETURN
200 END
'''
NESTED_GOSUBS = '''10 FOR I = 1 TO 4
20 GOSUB 100
30 NEXT I
40 GOTO 300
100 X = X + 1
110 GOSUB 200
120 RETURN
200 X = X + 1
210 RETURN
300 END
'''
# (what, source, options, the stack's deepest bytes,
#  {row: (count, cycles, cycles with calls)})
CASES = [
    # Two limits and X; or a return address and X.
    ('nested loops and a subroutine called twice', NESTED, [], 3, {
        'end': END,
        'start-up': (1, 18, 18),
        '10': (1, 8, 8),
        '20': (5, 5 * 8, 5 * 8),
        '30': (15, 15 * 14, 15 * 14),
        '40': (15, 5 * (2 * 18 + 16), 5 * (2 * 18 + 16)),
        '50': (5, 4 * 18 + 16, 4 * 18 + 16),
        '60': (1, 2, 2 + 14 + 2),
        '70': (1, 2, 2 + 14 + 2),
        '80': (1, 2, 2),
        '100': (2, 2 * 14, 2 * 14),
        '110': (2, 2 * 2, 2 * 2)}),
    # A return address and DELAY's.
    ('a routine that several lines call, timed call by call', SHARED, ['-l', DELAY], 4, {
        'end': END,
        'start-up': (1, 18, 18),
        '10': (1, 8, 8),
        '20': (3, 3 * (3 + 2 + 1 + 921 + 2), 3 * (3 + 2 + 1 + 921 + 2)),
        '30': (3, 2 * 18 + 16, 2 * 18 + 16),
        '40': (1, 3 + 2 + 1 + 2 * 921 + 2, 3 + 2 + 1 + 2 * 921 + 2),
        # DELAY[0]: jz taken (2), ret (2).
        '50': (1, 2, 2 + (3 + 4) + 2),
        '60': (1, 2, 2),
        '100': (1, 3 + 4, 3 + 4),
        '110': (1, 2, 2)}),
    # The limit, two return addresses and X.
    ('subroutines that only one GOSUB each enters, one inside the other', NESTED_GOSUBS, [],
     6, {
        'end': END,
        'start-up': (1, 18, 18),
        '10': (1, 8, 8),
        # Each call: line 100 (14), line 110 with 200 and 210 (2 + 14 + 2),
        # line 120 (2).
        '20': (4, 4 * 2, 4 * (2 + 14 + (2 + 14 + 2) + 2)),
        '30': (4, 3 * 18 + 16, 3 * 18 + 16),
        '40': (1, 2, 2),
        '100': (4, 4 * 14, 4 * 14),
        '110': (4, 4 * 2, 4 * (2 + 14 + 2)),
        '120': (4, 4 * 2, 4 * 2),
        '200': (4, 4 * 14, 4 * 14),
        '210': (4, 4 * 2, 4 * 2)}),
]

# (what, source, the lines whose calls a profiled run times)
TIMED = [
    ('one line calls the routine, one GOSUB enters the subroutine',
     '10 DELAY[1]\n20 GOSUB 100\n30 GOTO 30\n100 RETURN\n', []),
    ('two lines call the routine, two GOSUBs the same subroutine',
     '10 DELAY[1]\n20 DELAY[2]\n30 GOSUB 100\n40 GOSUB 100\n50 GOTO 50\n100 RETURN\n',
     [10, 20, 30, 40]),
    ('the subroutine is reached by a GOTO too',
     '10 GOSUB 100\n20 GOTO 100\n100 GOTO 100\n', [10]),
    ('the GOSUB returns into its subroutine (END has no code)',
     '10 GOSUB 100\n20 END\n100 RETURN\n', [10]),
    ('a subroutine that calls itself',
     '10 GOSUB 100\n20 GOTO 20\n100 GOSUB 100\n110 RETURN\n', [10, 100]),
]


def run_profiled(built, sites, work, stops=(), traced=()):
    """Run the image on s51 with the profile's breakpoints (and those of
    stop lines and traced lines; the simulator runtime's idle loop, where
    the run ends, always stops); returns what s51 printed, as lines."""
    stops = list(stops) + [built.map.symbols['sim_idle']]
    ihx = os.path.basename(built.ihx)
    # Code outside the image is h'a5, no instruction, which stops the run.
    commands = (['set error unknown_code on', 'fill rom 0 0xffff 0xa5', 'file "%s"' % ihx]
                + profile.breakpoint_commands(sites, 1, stops, traced)
                + ['run', 'statistic rom 0x%x 0x%x' % (min(built.image), max(built.image)),
                   'state', 'quit'])
    result = subprocess.run(
        ['s51', '-t', '8052', '-S',
         'in=%s,out=%s' % (os.devnull, os.path.join(work, 'serial.out'))],
        cwd=os.path.dirname(built.ihx), input=''.join(text + '\n' for text in commands).encode(),
        stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=30)
    return result.stdout.decode('latin-1').splitlines()


class ProfileTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix='profile_test.')
        self.addCleanup(shutil.rmtree, self.folder, True)

    def test_counts_and_cycles_by_line(self):
        for title, source, options, stack, expected in CASES:
            with self.subTest(title):
                folder = os.path.join(self.folder, str(len(os.listdir(self.folder))))
                built = BuiltProgram(folder, SETTINGS['--tools'], SETTINGS['--quillet'],
                                     source, options + ['--cycles'], hardware=False)
                layout = listing.layout(built.map)
                sites = profile.timed_sites(layout)
                lines = run_profiled(built, sites, folder)
                self.assertIn('Stop at 0x%06x: (104)' % built.map.symbols['sim_idle'],
                              '\n'.join(lines))
                clocks = profile.total_clocks(lines)
                result = profile.profile(layout, sites, profile.execution_counts(lines), clocks,
                                         profile.breakpoint_events(lines))
                rows = {row.name: (row.count, row.cycles, row.with_calls)
                        for row in result.rows}
                for name, want in expected.items():
                    self.assertEqual(rows.get(name), want, name)
                # No other row, and all adds up to s51's clock and to
                # quillet-run's count.
                self.assertEqual(set(rows), set(expected))
                self.assertEqual(clocks % 12, 0)
                self.assertEqual(sum(row.cycles for row in result.rows), clocks // 12)
                self.assertEqual(result.total, clocks // 12)
                runner = RUNNER_CYCLES.search(built.errors.decode('latin-1'))
                self.assertIsNotNone(runner, built.errors)
                self.assertEqual(int(runner.group(1)), clocks // 12)
                self.assertFalse(result.approximate)
                # The stack bound, and as deep as s51 saw the stack go.
                self.assertEqual(memory.stack_bound(layout, '8052').bytes, stack)
                deepest = [int(match.group(1), 16) for match in map(MAX_STACK.search, lines)
                           if match]
                self.assertEqual(deepest, [0x07 + stack])
                # Sorted by cycles; the CSV has a row for each, the same numbers.
                cycles = [row.cycles for row in result.rows]
                self.assertEqual(cycles, sorted(cycles, reverse=True))
                csv = result.csv().splitlines()
                self.assertEqual(csv[0], 'line,physical_line,count,cycles,cycles_with_calls,'
                                         'percent')
                for text, row in zip(csv[1:], result.rows):
                    fields = text.split(',')
                    self.assertEqual(fields[0], row.name)
                    self.assertEqual(fields[1], '' if row.phys is None else str(row.phys))
                    self.assertEqual([int(field) for field in fields[2:5]],
                                     [row.count, row.cycles, row.with_calls])
                    self.assertAlmostEqual(float(fields[5]), 100.0 * row.cycles / result.total,
                                           places=2)
                self.assertEqual(len(csv), len(result.rows) + 1)

    def test_timed_calls_share_breakpoints_with_stop_lines_and_traced_lines(self):
        # The second GOSUB returns to line 30, which stops the program: its
        # one breakpoint must time the return and stop the run.
        built = BuiltProgram(os.path.join(self.folder, 'stops'), SETTINGS['--tools'],
                             SETTINGS['--quillet'],
                             '10 GOSUB 100\n20 GOSUB 100\n30 GOTO 30\n100 RETURN\n', [],
                             hardware=False)
        layout = listing.layout(built.map)
        sites = profile.timed_sites(layout)
        stops = built.map.stop_addresses()
        lines = run_profiled(built, sites, self.folder, stops, built.map.line_addresses())
        self.assertIn('Stop at 0x%06x: (104)' % stops[0], '\n'.join(lines))
        started = [line for line in lines if line.startswith('Simulation started, PC=')]
        # The start, then a restart after each breakpoint but the stop: line
        # 10 (a traced line and a timed call), line 20 (traced, a call and
        # the first return), line 100 twice (traced).
        self.assertEqual(len(started), 5)
        result = profile.profile(layout, sites, profile.execution_counts(lines),
                                 profile.total_clocks(lines), profile.breakpoint_events(lines))
        rows = {row.name: (row.count, row.cycles, row.with_calls) for row in result.rows}
        self.assertEqual(rows['10'], (1, 2, 2 + 2))
        self.assertEqual(rows['20'], (1, 2, 2 + 2))
        self.assertEqual(rows['100'], (2, 4, 4))
        self.assertEqual(sum(row.cycles for row in result.rows), result.total)

    def test_which_calls_are_timed(self):
        for title, source, timed in TIMED:
            with self.subTest(title):
                folder = os.path.join(self.folder, str(len(os.listdir(self.folder))))
                built = BuiltProgram(folder, SETTINGS['--tools'], SETTINGS['--quillet'],
                                     source, ['-l', DELAY])
                sites = profile.timed_sites(listing.layout(built.map))
                self.assertEqual(sorted(site.section.line.number for site in sites
                                        if site.timed), timed)

if __name__ == '__main__':
    found, rest = settings_from(sys.argv[1:], ('--tools', '--quillet'))
    SETTINGS.update(found)
    from quillet_tools import listing, memory, profile
    unittest.main(argv=[sys.argv[0]] + rest)
