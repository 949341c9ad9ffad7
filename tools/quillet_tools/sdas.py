"""Translate Quillet's 8051 assembly into source for SDCC's sdas8051.

Quillet writes for an assembler that ignores the letter case of symbols and
knows the directives .code, .segment/.memory, .org h'XXXX, name: .rs N and
.end start.  sdas8051 differs in three ways that matter here:

  * user symbols are case-sensitive, so every symbol gets one spelling (the
    one of its first definition) and each use is rewritten to it;
  * the SFR and bit names are predefined in upper and lower case only, and a
    label of the same name silently shadows them, so mixed-case uses (Acc,
    Ti) become upper case and user symbols named like an SFR, a bit or a
    register (A, TI, R0, ...) are renamed with a leading underscore;
  * re-entering an absolute area restarts it at address 0, so only the first
    switch into each area becomes an .area line; data that a library declares
    later is given its addresses here, as equates.

Each input line gives exactly one output line, so the assembler's line
numbers point into Quillet's file.  Only the reset jump of --reset-vector is
appended at the end.
"""

import argparse
import os
import re
import sys
import tempfile

from . import VERSION
from .tool_parser import ToolParser

REGISTERS = {'a', 'ab', 'c', 'dptr', 'pc'} | {'r%d' % n for n in range(8)}

# Names sdas8051 predefines (tried one by one against its symbol table).
PREDEFINED = set('''
    ACC B PSW SP DPL DPH P0 P1 P2 P3 IE IP TCON TMOD TH0 TL0 TH1 TL1
    TH2 TL2 T2CON RCAP2H RCAP2L SCON SBUF PCON
    CY AC F0 RS1 RS0 OV P TF1 TR1 TF0 TR0 IE1 IT1 IE0 IT0
    SM0 SM1 SM2 REN TB8 RB8 TI RI EA ES ET1 EX1 ET0 EX0 ET2
    PS PT1 PX1 PT0 PX0 PT2 INT1 INT0 TXD RXD TF2 EXF2 RCLK TCLK EXEN2 TR2
    '''.split())
# Registers whose bits sdas8051 also knows as NAME.0 to NAME.7.
BIT_ADDRESSABLE = set('ACC B PSW P0 P1 P2 P3 TCON SCON IE IP T2CON'.split())

# Instructions whose last operand is a code address: a user label wins
# there over an SFR of the same name (lcall B calls a routine named B).
JUMPS = set('''acall lcall ajmp ljmp sjmp jmp call jz jnz jc jnc
               jb jnb jbc cjne djnz'''.split())

TOKEN = re.compile(r'''
      (?P<comment>;.*)
    | (?P<string>"[^"]*"?)
    | (?P<radix>(?<![\w.$])[hHbBoOqQdD]'[0-9A-Za-z]+)
    | (?P<char>'.'?)
    | (?P<number>[0-9][0-9A-Za-z_$]*)
    | (?P<name>[A-Za-z_.$][A-Za-z0-9_.$]*)
    | (?P<other>.)
    ''', re.VERBOSE | re.DOTALL)

LABEL = re.compile(r'\s*([A-Za-z_.$][A-Za-z0-9_.$]*)\s*::?')
EQUATE = re.compile(r'\s*([A-Za-z_.$][A-Za-z0-9_.$]*)(\s*)(=|\.equ\b|equ\b)', re.I)

FIELD = re.compile(r'(\s*)([^\s;]*)(.*)', re.DOTALL)
OPERAND_MARKS = re.compile(r'[()"\';]')
# The label of a numbered line, as the compiler writes it on a line of its own.
LINE_LABEL = re.compile(r'\.L[0-9]+:')
# An operand that is a decimal number, an immediate one or not, with blanks
# around it: sdas8051 reads it as written (mov a,#12).
PLAIN_NUMBER = re.compile(r'[ \t]*#?[0-9]+[ \t]*')

RADIX_PREFIX = {'h': '0x', 'b': '0b', 'o': '0o', 'q': '0q', 'd': ''}
RADIX_BASE = {'h': 16, 'b': 2, 'o': 8, 'q': 8, 'd': 10}


def leading_labels(code):
    """The labels that begin a line's code, as (text, name) pairs, and the rest."""
    labels = []
    while True:
        match = LABEL.match(code)
        if not match:
            return labels, code
        labels.append((match.group(), match.group(1)))
        code = code[match.end():]


class TranslateError(Exception):
    """A line the translation refuses. str() is 'line N: text' once the
    line is known; .line and .text hold the two parts."""

    def __init__(self, text, line=None):
        super().__init__(text if line is None else 'line %d: %s' % (line, text))
        self.text = text
        self.line = line


# Directives that sdas8051 reads as the source means them, passed on as
# written; the others that are understood are translated in translate_line.
# Any other directive (.area, .include, .if, .macro, ...) would change what
# the translation relies on, and is refused.
PASSED_DIRECTIVES = {'.db', '.dw', '.ds', '.byte', '.word', '.ascii', '.asciz', '.globl',
                     '.module', '.title', '.sbttl', '.list', '.nlist', '.page'}
TRANSLATED_DIRECTIVES = {'.code', '.memory', '.segment', '.org', '.rs', '.end'}

# Characters an operand may hold outside names, numbers, strings and
# character constants: blanks and the operators of an expression.
OPERAND_CHARACTERS = set(' \t#@+-*/%&|^~<>()!=,')

RADIX_NAMES = {'h': 'hexadecimal', 'b': 'binary', 'o': 'octal', 'q': 'octal', 'd': 'decimal'}


def fold(name):
    return name.lower()


def is_reserved(name):
    """True for names that sdas8051 reads as a register, SFR or bit."""
    return fold(name) in REGISTERS or name.upper() in PREDEFINED


def predefined_spelling(name):
    """A predefined spelling of an SFR or bit name (the name itself when
    it is all upper or all lower case, else upper case), or None."""
    upper = name.upper()
    base, dot, bit = upper.partition('.')
    if upper in PREDEFINED or (dot and base in BIT_ADDRESSABLE
                               and re.fullmatch('[0-7]', bit)):
        return name if name in (upper, name.lower()) else upper
    return None


def number_text(token):
    """sdas8051 spelling of a number written h'FF, b'101, 0FFh, 0x1F or
    255; any other form is refused."""
    if "'" in token:
        radix, digits = token[0].lower(), token[2:]
        try:
            int(digits, RADIX_BASE[radix])
        except ValueError:
            raise TranslateError("%s is not a number: %s digits expected after %s"
                                 % (token, RADIX_NAMES[radix], token[:2]))
        return RADIX_PREFIX[radix] + digits
    if re.fullmatch(r'[0-9][0-9A-Fa-f]*[hH]', token):
        return '0x' + token[:-1]
    if re.fullmatch(r'[0-9]+|0[xX][0-9A-Fa-f]+', token):
        return token
    raise TranslateError('%s is not a number in a form this translator knows '
                         "(255, 0FFh, h'FF, 0xFF)" % token)


def evaluate(text):
    """Value of a constant operand, or None when it is not a plain number."""
    text = text.strip()
    match = re.fullmatch(r"([hHbBoOqQdD])'([0-9A-Za-z]+)", text)
    try:
        if match:
            return int(match.group(2), RADIX_BASE[match.group(1).lower()])
        if re.fullmatch(r'[0-9][0-9A-Fa-f]*[hH]', text):
            return int(text[:-1], 16)
        if re.fullmatch(r'0[xX][0-9A-Fa-f]+', text):
            return int(text, 16)
        if re.fullmatch(r'[0-9]+', text):
            return int(text, 10)
    except ValueError:
        pass
    return None


def split_comment(text):
    """Split a line into its code and its comment (';' outside quotes)."""
    # Only a string or a character constant can hold a ';' that does not
    # start the comment: without quotes the first ';' does.
    if ';' not in text:
        return text, ''
    if '"' not in text and "'" not in text:
        at = text.index(';')
        return text[:at], text[at:]
    return split_comment_by_tokens(text)


def split_comment_by_tokens(text):
    for match in TOKEN.finditer(text):
        if match.lastgroup == 'comment':
            return text[:match.start()], text[match.start():]
    return text, ''


def split_operands(text):
    """Split an operand field at its top-level commas, keeping the commas."""
    # Without brackets, quotes or a comment every comma is at the top level.
    if not OPERAND_MARKS.search(text):
        pieces = []
        for piece in text.split(','):
            pieces += [piece, ',']
        return pieces[:-1]
    return split_operands_by_tokens(text)


def split_operands_by_tokens(text):
    pieces, depth, start = [], 0, 0
    for match in TOKEN.finditer(text):
        token = match.group()
        if token == '(':
            depth += 1
        elif token == ')':
            depth -= 1
        elif token == ',' and depth == 0:
            pieces.append(text[start:match.start()])
            pieces.append(',')
            start = match.end()
    pieces.append(text[start:])
    return pieces


class Translator:
    def __init__(self, lines, reset_vector=False):
        self.lines = lines
        self.reset_vector = reset_vector
        self.canonical = {}      # folded name -> the one spelling used
        self.area = None         # 'code' or 'data': where the source is
        self.entered = set()     # areas that have had their .area line
        self.in_code_area = False  # sdas8051 is in CSEG and stays there
        self.data_counter = None   # next free data address, when known
        self.code_origin = None
        self.code_origin_line = None
        self.entry = None
        self.number = 0            # the input line being translated
        # A compiled program repeats its lines: what a line gives depends
        # only on its text and the symbols, except for the lines that
        # change or read the state above (translate_line says which).
        self.translated = {}       # line -> its translation
        self.distinct = {}         # the lines, each once (collect_definitions)
        self.reusable = False      # the last line translated can be reused
        self.rewritten = {}        # (text, context, strings) -> rewrite's result

    # -- symbols ---------------------------------------------------------

    def collect_definitions(self):
        defined_by = {}            # folded name -> the line that defines it first
        # Each distinct line once, in the order of its first appearance: a
        # line defines the same names wherever it stands.
        self.distinct = dict.fromkeys(self.lines)
        for line in self.distinct:
            for name in self.defined_names(line):
                key = fold(name)
                if key not in self.canonical:
                    self.canonical[key] = '_' + name if is_reserved(name) else name
                    defined_by[key] = line
        # A renamed symbol must not meet another one under its new name.
        spelled = {}
        for key, spelling in self.canonical.items():
            new = fold(spelling)
            if new in spelled or (new != key and new in self.canonical):
                raise TranslateError('renaming %s to %s clashes with another symbol'
                                     % (key, spelling), self.lines.index(defined_by[key]) + 1)
            spelled[new] = key

    @staticmethod
    def defined_names(line):
        """The names a line defines (a line label's at once)."""
        if LINE_LABEL.fullmatch(line):
            return [line[:-1]]
        # A label needs its ':', an equate its '=' or equ: most lines have none.
        if ':' not in line and '=' not in line and 'equ' not in line.lower():
            return []
        return Translator.definitions(split_comment(line)[0])

    @staticmethod
    def definitions(code):
        match = EQUATE.match(code)
        if match:
            return [match.group(1)]
        return [name for _, name in leading_labels(code)[0]]

    def resolve(self, name, context):
        """Spelling of a name used in an operand.

        context 'direct': a register or SFR/bit name means the register;
        context 'value' (immediates, data directives) and 'code' (jump
        targets): a symbol defined in the program means that symbol.
        """
        if name == '$':
            return '.'
        folded = fold(name)
        user = self.canonical.get(folded)
        predefined = predefined_spelling(name)
        if context == 'direct':
            if folded in REGISTERS:
                return name
            return predefined or user or name
        return user or predefined or name

    def rewrite(self, text, context, strings=False):
        """text with its names and numbers in sdas8051's spelling; a quoted
        string is refused unless `strings` (the operands of .ascii and .asciz)."""
        key = (text, context, strings)
        done = self.rewritten.get(key)
        if done is None:
            done = text if PLAIN_NUMBER.fullmatch(text) else self.rewrite_tokens(text, context,
                                                                                strings)
            self.rewritten[key] = done
        return done

    def rewrite_tokens(self, text, context, strings):
        out = []
        depth = 0
        for match in TOKEN.finditer(text):
            kind, token = match.lastgroup, match.group()
            if kind == 'string' and not strings and len(token) > 1 and token.endswith('"'):
                # sdas8051 takes "ab" for a two-character number: .db "ab",0
                # would assemble to the bytes 0x62 0x00.
                raise TranslateError('%s is read by sdas8051 as one number, not as its bytes: '
                                     'write the bytes, or use .ascii' % token)
            if kind == 'name':
                token = self.resolve(token, context)
            elif kind in ('radix', 'number'):
                token = number_text(token)
            elif kind == 'other':
                if token not in OPERAND_CHARACTERS:
                    shown = ("'%s'" % token if ' ' <= token <= '~'
                             else 'the byte 0x%02x' % ord(token))
                    raise TranslateError('%s cannot stand in an operand' % shown)
                depth += {'(': 1, ')': -1}.get(token, 0)
                if depth < 0:
                    raise TranslateError("a ')' without its '('")
            out.append(token)
        if depth:
            raise TranslateError("a '(' without its ')'")
        return ''.join(out)

    def rewrite_operands(self, mnemonic, text):
        pieces = split_operands(text)
        folded = fold(mnemonic)
        jump, strings = folded in JUMPS, folded in ('.ascii', '.asciz')
        out = []
        for index, piece in enumerate(pieces):
            if index % 2:
                out.append(piece)      # the comma between two operands
                continue
            stripped = piece.strip()
            if not stripped and len(pieces) > 1:
                raise TranslateError('an empty operand')
            if mnemonic.startswith('.') or stripped.startswith('#'):
                context = 'value'
            elif stripped.startswith('@'):
                context = 'direct'
            elif jump and index == len(pieces) - 1:
                context = 'code'
            else:
                context = 'direct'
            out.append(self.rewrite(piece, context, strings))
        return ''.join(out)

    # -- lines -----------------------------------------------------------

    def translate(self):
        self.collect_definitions()
        out = []
        translated = self.translated
        # A line label is its name in its one spelling.
        for line in self.distinct:
            if line.startswith('.L') and LINE_LABEL.fullmatch(line):
                translated[line] = self.canonical[fold(line[:-1])] + ':'
        known = translated.get
        # Outside data after the code a line seen before gives what it gave;
        # there (equate_line) it depends on the data counter. Only
        # translate_line moves the state that tells which.
        reuse = True
        for number, line in enumerate(self.lines, 1):
            text = known(line) if reuse else None
            if text is None:
                self.number = number
                try:
                    text = self.translate_line(line)
                except TranslateError as error:
                    raise TranslateError(error.text, number)
                if reuse and self.reusable:
                    translated[line] = text
                reuse = not (self.area == 'data' and self.in_code_area)
            out.append(text)
        out.extend(self.reset_jump())
        return out

    def translate_line(self, line):
        """The line's translation; self.reusable tells whether another line
        of the same text, outside data after the code, gives the same."""
        self.reusable = False
        code, comment = split_comment(line)
        equate = EQUATE.match(code)
        if equate:
            name = self.canonical[fold(equate.group(1))]
            value = self.rewrite(code[equate.end():], 'value')
            self.reusable = True
            return name + equate.group(2) + '=' + value + comment
        labels, rest = leading_labels(code)
        indent, mnemonic, operands = FIELD.match(rest).groups()
        directive = fold(mnemonic)
        commented = indent + ';' + (mnemonic + operands).rstrip() + comment

        if directive.startswith('.') and directive not in (PASSED_DIRECTIVES
                                                            | TRANSLATED_DIRECTIVES):
            raise TranslateError('unknown directive %s' % mnemonic)
        if directive in ('.code', '.memory'):
            area = self.enter('code' if directive == '.code' else 'data')
            return indent + area + operands + comment if area else commented
        if self.area == 'data' and self.in_code_area:
            return self.equate_line(labels, directive, operands, comment) or commented
        head = ''.join(text.replace(name, self.canonical[fold(name)], 1)
                       for text, name in labels)
        if directive == '.segment':
            self.reusable = True
            return head + commented
        if directive == '.end':
            if operands.strip():
                self.entry = self.resolve(operands.strip(), 'code')
            return head + commented
        if directive == '.org':
            self.rewrite(operands, 'value')  # refuses a number it cannot read
            value = evaluate(operands)
            if value is None:
                raise TranslateError('.org needs a constant address, not %r'
                                     % operands.strip())
            if self.area == 'data':
                self.data_counter = value
            elif self.code_origin is None:
                self.code_origin = value
                self.code_origin_line = self.number
        if directive == '.rs':
            mnemonic = '.ds'
            if self.area == 'data' and self.data_counter is not None:
                size = evaluate(operands)
                self.data_counter = None if size is None else self.data_counter + size
        # .org and .rs move the counters: the same line elsewhere does more.
        self.reusable = directive not in ('.org', '.rs')
        if not mnemonic:
            return head + indent + comment
        return head + indent + mnemonic + self.rewrite_operands(mnemonic, operands) + comment

    def enter(self, area):
        """The .area line for a switch into 'code' or 'data', or None.

        Only the first switch into an area may become an .area line; once
        the code area has begun, the output stays in it, and later data
        names are given their addresses by equate_line.
        """
        self.area = area
        if area in self.entered or self.in_code_area:
            return None
        self.entered.add(area)
        if area == 'code':
            self.in_code_area = True
            return '.area\tCSEG\t(ABS,CODE)'
        return '.area\tXSEG\t(ABS,XDATA)'

    def equate_line(self, labels, directive, operands, comment):
        """Data declared after the code began: its name becomes an equate."""
        if directive == '.org':
            self.data_counter = evaluate(operands)
            if self.data_counter is None:
                raise TranslateError('a data .org needs a constant address')
            return None
        if directive not in ('', '.rs'):
            raise TranslateError('only names, .rs and .org can follow .memory here')
        if len(labels) > 1:
            raise TranslateError('one name per data line')
        if not labels and not directive:
            return None
        if self.data_counter is None:
            raise TranslateError('the data address is unknown: give the data an .org')
        text = ''
        if labels:
            name = self.canonical[fold(labels[0][1])]
            text = '%s\t=\t0x%04x' % (name, self.data_counter)
        if directive == '.rs':
            size = evaluate(operands)
            if size is None:
                raise TranslateError('.rs needs a constant size')
            self.data_counter += size
        return (text + comment) or None

    def reset_jump(self):
        """A jump from the reset address to the entry, for code placed elsewhere."""
        if not self.reset_vector or not self.entry or not self.code_origin:
            return []
        if self.code_origin < 3:
            raise TranslateError('code origin %d leaves no room for the reset jump'
                                 % self.code_origin, self.code_origin_line)
        return ['; reset jump to the entry label',
                '\t.org\t0x0000',
                '\tljmp\t%s' % self.entry]


def translate_text(data, reset_vector=False):
    """Translate Quillet's output (bytes) into sdas8051 source (bytes)."""
    # Quillet writes CR LF; ASM lines may carry bytes 128 to 255 unchanged.
    lines = data.decode('latin-1').replace('\r', '').split('\n')
    if lines and lines[-1] == '':
        lines.pop()
    out = Translator(lines, reset_vector).translate()
    return ('\n'.join(out) + '\n' if out else '').encode('latin-1')


def argument_parser():
    parser = ToolParser(
        prog='quillet-sdas',
        description="Translate the 8051 assembly file that quillet writes into source "
                    "for SDCC's sdas8051, one output line per input line.",
        epilog='Exit status: 0 translated, 1 the input cannot be read or translated, '
               'or a usage error.')
    parser.add_argument('input', metavar='INPUT',
                        help="quillet's assembly file ('-': standard input)")
    parser.add_argument('output', metavar='OUTPUT', nargs='?', default='-',
                        help="the sdas8051 source to write (default '-': standard output)")
    parser.add_argument('--reset-vector', action='store_true',
                        help='append a jump from address 0 to the entry label when the code '
                             'starts elsewhere')
    parser.add_argument('--version', action='version', version='%(prog)s ' + VERSION)
    return parser


def write_beside(path, data):
    """Write data to path through a file beside it, renamed over path only
    once the whole of it is written: a failure never leaves a file that
    looks complete."""
    if os.path.exists(path) and not os.path.isfile(path):
        # A device or a pipe is written as it is, never replaced.
        with open(path, 'wb') as output:
            output.write(data)
        return
    folder, name = os.path.split(os.path.abspath(path))
    handle, temporary = tempfile.mkstemp(prefix='.' + name + '.', suffix='.part', dir=folder)
    try:
        with os.fdopen(handle, 'wb') as output:
            output.write(data)
        umask = os.umask(0)
        os.umask(umask)
        os.chmod(temporary, 0o666 & ~umask)
        os.replace(temporary, path)
    except BaseException:
        os.unlink(temporary)
        raise


def remove_stale_output(input_path, output_path):
    """Remove the output of an earlier run, which must not pass for the
    translation that failed (never the input itself, nor a device)."""
    if output_path == '-' or not os.path.isfile(output_path):
        return
    try:
        if input_path != '-' and os.path.samefile(input_path, output_path):
            return
        os.unlink(output_path)
    except OSError:
        pass


def main(argv=None):
    parser = argument_parser()
    try:
        args = parser.parse_args(argv)
    except SystemExit as leaving:
        # argparse ends with 2 on a usage error; every tool here uses 1.
        return 1 if leaving.code else 0
    name = '<stdin>' if args.input == '-' else args.input
    try:
        if args.input == '-':
            data = sys.stdin.buffer.read()
        else:
            with open(args.input, 'rb') as handle:
                data = handle.read()
    except OSError as error:
        sys.stderr.write('%s: error: %s\n' % (name, error.strerror or error))
        return 1
    try:
        text = translate_text(data, args.reset_vector)
    except TranslateError as error:
        where = name if error.line is None else '%s:%d' % (name, error.line)
        sys.stderr.write('%s: error: %s\n' % (where, error.text))
        remove_stale_output(args.input, args.output)
        return 1
    try:
        if args.output == '-':
            sys.stdout.buffer.write(text)
            sys.stdout.buffer.flush()
        else:
            write_beside(args.output, text)
    except OSError as error:
        sys.stderr.write('%s: error: %s\n' % (args.output, error.strerror or error))
        return 1
    return 0
