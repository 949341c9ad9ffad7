"""Loop variables kept in registers of bank 0 while their FOR loop runs.

A loop's region runs from the FOR line's store of its variable V to the
NEXT's jump back to the loop head, contiguous in the text. Where control
enters it only by falling in at that store or by the jump back, and nothing
it runs (the subroutines it calls, to their returns, and the runtime's
routines) touches V's byte but the region's own accesses, V lives in a
register R meanwhile: the store becomes mov R,a, each load and store of V
in the region reads or writes R, and every way out writes R back to V's
byte. The other rules then make add a,R, inc R and cjne R,#K,L of them.

A flag register F holds the number of the innermost region the program is
in, 0 outside (whoever reads it sets it to 0 before the run): set on
entering a region once R holds V, restored on each way out once V's byte
holds R. A subroutine called from a region keeps F, so no region calls
into another one. At any stop, then, each variable is where F says, or
where the instruction at the program counter, when it sets F, is about to
say (between the load of R and the setting of F at a region's entry).

R and F are registers that no line of the file names; a file that may
reach any register of the bank by a way the model cannot see (an @r0 or
@r1, a write to PSW or SP, a direct address it cannot read, an equate)
gets no promotion, and neither does code for the debugger, which may stop
at every line and read or set every variable in memory.
"""

import re

from ..sdas import BIT_ADDRESSABLE, EQUATE, JUMPS, PREDEFINED, evaluate, split_comment
from . import model
from .model import A, DPTR, FLAGS, BRANCH, CALL, COMMUTATIVE, JUMP, OPAQUE, RETURN
from .program import BLANK, DATA_NAME, INSTR, LABELS, ORIGIN, OTHER, TEXT, Line, code_fields, \
    fold
from .values import states

LOOP_HEAD = re.compile(r'\.N[0-9a-f]{4,}\Z')
# The runtime's routines a region may call: they touch no variable.
RUNTIME = ('print', 'read', 'title')
# The registers taken, the flag first. R0 and R1 are left out: they are
# the pointers of @r0 and @r1, and the two bytes a stack that overflows
# past the top of internal RAM writes before s51 stops it. The low ones go
# first: a RETURN without GOSUB on the empty stack takes R7 and R6 for its
# address, which must stay what they are without the optimiser (the
# runner tells such a return by where it lands).
CHOICES = ('r2', 'r3', 'r4', 'r5', 'r6', 'r7')
RELATIVE = ('sjmp', 'jz', 'jnz', 'jc', 'jnc', 'cjne', 'djnz', 'jb', 'jnb', 'jbc')
# Instructions whose first operand they only read.
READS_FIRST = ('push', 'cjne', 'jb', 'jnb', 'jz', 'jnz', 'jc', 'jnc', 'movx', 'movc')
PLAIN_OPERANDS = ('a', 'ab', 'c', 'dptr', '@dptr', '@a+dptr', 'pc')
# PSW, SP and the bank-select bits RS0 and RS1 (PSW.3, PSW.4) by address.
BANK_SWITCHES = {0xd0: 'psw', 0x81: 'sp', 0xd3: 'rs0', 0xd4: 'rs1'}


class Home:
    """A promoted region: its number, V, R, the region around it (or None),
    its lines (Line objects) and the lines its calls run."""

    __slots__ = ('number', 'variable', 'register', 'outer', 'members', 'called', 'head')

    def __init__(self, number, variable, register, outer, members, called, head):
        self.number, self.variable, self.register = number, variable, register
        self.outer, self.members, self.called = outer, members, called
        self.head = head        # the loop head's label

    def held(self):
        """(variable, register) of this region and of every region around it."""
        home, pairs = self, []
        while home is not None:
            pairs.append((home.variable, home.register))
            home = home.outer
        return tuple(pairs)


# -- what the whole file allows ------------------------------------------

def instruction_fields(line):
    """(mnemonic folded, operand texts) of any line's code, or None."""
    fields = code_fields(line.text)
    if fields is None:
        return None
    return fields[0], [piece.strip() for piece in fields[1]]


def named_registers(program):
    """The numbers of the bank's registers that lines of the file name, or
    None where a line may reach any of them unseen."""
    named = set()
    for line in program.lines:
        if line.text is None or line.kind in (BLANK, LABELS, TEXT):
            continue
        if EQUATE.match(split_comment(line.text)[0]):
            return None
        fields = instruction_fields(line)
        if fields is None:
            continue
        mnemonic, operands = fields
        if mnemonic.startswith('.'):
            continue        # data and placement: no register of the bank
        for position, text in enumerate(operands):
            written = (position == 0 and mnemonic not in READS_FIRST) or mnemonic in ('xch', 'xchd')
            found = operand_registers(mnemonic, text, position == len(operands) - 1, written)
            if found is None:
                return None
            named |= found
    return named


def operand_registers(mnemonic, text, last, written):
    """The registers of the bank an operand names (a set), or None when it
    may name any: an indirect one, a bank switch or SP written, a direct
    address that is not a known register."""
    folded = text.lower()
    if folded in ('@r0', '@r1'):
        return None
    if folded in model.BANK:
        return {int(folded[1])}
    if re.fullmatch(r'ar[0-7]', folded):
        return {int(folded[2])}
    if folded.startswith('#') or folded in PLAIN_OPERANDS or (last and mnemonic in JUMPS):
        return set()
    value = evaluate(text)
    if value is not None:
        if 0 <= value <= 7:
            return {value}
        return None if written and value in BANK_SWITCHES else set()
    base, _, bit = folded.partition('.')
    if bit:
        if base.upper() not in BIT_ADDRESSABLE:
            return None
        return None if written and base == 'psw' and bit in ('3', '4') else set()
    if folded.upper() in PREDEFINED:
        return None if written and folded in BANK_SWITCHES.values() else set()
    return None


def free_registers(program):
    named = named_registers(program)
    if named is None:
        return []
    return [name for name in CHOICES if int(name[1]) not in named]


def variable_names(program):
    """{folded name: (name as declared, address or None)} of the data segment."""
    names, address = {}, None
    for line in program.lines:
        if line.text == 'start:':
            break
        match, origin = DATA_NAME.match(line.text or ''), ORIGIN.match(line.text or '')
        if match:
            names[fold(match.group(1))] = (match.group(1), address)
            address = None if address is None else address + 1
        elif origin:
            address = evaluate(origin.group(1))
    return names


def library_memory_is_its_own(program, names):
    """True when every movx of the code the model does not follow uses
    DPTR just loaded with an address that is no variable's."""
    addresses = {address for _, address in names.values() if address is not None}
    lines = program.lines
    for index, line in enumerate(lines):
        if line.editable or line.text is None or line.kind != OTHER:
            continue
        fields = instruction_fields(line)
        if not fields or fields[0] != 'movx':
            continue
        if not own_address(lines, index, names, addresses):
            return False
    return True


def own_address(lines, index, names, addresses):
    """Whether DPTR at the movx on line index was loaded, on the lines just
    before (no label between), with an address no variable has."""
    for earlier in range(index - 1, -1, -1):
        line = lines[earlier]
        if line.text is None or line.kind == BLANK:
            continue
        if line.labels:
            return False
        fields = instruction_fields(line)
        if fields is None:
            continue
        mnemonic, operands = fields
        folded = [op.lower() for op in operands]
        if mnemonic == 'mov' and folded[:1] == ['dptr'] and len(operands) == 2 \
                and operands[1].startswith('#'):
            target = operands[1][1:].strip()
            value = evaluate(target)
            if value is not None:
                return value not in addresses
            return fold(target) not in names
        if mnemonic == 'movx' or not any(op in ('dptr', 'dpl', 'dph') for op in folded):
            if mnemonic in JUMPS or mnemonic in ('ret', 'reti'):
                return False
            continue
        return False
    return False


def library_names(program):
    """The folded names the lines the model does not follow use."""
    used = set()
    for line in program.lines:
        if not line.editable and line.text is not None and line.kind not in (BLANK, LABELS,
                                                                             TEXT):
            used.update(fold(name) for name in line.names())
    return used


def program_labels_named_elsewhere(program):
    """True when a line the model does not follow, or an instruction that is
    no jump or call, names one of the program's labels."""
    for line in program.lines:
        if line.text is None or line.kind in (BLANK, LABELS, TEXT):
            continue
        if line.editable and line.effect.kind in (JUMP, BRANCH, CALL):
            continue
        if any(program.target(name) is not None for name in line.names()):
            return True
    return False


# -- one loop --------------------------------------------------------------

class Context:
    """What the promotions of one pass share."""

    def __init__(self, program, registers):
        self.program = program
        self.flag = registers[0]
        self.registers = registers[1:]
        self.names = variable_names(program)
        self.library_used = library_names(program)
        self.library_safe = library_memory_is_its_own(program, self.names)
        self.numbers = {}        # held pairs -> region number
        self.write_backs = set()  # the lines that write a variable back, as inserted
        self.refresh()

    def refresh(self):
        program = self.program
        self.users = {}
        for index, line in enumerate(program.lines):
            for name in line.names():
                self.users.setdefault(fold(name), []).append(index)
        self.known = {}
        for run in program.runs():
            self.known.update(states(program, run))
        self.reached = reachable(program)

    def variable_at(self, index):
        state = self.known.get(index)
        return state.variable() if state is not None else None


def following_lines(program, index):
    """Where control goes from line index: its successors, and the next
    line after a call or an instruction the model does not know."""
    line = program.lines[index]
    targets = list(program.succ[index][0])
    if line.kind == INSTR and line.effect.kind == CALL:
        target = program.target(line.effect.target)
        if target is not None:
            targets.append(target)
    if line.kind in (INSTR, OTHER) and (line.kind == OTHER or line.effect.kind == OPAQUE):
        targets.append(index + 1)
    return [target for target in targets if target < len(program.lines)]


def reachable(program):
    """The lines control may reach from the entry label."""
    start = next((index for index, line in enumerate(program.lines)
                  if 'start' in [fold(name) for name in line.labels]), 0)
    seen, work = set(), [start]
    while work:
        index = work.pop()
        if index not in seen:
            seen.add(index)
            work.extend(following_lines(program, index))
    return seen


def address_unread(program, load):
    """True when no path from the load of DPTR on line load reads DPTR
    before loading it again (a port read or write does not read it, nor a
    library routine, which is handed A alone; a return goes back behind
    the call followed)."""
    seen, work = set(), following_lines(program, load)
    while work:
        index = work.pop()
        if index in seen:
            continue
        seen.add(index)
        line = program.lines[index]
        if line.kind == OTHER:
            return False
        if line.kind == INSTR:
            effect = line.effect
            if effect.kind == RETURN:
                continue
            if effect.kind == OPAQUE:
                if not harmless(line):
                    return False
            elif effect.kind != CALL and effect.reads & DPTR:
                return False
            if effect.writes & DPTR == DPTR and effect.kind == model.PLAIN:
                continue
        work.extend(following_lines(program, index))
    return True


def for_store(program, head):
    """The FOR line's store of its variable before the loop head: the last
    movx @dptr,a before it, with nothing but the limit's code between."""
    for index in range(head - 1, -1, -1):
        line = program.lines[index]
        if line.kind == BLANK:
            continue
        if not line.editable or line.effect.kind not in (model.PLAIN, CALL):
            return None
        if line.mnemonic == 'movx' and [op.lower() for op in line.operands] == ['@dptr', 'a']:
            return index
    return None


def harmless(line):
    """An instruction the model does not know that reads or writes a special
    function register only (PORT = X, X = PORT)."""
    ops = [op.strip().lower() for op in line.operands]
    if line.mnemonic != 'mov' or len(ops) != 2 or 'a' not in ops:
        return False
    other = ops[1] if ops[0] == 'a' else ops[0]
    return other.upper() in PREDEFINED and other not in ('psw', 'sp')


def names_variable(line, variable):
    """True when line names the variable other than as mov dptr,#V."""
    ops = [op.strip().lower() for op in line.operands]
    if line.mnemonic == 'mov' and ops[:1] == ['dptr']:
        return False
    return any(fold(name) == variable for name in line.names())


def check_line(context, index, variable, inside):
    """None when line index may run while V is in its register: it is no
    line the model does not follow, no return, and it touches memory only
    at variables' addresses. Else 'access' for a movx of V, 'plain'."""
    line = context.program.lines[index]
    if line.kind in (BLANK, TEXT, LABELS):
        return 'plain'
    if line.kind != INSTR:
        return None
    kind = line.effect.kind
    if kind == OPAQUE and not harmless(line):
        return None
    if kind == RETURN and inside:
        return None
    if names_variable(line, variable):
        return None
    if line.mnemonic == 'movx':
        found = context.variable_at(index)
        if found is None:
            return None
        return 'access' if found == variable else 'plain'
    if kind == CALL and context.program.target(line.effect.target) is None:
        if fold(line.effect.target) not in RUNTIME or not context.library_safe \
                or variable in context.library_used:
            return None
    return 'plain'


def called_lines(context, entries, low, high, variable):
    """The lines the subroutines at entries run (followed through their
    jumps and calls to their returns), or None when one of them may touch
    V, runs a promoted region, or lies in low .. high."""
    program = context.program
    seen, work = set(), list(entries)
    while work:
        index = work.pop()
        if index in seen or (program.end is not None and index >= program.end):
            continue        # past the program's end: the runtime's end, checked as a whole
        seen.add(index)
        if low <= index <= high or any(program.lines[index] in home.members
                                       for home in program.homes):
            return None
        if check_line(context, index, variable, inside=False) != 'plain':
            return None
        line = program.lines[index]
        targets, leaves = program.succ[index]
        if line.kind == INSTR:
            effect = line.effect
            if effect.kind == RETURN:
                continue
            if effect.kind == OPAQUE:       # a port read or write: goes on
                work.append(index + 1)
                continue
            if effect.kind in (JUMP, BRANCH) and program.target(effect.target) is None:
                return None
            if effect.kind == CALL and program.target(effect.target) is not None:
                work.append(program.target(effect.target))
        if leaves and index + 1 != len(program.lines) and index + 1 != program.end:
            return None
        work.extend(targets)
    return seen


def private_label(context, target, low, high):
    """True when the label line target is reached only by jumps from low ..
    high, and not by falling in from the line before it."""
    program = context.program
    for name in program.lines[target].labels:
        if any(not low <= user <= high for user in context.users.get(fold(name), [])):
            return False
    before = target - 1
    while before >= 0 and program.lines[before].kind == BLANK:
        before -= 1
    line = program.lines[before] if before >= 0 else None
    return (line is not None and low <= before <= high and line.kind == INSTR
            and line.effect.kind == JUMP)


def plan_region(context, head):
    """What promoting the loop at head needs, or None where it is not safe."""
    program = context.program
    lines = program.lines
    label = lines[head].labels[0]
    users = context.users.get(fold(label), [])
    if len(users) != 1 or users[0] <= head:
        return None
    back = users[0]
    if not (lines[back].editable and lines[back].effect.kind in (JUMP, BRANCH)):
        return None
    store = for_store(program, head)
    if store is None:
        return None
    variable = context.variable_at(store)
    if variable is None or store not in context.reached:
        return None
    region = set(lines[store:back + 1])
    outer = None
    for home in program.homes:
        shared = home.members & region
        if shared and shared != region:
            return None     # regions overlap without one holding the other
        if shared and (outer is None or len(home.members) < len(outer.members)):
            outer = home
        if home.called & region:
            return None
    taken = {register for _, register in outer.held()} if outer else set()
    if outer and variable in {name for name, _ in outer.held()}:
        return None
    free = [register for register in context.registers if register not in taken]
    if not free:
        return None
    accesses, exits, calls = [], [], []
    for index in range(store, back + 1):
        line = lines[index]
        if line.kind == LABELS:
            for name in line.labels:
                for user in context.users.get(fold(name), []):
                    if not store <= user <= back or lines[user].effect.kind == CALL:
                        return None
            continue
        found = check_line(context, index, variable, inside=True)
        if found is None:
            return None
        if found == 'access':
            accesses.append(index)
        if line.kind != INSTR:
            continue
        effect = line.effect
        target = program.target(effect.target) if effect.target else None
        if effect.kind == CALL and target is not None:
            calls.append(target)
        elif effect.kind in (JUMP, BRANCH):
            if target is None:
                return None
            if not store <= target <= back:
                if effect.kind == BRANCH:
                    return None
                exits.append(index)
    called = called_lines(context, calls, store, back, variable)
    if called is None:
        return None
    return Plan(context, store, back, variable, accesses, exits, outer, free[0],
                {lines[index] for index in called}, label)


class Plan:
    """A promotion worked out: the lines to change and those to insert."""

    def __init__(self, context, store, back, variable, accesses, exits, outer, register,
                 called, head):
        self.head = head
        self.context, self.store, self.back, self.variable = context, store, back, variable
        self.accesses, self.exits, self.outer = accesses, exits, outer
        self.register, self.called = register, called
        self.held = ((variable, register),) + (outer.held() if outer else ())
        numbers = context.numbers
        self.number = numbers.get(self.held, len(numbers) + 1)
        self.outer_number = outer.number if outer else 0

    def flag_lines(self):
        """(the line setting F on entry, the line restoring it on the way out)."""
        flag = self.context.flag
        if self.number == self.outer_number + 1:
            return 'inc\t' + flag, 'dec\t' + flag
        return ('mov\t%s,#%d' % (flag, self.number), 'mov\t%s,#%d' % (flag, self.outer_number))

    def write_back(self):
        spelled = self.context.names[self.variable][0]
        return ['mov\ta,' + self.register, 'mov\tdptr,#' + spelled, 'movx\t@dptr,a',
                self.flag_lines()[1]]

    def insertions(self):
        """{position: texts} of the lines to insert before each position,
        or None when a way out cannot take the write-back."""
        program = self.context.program
        lines = program.lines
        places = {self.store + 1: [self.flag_lines()[0]]}
        ways = []
        for index in self.exits:
            target = program.target(lines[index].effect.target)
            if private_label(self.context, target, self.store, self.back):
                ways.append((target + 1, target))
            else:
                ways.append((self.before_write_backs(index), target))
        if lines[self.back].effect.kind == BRANCH:
            following = self.back + 1
            ways.append((following, following))
        for position, reads_from in ways:
            if reads_from < len(lines) and program.live_in[reads_from] & (A | DPTR):
                return None
            places.setdefault(position, self.write_back())
        return places

    def before_write_backs(self, index):
        """Where a write-back goes before the jump on line index: before the
        write-backs of the regions around this one that the jump leaves too,
        so that the innermost region's variable is written back first and
        the flag steps out region by region."""
        lines = self.context.program.lines
        position = index
        while position > self.store + 1 and (lines[position - 1].kind == BLANK
                                             or lines[position - 1] in self.context.write_backs):
            position -= 1
        while lines[position].kind == BLANK and position < index:
            position += 1
        return position

    def fits(self, places):
        """True when every relative jump still reaches its target with the
        lines inserted."""
        from .rules import bytes_between
        program = self.context.program
        sizes = {position: sum(Line('\t' + text, '', True).effect.size for text in texts)
                 for position, texts in places.items()}
        for index, line in enumerate(program.lines):
            if not (line.editable and line.mnemonic in RELATIVE
                    and line.effect.kind in (JUMP, BRANCH)):
                continue
            target = program.target(line.effect.target)
            if target is None:
                continue
            if target > index:
                span = bytes_between(program, index + 1, target)
                grown = sum(size for position, size in sizes.items() if index < position <= target)
                distance = None if span is None else span + grown
            else:
                span = bytes_between(program, target, index)
                grown = sum(size for position, size in sizes.items() if target < position <= index)
                distance = None if span is None else -(span + grown) - line.effect.size
            if distance is None or not -128 <= distance <= 127:
                return False
        return True

    def pays(self, places):
        """True when the promotion is expected to make the code no larger,
        and so, on a pass through the loop, no slower: each load of V's
        address in the region goes (3 bytes, 2 cycles), the FOR's store
        becomes two bytes, the NEXT's step one byte shorter; each
        write-back costs 6 bytes and 6 cycles, setting F by a mov instead
        of inc and dec 2 bytes more."""
        lines = self.context.program.lines
        spelled = '#' + self.variable
        loads = sum(1 for line in lines[self.store + 1:self.back + 1]
                    if line.editable and line.mnemonic == 'mov'
                    and [op.strip().lower() for op in line.operands] == ['dptr', spelled])
        gain = 3 * loads + 2 + 1 - 6 * (len(places) - 1)
        if not self.flag_lines()[0].startswith('inc'):
            gain -= 2
        return gain >= 0

    def apply(self):
        program = self.context.program
        lines = program.lines
        places = self.insertions()
        if places is None or not self.fits(places) or not self.pays(places):
            return None
        lines[self.store].replace('mov', self.register, 'a')
        for index in self.accesses:
            if index == self.store:
                continue
            ops = [op.strip().lower() for op in lines[index].operands]
            if ops == ['a', '@dptr']:
                lines[index].replace('mov', 'a', self.register)
            else:
                lines[index].replace('mov', self.register, 'a')
        members = set(lines[self.store:self.back + 1])
        end = lines[self.store].end
        for position in sorted(places, reverse=True):
            new = [Line('\t' + text, end, True) for text in places[position]]
            if position != self.store + 1:
                self.context.write_backs.update(new)
            lines[position:position] = new
            if program.end is not None and position <= program.end:
                program.end += len(new)
            if self.store < position <= self.back:
                members.update(new)
        self.context.numbers[self.held] = self.number
        return Home(self.number, self.variable, self.register, self.outer, members,
                    self.called, self.head)


# -- the rule ----------------------------------------------------------------

def loop_homes(program):
    """FOR loops whose variable can live in a register while they run get
    it there; worked out once, on the code as the compiler wrote it."""
    if program.debug or program.homes is not None:
        return 0
    program.homes = []
    registers = free_registers(program)
    if len(registers) < 2 or program_labels_named_elsewhere(program):
        return 0
    context = Context(program, registers)
    program.home_flag = context.flag
    heads = [line for line in program.lines
             if line.kind == LABELS and LOOP_HEAD.match(line.labels[0])]
    changed = 0
    for head in heads:
        plan = plan_region(context, program.lines.index(head))
        home = plan.apply() if plan else None
        if home is None:
            continue
        program.homes.append(home)
        program.analyse()
        drop_unread_addresses(program, home)
        context.refresh()
        changed += 1
    return changed


def drop_unread_addresses(program, home):
    """The loads of DPTR in the region (and the FOR's, before it) that
    only the accesses now in R read go at once, before other rules build on
    the address they load."""
    dropped = 0
    lines = program.lines
    first = min(index for index, line in enumerate(lines) if line in home.members)
    before = first - 1
    while before > 0 and lines[before].kind == BLANK:
        before -= 1
    for index, line in enumerate(lines):
        if ((line in home.members or index == before) and line.editable and line.mnemonic == 'mov'
                and [op.strip().lower() for op in line.operands][:1] == ['dptr']
                and address_unread(program, index)):
            line.delete()
            dropped += 1
    if dropped:
        program.analyse()


def homes_found(program):
    """{'flag': F's number, 'regions': {number: ((variable as declared,
    register number), ...)}, 'loops': {loop head label folded, without its
    dot: variable as declared}} for the runner (the FOR line no longer
    loads its variable's address), or None when no loop's variable is in a
    register."""
    if not program.homes:
        return None
    names = variable_names(program)
    regions, loops = {}, {}
    for home in program.homes:
        regions[home.number] = tuple((names[variable][0], int(register[1]))
                                     for variable, register in home.held())
        loops[home.head[1:].lower()] = names[home.variable][0]
    return {'flag': int(program.home_flag[1]), 'regions': regions, 'loops': loops}


# -- the forms registers allow -----------------------------------------------

def shapes(program, indices):
    return [program.lines[i].mnemonic + ' ' + ','.join(op.strip().lower()
                                                       for op in program.lines[i].operands)
            for i in indices]


def register_forms(program):
    """What a register of the bank allows where A went through before:
        mov a,R / inc a / mov R,a      ->  inc R / mov a,R   (dec alike)
        mov a,R / cjne a,#K,L          ->  cjne R,#K,L  (A read by nothing after)
        mov b,a / mov a,R / OP a,b     ->  OP a,R  (OP commutative, B read by nothing after)
        mov a,#K / mov R,a             ->  mov R,#K  (A read by nothing after)"""
    changed = 0
    for run in program.runs():
        for position in range(len(run) - 1):
            window = run[position:position + 3]
            if rewrite_register_form(program, window):
                changed += 1
                break
    if changed:
        program.analyse()
    return changed


def rewrite_register_form(program, window):
    lines = [program.lines[i] for i in window]
    texts = shapes(program, window)
    first = texts[0].split(' ', 1)
    second = texts[1].split(' ', 1)
    if first[0] == 'mov' and first[1].startswith('a,r') and first[1][2:] in model.BANK:
        register = first[1][2:]
        if len(window) == 3 and texts[1] in ('inc a', 'dec a') \
                and texts[2] == 'mov %s,a' % register:
            lines[0].replace(texts[1].split()[0], register)
            lines[1].replace('mov', 'a', register)
            lines[2].delete()
            return True
        if second[0] == 'cjne' and second[1].startswith('a,#') \
                and not program.live_out(window[1]) & A:
            operands = [op.strip() for op in lines[1].operands]
            lines[1].replace('cjne', register, operands[1], operands[2])
            lines[0].delete()
            return True
    if len(window) == 3 and texts[0] == 'mov b,a' and second[0] == 'mov' \
            and second[1].startswith('a,r') and second[1][2:] in model.BANK:
        operation = texts[2].split(' ', 1)
        if operation[0] in COMMUTATIVE and operation[1] == 'a,b' \
                and not program.live_out(window[2]) & model.B:
            lines[2].replace(operation[0], 'a', second[1][2:])
            lines[0].delete()
            lines[1].delete()
            return True
    if first[0] == 'mov' and first[1].startswith('a,#') and second[0] == 'mov' \
            and second[1].endswith(',a') and second[1][:-2] in model.BANK \
            and not program.live_out(window[1]) & A:
        lines[1].replace('mov', second[1][:-2], lines[0].operands[1].strip())
        lines[0].delete()
        return True
    return False


def next_compare(program):
    """The NEXT's test, clr c / dec a / subb a,#K / jnz L, where neither A
    nor a flag is read after it: A - 1 - K is not zero exactly when A is not
    K + 1 (modulo 256), so it is cjne a,#K+1,L."""
    changed = 0
    for run in program.runs():
        for position in range(len(run) - 3):
            window = run[position:position + 4]
            texts = shapes(program, window)
            if not (texts[0] == 'clr c' and texts[1] == 'dec a' and texts[2].startswith('subb a,#')
                    and texts[3].split(' ')[0] == 'jnz'):
                continue
            value = evaluate(texts[2][len('subb a,#'):])
            if value is None or program.live_out(window[3]) & (A | FLAGS):
                continue
            lines = [program.lines[i] for i in window]
            lines[3].replace('cjne', 'a', '#%d' % ((value + 1) & 0xff),
                             lines[3].operands[0].strip())
            for line in lines[:3]:
                line.delete()
            changed += 1
    if changed:
        program.analyse()
    return changed
