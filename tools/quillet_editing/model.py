"""The numbered lines of a Quillet BASIC program and the jumps between them.

The program's tokens (lexer) are read by the dialect's grammar, so that
every NUMBER gets its role: a line's own number, the target of a GOTO, GOSUB
or THEN, or a value in an expression. The grammar:

    program   -> { NUMBER statement | ':' statement }
    statement -> VARIABLE '=' expr | SFR '=' expr
               | FOR VARIABLE '=' expr TO expr | NEXT VARIABLE
               | IF '(' expr relop expr ')' THEN NUMBER
               | GOTO NUMBER | GOSUB NUMBER | RETURN
               | READ VARIABLE { ',' VARIABLE } | PRINT expr { ',' expr } [';']
               | TITLE text [';'] | REM text | ASM text
               | MEM[ expr ':' expr ']' '=' expr | ROUTINE [expr] ']' | END
    expr      -> operands joined by, loosest first, OR, XOR, AND, + -,
                 * / MOD, and unary -

A program with syntax errors still gets a model: the error is noted and
reading goes on at the next number that begins a physical line.
"""

import bisect
import sys

from .lexer import Source, number_of, number_value, tokens

# Binary operators by level, loosest first.
LEVELS = (('OR',), ('XOR',), ('AND',), ('+', '-'), ('*', '/', 'MOD'))


# How a syntax error names what was wanted.
WANTED = {'LPAREN': "'('", 'RPAREN': "')'", 'EQ': "'='", 'GT': "'>'", 'LT': "'<'",
          'COMMA': "','", 'NUMBER': 'a number', 'VARIABLE': 'a variable', 'RAW': 'text'}


class Line:
    """A numbered line: its NUMBER token and where its statements end."""

    def __init__(self, token, phys, index):
        self.token = token
        self.phys = phys
        self.index = index          # of its NUMBER in Program.tokens
        self.end = index + 1        # one past its last token

    @property
    def value(self):
        """The number as the compiler keeps it (its label .L<value>)."""
        return number_value(self.token.text)

    @property
    def shown(self):
        """The number without leading zeros, as messages show it."""
        return self.token.text.lstrip('0') or '0'

    @property
    def number(self):
        """The number as written, leading zeros left out."""
        return number_of(self.token.text)

    def __repr__(self):
        return 'Line(%s, phys=%d)' % (self.token.text, self.phys)


class Reference:
    """GOTO n, GOSUB n or THEN n: keyword is that word, target its NUMBER."""

    def __init__(self, keyword, target, line):
        self.keyword = keyword
        self.target = target
        self.line = line

    @property
    def label(self):
        """The label the compiled jump names: by value for GOTO and GOSUB,
        by the digits as written for THEN."""
        if self.keyword == 'THEN':
            return '.L' + self.target.text
        return '.L%d' % number_value(self.target.text)


class Loop:
    """A FOR statement: its keyword, its variable, and the NEXT that closes it."""

    def __init__(self, keyword, variable, line):
        self.keyword = keyword
        self.variable = variable
        self.line = line
        self.next = None


class SyntaxProblem(Exception):
    def __init__(self, token, message):
        super().__init__(message)
        self.token = token
        self.message = message


class Program:
    """What the editing tools know of a program."""

    def __init__(self, data):
        self.source = Source(data)
        self.tokens = tokens(self.source)
        self.lines = []
        self.references = []
        self.loops = []
        self.errors = []         # (token or None at the end, message)
        self.variables = {}      # upper-case name -> [(token, assigned)]
        self.routines = []       # ROUTINE tokens
        self.raw = []            # (keyword token, RAW token)
        self._starts = None
        self._labels = None
        _Reader(self).read()

    def phys(self, token):
        return self.source.phys(token.view_start)

    def index_of(self, token):
        if self._starts is None:
            self._starts = [each.view_start for each in self.tokens]
        return bisect.bisect_left(self._starts, token.view_start)

    def line_of(self, token_index):
        """The numbered line that a token belongs to, or None before the first."""
        found = bisect.bisect_right([line.index for line in self.lines], token_index)
        return self.lines[found - 1] if found else None

    def lines_by_value(self):
        by_value = {}
        for line in self.lines:
            by_value.setdefault(line.value, []).append(line)
        return by_value

    def target_of(self, reference):
        """The line a jump reaches, or None: THEN names its label as written."""
        if self._labels is None:
            self._labels = {}
            for line in self.lines:
                self._labels.setdefault('.L%d' % line.value, line)
        return self._labels.get(reference.label)

    def callers_of(self, line):
        return [reference for reference in self.references
                if self.target_of(reference) is line]


class _Reader:
    """Recursive descent over the tokens; fills a Program."""

    def __init__(self, program):
        self.program = program
        self.tokens = program.tokens
        self.at = 0
        self.line = None

    # -- token access ----------------------------------------------------

    def peek(self):
        return self.tokens[self.at] if self.at < len(self.tokens) else None

    def peek_is(self, *kinds):
        token = self.peek()
        return token is not None and (token.kind in kinds or
                                      (token.kind == 'CHAR' and token.text in kinds))

    def take(self, *kinds):
        token = self.peek()
        if not self.peek_is(*kinds):
            raise SyntaxProblem(token, 'expected %s' % ' or '.join(
                WANTED.get(kind, "'%s'" % kind if len(kind) == 1 else kind) for kind in kinds))
        self.at += 1
        return token

    # -- program -> { NUMBER statement | ':' statement } ------------------

    def read(self):
        # Each parenthesis takes a few frames; the compiler nests far deeper
        # than Python's default allows.
        sys.setrecursionlimit(max(sys.getrecursionlimit(), 20000))
        while self.at < len(self.tokens):
            start = self.at
            try:
                self.numbered_or_continued()
            except SyntaxProblem as problem:
                self.program.errors.append((problem.token, problem.message))
                self.recover(max(self.at, start + 1))
            except RecursionError:
                self.program.errors.append((self.peek(), 'nested too deeply to follow'))
                self.recover(max(self.at, start + 1))
            if self.line is not None:
                self.line.end = self.at

    def numbered_or_continued(self):
        if self.peek_is('NUMBER'):
            token = self.take('NUMBER')
            self.line = Line(token, self.program.phys(token), self.at - 1)
            self.program.lines.append(self.line)
        else:
            self.take(':')
        self.statement()

    def recover(self, at):
        """Go on at the next NUMBER that begins a physical line."""
        self.at = at
        while self.at < len(self.tokens):
            token = self.tokens[self.at]
            before = self.tokens[self.at - 1] if self.at else None
            if token.kind == 'NUMBER' and (
                    before is None or self.program.phys(before) < self.program.phys(token)):
                return
            self.at += 1

    # -- statement ---------------------------------------------------------

    def statement(self):
        token = self.peek()
        if token is None:
            raise SyntaxProblem(None, 'a statement is missing at the end')
        handler = getattr(self, 'statement_' + token.kind.lower(), None)
        if handler is None:
            raise SyntaxProblem(token, 'no statement begins with %r' % token.text)
        handler()

    def statement_variable(self):
        self.variable(self.take('VARIABLE'), True)
        self.take('EQ')
        self.expr()

    def statement_sfr(self):
        self.take('SFR')
        self.take('EQ')
        self.expr()

    def statement_for(self):
        keyword = self.take('FOR')
        variable = self.take('VARIABLE')
        self.variable(variable, True)
        self.take('EQ')
        self.expr()
        self.take('TO')
        self.expr()
        self.program.loops.append(Loop(keyword, variable, self.line))

    def statement_next(self):
        self.take('NEXT')
        variable = self.take('VARIABLE')
        self.variable(variable, True)
        open_loops = [loop for loop in self.program.loops if loop.next is None]
        if open_loops:
            open_loops[-1].next = variable

    def statement_if(self):
        self.take('IF')
        self.take('LPAREN')
        self.expr()
        self.take('GT', 'LT', 'EQ')
        self.expr()
        self.take('RPAREN')
        self.jump('THEN')

    def statement_goto(self):
        self.jump('GOTO')

    def statement_gosub(self):
        self.jump('GOSUB')

    def jump(self, keyword):
        self.take(keyword)
        target = self.take('NUMBER')
        self.program.references.append(Reference(keyword, target, self.line))

    def statement_return(self):
        self.take('RETURN')

    def statement_end(self):
        self.take('END')

    def statement_read(self):
        self.take('READ')
        self.variable(self.take('VARIABLE'), True)
        while self.peek_is('COMMA'):
            self.take('COMMA')
            self.variable(self.take('VARIABLE'), True)

    def statement_print(self):
        self.take('PRINT')
        self.expr()
        while self.peek_is('COMMA'):
            self.take('COMMA')
            self.expr()
        if self.peek_is(';'):
            self.take(';')

    def statement_title(self):
        self.raw_statement('TITLE')
        if self.peek_is(';'):
            self.take(';')

    def statement_rem(self):
        self.raw_statement('REM')

    def statement_asm(self):
        self.raw_statement('ASM')

    def raw_statement(self, keyword):
        token = self.take(keyword)
        self.program.raw.append((token, self.take('RAW')))

    def statement_memref(self):
        self.memory()
        self.take('EQ')
        self.expr()

    def statement_routine(self):
        self.call()

    # -- expressions -------------------------------------------------------

    def expr(self, level=0):
        if level == len(LEVELS):
            return self.unary()
        self.expr(level + 1)
        while self.peek_is(*LEVELS[level]):
            self.at += 1
            self.expr(level + 1)

    def unary(self):
        if self.peek_is('-'):
            self.at += 1
            self.unary()
            return
        token = self.peek()
        if self.peek_is('VARIABLE'):
            self.variable(self.take('VARIABLE'), False)
        elif self.peek_is('SFR', 'NUMBER'):
            self.at += 1
        elif self.peek_is('LPAREN'):
            self.take('LPAREN')
            self.expr()
            self.take('RPAREN')
        elif self.peek_is('MEMREF'):
            self.memory()
        elif self.peek_is('ROUTINE'):
            self.call()
        else:
            raise SyntaxProblem(token, 'a value is missing')

    def memory(self):
        self.take('MEMREF')
        self.expr()
        self.take(':')
        self.expr()
        self.take(']')

    def call(self):
        self.program.routines.append(self.take('ROUTINE'))
        if not self.peek_is(']'):
            self.expr()
        self.take(']')

    def variable(self, token, assigned):
        self.program.variables.setdefault(token.upper, []).append((token, assigned))
