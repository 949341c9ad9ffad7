#!/usr/bin/env python3
"""Tests of quillet-sdas, the translation of Quillet's output for sdas8051.

Usage: translate_test.py TOOLS_DIR [unittest options]
"""

import os
import subprocess
import sys
import tempfile
import unittest

TOOLS = os.path.abspath(sys.argv[1])
sys.path.insert(0, TOOLS)
from quillet_tools import sdas  # noqa: E402

SDAS = os.path.join(TOOLS, 'quillet-sdas')

T = '\t'


def translate(lines, reset_vector=False):
    data = ''.join(line + '\r\n' for line in lines).encode('latin-1')
    text = sdas.translate_text(data, reset_vector).decode('latin-1')
    return text.split('\n')[:-1]


DATA = ['\t.segment\t.memory', '\t.memory', "\t.org\th'0000"]
CODE = ['\t.code', "\t.org\th'0000", 'start:']

# (what the case shows, input lines, expected output lines)
CASES = [
    ('directives of the program frame',
     ['', '; Start of Basic tokens'] + DATA + ['', 'X:\t.rs\t1', '; Compiled basic program: T',
      '', '\t.code', "\t.org\th'2000", '', 'start:', '\tlcall\tbasint', '', '\t.end\tstart'],
     ['', '; Start of Basic tokens', '\t;.segment\t.memory', '\t.area\tXSEG\t(ABS,XDATA)',
      '\t.org\t0x0000', '', 'X:\t.ds\t1', '; Compiled basic program: T',
      '', '\t.area\tCSEG\t(ABS,CODE)', '\t.org\t0x2000', '', 'start:', '\tlcall\tbasint', '',
      '\t;.end\tstart']),
    ('every use takes the spelling of the definition',
     DATA + ['Cnt:\t.rs\t1'] + CODE + ['\tmov\tdptr,#CNT', '\tmov\tdptr,#cnt', '.L10:',
      '\tljmp\t.l10', '\tlcall\tPRINT', 'print:', '\tret'],
     [None] * 4 + [None] * 3 + ['\tmov\tdptr,#Cnt', '\tmov\tdptr,#Cnt', '.L10:',
      '\tljmp\t.L10', '\tlcall\tprint', 'print:', '\tret']),
    ('user names that sdas8051 reads as registers or bits are renamed',
     DATA + ['A:\t.rs\t1', 'TI:\t.rs\t1', 'r0:\t.rs\t1'] + CODE +
     ['\tmov\tdptr,#a', '\tmov\tdptr,#Ti', '\tmov\tdptr,#R0', '\tjnb\tTI,.', '\tjnb\tti,.',
      '\tmov\ta,r0', '\tadd\ta,A'],
     [None] * 3 + ['_A:\t.ds\t1', '_TI:\t.ds\t1', '_r0:\t.ds\t1'] + [None] * 3 +
     ['\tmov\tdptr,#_A', '\tmov\tdptr,#_TI', '\tmov\tdptr,#_r0', '\tjnb\tTI,.', '\tjnb\tti,.',
      '\tmov\ta,r0', '\tadd\ta,A']),
    ('SFR and bit names in mixed case become upper case',
     CODE + ['\tmov\ta,Acc', '\tmov\tP1,a', '\tmov\tp1,a', '\tmov\tTmod,a', '\tcpl\tP1.0',
             '\tsetb\tAcc.7', '\tclr\tp3.1', '\tmov\ta,b', '\tmov\tc,Ti', '\tmov\ta,#Scon'],
     [None] * 3 + ['\tmov\ta,ACC', '\tmov\tP1,a', '\tmov\tp1,a', '\tmov\tTMOD,a',
                   '\tcpl\tP1.0', '\tsetb\tACC.7', '\tclr\tp3.1', '\tmov\ta,b', '\tmov\tc,TI',
                   '\tmov\ta,#SCON']),
    ('a jump target is the routine even when it is named like an SFR',
     CODE + ['\tlcall\tb', '\tmov\ta,b', '\tjnb\tTI,b', '\tcjne\ta,#B,b', 'B:', '\tret'],
     [None] * 3 + ['\tlcall\t_B', '\tmov\ta,b', '\tjnb\tTI,_B', '\tcjne\ta,#_B,_B', '_B:',
                   '\tret']),
    ('indirect operands keep their registers',
     DATA + ['A:\t.rs\t1', 'DPTR:\t.rs\t1'] + CODE + ['\tjmp\t@a+dptr', '\tmovx\ta,@dptr',
                                                     '\tmovc\ta,@a+pc'],
     [None] * 3 + ['_A:\t.ds\t1', '_DPTR:\t.ds\t1'] + [None] * 3 +
     ['\tjmp\t@a+dptr', '\tmovx\ta,@dptr', '\tmovc\ta,@a+pc']),
    ('numbers and the location counter',
     CODE + ["\tmov\ta,#h'ff", '\tmov\ta,#0FFh', "\tmov\ta,#b'101", '\tmov\ta,#255',
             "\tmov\tdptr,#H'1234+1", '\tsjmp\t$', '\tsjmp\t$+2', '\tsjmp\t.'],
     [None] * 3 + ['\tmov\ta,#0xff', '\tmov\ta,#0x0FF', '\tmov\ta,#0b101', '\tmov\ta,#255',
                   '\tmov\tdptr,#0x1234+1', '\tsjmp\t.', '\tsjmp\t.+2', '\tsjmp\t.']),
    ('comments, characters and strings pass unchanged',
     DATA + ['Acc1:\t.rs\t1'] + CODE + ["\tmov\ta,#'a'\t; mov a,Acc h'10 ACC1",
                                       '\t.ascii\t"Acc1 b"', '; Ti', '\tmov\ta,#"b'],
     [None] * 7 + ["\tmov\ta,#'a'\t; mov a,Acc h'10 ACC1", '\t.ascii\t"Acc1 b"', '; Ti',
                   '\tmov\ta,#"b']),
    ('data that a library declares after the code get addresses as equates',
     DATA + ['X:\t.rs\t1'] + CODE + ['\tnop', '\t.memory', 'buf:\t.rs\t2', 'Flag:\t.rs\t1',
      "\t.org\th'0100", 'far:', 'far2:\t.rs\t1', '\t.code', '\tmov\tdptr,#FLAG', '\t.code',
      '\tmov\tdptr,#Far2'],
     [None] * 4 + ['\t.area\tCSEG\t(ABS,CODE)', None, None, '\tnop', '\t;.memory',
                   'buf\t=\t0x0001', 'Flag\t=\t0x0003', "\t;.org\th'0100", 'far\t=\t0x0100',
                   'far2\t=\t0x0100', '\t;.code', '\tmov\tdptr,#Flag', '\t;.code',
                   '\tmov\tdptr,#far2']),
    ('equates define symbols too',
     CODE + ['LIMIT = 10', "Size\t.equ\th'20", '\tmov\ta,#limit', '\tmov\ta,#SIZE'],
     [None] * 3 + ['LIMIT = 10', 'Size\t=\t0x20', '\tmov\ta,#LIMIT', '\tmov\ta,#Size']),
    ('labels may be indented and share a line with an instruction',
     CODE + [' Over:', 'loop:\tdjnz\tr7,LOOP', '\tsjmp\tover'],
     [None] * 3 + [' Over:', 'loop:\tdjnz\tr7,loop', '\tsjmp\tOver']),
    ('undefined names stay as written, for the assembler to report',
     CODE + ['\tlcall\tDelay', '\tmov\ta,Nothing'],
     [None] * 3 + ['\tlcall\tDelay', '\tmov\ta,Nothing']),
]


class TranslationTest(unittest.TestCase):
    def test_cases(self):
        for title, lines, expected in CASES:
            with self.subTest(title):
                out = translate(lines)
                # None: the line is as the frame cases above show it.
                self.assertEqual(len(out), len(lines), 'one output line per input line')
                for number, (got, want) in enumerate(zip(out, expected), 1):
                    if want is not None:
                        self.assertEqual(got, want, 'line %d' % number)

    def test_reset_jump_only_for_code_away_from_address_zero(self):
        away = DATA + ['\t.code', "\t.org\th'0100", 'start:', '\tret', '\t.end\tstart']
        self.assertEqual(translate(away, reset_vector=True)[len(away):],
                         ['; reset jump to the entry label', '\t.org\t0x0000', '\tljmp\tstart'])
        self.assertEqual(len(translate(away)), len(away))
        at_zero = DATA + CODE + ['\tret', '\t.end\tstart']
        self.assertEqual(len(translate(at_zero, reset_vector=True)), len(at_zero))

    def test_errors(self):
        error = sdas.TranslateError
        cases = [
            ('renamed name meets another', DATA + ['A:\t.rs\t1', '_a:\t.rs\t1'], False),
            ('data size not constant', CODE + ['\t.memory', 'x:\t.rs\tn'], False),
            ('code after the data of a library', CODE + ['\t.memory', 'x:\t.rs\t1', '\tnop'],
             False),
            ('no room for the reset jump',
             DATA + ['\t.code', "\t.org\th'0001", 'start:', '\t.end\tstart'], True),
        ]
        for title, lines, reset_vector in cases:
            with self.subTest(title):
                with self.assertRaises(error):
                    translate(lines, reset_vector)

    def test_command_line(self):
        with tempfile.TemporaryDirectory() as folder:
            source = os.path.join(folder, 'p.asm')
            target = os.path.join(folder, 'p.s')
            with open(source, 'wb') as handle:
                handle.write(b'\t.code\r\n\tmov\ta,Acc\r\n')
            result = subprocess.run([sys.executable, SDAS, source, target],
                                    stderr=subprocess.PIPE)
            self.assertEqual(result.returncode, 0)
            with open(target, 'rb') as handle:
                self.assertEqual(handle.read(), b'\t.area\tCSEG\t(ABS,CODE)\n\tmov\ta,ACC\n')

            with open(source, 'wb') as handle:
                handle.write(b'\t.code\r\n\t.memory\r\nx:\t.rs\tn\r\n')
            result = subprocess.run([sys.executable, SDAS, source, target],
                                    stderr=subprocess.PIPE)
            self.assertEqual(result.returncode, 1)
            self.assertEqual(result.stderr.decode(),
                             '%s: line 3: the data address is unknown: give the data an .org\n'
                             % source)


if __name__ == '__main__':
    unittest.main(argv=[sys.argv[0]] + sys.argv[2:])
