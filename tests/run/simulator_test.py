#!/usr/bin/env python3
"""How the runner judges what s51 printed: each stop reason told apart, and
no stop that it does not know taken for a success. The transcripts are
written in the simulator's words, for a two-line program whose lines start
at 0x0003 and 0x0006 and whose runtime begins at 0x0010.

Usage: simulator_test.py TOOLS_DIR [unittest options]
"""

import os
import sys
import types
import unittest

sys.path.insert(0, os.path.abspath(sys.argv[1]))
from quillet_tools import program_map, simulator  # noqa: E402

SOURCE = b'10 PRINT 1\n20 GOTO 20\n'
ASM = (b"\t.memory\n\t.org\th'0000\nX:\t.rs\t1\n; Compiled basic program: p\n\t.code\n"
       b'start:\n\tlcall\tbasint\n.L10:\n\tmov\ta,#1\n.L20:\n\tljmp\t.L20\n'
       b'sim_end:\n\tret\nsim_idle:\n\tret\n\n\t.end\tstart\n')
LINK_MAP = ('C:   00000000  start\nC:   00000003  .L10\nC:   00000006  .L20\n'
            'C:   00000010  sim_end\nC:   00000012  sim_idle\n')
LOADED = ['199 words read from p.ihx', 'Stop at 0x000010: (109) stepped 24 ticks',
          'Simulation started, PC=0x000010']

# (what, lines after loading, history, timed out, status, message start)
CASES = [
    ('the runtime stopped the program', ['Stop at 0x000012: (104) Breakpoint'],
     [], False, 0, None),
    # Without the simulator interface, a stop that names the program itself
    # did not come from the runtime.
    ('a stop through the simulator interface', ['Stop at 0x000006: (110) Program stopped itself'],
     ['0x0006    02 00 06 LJMP   0x0006'], False, 6,
     'p.bas:2: error: line 20: the simulator stopped for a reason the runner does not know'),
    ('stack overflow', ['Stack overflow, PC=0x7',
                        'Erroneous instruction: 0x0007    c0 e0    PUSH   0xe0 <ACC>',
                        'Stop at 0x000009: (108) F 0x000009'],
     [], False, 7, 'p.bas:2: error: line 20: stack overflow'),
    ('a RETURN out of the code', ['error: unknown instruction code at 0x4854 (a5)',
                                  'Stop at 0x004855: (108) F 0x004855'],
     ['0x0003    74 01    MOV    A,#0x01', '0x0007    22       RET', '0x4854  ? a5       -'],
     False, 7, 'p.bas:2: error: line 20: RETURN without GOSUB'),
    ('back at the reset address', ['Stop at 0x000000: (104) Breakpoint'],
     ['0x0006    02 00 00 LJMP   0x0000'], False, 7,
     'p.bas:2: error: line 20: the program jumped back to the reset address'),
    ('an error the runner has no words for', ['error: something new',
                                              'Stop at 0x000006: (108) F 0x000006'],
     ['0x0006    02 00 06 LJMP   0x0006'], False, 7,
     'p.bas:2: error: line 20: the simulator stopped: error: something new'),
    ('a stop reason the runner does not know', ['Stop at 0x000006: (107) Watchdog'],
     ['0x0006    02 00 06 LJMP   0x0006'], False, 6,
     'p.bas:2: error: line 20: the simulator stopped for a reason the runner does not know'),
    ('no stop at all', [], [], False, 6, 's51 ended without stopping the program'),
    ('the time limit', ['Stop at 0x000006: (105) User stopped'],
     ['0x0003    74 01    MOV    A,#0x01', '0x0006    02 00 06 LJMP   0x0006'], True, 124,
     'p.bas:2: error: line 20: time limit of 1 s exceeded'),
]


class JudgeTest(unittest.TestCase):
    def setUp(self):
        # The program is the first 11 lines; sim.asm follows.
        self.map = program_map.ProgramMap(SOURCE, ASM, 11,
                                          [('sim.asm', b'sim_end:\n\tret\nsim_idle:\n\tret\n')])
        self.map.add_link_map(LINK_MAP)
        self.assertEqual(self.map.code_end, 0x10)
        self.map.add_image(':0300000012001000DB\n:00000001FF\n')
        self.options = types.SimpleNamespace(program='p.bas', limit=1, chip='8052')

    def test_stop_reasons(self):
        for title, lines, history, timed_out, status, message in CASES:
            with self.subTest(title):
                outcome = simulator.judge(LOADED + lines, history, timed_out, True, self.map,
                                          self.options)
                self.assertEqual(outcome.status, status, outcome.message)
                if message is None:
                    self.assertIsNone(outcome.message)
                else:
                    self.assertTrue(outcome.message.startswith(message), outcome.message)

    def test_a_stack_overflow_names_the_gosub_that_filled_the_stack(self):
        # Line 20 made a GOSUB 10 (lcall 0x0003 at 0x0006, returning to
        # 0x0009); the push at 0x0003 in line 10 overflowed.
        self.map.image.update({0x0006: 0x12, 0x0007: 0x00, 0x0008: 0x03})
        overflow = ['Stack overflow, PC=0x3', 'Stop at 0x000005: (108) F 0x000005']
        # (the last two bytes of internal RAM, the message's start)
        for stack_top, message in ((b'\x09\x00', 'p.bas:2: error: line 20: stack overflow'),
                                   (b'\x02\x02', 'p.bas:1: error: line 10: stack overflow'),
                                   (b'', 'p.bas:1: error: line 10: stack overflow')):
            with self.subTest(stack_top=stack_top):
                outcome = simulator.judge(LOADED + overflow, [], False, True, self.map,
                                          self.options, stack_top)
                self.assertEqual(outcome.status, 7, outcome.message)
                self.assertTrue(outcome.message.startswith(message), outcome.message)

    def test_an_image_that_did_not_load(self):
        outcome = simulator.judge(['Stop at 0x000000: (109) stepped'], [], False, False,
                                  self.map, self.options)
        self.assertEqual(outcome.status, 6)
        self.assertTrue(outcome.message.startswith('s51 did not load the image'))


if __name__ == '__main__':
    unittest.main(argv=[sys.argv[0]] + sys.argv[2:])
