"""unused_routines: library code that nothing can reach is left out.

The compiler copies each library whole behind the program. This rule keeps
of that text what can run or be read: the stretch the program's last line
runs on into, if it does, every stretch after a fixed address (.org: the
reset and interrupt vectors), every stretch whose label a kept line names
(a jump, a call, mov dptr,#label, .dw label, an ASM line of the program,
another library), the labels the runner finds by name, and the stretch
that the last instruction of a kept one runs on into. A stretch runs from
a label (with the comment and blank lines right before it) to the next
label; what is kept of it is kept byte for byte, and so is every line of
the program, every directive and the comment and blank lines right before
one.

Where control or data may go somewhere the text does not name, the whole
text stays: a computed jump (jmp @a+dptr) or a read of code (movc) other
than those of a routine that reads the text stored behind its call (see
InlineTexts), a label in an address expression (label+1, low(label)), a
jump to a number or an expression, ajmp, acall, jmp and call (their
targets must stay in one 2 KB block), a relative jump across an .org (its
distance may grow), a label defined twice, a directive or an instruction
the rule does not know.

A return goes behind a call, as the compiled code's conventions have it
(an address made of constants and pushed for a ret is not followed), and
control that reaches .db data behind a call runs on through it (the text
behind a call of title).
"""

import bisect
import re

from ..sdas import EQUATE, FIELD, TOKEN, evaluate, leading_labels, split_comment, split_operands
from .model import NAME as PLAIN_NAME
from .program import BLANK, COMPILER_LABEL, END_MARKER, INSTRUCTION, LABELS, TEXT, TEXT_BYTE

# Labels the runner and the debugger look up in every image: the simulator
# runtime's idle loop, where a run ends, and the serial runtime's, where
# the UART is left to send its last byte.
RUNNER_LABELS = ('sim_idle', 'serial_idle')

# A line of the compiler's own code: an instruction or a byte of a TITLE's
# text in its layout, the END marker and the blank line before it.
COMPILED = re.compile('|'.join('(?:%s)' % pattern for pattern in (
    INSTRUCTION.pattern, TEXT_BYTE.pattern, re.escape(END_MARKER) + r'\Z', r'\Z')))

# Line kinds.
FILLER, LABEL, DATA, FIXED, ORIGIN, CODE = 'filler', 'label', 'data', 'fixed', 'origin', 'code'

DATA_DIRECTIVES = {'.db', '.dw', '.ds', '.byte', '.word', '.ascii', '.asciz', '.rs'}
# Directives kept wherever they stand; control passes over them.
FIXED_DIRECTIVES = {'.globl', '.module', '.title', '.sbttl', '.list', '.nlist', '.page',
                    '.segment', '.end', '.memory', '.code'}

JUMPS = {'ljmp', 'sjmp'}
BRANCHES = {'jz', 'jnz', 'jc', 'jnc', 'jb', 'jnb', 'jbc', 'cjne', 'djnz'}
CALLS = {'lcall'}
RETURNS = {'ret', 'reti'}
# Jumps and calls whose target must stay in the same 2 KB block, or that
# the assembler may make so.
IN_BLOCK = {'ajmp', 'acall', 'jmp', 'call'}
PLAIN = {'mov', 'movc', 'movx', 'push', 'pop', 'add', 'addc', 'subb', 'inc', 'dec', 'mul',
         'div', 'da', 'anl', 'orl', 'xrl', 'clr', 'cpl', 'rl', 'rlc', 'rr', 'rrc', 'swap',
         'xch', 'xchd', 'setb', 'nop'}
RELATIVE = {'sjmp'} | BRANCHES
COMPUTED = '@a+dptr'

# Direct addresses by name.
DIRECT = {'dpl': 0x82, 'dph': 0x83, 'sp': 0x81, 'acc': 0xe0, 'a': 0xe0}
DPL, DPH, SP, ACC = 0x82, 0x83, 0x81, 0xe0


class Unknown(Exception):
    """Something the rule cannot follow: the whole text stays."""


class Item:
    """One line as the rule sees it: kind, the labels it defines (folded),
    mnemonic (folded), operands (stripped; ops: folded) and, per operand,
    the names in it."""

    __slots__ = ('kind', 'labels', 'mnemonic', 'operands', 'ops', 'names', 'data')

    def __init__(self, kind, labels=(), mnemonic='', operands=(), names=(), data=False):
        self.kind, self.labels = kind, list(labels)
        self.data = data        # in the data area: its labels name variables
        self.mnemonic, self.operands, self.names = mnemonic, list(operands), list(names)
        self.ops = [operand.lower() for operand in self.operands]

    def target(self):
        """The folded name a jump, branch or call goes to ('$': itself)."""
        operand = self.operands[-1] if self.operands else ''
        if not PLAIN_NAME.match(operand):
            raise Unknown('a jump to %r' % operand)
        return operand.lower()

    def falls_through(self):
        if self.kind != CODE:
            return True
        return not (self.mnemonic in JUMPS or self.mnemonic in RETURNS or self.mnemonic == 'jmp')


def operand_names(operand):
    return [match.group() for match in TOKEN.finditer(operand) if match.lastgroup == 'name']


def parse_line(text, area):
    """(the Item of one line, the area after it); area: 'code' or 'data'."""
    code = split_comment(text)[0]
    if not code.strip():
        return Item(FILLER), area
    equate = EQUATE.match(code)
    if equate:
        value = code[equate.end():].strip()
        return Item(FIXED, operands=[value], names=[operand_names(value)]), area
    labels, rest = leading_labels(code)
    labels = [name.lower() for _, name in labels]
    _, mnemonic, operand_text = FIELD.match(rest).groups()
    mnemonic = mnemonic.lower()
    operands = ([piece.strip() for piece in split_operands(operand_text)[::2]]
                if operand_text.strip() else [])
    names = [operand_names(operand) for operand in operands]
    if mnemonic in ('.memory', '.code'):
        area = 'data' if mnemonic == '.memory' else 'code'
    if not mnemonic:
        kind = LABEL if area == 'code' else FIXED
    elif area == 'data' or mnemonic in FIXED_DIRECTIVES:
        kind = FIXED
    elif mnemonic == '.org':
        kind = ORIGIN
    elif mnemonic in DATA_DIRECTIVES:
        kind = DATA
    elif mnemonic.startswith('.'):
        raise Unknown('the directive %s' % mnemonic)
    elif mnemonic in IN_BLOCK and [op.lower() for op in operands] != [COMPUTED]:
        raise Unknown('%s, whose target must stay in its block' % mnemonic)
    elif mnemonic in JUMPS | BRANCHES | CALLS | RETURNS | PLAIN | {'jmp'}:
        kind = CODE
    else:
        raise Unknown('the instruction %s' % mnemonic)
    return Item(kind, labels, mnemonic, operands, names, area == 'data'), area


def address_of(operand):
    """The direct address an operand names, or None."""
    return DIRECT.get(operand.lower(), evaluate(operand))


def library_start(program):
    """The first line that may be library text, unless the caller knows
    where the libraries begin: the program ends with the code of its last
    numbered line, which follows the last label the compiler writes: lines
    in the compiler's layout, then at most one ASM line (ASM takes the rest
    of its line), so the line after them is taken for the program's."""
    if program.library_start is not None:
        return program.library_start
    lines = program.lines
    start = len(lines)
    for index in range(len(lines) - 1, -1, -1):
        text = lines[index].text
        if text is not None and COMPILER_LABEL.match(text):
            start = index + 1
            break
    while start < len(lines) and (lines[start].text is None
                                  or COMPILED.match(lines[start].text)):
        start += 1
    return max(start + 1, program.end)


class Text:
    """The whole file as Items (one Item may stand for several lines of the
    same text), the line each is, the libraries' labels and their stretches."""

    def __init__(self, program, start):
        self.items, self.index = [], []
        filler = Item(FILLER)
        parsed = {}
        area = 'code'
        self.first = None
        for index, line in enumerate(program.lines):
            if line.text is None:
                continue
            if index >= start and self.first is None:
                self.first = len(self.items)
            if line.kind in (BLANK, TEXT):
                item = filler
            elif line.kind == LABELS:
                item = Item(LABEL, [name.lower() for name in line.labels])
            else:
                key = (line.text, area)
                if key not in parsed:
                    parsed[key] = parse_line(line.text, area)
                item, area = parsed[key]
            self.items.append(item)
            self.index.append(index)
        if self.first is None:
            self.first = len(self.items)
        self.label_at = {}          # folded label -> position of its item
        for position, item in enumerate(self.items):
            for name in item.labels:
                if name in self.label_at:
                    raise Unknown('the label %s defined twice' % name)
                self.label_at[name] = position
        # The code labels of the libraries (a data name's line always stays).
        self.library = {name for name, position in self.label_at.items()
                        if position >= self.first and not self.items[position].data}
        self.stretches = self.find_stretches()

    def find_stretches(self):
        """The position at which each library stretch begins, in order."""
        starts = [self.first]
        for position in range(self.first + 1, len(self.items)):
            item = self.items[position]
            if (item.labels and not item.data) or item.kind == ORIGIN:
                begin = position
                while begin - 1 >= starts[-1] and self.items[begin - 1].kind == FILLER:
                    begin -= 1
                if begin > starts[-1]:
                    starts.append(begin)
        return starts

    def stretch_of(self, position):
        return bisect.bisect_right(self.stretches, position) - 1

    def stretch_named(self, name):
        return self.stretch_of(self.label_at[name])

    def positions(self, stretch):
        end = (self.stretches[stretch + 1] if stretch + 1 < len(self.stretches)
               else len(self.items))
        return range(self.stretches[stretch], end)

    def references(self, item):
        """The library labels an item names: each where an operand is that
        name alone (#name too); in an expression, Unknown."""
        found = []
        for operand, names in zip(item.ops, item.names):
            library = [name.lower() for name in names if name.lower() in self.library]
            if not library:
                continue
            if len(names) != 1 or operand.lstrip('#').strip() != library[0]:
                raise Unknown('an address worked out from %s' % library[0])
            found.append(library[0])
        return found

    def check(self):
        """Refuse what could make the kept code go where the rule cannot see."""
        # The .org lines after the entry: code behind one may move towards
        # code before it (an ASM line's .org too: it may go backwards).
        entry = self.label_at.get('start', -1)
        origins = [self.index[position] for position in range(entry + 1, len(self.items))
                   if self.items[position].kind == ORIGIN]
        for position, item in enumerate(self.items):
            if item.kind != CODE:
                continue
            if '@a+pc' in item.ops or (COMPUTED in item.ops and position < self.first):
                raise Unknown('%s %s' % (item.mnemonic, ','.join(item.ops)))
            if item.mnemonic in JUMPS | BRANCHES | CALLS:
                name = item.target()
                if item.mnemonic in RELATIVE and name in self.label_at and origins:
                    low, high = sorted((self.index[self.label_at[name]], self.index[position]))
                    if bisect.bisect_right(origins, high) > bisect.bisect_right(origins, low):
                        raise Unknown('a relative jump across an .org')

    def reached(self):
        """The library stretches that can run or be read."""
        items = self.items
        # Directives make no code: control runs on past one as it reaches it.
        last = next((item for item in reversed(items[:self.first])
                     if item.kind not in (FILLER, FIXED)), None)
        # The program's last line may run on into the libraries.
        work = [0] if last is None or last.falls_through() else []
        work += [self.stretch_named(name) for name in RUNNER_LABELS if name in self.library]
        work += [self.stretch_of(position) for position in range(self.first, len(items))
                 if items[position].kind == ORIGIN]
        # What the program and the fixed lines of the libraries name.
        for position, item in enumerate(items):
            if position < self.first or item.kind in (FIXED, ORIGIN):
                work += [self.stretch_named(name) for name in self.references(item)]
        reached = set()
        while work:
            stretch = work.pop()
            if stretch in reached:
                continue
            reached.add(stretch)
            last = None
            for position in self.positions(stretch):
                item = items[position]
                work += [self.stretch_named(name) for name in self.references(item)]
                if item.kind not in (FILLER, FIXED):
                    last = item
            if (last is None or last.falls_through()) and stretch + 1 < len(self.stretches):
                work.append(stretch + 1)
        return reached


def unused_routines(program):
    """Library stretches nothing reaches go, with their labels (not for the
    debugger, which is given the libraries whole)."""
    if program.debug or program.end is None:
        return 0
    try:
        text = Text(program, library_start(program))
        if text.first >= len(text.items):
            return 0
        text.check()
        reached = text.reached()
        InlineTexts(text).check(reached)
    except Unknown:
        return 0
    removed = 0
    stays = True        # a line before a directive, or the directive itself
    for position in range(len(text.items) - 1, text.first - 1, -1):
        item = text.items[position]
        if item.kind != FILLER:
            stays = item.kind in (FIXED, ORIGIN)
        if not stays and text.stretch_of(position) not in reached:
            program.lines[text.index[position]].delete()
            removed += 1
    if removed:
        program.analyse()
    return removed


# -- routines that read the text behind their call -------------------------

ENTRY_STACK = ('ral', 'rah')    # the return address, its high byte on top
RETURN_ADDRESS = ('rah', 'ral') # DPTR holds it, or an address behind it
ENTRY_DPTR = ('dph', 'dpl')     # DPTR as the caller left it
UNKNOWN = '?'
FAIL = None
MOST_STEPS = 20000


class InlineTexts:
    """A routine such as title reads the bytes stored behind its call and
    goes on behind them: it pops its return address into DPTR first thing
    (pop dph / pop dpl), reads with movc a,@a+dptr, steps with inc dptr,
    calls only routines that keep DPTR and the stack, and leaves with
    jmp @a+dptr where A is 0. Where it is entered only by calls and its
    code has no other way in, that jump goes behind the call and its reads
    stay in the caller's bytes; any other computed jump or read of code is
    Unknown."""

    def __init__(self, text):
        self.text = text
        self.keeping = {}        # folded label -> a call of it keeps DPTR and the stack
        self.readers = {}        # folded label -> the positions of its reading routine
        self.naming = None       # folded name -> the items whose operands name it

    def check(self, reached):
        computed = [position for stretch in sorted(reached)
                    for position in self.text.positions(stretch)
                    if self.text.items[position].kind == CODE
                    and COMPUTED in self.text.items[position].ops]
        if not computed:
            return
        self.naming = {}
        for position, item in enumerate(self.text.items):
            for names in item.names:
                for name in names:
                    self.naming.setdefault(name.lower(), []).append((position, item))
        covered = set()
        for position in computed:
            if position not in covered:
                covered |= self.reader_holding(position)

    def reader_holding(self, position):
        for name in sorted(self.text.library):
            if self.text.label_at[name] <= position:
                body = self.reader(name)
                if body and position in body:
                    return body
        raise Unknown('a computed jump or read of code')

    def reader(self, name):
        if name not in self.readers:
            self.readers[name] = self.find_reader(name)
        return self.readers[name]

    def find_reader(self, name):
        """The positions of the reading routine at label name, or None."""
        items = self.text.items
        entry = self.text.label_at[name]
        if not self.only_called(name) or self.runs_into(entry, ()):
            return None
        first = []
        for position in range(entry, len(items)):
            item = items[position]
            if item.labels and position != entry:
                return None
            if item.kind == CODE:
                first.append((item.mnemonic, item.ops))
                if len(first) == 2:
                    break
            elif item.kind not in (FILLER, LABEL):
                return None
        if first != [('pop', ['dph']), ('pop', ['dpl'])]:
            return None
        body = self.walk(entry, (ENTRY_STACK, UNKNOWN, UNKNOWN, False), 'reader')
        if body is None:
            return None
        # No other way in: the body's labels are named only by its own
        # jumps, and nothing outside it runs on into it.
        for position in body:
            if position == entry:
                continue
            for label in items[position].labels:
                if any(at not in body or user.kind != CODE
                       or user.mnemonic not in JUMPS | BRANCHES
                       for at, user in self.naming.get(label, [])):
                    return None
            if self.runs_into(position, body):
                return None
        return body

    def only_called(self, name):
        return all(item.kind == CODE and item.mnemonic in CALLS and item.target() == name
                   for _, item in self.naming.get(name, []))

    def runs_into(self, position, inside):
        """True when the line before position, outside inside, may run on into it."""
        before = position - 1
        while before >= 0 and self.text.items[before].kind == FILLER:
            before -= 1
        if before < 0 or before in inside:
            return False
        return self.text.items[before].falls_through()

    def keeps(self, name):
        """True when a call of name returns with DPTR and the stack as they were."""
        if name not in self.keeping:
            self.keeping[name] = False      # a call of itself is not proven to
            if name in self.text.library:
                self.keeping[name] = self.walk(
                    self.text.label_at[name], (ENTRY_STACK,) + ENTRY_DPTR + (False,),
                    'keeps') is not None
        return self.keeping[name]

    def walk(self, start, state, mode):
        """Follow the code from start: the positions reached, or None where a
        path does what mode does not allow. A state is (stack, DPH, DPL,
        whether A is 0)."""
        states = {start: state}
        work = [start]
        steps = 0
        while work:
            steps += 1
            if steps > MOST_STEPS:
                return None
            position = work.pop()
            nexts = self.step(position, states[position], mode)
            if nexts is FAIL:
                return None
            for later, after in nexts:
                if later >= len(self.text.items):
                    return None
                known = states.get(later)
                if known is not None:
                    after = join(known, after)
                    if after is FAIL:
                        return None
                if after != known:
                    states[later] = after
                    work.append(later)
        return set(states)

    def step(self, position, state, mode):
        """[(position, state)] after one line, or FAIL."""
        item = self.text.items[position]
        stack, dph, dpl, zero = state
        following = position + 1
        if item.kind in (FILLER, LABEL, FIXED):
            return [(following, state)]
        if item.kind != CODE:
            return FAIL
        name, ops = item.mnemonic, item.ops
        if name in RETURNS:
            if mode == 'keeps' and (name != 'ret' or stack != ENTRY_STACK
                                    or (dph, dpl) != ENTRY_DPTR):
                return FAIL
            return []
        if name == 'jmp':
            if mode == 'reader' and (dph, dpl) == RETURN_ADDRESS and zero:
                return []
            return FAIL
        if name == 'movc':
            if ops != ['a', COMPUTED] or mode != 'reader' or (dph, dpl) != RETURN_ADDRESS:
                return FAIL
            return [(following, (stack, dph, dpl, False))]
        if name in JUMPS | BRANCHES | CALLS:
            return self.flow(item, position, state)
        moved = move(name, ops, stack, dph, dpl)
        if moved is FAIL:
            return FAIL
        stack, dph, dpl = moved
        if (name == 'clr' and ops == ['a']) or (name == 'mov' and ops[:1] == ['a']
                                                 and ops[1:] and ops[1][:1] == '#'
                                                 and evaluate(ops[1][1:]) == 0):
            zero = True
        elif writes_a(name, ops):
            zero = False
        return [(following, (stack, dph, dpl, zero))]

    def flow(self, item, position, state):
        stack, dph, dpl, zero = state
        name = item.mnemonic
        target = item.target()
        if target == '$':
            there = position
        elif target in self.text.library:
            there = self.text.label_at[target]
        else:
            return FAIL
        if name in CALLS:
            if not self.keeps(target):
                return FAIL
            return [(position + 1, (stack, dph, dpl, False))]
        taken = fall = zero
        if name == 'jbc' and accumulator_bit(item.ops[0]):
            taken = fall = False
        if name == 'jz':
            taken = True
        elif name == 'jnz':
            fall = True
        elif name == 'djnz':
            written = address_of(item.ops[0]) if len(item.ops) > 1 else None
            if written == SP:
                return FAIL
            dph = UNKNOWN if written == DPH else dph
            dpl = UNKNOWN if written == DPL else dpl
            if written == ACC:
                taken = fall = False
        if name in JUMPS:
            return [(there, (stack, dph, dpl, taken))]
        return [(there, (stack, dph, dpl, taken)), (position + 1, (stack, dph, dpl, fall))]


def move(name, ops, stack, dph, dpl):
    """(stack, DPH, DPL) after a plain instruction, or FAIL where the stack
    pointer changes other than by push and pop."""
    addresses = [address_of(op) for op in ops]
    if (name in ('push', 'pop') and len(ops) != 1) or (not ops and name != 'nop'):
        return FAIL
    if name == 'push':
        if len(stack) > 16:
            return FAIL
        # Half of an address behind the return address is not followed
        # through the stack: DPTR may have moved on meanwhile.
        value = {DPH: dph, DPL: dpl}.get(addresses[0], UNKNOWN)
        return stack + (UNKNOWN if value in RETURN_ADDRESS else value,), dph, dpl
    if name == 'pop':
        if not stack or addresses[0] == SP:
            return FAIL
        value, stack = stack[-1], stack[:-1]
        if addresses[0] == DPH:
            dph = value
        elif addresses[0] == DPL:
            dpl = value
        return stack, dph, dpl
    if name == 'inc' and ops == ['dptr']:
        return stack, *(RETURN_ADDRESS if (dph, dpl) == RETURN_ADDRESS else (UNKNOWN, UNKNOWN))
    written = addresses[:1] + (addresses[1:2] if name in ('xch', 'xchd') else [])
    if SP in written:
        return FAIL
    if ops[:1] == ['dptr']:
        return stack, UNKNOWN, UNKNOWN
    return (stack, UNKNOWN if DPH in written else dph, UNKNOWN if DPL in written else dpl)


def writes_a(name, ops):
    if name in ('mul', 'div'):
        return True
    if name in ('push', 'cjne') or not ops:
        return False
    return (address_of(ops[0]) == ACC or accumulator_bit(ops[0])
            or (name in ('xch', 'xchd') and ops[1:2] == ['a']))


def accumulator_bit(operand):
    """True when operand may be a bit of A (ACC.n, A.n, E0h to E7h)."""
    base, dot, _ = operand.partition('.')
    return ((dot and address_of(base) == ACC)
            or (address_of(operand) is not None and 0xe0 <= address_of(operand) <= 0xe7))


def join(one, other):
    """What holds on both of two ways, or FAIL where the stacks differ."""
    if one[0] != other[0]:
        return FAIL
    return (one[0], one[1] if one[1] == other[1] else UNKNOWN,
            one[2] if one[2] == other[2] else UNKNOWN, one[3] and other[3])
