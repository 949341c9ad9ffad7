"""The tokens of a Quillet BASIC program, exactly as the compiler reads them,
each with the place in the file where it stands.

The compiler reads the file in text mode: every carriage return is dropped
and a Ctrl-Z ends the input. Tokens are matched on what is left (the view);
their offsets are given back in the file's own bytes, so that an editor can
change a token and leave every other byte as it was.

Matching: the longest match wins, letters in any case. A word is a letter
then letters and digits; directly followed by '[' it is a routine call (MEM[
the memory reference), else a keyword or register when it is exactly one,
else a variable. So TOP, REMARK and GOTO10 are variables and PRINT[ is a
routine. REM and ASM take the rest of the line as raw text, TITLE up to a
';' or the line end.
"""

import bisect
import re

CTRL_Z = b'\x1a'

KEYWORDS = ('FOR', 'TO', 'NEXT', 'IF', 'THEN', 'GOTO', 'GOSUB', 'RETURN', 'READ', 'PRINT',
            'TITLE', 'REM', 'MOD', 'AND', 'OR', 'XOR', 'END', 'ASM')
REGISTERS = ('B', 'ACC', 'PSW', 'SP', 'DPL', 'DPH', 'P0', 'P1', 'P2', 'P3', 'IP', 'IE',
             'TMOD', 'TCON', 'T2CON', 'TH0', 'TL0', 'TH1', 'TL1', 'TH2', 'TL2', 'RCAP2H',
             'RCAP2L', 'SCON', 'SBUF', 'PCON')
# Keywords whose statement reads the rest of the line past the token rules,
# and the bytes that end that text (given back to the scanner).
RAW_ENDS = {'REM': b'\n', 'ASM': b'\n', 'TITLE': b';\n'}
SIGNS = {ord('>'): 'GT', ord('<'): 'LT', ord('='): 'EQ', ord('('): 'LPAREN',
         ord(')'): 'RPAREN', ord(','): 'COMMA'}

_KEYWORD_SET = frozenset(KEYWORDS)
_REGISTER_SET = frozenset(REGISTERS)
_TOKEN = re.compile(rb'([ \t\n]+)|([A-Za-z][A-Za-z0-9]*)(\[?)|([0-9]+)|(.)', re.S)


class Token:
    """kind: NUMBER, VARIABLE, SFR, ROUTINE, MEMREF, a keyword (FOR, REM, ...),
    GT, LT, EQ, LPAREN, RPAREN, COMMA, CHAR (any other single byte: + - * /
    : ; ] and the bytes no rule takes) or RAW (the text of REM, ASM, TITLE).
    text: as the compiler sees it (latin-1, carriage returns dropped).
    start, end: byte offsets in the file (end exclusive)."""

    __slots__ = ('kind', 'text', 'start', 'end', 'view_start')

    def __init__(self, kind, text, start, end, view_start):
        self.kind = kind
        self.text = text
        self.start = start
        self.end = end
        self.view_start = view_start

    @property
    def upper(self):
        return self.text.upper()

    def __repr__(self):
        return 'Token(%s, %r, %d..%d)' % (self.kind, self.text, self.start, self.end)


class Source:
    """A program's bytes and the compiler's view of them."""

    def __init__(self, data):
        self.data = data
        cut = data.find(CTRL_Z)
        self.read_end = len(data) if cut < 0 else cut   # bytes past this are never read
        head = data[:self.read_end]
        self.view = head.replace(b'\r', b'')
        # For the k-th carriage return at offset p, p - k view bytes come
        # before it: a view offset i lies in the file at i + (how many of
        # those counts are <= i).
        self._cr_shift = [offset - index for index, offset in
                          enumerate(match.start() for match in re.finditer(b'\r', head))]
        self._newlines = [match.start() for match in re.finditer(b'\n', self.view)]

    def file_offset(self, view_offset):
        return view_offset + bisect.bisect_right(self._cr_shift, view_offset)

    def file_end(self, view_end):
        """The file offset just past the view byte before view_end."""
        return self.file_offset(view_end - 1) + 1 if view_end > 0 else 0

    def phys(self, view_offset):
        """The 1-based physical line of a view offset (lines end at a newline)."""
        return bisect.bisect_left(self._newlines, view_offset) + 1


def tokens(source):
    """All tokens of the source, white space left out, in order."""
    view = source.view
    result = []
    at = 0
    size = len(view)

    def add(kind, begin, end):
        start = source.file_offset(begin)
        result.append(Token(kind, view[begin:end].decode('latin-1'), start,
                            source.file_end(end) if end > begin else start, begin))

    while at < size:
        match = _TOKEN.match(view, at)
        at = match.end()
        if match.group(1):
            continue
        if match.group(2):
            word = match.group(2).upper().decode('latin-1')
            if match.group(3):
                add('MEMREF' if word == 'MEM' else 'ROUTINE', match.start(), at)
            elif word in _KEYWORD_SET:
                add(word, match.start(), at)
                if word in RAW_ENDS:
                    at = raw_text(source, at, RAW_ENDS[word], add)
            else:
                add('SFR' if word in _REGISTER_SET else 'VARIABLE', match.start(), at)
        elif match.group(4):
            add('NUMBER', match.start(), at)
        else:
            add(SIGNS.get(view[match.start()], 'CHAR'), match.start(), at)
    return result


def raw_text(source, at, ends, add):
    """The raw text of REM, ASM or TITLE from view offset at: up to (not
    taking) the first of the ending bytes, or to the end of the input.
    Returns where the scanner goes on."""
    view = source.view
    stop = len(view)
    for byte in ends:
        found = view.find(bytes((byte,)), at)
        if 0 <= found < stop:
            stop = found
    add('RAW', at, stop)
    return stop


def number_of(digits):
    """The number the digits write; past 16 digits (which Python may refuse
    to convert) it stays above 10**16."""
    plain = digits.lstrip('0') or '0'
    return int(plain) if len(plain) <= 16 else 10 ** 16


def number_value(digits):
    """A NUMBER's value as the compiler keeps it: 10**16 is a multiple of
    65536, so the last 16 digits decide it."""
    return signed16(int(digits[-16:]))


def signed16(value):
    """A NUMBER's value as the compiler keeps it: modulo 65536, read as signed."""
    value %= 65536
    return value - 65536 if value >= 32768 else value
