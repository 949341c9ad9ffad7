"""Random Quillet BASIC programs for the editing tools' tests.

tricky(rng): a program the compiler reads without a syntax error, written to
trouble a lexer: any letter case, names that begin with keywords, numbers
run into words (1TO), leading zeros, numbers past 65535, several lines on
one physical line, statements over several lines, CR LF, REM/TITLE/ASM text
full of keywords and numbers. Its jumps need not land anywhere.
tricky(rng, renumberable=True): the same, but its lines ascend, are all
below 32768, and every jump lands on one of them (GOTO and GOSUB with
leading zeros or not, THEN without).

runnable(rng): a program that runs to its end on the simulator and prints
what it computed: forward IF jumps, GOSUBs to subroutines behind the main
part, FOR loops, READ; its numbered lines ascend.
"""

REGISTERS = ['B', 'ACC', 'PSW', 'SP', 'DPL', 'DPH', 'P0', 'P1', 'P2', 'P3', 'IP', 'IE',
             'TMOD', 'TCON', 'T2CON', 'TH0', 'TL0', 'TH1', 'TL1', 'TH2', 'TL2', 'RCAP2H',
             'RCAP2L', 'SCON', 'SBUF', 'PCON']
NAMES = ['X', 'a', 'TOP', 'REMARK', 'GOTO10', 'ENDX', 'B2', 'MEMO', 'P4', 'DPTR', 'FORX',
         'IFF', 'MEM', 'TITLEX', 'ASM1', 'x1F', 'Then2', 'rem0']
ROUTINES = ['DELAY[', 'B[', 'PRINT[', 'MEMO[', 'x1[', 'rem[']
RAW_TEXT = [' GOTO 10', ':PRINT 20', ' then 0030 ; : ', '', '\tnop', ' REM 5 GOSUB 7',
            ' [x] = (1) , 2', ' 65536 MEM[1:2]']


def cased(rng, word):
    return ''.join(char.upper() if rng.random() < 0.5 else char.lower() for char in word)


def number(rng, largest=70000):
    value = rng.choice([rng.randrange(0, 100), rng.randrange(0, 40000), rng.randrange(0, largest)])
    return '0' * rng.choice([0, 0, 0, 1, 2]) + str(value)


class Writer:
    """Joins tokens with random white space where the tokens allow it."""

    def __init__(self, rng):
        self.rng = rng
        self.parts = []

    def separator(self, required):
        choices = [' ', '\t', '\n', '\r\n', '  ']
        if not required:
            choices += ['', '', '']
        return self.rng.choice(choices)

    def token(self, text):
        if self.parts:
            before = self.parts[-1]
            required = (before[-1:].isalnum() and text[:1].isalnum()
                        and not (before.isdigit() and text[:1].isalpha()))
            self.parts.append(self.separator(required))
        self.parts.append(text)

    def raw(self, text, ends_at_semicolon=False):
        """Raw text right after its keyword, then what ends it."""
        self.parts.append(text)
        if ends_at_semicolon and self.rng.random() < 0.5:
            self.parts.append(';')
        else:
            self.parts.append(self.rng.choice(['\n', '\r\n']))

    def text(self):
        return ''.join(self.parts)


def tricky_expr(rng, out, depth=0):
    choice = rng.randrange(9 if depth < 3 else 4)
    if choice == 0:
        out.token(cased(rng, rng.choice(NAMES)))
    elif choice == 1:
        out.token(cased(rng, rng.choice(REGISTERS)))
    elif choice in (2, 3):
        out.token(number(rng))
    elif choice == 4:
        out.token('(')
        tricky_expr(rng, out, depth + 1)
        out.token(')')
    elif choice == 5:
        out.token(cased(rng, 'MEM['))
        tricky_expr(rng, out, depth + 1)
        out.token(':')
        tricky_expr(rng, out, depth + 1)
        out.token(']')
    elif choice == 6:
        out.token(cased(rng, rng.choice(ROUTINES)))
        if rng.random() < 0.6:
            tricky_expr(rng, out, depth + 1)
        out.token(']')
    elif choice == 7:
        out.token('-')
        tricky_expr(rng, out, depth + 1)
    else:
        tricky_expr(rng, out, depth + 1)
        out.token(cased(rng, rng.choice(['+', '-', '*', '/', 'MOD', 'AND', 'OR', 'XOR'])))
        tricky_expr(rng, out, depth + 1)


class AnyTarget:
    """Jump targets for tricky(): any number, or one of the program's lines."""

    def __init__(self, rng, lines=None):
        self.rng = rng
        self.lines = lines

    def __call__(self, keyword):
        if self.lines is None:
            return number(self.rng)
        target = self.rng.choice(self.lines).lstrip('0') or '0'
        if keyword != 'THEN':
            target = '0' * self.rng.choice([0, 0, 1, 3]) + target
        return target


def tricky_statement(rng, out, target):
    kind = rng.randrange(15)
    if kind == 0:
        out.token(cased(rng, rng.choice(NAMES)))
        out.token('=')
        tricky_expr(rng, out)
    elif kind == 1:
        out.token(cased(rng, rng.choice(REGISTERS)))
        out.token('=')
        tricky_expr(rng, out)
    elif kind == 2:
        out.token(cased(rng, 'FOR'))
        out.token(cased(rng, rng.choice(NAMES)))
        out.token('=')
        tricky_expr(rng, out)
        out.token(cased(rng, 'TO'))
        tricky_expr(rng, out)
    elif kind == 3:
        out.token(cased(rng, 'NEXT'))
        out.token(cased(rng, rng.choice(NAMES)))
    elif kind == 4:
        out.token(cased(rng, 'IF'))
        out.token('(')
        tricky_expr(rng, out)
        out.token(rng.choice(['>', '<', '=']))
        tricky_expr(rng, out)
        out.token(')')
        out.token(cased(rng, 'THEN'))
        out.token(target('THEN'))
    elif kind in (5, 6):
        keyword = rng.choice(['GOTO', 'GOSUB'])
        out.token(cased(rng, keyword))
        out.token(target(keyword))
    elif kind == 7:
        out.token(cased(rng, rng.choice(['RETURN', 'END'])))
    elif kind == 8:
        out.token(cased(rng, 'READ'))
        out.token(cased(rng, rng.choice(NAMES)))
        while rng.random() < 0.4:
            out.token(',')
            out.token(cased(rng, rng.choice(NAMES)))
    elif kind == 9:
        out.token(cased(rng, 'PRINT'))
        tricky_expr(rng, out)
        while rng.random() < 0.4:
            out.token(',')
            tricky_expr(rng, out)
        if rng.random() < 0.3:
            out.token(';')
    elif kind in (10, 11, 12):
        keyword = ['TITLE', 'REM', 'ASM'][kind - 10]
        out.token(cased(rng, keyword))
        text = rng.choice(RAW_TEXT)
        if keyword == 'TITLE':
            text = text.replace(';', ' ')
        elif keyword == 'ASM':
            text = ' ; ' + text
        out.raw(text, ends_at_semicolon=keyword == 'TITLE')
    elif kind == 13:
        out.token(cased(rng, 'MEM['))
        tricky_expr(rng, out)
        out.token(':')
        tricky_expr(rng, out)
        out.token(']')
        out.token('=')
        tricky_expr(rng, out)
    else:
        out.token(cased(rng, rng.choice(ROUTINES)))
        if rng.random() < 0.5:
            tricky_expr(rng, out)
        out.token(']')


def tricky(rng, renumberable=False):
    out = Writer(rng)
    count = rng.randrange(1, 25)
    if renumberable:
        values = sorted(rng.sample(range(32768), count))
        lines = ['0' * rng.choice([0, 0, 0, 2]) + str(value) for value in values]
    else:
        lines = [number(rng) for _ in range(count)]
    target = AnyTarget(rng, lines if renumberable else None)
    if rng.random() < 0.2:
        out.token(':')
        tricky_statement(rng, out, target)
    for line in lines:
        out.token(line)
        tricky_statement(rng, out, target)
        while rng.random() < 0.25:
            out.token(':')
            tricky_statement(rng, out, target)
    return out.text().encode('latin-1')


# -- programs that run -------------------------------------------------------

VARIABLES = ['X', 'Y', 'Z', 'COUNT', 'k']


def runnable_value(rng, depth=0):
    if depth > 1 or rng.random() < 0.4:
        return rng.choice(VARIABLES + [str(rng.randrange(256))])
    return '%s %s %s' % (runnable_value(rng, depth + 1), rng.choice(['+', '-', '*', 'AND', 'XOR']),
                         runnable_value(rng, depth + 1))


def runnable(rng):
    """(program bytes, what READ reads)."""
    numbers = []
    number = rng.randrange(1, 50)
    main_count = rng.randrange(4, 12)
    sub_count = rng.randrange(1, 4)
    for _ in range(main_count + 2 * sub_count + 2):
        numbers.append(number)
        number += rng.randrange(1, 40)
    main = numbers[:main_count]
    final = numbers[-1]
    jump_over = numbers[main_count]
    subs = [numbers[main_count + 1 + 2 * index: main_count + 3 + 2 * index]
            for index in range(sub_count)]
    lines = []
    reads = 0
    lines.append('%d %s' % (main[0], ' : '.join('%s = %d' % (name, rng.randrange(256))
                                                for name in VARIABLES)))
    for position, line in enumerate(main[1:], 1):
        kind = rng.randrange(8)
        if kind in (0, 6):
            target = rng.choice(main[position + 1:] + [final])
            text = 'IF (%s %s %s) THEN %d' % (rng.choice(VARIABLES), rng.choice('<>='),
                                              runnable_value(rng), target)
        elif kind in (1, 7):
            text = 'GOSUB %d' % rng.choice(subs)[0]
        elif kind == 2:
            text = 'FOR I = 1 TO %d : PRINT I * %s; : NEXT I' % (rng.randrange(1, 4),
                                                                rng.choice(VARIABLES))
        elif kind == 3:
            text = 'READ %s' % rng.choice(VARIABLES)
            reads += 1
        elif kind == 4:
            text = 'TITLE at %d; : PRINT %s' % (line, runnable_value(rng))
        else:
            text = '%s = %s' % (rng.choice(VARIABLES), runnable_value(rng))
        lines.append('%d %s' % (line, text))
    lines.append('%d GOTO %d' % (jump_over, final))
    for first, second in subs:
        lines.append('%d %s = %s : PRINT %s' % (first, rng.choice(VARIABLES), runnable_value(rng),
                                                 rng.choice(VARIABLES)))
        lines.append('%d RETURN' % second)
    lines.append('%d PRINT %s' % (final, ', '.join(VARIABLES)))
    data = ''.join(line + rng.choice(['\n', '\r\n']) for line in lines).encode()
    given = ' '.join(str(rng.randrange(256)) for _ in range(reads)) + '\n'
    return data, given.encode()
