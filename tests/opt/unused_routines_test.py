#!/usr/bin/env python3
"""quillet-opt's unused_routines: which library code a program keeps.

Each case is a compiled program with its libraries, in the compiler's
layout, and the library text that must be left, worked out by hand from
the libraries (the runtimes of lib/ and small ones written here); and the
texts that must stay whole because the rule cannot see where control goes.

Usage: unused_routines_test.py TOOLS_DIR SOURCE_DIR [unittest options]
"""

import os
import random
import sys
import unittest

TOOLS = os.path.abspath(sys.argv[1])
SOURCE = os.path.abspath(sys.argv[2])
sys.path.insert(0, TOOLS)
from quillet_tools import opt, simulator, stop_judge  # noqa: E402
from quillet_tools.opt import unused_routines as unused  # noqa: E402
from quillet_tools.opt.program import Program  # noqa: E402

HEAD = ['', '; Start of Basic tokens', '\t.segment\t.memory', '\t.memory', "\t.org\th'0000",
        '', 'X:\t.rs\t1', '; Compiled basic program: T', '', '\t.code', "\t.org\th'0000", '',
        'start:', '', '\tlcall\tbasint\t; call any initialization code']
CLOSING = ['', '\t.end\tstart']
# A PRINT X and the line end it sends.
PRINT = ['.L10:', '\tmov\tdptr,#X', '\tmovx\ta,@dptr', '\tlcall\tprint', '\tlcall\ttitle',
         '\t.db\t10', '\t.db\t13', '\t.db\t0']
READ = ['.L20:', '\tlcall\tread', '\tmov\tdptr,#X', '\tmovx\t@dptr,a']
STOP = ['.L90:', '\tljmp\t.L90']


def library(name):
    with open(os.path.join(SOURCE, name), 'rb') as handle:
        return handle.read().decode('latin-1').replace('\r', '').split('\n')[:-1]


SIM, SERIAL, PORT = library('lib/sim.asm'), library('lib/serial.asm'), \
    library('tests/opt/simio.asm')


def text(lines):
    return ''.join(line + '\r\n' for line in lines).encode('latin-1')


KNOWN = 'known'


def kept(program, libraries, debug=False, start=KNOWN):
    """The lines after the program once the rule has run (the program's and
    the closing lines stay as they are); start: where the libraries begin,
    as the runner tells it (KNOWN: where they do), or None."""
    lines = HEAD + program + [line for lib in libraries for line in lib] + CLOSING
    if start == KNOWN:
        start = len(HEAD) + len(program)
    prog = Program(text(lines), debug=debug, library_start=start)
    unused.unused_routines(prog)
    out = prog.text().decode('latin-1').split('\r\n')[:-1]
    assert out[:len(HEAD) + len(program)] == HEAD + program, out
    assert out[len(out) - len(CLOSING):] == CLOSING, out
    return out[len(HEAD) + len(program):len(out) - len(CLOSING)]


def serial_without_read():
    """serial.asm less serial_get and read: from the blank line behind
    serial_put's ret (with the comment on serial_get) up to the blank line
    before title, which stays with title."""
    lines = list(SERIAL)
    begin = lines.index('serial_get:') - 2
    end = lines.index('title:') - 1
    return lines[:begin] + lines[end:]


class RuntimeTest(unittest.TestCase):
    """The runtimes of lib/ and the test one, as a program uses them."""

    def test_a_program_without_read_loses_the_read_routine(self):
        self.assertEqual(kept(PRINT + STOP, [SERIAL]), serial_without_read())
        # The simulator runtime in front, which the program's last line runs
        # into; sim.asm runs into nothing, and serial.asm's idle loop stays
        # for the runner.
        self.assertEqual(kept(PRINT, [SIM, SERIAL]), SIM + serial_without_read())
        # A program that ends in a line that jumps to itself never runs into
        # sim.asm: only its idle loop, where the runner ends a run, stays.
        self.assertEqual(kept(PRINT + STOP, [SIM, SERIAL]),
                         ['sim_idle:', '\tsjmp\tsim_idle'] + serial_without_read())

    def test_a_program_that_uses_every_routine_keeps_the_library_whole(self):
        for libraries in ([SERIAL], [SIM, SERIAL], [PORT]):
            with self.subTest(library=libraries[-1][0]):
                self.assertEqual(kept(PRINT + READ, libraries),
                                 [line for lib in libraries for line in lib])

    def test_the_test_runtime_without_read_and_title(self):
        # print runs into port_put, which title also calls; port_get is only read's.
        program = ['.L10:', '\tmov\ta,#7', '\tlcall\tprint'] + STOP
        self.assertEqual(kept(program, [PORT]),
                         PORT[PORT.index('sim_idle:'):PORT.index('port_get:') - 2])

    def test_for_the_debugger_nothing_goes(self):
        self.assertEqual(kept(PRINT + STOP, [SIM, SERIAL], debug=True), SIM + SERIAL)

    def test_the_labels_the_runner_looks_up_are_kept(self):
        self.assertIn(stop_judge.END_LOOP, unused.RUNNER_LABELS)
        self.assertIn(simulator.IDLE_LOOP, unused.RUNNER_LABELS)

    def test_the_whole_optimiser_keeps_the_program_and_drops_the_routine(self):
        lines = HEAD + PRINT + SIM + SERIAL + CLOSING
        counts = {}
        result = opt.optimise_text(text(lines), counts).decode('latin-1').split('\r\n')[:-1]
        self.assertEqual(result, HEAD + PRINT + SIM + serial_without_read() + CLOSING)
        self.assertEqual(counts, {'unused_routines': len(SERIAL) - len(serial_without_read())})


# Small libraries: (what the case shows, program, libraries, what is kept).
USED = ['.L10:', '\tlcall\tA'] + STOP
ROUTINES = ['; three routines', 'A:', '\tnop', 'B:', '\tret', '', 'C:', '\tret']
CASES = [
    ('a routine reached only by running on from a used one stays; one after a return goes',
     USED, [ROUTINES], ['; three routines', 'A:', '\tnop', 'B:', '\tret']),
    ('a routine named only by an ASM line stays', ['.L10:', '\tlcall\tA', ' mov dptr,#C'] + STOP,
     [ROUTINES], ROUTINES),
    ('a routine another library calls stays, where that library is used',
     ['.L10:', '\tlcall\tD'] + STOP, [ROUTINES, ['; another', 'D:', '\tljmp\tC']],
     ['', 'C:', '\tret', '; another', 'D:', '\tljmp\tC']),
    ('what only a routine that goes names goes with it',
     USED, [ROUTINES, ['; another', 'D:', '\tljmp\tC']],
     ['; three routines', 'A:', '\tnop', 'B:', '\tret']),
    ('a jump inside a routine keeps the label it goes to, and a loop ends',
     USED, [['A:', '\tsjmp\tA2', 'A1:', '\tret', 'A2:', '\tsjmp\tA2', 'E:', '\tret']],
     ['A:', '\tsjmp\tA2', 'A2:', '\tsjmp\tA2']),
    ('a routine named in a .dw table, a mov dptr or a .globl stays',
     USED, [['A:', '\tmov\tdptr,#T', '\tret', 'T:', '\t.dw\tB', 'B:', '\tret', 'C:', '\tret',
             '\t.globl\tG', 'G:', '\tret', 'H:', '\tret']],
     ['A:', '\tmov\tdptr,#T', '\tret', 'T:', '\t.dw\tB', 'B:', '\tret', '\t.globl\tG',
      'G:', '\tret']),
    ('an interrupt vector and its handler stay',
     USED, [['A:', '\tret', 'B:', '\tret', "\t.org\th'000b", '\tljmp\tT0', 'T0:', '\treti',
             'C:', '\tret']],
     ['A:', '\tret', "\t.org\th'000b", '\tljmp\tT0', 'T0:', '\treti']),
    ('data names and directives stay with the routine that uses them gone',
     USED, [['A:', '\tret', 'B:', '\tmov\tdptr,#N', '\tret', '\t.memory', 'N:\t.rs\t1',
             '\t.code', 'C:', '\tret']],
     ['A:', '\tret', '\t.memory', 'N:\t.rs\t1', '\t.code']),
    ('a return before data names: the routine after them is not run into',
     USED, [['A:', '\tret', '\t.memory', 'N:\t.rs\t1', '\t.code', 'C:', '\tret']],
     ['A:', '\tret', '\t.memory', 'N:\t.rs\t1', '\t.code']),
    ('code before data names runs on into the routine after them',
     USED, [['A:', '\tnop', '\t.memory', 'N:\t.rs\t1', '\t.code', 'C:', '\tret', 'D:',
             '\tret']],
     ['A:', '\tnop', '\t.memory', 'N:\t.rs\t1', '\t.code', 'C:', '\tret']),
    ('the text behind a call in a library is run over',
     USED, [['A:', '\tlcall\tB', '\t.db\t65', '\t.db\t0', 'C:', '\tret', 'B:', '\tret',
             'D:', '\tret']],
     ['A:', '\tlcall\tB', '\t.db\t65', '\t.db\t0', 'C:', '\tret', 'B:', '\tret']),
    ('a label on the line of an instruction, and one that nothing names inside a routine',
     USED, [['A:\tnop', 'A1:', '\tret', 'B:\tret', 'C: ret']], ['A:\tnop', 'A1:', '\tret']),
    ("a label on a directive's line starts a routine, and the line stays",
     ['.L10:', '\tlcall\tG'] + STOP,
     [['A:', '\tret', 'G:\t.globl\tG', '\tnop', '\tret', 'H:\t.page', '\tret']],
     ['G:\t.globl\tG', '\tnop', '\tret', 'H:\t.page']),
    ('a library that jumps back into the program',
     USED, [['A:', '\tljmp\t.L90', 'B:', '\tret']], ['A:', '\tljmp\t.L90']),
]

WHOLE = ['; a library', 'A:', '\tnop', '\tret', 'B:', '\tret', 'C:', '\tret']
# Libraries the rule must leave whole, each a routine that is not called
# (B) beside one that is (A): (what the case shows, program, library).
KEPT_WHOLE = [
    ('a computed jump', USED, WHOLE[:3] + ['\tjmp\t@a+dptr'] + WHOLE[4:]),
    ('a read of the bytes behind an instruction', USED,
     WHOLE[:3] + ['\tmovc\ta,@a+pc'] + WHOLE[3:]),
    ('a read of code through DPTR', USED, WHOLE[:3] + ['\tmovc\ta,@a+dptr'] + WHOLE[3:]),
    ('a label in an address expression', USED,
     WHOLE[:3] + ['\tmov\tdptr,#B+1'] + WHOLE[3:]),
    ('the low byte of a label', USED, WHOLE[:3] + ['\tmov\ta,#low(B)'] + WHOLE[3:]),
    ('a jump to a number', USED, WHOLE[:3] + ["\tljmp\th'0100"] + WHOLE[3:]),
    ('a jump relative to the place', USED, WHOLE[:3] + ['\tsjmp\t$+3'] + WHOLE[3:]),
    ('an absolute jump in a 2 KB block', USED, WHOLE[:3] + ['\tajmp\tA'] + WHOLE[3:]),
    ('an absolute call in a 2 KB block', USED, WHOLE[:3] + ['\tacall\tA'] + WHOLE[3:]),
    ('an instruction left to the assembler to choose', USED,
     WHOLE[:3] + ['\tcall\tA'] + WHOLE[3:]),
    ('an ASM line of the program with a computed jump',
     ['.L10:', '\tlcall\tA', ' jmp @a+dptr'] + STOP, WHOLE),
    ('an ASM line of the program with an address expression',
     ['.L10:', '\tlcall\tA', ' mov dptr,#C+1'] + STOP, WHOLE),
    ('a label defined twice', USED, WHOLE + ['A:', '\tret']),
    ('a directive the rule does not know', USED, WHOLE[:3] + ['\t.even'] + WHOLE[3:]),
    ('an instruction the rule does not know', USED, WHOLE[:3] + ['\tfrob\ta'] + WHOLE[3:]),
    ('a relative jump across an .org', USED,
     ['A:', '\tsjmp\tD', 'B:', '\tret', "\t.org\th'0100", 'D:', '\tret']),
    ('a relative jump from the program across an .org of an ASM line',
     ['.L10:', '\tlcall\tA', '\tsjmp\tB', "\t.org\th'0100"] + STOP, WHOLE),
]

# A routine that reads the text behind its call, as title does.
READER = ['R:', '\tpop\tdph', '\tpop\tdpl', 'R1:', '\tclr\ta', '\tmovc\ta,@a+dptr', '\tinc\tdptr',
          '\tjz\tR2', '\tlcall\tK', '\tsjmp\tR1', 'R2:', '\tjmp\t@a+dptr']
KEEPS = ['K:', '\tpush\tdph', '\tpush\tdpl', "\tmov\tdptr,#h'ffff", '\tmovx\t@dptr,a',
         '\tpop\tdpl', '\tpop\tdph', '\tret']
SPARE = ['S:', '\tret']
CALLS_READER = ['.L10:', '\tlcall\tR', '\t.db\t65', '\t.db\t0'] + STOP
# Readers the rule cannot prove: the library stays whole.
UNPROVEN_READERS = [
    ('the callee does not give DPTR back', READER + ['K:', "\tmov\tdptr,#h'ffff", '\tret']
     + SPARE),
    ('the callee leaves a byte on the stack', READER + ['K:', '\tpush\tacc', '\tret'] + SPARE),
    ('the callee has a push without its operand', READER + ['K:', '\tpush', '\tret'] + SPARE),
    ('the reader moves without operands', READER[:4] + ['\tmov'] + READER[4:] + KEEPS + SPARE),
    ('A is not known to be 0 at the jump',
     [line if line != 'R2:' else 'R2:\tmov\ta,b' for line in READER] + KEEPS + SPARE),
    ('DPTR is changed on the way', READER[:7] + ['\tmov\tdpl,a'] + READER[7:] + KEEPS + SPARE),
    ('the halves of DPTR are put back the other way round',
     READER[:7] + ['\tpush\tdph', '\tpush\tdpl', '\tpop\tdph', '\tpop\tdpl'] + READER[7:]
     + KEEPS + SPARE),
    ('the high half is put back from before a step',
     READER[:7] + ['\tpush\tdph', '\tinc\tdptr', '\tpop\tdph'] + READER[7:] + KEEPS + SPARE),
    ('a bit of A is set before the jump',
     READER[:-1] + ['\tsetb\tacc.0', READER[-1]] + KEEPS + SPARE),
    ('a bit of A, by its address, is set before the jump',
     READER[:-1] + ['\tsetb\t0e3h', READER[-1]] + KEEPS + SPARE),
    ('the return address is not popped first', READER[:1] + ['\tnop'] + READER[1:] + KEEPS
     + SPARE),
    ('the reader is also jumped to', READER + KEEPS + ['S:', '\tljmp\tR']),
    ('a label inside it is named from outside', READER + KEEPS + ['S:', '\tljmp\tR1']),
    ('code before it runs on into it', ['P:', '\tnop'] + READER + KEEPS + SPARE),
]


class SmallLibraryTest(unittest.TestCase):
    def test_what_is_kept(self):
        for shows, program, libraries, expected in CASES:
            with self.subTest(case=shows):
                self.assertEqual(kept(program, libraries), expected)

    def test_what_stays_whole(self):
        for shows, program, lib in KEPT_WHOLE:
            with self.subTest(case=shows):
                self.assertEqual(kept(program, [lib]), lib)

    def test_a_routine_that_reads_the_text_behind_its_call(self):
        self.assertEqual(kept(CALLS_READER, [READER + KEEPS + SPARE]), READER + KEEPS)
        for shows, lib in UNPROVEN_READERS:
            with self.subTest(case=shows):
                self.assertEqual(kept(CALLS_READER, [lib]), lib)

    def test_where_the_program_ends_unless_the_caller_says(self):
        # The last numbered line's code: lines in the compiler's layout and
        # at most one ASM line, which may look like a library's (a comment, a
        # label). They stay, and so does the line after them, which may be
        # the ASM line; what follows is the libraries'. (what the case shows,
        # program, library, kept, kept where the caller says where it begins)
        cases = [
            ('an ASM comment and ASM labels in the program',
             ['.L10:', '\tlcall\tA', ' ; mine', '.L20:', ' M: nop', '.L30:', ' N: nop'] + STOP,
             ['A:', '\tret', '; note', 'B:', '\tret'], ['A:', '\tret'], ['A:', '\tret']),
            ('an ASM label in the last line, behind a jump',
             ['.L10:', '\tlcall\tA', '\tljmp\t.L10', '.L20:', '\tljmp\t.L20', ' M: nop'],
             ['; lib', 'A:', '\tret', 'B:', '\tret'], ['; lib', 'A:', '\tret'],
             ['; lib', 'A:', '\tret']),
            ('a TITLE and the END marker last',
             ['.L10:', '\tlcall\tA', '\tlcall\ttitle', '\t.db\t65', '\t.db\t0', '',
              '\t; ======= end of program ======='],
             ['A:', '\tret', 'title:', '\tret', 'B:', '\tret'], ['A:', '\tret', 'title:', '\tret'],
             ['A:', '\tret', 'title:', '\tret']),
            ("a library whose first line is in the compiler's layout: it stays",
             USED, ['\tnop', 'B:', '\tret', 'A:', '\tret', 'C:', '\tret'],
             ['\tnop', 'B:', '\tret', 'A:', '\tret'], ['A:', '\tret']),
        ]
        for shows, program, lib, guessed, told in cases:
            with self.subTest(case=shows):
                self.assertEqual(kept(program, [lib], start=None), guessed)
                self.assertEqual(kept(program, [lib]), told)

    def test_the_lines_it_was(self):
        lines = HEAD + USED + ROUTINES + CLOSING
        result, origins = opt.optimise_lines(text(lines))
        out = result.decode('latin-1').split('\r\n')[:-1]
        self.assertEqual(len(origins), len(out))
        self.assertEqual([lines[origin] for origin in origins], out)
        self.assertNotIn(len(HEAD) + len(USED) + ROUTINES.index('C:'), origins)


# Pieces of library lines, the awkward ones among them: odd operands, odd
# bytes, labels everywhere, the routines' own forms.
PIECES = ['A:', 'B:', 'R:', 'T:', '\tret', '\treti', '\tnop', '\tpush', '\tpop\tdph',
          '\tpop\tdpl', '\tpush\tdph', '\tinc\tdptr', '\tclr\ta', '\tmov\ta,#0',
          '\tmovc\ta,@a+dptr', '\tjmp\t@a+dptr', '\tjz\tB', '\tjz', '\tdjnz\tB',
          '\tdjnz\tacc,A', '\tcjne\ta,#1,T', '\tsjmp\tA', '\tljmp\tR', '\tlcall\tR',
          '\tlcall\tB', '\tlcall\t.L90', '\tmov\tdptr,#T', '\t.dw\tB', '\t.db\t0',
          '\t.db\t"x;y"', '; note', '', '\t.memory', '\t.code', 'N:\t.rs\t1',
          "\t.org\th'0100", '\tmov', '\tmov\t,', "\tmov\ta,#'", '\tpop\tsp',
          '\tmov\tsp,#7', 'X = T', '\t.globl\tT', 'A:\tnop', '\tmov\ta,\xe9',
          '\tsjmp\t$', '\tanl\tdpl,#1', '\txch\ta,dph']


class HostileTest(unittest.TestCase):
    def test_any_library_the_rule_only_takes_lines_from(self):
        rng = random.Random(5)
        removed = 0
        for case in range(3000):
            lib = [rng.choice(PIECES) for _ in range(rng.randrange(1, 16))]
            program = (['.L10:', '\tlcall\t' + rng.choice('ABRT'), '\tlcall\tR', '\t.db\t0']
                       + (STOP if rng.random() < 0.5 else []))
            with self.subTest(case=case, library=lib):
                result = kept(program, [lib])
                # What stays is the library less some of its lines, in order,
                # every directive and data name among them.
                remaining = iter(lib)
                self.assertTrue(all(line in remaining for line in result), result)
                for line in lib:
                    if line.startswith(('\t.memory', '\t.code', '\t.org', 'X =', '\t.globl')):
                        self.assertEqual(result.count(line), lib.count(line))
                removed += len(lib) - len(result)
        self.assertGreater(removed, 0)


if __name__ == '__main__':
    unittest.main(argv=[sys.argv[0]] + sys.argv[3:])
