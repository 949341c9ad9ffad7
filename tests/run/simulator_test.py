#!/usr/bin/env python3
"""How the runner judges what s51 printed: each stop reason told apart, and
no stop that it does not know taken for a success. The transcripts are
written in the simulator's words, for a two-line program whose lines start
at 0x0003 and 0x0006 and whose runtime begins at 0x0010.

Usage: simulator_test.py TOOLS_DIR [unittest options]
"""

import os
import random
import sys
import types
import unittest

sys.path.insert(0, os.path.abspath(sys.argv[1]))
from quillet_tools import line_code, program_map, s51_session, simulator  # noqa: E402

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


class CannedSession:
    """A stand-in for the session, answering one batch with canned text."""

    def __init__(self, answer):
        self.answer = answer

    def batch(self, commands):
        return [self.answer]


class ReaderTest(unittest.TestCase):
    """How the runner reads s51's answers: the echo, the prompts, the dumps;
    what it cannot read is a failure, never silence."""

    def test_the_echo_is_taken_off_wherever_s51_reads_the_console(self):
        typed = ['expression xram[0x0000]', 'state', 'expression 987654006']
        # (what, the frames between prompts, the answers)
        cases = [
            ('all echoed first', ['expression xram[0x0000]\nstate\nexpression 987654006\n7\n',
                                  'CPU state= OK\n', '987654006\n'],
             ['7\n', 'CPU state= OK\n', '987654006\n']),
            # s51 read the console in pieces: a piece runs into an answer.
            ('echo in pieces', ['expression xram[0x0000]\nstate\nexpressio7\n',
                                'CPU state= OK\n', 'n 987654006\n987654006\n'],
             ['7\n', 'CPU state= OK\n', '987654006\n']),
            ('no echo', ['7\n', 'CPU state= OK\n', '987654006\n'],
             ['7\n', 'CPU state= OK\n', '987654006\n']),
        ]
        for title, frames, answers in cases:
            with self.subTest(title):
                self.assertEqual(s51_session.batch_answers(frames, typed), answers)

    def test_setup_answers_between_the_command_lines(self):
        setup = ['expression uart0_flowctrl=1', 'break 0x10', 'commands run']
        frame = ('uCsim 0.6.4\nexpression uart0_flowctrl=1\n1\nbreak 0x10\n'
                 'Breakpoint 1 at 0x000010: 0x0010 ff MOV R7,A (cond="")\ncommands run\n')
        self.assertEqual(s51_session.setup_answers(frame, setup),
                         ['1\n', 'Breakpoint 1 at 0x000010: 0x0010 ff MOV R7,A (cond="")\n', ''])
        with self.assertRaises(s51_session.SessionError):
            s51_session.setup_answers(frame.replace('break 0x10\n', 'Parser error\n'), setup)

    def test_a_breakpoint_s51_did_not_set_is_a_failure(self):
        setup = ['break 0x10', 'break 0x20']
        for answers in (['Breakpoint 1 at 0x000010: x\n', 'no breakpoint (41)\n'],
                        ['Breakpoint 1 at 0x000010: x\n', 'Breakpoint 2 at 0x000021: x\n']):
            with self.subTest(answers=answers):
                with self.assertRaises(s51_session.SessionError):
                    simulator.check_setup(setup, answers, None)

    def test_memory_dumps_in_rows_of_any_length(self):
        dump = ('0x0000                      f3 f2 f1                ...\n'
                '0x0003                      f0 ef                   ..\n'
                '0x0005 20 61 62 20 20 20 20 20  ab     \n')
        self.assertEqual(s51_session.Session.read_memory(CannedSession(dump), 'xram', 0, 5),
                         bytes.fromhex('f3f2f1f0ef20'))
        for garbled in ('expressio987654006\n', '0x0000 f3 f2\n0x0004 f1\n', ''):
            with self.subTest(garbled=garbled):
                with self.assertRaises(s51_session.SessionError):
                    s51_session.Session.read_memory(CannedSession(garbled), 'xram', 0, 5)

    def test_the_answers_a_breakpoint_gives_between_marks(self):
        lines = ['run', 'Simulation started, PC=0x000000', '987650000', '0x0011 80 fe SJMP',
                 '987650001', 'CPU state= OK PC= 0x000011', 'Simulation: stopped', '987650002',
                 'Stop at 0x000011: (104) Breakpoint']
        self.assertEqual(s51_session.marked_answers(lines, 987650000, 2),
                         ['0x0011 80 fe SJMP\n', 'CPU state= OK PC= 0x000011\nSimulation: stopped\n'])
        # A mark missing: the answers are asked for again, not guessed.
        self.assertIsNone(s51_session.marked_answers(lines[:7], 987650000, 2))

    def test_an_answer_that_is_not_a_number(self):
        self.assertEqual(simulator.numbers(['7\n', ' 255\n']), [7, 255])
        for answer in ('expressio987654006\n', '', 'Parser error: syntax error\n'):
            with self.subTest(answer=answer):
                with self.assertRaises(s51_session.SessionError):
                    simulator.numbers([answer])


class HomesTest(unittest.TestCase):
    """Variables that quillet-opt keeps in registers while their loops run:
    taken from bank 0 where the flag register R7 names the loop the program
    stopped in, or where the instruction at the stop is about to."""

    def setUp(self):
        asm = (b"\t.memory\n\t.org\th'0000\nI:\t.rs\t1\nJ:\t.rs\t1\n"
               b'; Compiled basic program: p\n\t.code\nstart:\n.L10:\n\tret\n\n\t.end\tstart\n')
        self.map = program_map.ProgramMap(b'10 END\n', asm, 11)
        # Region 1 holds I in R6; region 2, inside it, J in R5 as well.
        self.map.homes = {'flag': 7, 'regions': {1: (('I', 6),), 2: (('J', 5), ('I', 6))}}
        # inc r7, dec r7, mov r7,#2, inc r6, nop
        self.map.image = {0x20: 0x0f, 0x21: 0x1f, 0x22: 0x7f, 0x23: 0x02, 0x24: 0x0e, 0x25: 0x00}

    def test_the_questions_and_the_flag_at_the_start(self):
        self.assertIn('dump iram 0x0 0x7 8', simulator.final_questions(self.map, '8052', True))
        self.assertNotIn('dump iram 0x0 0x7 8',
                         simulator.final_questions(self.map, '8052', False))
        self.assertIn('expression iram[0x7]=0', simulator.loading_commands(self.map))

    def test_each_variable_where_the_flag_says(self):
        memory = '0x0000 05 09\n'       # I = 5, J = 9 in memory
        # (what, R7 the flag, the stop's address, I, J); R5 = 3, R6 = 7
        cases = [
            ('outside every loop', 0, 0x25, 5, 9),
            ('in the loop of I', 1, 0x25, 7, 9),
            ('in the loop of J inside it', 2, 0x25, 7, 3),
            ('about to enter the loop of I', 0, 0x20, 7, 9),
            ('about to leave it, I written back', 1, 0x21, 5, 9),
            ('about to enter the loop of J', 1, 0x22, 7, 3),
            ('a flag no loop has', 9, 0x25, 5, 9),
            ('at an inc of another register', 0, 0x24, 5, 9),
            ('where the stop is not known', 1, None, 7, 9),
        ]
        for what, flag, pc, first, second in cases:
            with self.subTest(what):
                bank = '0x0000 00 00 00 00 00 03 07 %02x\n' % flag
                self.assertEqual(simulator.variable_values([memory, bank], self.map, pc),
                                 [first, second])


class SelfJumpTest(unittest.TestCase):
    """Which line codes only jump to their own start (here 0x0010)."""

    def test_lines_that_stop_and_lines_that_do_not(self):
        # (what, the code bytes, the address of the jump back or None)
        cases = [
            ('GOTO itself', '020010' + '00', 0x0010),
            ('SJMP to itself', '80fe', 0x0010),
            # IF (1 = 1) THEN itself: mov a,#1; push acc; mov a,#1; push acc;
            # pop b; pop acc; clr c; subb a,b; jnz +3; ljmp start
            ('IF of constants', '7401c0e07401c0e0d0f0d0e0c395f07003020010', 0x0021),
            # IF (X = 1) THEN itself reads X: mov dptr,#X; movx a,@dptr; ...
            ('IF that reads a variable', '900000e0c0e07401c0e0d0f0d0e0c395f07003020010', 0x0023),
            # X = X + 1 on the way: movx @dptr,a stores.
            ('a store on the way', '900000e004f0020010', None),
            ('a call on the way', '120100020010', None),
            ('a push left on the stack', '7401c0e0020010', None),
            ('a jump elsewhere', '021234', None),
            ('a jump cut short', '0210', None),
        ]
        for title, code, jump in cases:
            with self.subTest(title):
                self.assertEqual(line_code.self_jump(bytes.fromhex(code), 0x0010), jump)

    def test_the_quick_refusal_agrees_with_the_scan(self):
        # Random codes built of the bytes that matter: the jumps, the start's
        # own address bytes, pushes and pops of A, zero and high bytes.
        rng = random.Random(51)
        for _ in range(30000):
            start = rng.choice([0x0010, 0x0080, 0x8002, 0x0202, 0xfffe, 0x0000, 0x1080])
            pieces = [bytes((0x02, start >> 8, start & 0xff)), bytes((0x80, 0xfe)),
                      bytes((0x80,)), bytes((0x02,)), bytes((start >> 8,)),
                      bytes((start & 0xff,)), bytes.fromhex('c0e0'), bytes.fromhex('d0e0'),
                      bytes.fromhex('7401'), b'\0', b'\xff', b'\x12', b'\x75']
            code = b''.join(rng.choice(pieces) for _ in range(rng.randrange(8)))
            self.assertEqual(line_code.self_jump(code, start),
                             line_code.scanned_self_jump(code, start), (code.hex(), start))


if __name__ == '__main__':
    unittest.main(argv=[sys.argv[0]] + sys.argv[2:])
