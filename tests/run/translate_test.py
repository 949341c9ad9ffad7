#!/usr/bin/env python3
"""Tests of quillet-sdas, the translation of Quillet's output for sdas8051.

Usage: translate_test.py TOOLS_DIR [unittest options]
"""

import os
import random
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

    def test_refusals_name_the_line(self):
        # (what, lines, reset vector, the error as str() gives it)
        refusals = [
            ('a digit outside its radix', CODE + ["\t.org\th'zz"], False,
             "line 4: h'zz is not a number: hexadecimal digits expected after h'"),
            ('a binary number with a 2', CODE + ["\tmov\ta,#b'102"], False,
             "line 4: b'102 is not a number: binary digits expected after b'"),
            ('a decimal number with a letter', CODE + ["\t.db\t1,d'1a"], False,
             "line 4: d'1a is not a number: decimal digits expected after d'"),
            ('a hexadecimal number with a G', CODE + ['\t.db\t0FGh'], False,
             "line 4: 0FGh is not a number in a form this translator knows "
             "(255, 0FFh, h'FF, 0xFF)"),
            ('a binary suffix', ['\t.code', '\tmov\ta,#101b'], False,
             "line 2: 101b is not a number in a form this translator knows "
             "(255, 0FFh, h'FF, 0xFF)"),
            ('a number in an equate', CODE + ['LIMIT = 12q4'], False,
             "line 4: 12q4 is not a number in a form this translator knows "
             "(255, 0FFh, h'FF, 0xFF)"),
            ('an unknown directive', CODE + ['\tnop', '\t.include\t"x.asm"'], False,
             'line 5: unknown directive .include'),
            ('a directive behind a label', CODE + ['table:\t.dbx\t1'], False,
             'line 4: unknown directive .dbx'),
            ('an .org without a constant', CODE + ['\t.org\tstart'], False,
             "line 4: .org needs a constant address, not 'start'"),
            ('an .org without an address', ['\t.code', '\t.org'], False,
             "line 2: .org needs a constant address, not ''"),
            ('a bracket', CODE + ['\tmov\ta,[r0]'], False,
             "line 4: '[' cannot stand in an operand"),
            ('a high byte', CODE + ['\tmov\ta,#\xe9'], False,
             'line 4: the byte 0xe9 cannot stand in an operand'),
            ('an open parenthesis', CODE + ['\tmov\ta,#(1+2'], False,
             "line 4: a '(' without its ')'"),
            ('a closing parenthesis alone', CODE + ['\tmov\ta,#1)+(2'], False,
             "line 4: a ')' without its '('"),
            ('an empty operand', CODE + ['\tmov\ta,,b'], False, 'line 4: an empty operand'),
            ('a string of bytes', CODE + ['\t.db\t"ab",0'], False,
             'line 4: "ab" is read by sdas8051 as one number, not as its bytes: write the bytes, '
             'or use .ascii'),
            ('a string as a value', CODE + ['\tmov\ta,#"b"'], False,
             'line 4: "b" is read by sdas8051 as one number, not as its bytes: write the bytes, '
             'or use .ascii'),
            ('a comma at the end', CODE + ['\t.db\t1,'], False, 'line 4: an empty operand'),
            ('a clash is told at the definition renamed', DATA + ['x:', 'A:\t.rs\t1', '_a:'],
             False, 'line 5: renaming a to _A clashes with another symbol'),
            ('the reset jump is told at the code origin',
             DATA + ['\t.code', "\t.org\th'0002", 'start:', '\t.end\tstart'], True,
             'line 5: code origin 2 leaves no room for the reset jump'),
        ]
        for title, lines, reset_vector, message in refusals:
            with self.subTest(title):
                with self.assertRaises(sdas.TranslateError) as caught:
                    translate(lines, reset_vector)
                self.assertEqual(str(caught.exception), message)
        # What is refused above, written as it should be, passes.
        self.assertEqual(translate(CODE + ["\t.org\th'1f", '\tmov\ta,#(1+2)', '\t.db\t1,0FEh'])[3:],
                         ['\t.org\t0x1f', '\tmov\ta,#(1+2)', '\t.db\t1,0x0FE'])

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
            self.assertEqual(sorted(os.listdir(folder)), ['p.asm', 'p.s'])

            # A refusal names the file and the line, and leaves no output,
            # not even the one of the run before.
            refused = [(b'\t.code\r\n\t.memory\r\nx:\t.rs\tn\r\n',
                        '3: error: the data address is unknown: give the data an .org'),
                       (b"\t.code\r\n\t.org\th'zz\r\n",
                        "2: error: h'zz is not a number: hexadecimal digits expected after h'")]
            for text, message in refused:
                with self.subTest(message):
                    with open(source, 'wb') as handle:
                        handle.write(text)
                    result = subprocess.run([sys.executable, SDAS, source, target],
                                            stdout=subprocess.PIPE, stderr=subprocess.PIPE)
                    self.assertEqual(result.returncode, 1)
                    self.assertEqual(result.stderr.decode(), '%s:%s\n' % (source, message))
                    self.assertEqual(result.stdout, b'')
                    self.assertEqual(os.listdir(folder), ['p.asm'])
                    result = subprocess.run([sys.executable, SDAS, '-'], input=text,
                                            stdout=subprocess.PIPE, stderr=subprocess.PIPE)
                    self.assertEqual((result.returncode, result.stdout), (1, b''))
                    self.assertEqual(result.stderr.decode(), '<stdin>:%s\n' % message)

            # An output that cannot be written leaves nothing behind either.
            with open(source, 'wb') as handle:
                handle.write(b'\t.code\r\n')
            missing = os.path.join(folder, 'gone', 'p.s')
            result = subprocess.run([sys.executable, SDAS, source, missing],
                                    stderr=subprocess.PIPE)
            self.assertEqual(result.returncode, 1)
            self.assertEqual(result.stderr.decode(),
                             '%s: error: No such file or directory\n' % missing)
            self.assertEqual(os.listdir(folder), ['p.asm'])


class Unreused(sdas.Translator):
    """The translation with every line and operand worked out afresh."""

    class Forgetful(dict):
        def __setitem__(self, key, value):
            pass

    def __init__(self, lines, reset_vector=False):
        super().__init__(lines, reset_vector)
        self.translated = self.Forgetful()

    def rewrite(self, text, context, strings=False):
        return self.rewrite_tokens(text, context, strings)

    @staticmethod
    def defined_names(line):
        return sdas.Translator.definitions(sdas.split_comment(line)[0])


def outcome(translator):
    try:
        return translator.translate()
    except sdas.TranslateError as error:
        return str(error)


class ShortcutTest(unittest.TestCase):
    """The shortcuts of the translation give what the full way gives."""

    # Awkward characters at every place: quotes, brackets, commas, a comment,
    # CR, Ctrl-Z, a zero byte, high bytes, blanks.
    PIECES = ['"', "'", '(', ')', ',', ';', '\r', '\x1a', '\0', '\xe9', '\xff', ' ', '\t',
              'a', 'Acc', '#', "h'1F", '0FFh', '12', 'x', '.L10', '$', '@', '+', 'dptr',
              ':', '=', 'equ', '.EQU', 'Equ']

    def random_text(self, rng, most):
        return ''.join(rng.choice(self.PIECES) for _ in range(rng.randrange(most + 1)))

    def test_splitting_at_comments_and_commas(self):
        rng = random.Random(23)
        for _ in range(20000):
            text = self.random_text(rng, 8)
            self.assertEqual(sdas.split_comment(text), sdas.split_comment_by_tokens(text),
                             repr(text))
            self.assertEqual(sdas.split_operands(text), sdas.split_operands_by_tokens(text),
                             repr(text))

    def test_plain_numbers_rewrite_as_their_tokens_do(self):
        # Numbers that are and are not plain decimals, among awkward bytes.
        pieces = ['#', '12', '0', '007', ' ', '\t', 'h', "h'", '0FFh', 'x', 'a', '$', '.',
                  '\r', '\n', '\x1a', '\0', '\xa0', '\xe9', ',', ';', '(', ')', '"']
        rng = random.Random(41)

        def result(rewrite, text, context):
            try:
                return rewrite(text, context, False)
            except sdas.TranslateError as error:
                return 'refused: %s' % error
        for _ in range(20000):
            text = ''.join(rng.choice(pieces) for _ in range(rng.randrange(6)))
            for context in ('value', 'direct', 'code'):
                translator = sdas.Translator(['n = 1'])
                translator.collect_definitions()
                self.assertEqual(result(translator.rewrite, text, context),
                                 result(translator.rewrite_tokens, text, context),
                                 (text, context))

    def test_reused_lines_translate_as_afresh(self):
        rng = random.Random(5)
        # Areas in turn, with lines that repeat, among them those that read or
        # move the state (origins, sizes, data after the code, the entry).
        data = ["\t.org\th'0010", '\t.org\t8', 'x:\t.rs\t1', '.L7:', '.L7:\t.rs\t1', 'Buf:\t.rs\t2', '\t.rs\t1', 'y:',
                'A:\t.rs\t1', 'N = 3', '', '; a comment', '\t.segment\t.memory']
        code = ["\t.org\th'0100", 'start:', '\t.end\tstart', '\tmov\tdptr,#X', '\tmov\ta,#buf',
                '\tlcall\tY', '\tmov\ta,Acc', '\tmov\ta,#n', '\tmovx\t@dptr,a', '\tsjmp\t$',
                '\t.db\t1,2', '\tmov\tdptr,#a', 'y:', '', 'N = 3', '\t.end\ty', '.L10:', '.l10:',
                '.L-5:', '.L10:\tnop', '\tljmp\t.l10']
        for _ in range(1500):
            lines = []
            for section in range(rng.randrange(2, 6)):
                area, pool = (('\t.memory', data) if section % 2 == rng.randrange(2)
                              else ('\t.code', code))
                lines.append(area)
                lines += [rng.choice(pool) if rng.random() < 0.9 else self.random_text(rng, 6)
                          for _ in range(rng.randrange(8))]
            reset = rng.random() < 0.5
            self.assertEqual(outcome(sdas.Translator(lines, reset)),
                             outcome(Unreused(lines, reset)), lines)

if __name__ == '__main__':
    unittest.main(argv=[sys.argv[0]] + sys.argv[2:])
