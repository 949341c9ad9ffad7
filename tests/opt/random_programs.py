"""Random BASIC programs that always end: jumps go forward only, FOR loops
have small constant bounds and a loop variable nothing else assigns,
subroutines only call subroutines after them, and the main part jumps over
them to the last line. They use every statement: assignments to variables,
MEM and registers, IF with the three relations, GOTO, GOSUB, FOR/NEXT,
READ, PRINT, TITLE, routine calls of the test library and ASM lines.
"""

import random

VARIABLES = ['A', 'B1', 'C', 'D', 'E', 'X', 'Y', 'Z']
LOOP_VARIABLES = ['I', 'J', 'K']
SUBROUTINE_LOOP_VARIABLES = ['L', 'M', 'N']
OPERATORS = ['+', '-', '*', '/', 'MOD', 'AND', 'OR', 'XOR']
ROUTINES_WITH_ARGUMENT = ['TWICE', 'SHOW', 'SETCNT']
ROUTINES_WITHOUT = ['SEVEN', 'TICK', 'STAR']
ASM_LINES = ['\tnop', '\tcpl\tP1.0', '\tmov\tr7,#3', '\tinc\tb', '\tmov\ta,#9']


class Maker:
    def __init__(self, seed):
        self.random = random.Random(seed)
        self.number = 0
        self.lines = []
        self.subroutines = 0
        self.reads = 0

    def pick(self, items):
        return self.random.choice(items)

    def chance(self, percent):
        return self.random.randrange(100) < percent

    # -- expressions -------------------------------------------------------

    def expression(self, depth=0, loops=()):
        roll = self.random.randrange(100)
        if depth >= 3 or roll < 30:
            return self.operand(loops)
        if roll < 80:
            return '%s %s %s' % (self.expression(depth + 1, loops), self.pick(OPERATORS),
                                 self.expression(depth + 1, loops))
        if roll < 86:
            return '(%s)' % self.expression(depth + 1, loops)
        if roll < 90:
            return '-%s' % self.operand(loops)
        if roll < 95:
            return 'MEM[1:%s]' % self.expression(depth + 1, loops)
        if self.chance(50):
            return 'TWICE[%s]' % self.expression(depth + 1, loops)
        return '%s[]' % self.pick(['SEVEN', 'TICK'])

    def operand(self, loops):
        roll = self.random.randrange(100)
        if roll < 45:
            return str(self.random.choice([0, 1, 2, 3, 5, 7, 10, 100, 127, 128, 200, 255,
                                           self.random.randrange(256)]))
        if roll < 92:
            return self.pick(VARIABLES + list(loops))
        # B only: DPTR after a call of title points behind the text, an
        # address that optimising changes.
        return 'B'

    # -- statements --------------------------------------------------------

    def statement(self, loops, later_target):
        roll = self.random.randrange(100)
        if roll < 35:
            return '%s = %s' % (self.pick(VARIABLES), self.expression(0, loops))
        if roll < 45:
            return 'PRINT %s' % ', '.join(self.expression(0, loops)
                                          for _ in range(self.random.randint(1, 3))) + (
                ';' if self.chance(30) else '')
        if roll < 52:
            return 'MEM[1:%s] = %s' % (self.expression(1, loops), self.expression(0, loops))
        if roll < 56 and self.reads < 6:
            self.reads += 1
            return 'READ %s' % ', '.join(self.pick(VARIABLES) for _ in range(self.random.randint(1, 2)))
        if roll < 60:
            return 'TITLE %s' % self.pick(['Hi', 'x', 'ok', '']) + (';' if self.chance(50) else '')
        if roll < 66:
            return '%s[%s]' % (self.pick(ROUTINES_WITH_ARGUMENT), self.expression(1, loops))
        if roll < 69:
            return '%s[]' % self.pick(ROUTINES_WITHOUT)
        if roll < 73:
            return '%s = %s' % (self.pick(['P1', 'B', 'DPL']), self.expression(1, loops))
        if roll < 76:
            return 'ASM' + self.pick(ASM_LINES)
        if roll < 80 and self.subroutine_count:
            return 'GOSUB %s' % self.subroutine_target()
        if later_target is not None and roll < 92:
            relation = self.pick(['>', '<', '='])
            return 'IF (%s %s %s) THEN %d' % (self.expression(1, loops), relation,
                                              self.expression(1, loops), later_target)
        if later_target is not None:
            return 'GOTO %d' % later_target
        return 'REM nothing'

    def subroutine_target(self):
        first = self.current_subroutine + 1
        if first >= self.subroutine_count:
            return None
        return self.subroutine_lines[self.random.randrange(first, self.subroutine_count)]

    # -- blocks ------------------------------------------------------------

    def numbers(self, count):
        """count fresh line numbers (lines need not be numbered in order)."""
        first = self.number + 1
        self.number += count
        return list(range(first, first + count))

    def block(self, size, loops, depth):
        """Lines of a block; jumps inside it go forward to its own lines or
        to its end line (a REM that closes the block)."""
        count = self.random.randint(1, size)
        numbers = self.numbers(count + 1)
        out = []
        for position in range(count):
            number = numbers[position]
            if depth < 2 and self.chance(15):
                out.extend(self.loop(number, loops, depth))
                continue
            statement = self.statement(loops, self.pick(numbers[position + 1:position + 4]))
            if statement == 'GOSUB None':
                statement = 'REM no later subroutine'
            if self.chance(20) and not statement.startswith(('ASM', 'TITLE', 'REM')):
                extra = self.statement(loops, None)
                if not extra.startswith(('ASM', 'TITLE', 'REM', 'GOSUB')):
                    statement = extra + ' : ' + statement
            out.append((number, statement))
        out.append((numbers[-1], 'REM end of block'))
        return out

    def loop(self, number, loops, depth):
        variable = self.pick([v for v in self.loop_variables if v not in loops])
        start = self.random.randint(0, 4)
        limit = start + self.random.randint(0, 3)
        body = self.block(3, loops + (variable,), depth + 1)
        tail = (self.numbers(1)[0], 'NEXT %s' % variable)
        return [(number, 'FOR %s = %d TO %d' % (variable, start, limit))] + body + [tail]

    def program(self):
        self.subroutine_count = self.random.randint(0, 3)
        self.current_subroutine = -1
        self.subroutine_lines = [20000 + n for n in range(self.subroutine_count)]
        self.number = 0
        self.loop_variables = LOOP_VARIABLES
        main = self.block(12, (), 0)
        main.append((self.numbers(1)[0], 'GOTO 30000'))
        subroutines = []
        for index, start in enumerate(self.subroutine_lines):
            # A subroutine's loops must not step the loop variables of its callers.
            self.loop_variables = [name + str(index) for name in SUBROUTINE_LOOP_VARIABLES]
            self.current_subroutine = index
            body = self.block(4, (), 1)
            subroutines += [(start, 'REM subroutine %d' % index)] + body
            subroutines.append((self.numbers(1)[0], 'RETURN'))
        lines = main + subroutines + [(30000, 'REM the end')]
        return ''.join('%d %s\n' % line for line in lines)


def program(seed):
    """The text of random program number seed."""
    return Maker(seed).program()


def program_input(seed):
    """Numbers for the program's READ statements (more than it can read)."""
    maker = random.Random(seed * 7 + 1)
    return (' '.join(str(maker.randrange(256)) for _ in range(2000)) + '\n').encode()
