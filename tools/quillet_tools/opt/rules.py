"""The rewrites, one function each: rule(program) -> how many places changed.

Each rule proves its change from the model (what every instruction reads
and writes, liveness, the values a run of instructions holds) and leaves
the code alone where it cannot. None of them makes the code larger, so a
branch that reaches its target keeps reaching it.
"""

from . import model
from .model import A, B, CY, DPTR, FLAGS, JUMP, BRANCH, CALL, RETURN, PLAIN, COMMUTATIVE
from .program import BLANK, LABELS, INSTR, TEXT
from .unused_routines import unused_routines
from .values import HELD, REGISTER_OF, constant, states

STACK_REGISTERS = ('acc', 'b', 'dpl', 'dph')
WITH_IMMEDIATE = ('add', 'addc', 'subb', 'anl', 'orl', 'xrl')
RESOURCE = {'acc': A, 'b': B, 'dpl': model.DPL, 'dph': model.DPH}


def operand_name(register):
    """How an instruction names a register as its operand ('a' for acc)."""
    return 'a' if register == 'acc' else register


def immediate(value):
    kind, text = value
    return '#%d' % text if kind == 'k' else '#' + text


def move(line, target, source):
    """Make line 'mov target,source' for registers (acc, b, dpl, dph) or an
    immediate source ('#...')."""
    line.replace('mov', operand_name(target), operand_name(source))


# -- stack_pairs ---------------------------------------------------------

def stack_pairs(program):
    """push X ... pop Y with no other stack access between: the value goes
    through a register, or is the constant X held, instead of the stack.

    The stack's bytes above its pointer are not read by anything, so the
    pair's only effect is Y := X as X was at the push."""
    changed = 0
    for run in program.runs():
        known = dict(states(program, run))
        pushes = []
        for index in run:
            line = program.lines[index]
            if line.effect.kind == CALL:
                pushes = []
                continue
            register = line.operands[0].strip().lower() if line.operands else None
            if line.mnemonic == 'push' and register in STACK_REGISTERS:
                pushes.append(index)
                continue
            if line.mnemonic == 'pop' and register in STACK_REGISTERS and pushes:
                # One pair per run and pass: the values known along the
                # run change with it.
                if pair_through_registers(program, pushes.pop(), index, known):
                    changed += 1
                    break
                # The pair stays; one around it may still go.
                continue
            if line.effect.reads & model.STACK or line.effect.writes & model.STACK:
                pushes = []
    if changed:
        program.analyse()
    return changed


def pair_through_registers(program, push, pop, known):
    lines = program.lines
    source = lines[push].operands[0].strip().lower()
    target = lines[pop].operands[0].strip().lower()
    between = [lines[i] for i in range(push + 1, pop) if lines[i].kind == INSTR]
    written = 0
    touched = 0
    for line in between:
        written |= line.effect.writes
        touched |= line.effect.writes | line.effect.reads
    value = known[push].get(REGISTER_OF[source])
    if value is not None and known[pop].get(REGISTER_OF[target]) == value:
        # The target already holds the value pushed.
        lines[push].delete()
        lines[pop].delete()
    elif value and value[0] in ('k', 'imm'):
        lines[push].delete()
        move(lines[pop], target, immediate(value))
    elif not written & RESOURCE[source]:
        lines[push].delete()
        if source == target:
            lines[pop].delete()
        else:
            move(lines[pop], target, source)
    elif not touched & RESOURCE[target]:
        move(lines[push], target, source)
        lines[pop].delete()
    elif (source == target == 'acc' and not touched & B
          and not program.live_out(pop) & B):
        # A through B instead of the stack: as long, and faster.
        move(lines[push], 'b', 'acc')
        move(lines[pop], 'acc', 'b')
    else:
        return False
    return True


# -- dead_instructions ---------------------------------------------------

def dead_instructions(program):
    """An instruction whose results nothing reads, and that has no other
    effect, is dropped. Reads of external memory stay (an address may be a
    device), except that redundant_loads drops those of variables."""
    changed = 0
    for index, line in enumerate(program.lines):
        if not line.editable or line.effect.kind != PLAIN:
            continue
        effect = line.effect
        if effect.writes & model.EFFECTS or effect.reads & (model.XRAM | model.STACK):
            continue
        if not effect.writes & program.live_out(index):
            line.delete()
            changed += 1
    if changed:
        program.analyse()
    return changed


# -- redundant_loads -----------------------------------------------------

def redundant_loads(program):
    """A load of a value the register already holds, or a store of the value
    a variable already holds, is dropped; also past a line label that no
    line names (not for the debugger, which may change them there)."""
    changed = 0
    # What a register holds is known on past a line label that nothing
    # names: only the line before leads there. The loads dropped are in the
    # label's own line, so no code moves across it.
    for run in program.runs(across_unused_labels=True):
        for index, state in states(program, run):
            line = program.lines[index]
            if is_redundant(line, state):
                line.delete()
                changed += 1
    if changed:
        program.analyse()
    return changed


def is_redundant(line, state):
    ops = [op.strip().lower() for op in line.operands]
    if line.mnemonic == 'mov' and len(ops) == 2:
        target, source = HELD.get(ops[0]), HELD.get(ops[1])
        if ops[0] == 'dptr' and ops[1].startswith('#'):
            after = state.copy()
            after.dptr(ops[1][1:])
            return (state.get('dpl') is not None and state.get('dpl') == after.get('dpl')
                    and state.get('dph') == after.get('dph'))
        if target and ops[1].startswith('#'):
            return state.get(target) == constant(ops[1][1:])
        if target and source:
            return state.get(target) is not None and state.get(target) == state.get(source)
    if line.mnemonic == 'clr' and ops == ['c']:
        return state.get('c') == ('k', 0)
    if line.mnemonic == 'movx':
        name = state.variable()
        if not name or state.memory.get(name) is None:
            return False
        if ops == ['a', '@dptr']:
            return state.get('a') == state.memory[name]
        if ops == ['@dptr', 'a']:
            return state.get('a') == state.memory[name]
    return False


# -- immediate_operands --------------------------------------------------

def immediate_operands(program):
    """An operand B that holds a known constant is written as the constant
    (add a,#1), and a constant left operand of a commutative operator moves
    to the right (mov a,#K / add a,b becomes mov a,b / add a,#K), so that
    the loads feeding them can go."""
    changed = 0
    for run in program.runs():
        previous = None
        for index, state in states(program, run):
            line = program.lines[index]
            ops = [op.strip().lower() for op in line.operands]
            value = state.get('b')
            if (line.mnemonic in WITH_IMMEDIATE and ops == ['a', 'b'] and value
                    and value[0] in ('k', 'imm')):
                line.replace(line.mnemonic, 'a', immediate(value))
                changed += 1
            elif (line.mnemonic == 'cjne' and ops[:2] == ['a', 'b'] and value
                  and value[0] in ('k', 'imm')):
                line.replace('cjne', 'a', immediate(value), line.operands[2].strip())
                changed += 1
            elif (line.mnemonic in COMMUTATIVE and ops == ['a', 'b'] and previous is not None
                  and is_constant_load(program.lines[previous])):
                load = program.lines[previous]
                value = load.operands[1].strip()
                load.replace('mov', 'a', 'b')
                line.replace(line.mnemonic, 'a', value)
                changed += 1
            previous = index
    if changed:
        program.analyse()
    return changed


def is_constant_load(line):
    ops = [op.strip().lower() for op in line.operands]
    return line.mnemonic == 'mov' and len(ops) == 2 and ops[0] == 'a' and ops[1].startswith('#')


# -- compare_jumps -------------------------------------------------------

def compare_jumps(program):
    """subb a,X / jnz L with the carry clear and neither A nor the flags read
    afterwards becomes cjne a,X,L, and subb a,X / jz L becomes xrl a,X /
    jz L (the clr c before them then goes as dead); xrl a,X / jnz L with
    neither A nor the carry read afterwards becomes cjne a,X,L."""
    changed = 0
    for run in program.runs():
        known = dict(states(program, run))
        for position, index in enumerate(run[:-1]):
            line, following = program.lines[index], program.lines[run[position + 1]]
            ops = [op.strip().lower() for op in line.operands]
            if (line.mnemonic == 'xrl' and len(ops) == 2 and ops[0] == 'a'
                    and (ops[1] == 'b' or ops[1].startswith('#'))
                    and following.mnemonic == 'jnz'
                    and not program.live_out(run[position + 1]) & (A | CY)):
                line.replace('cjne', 'a', line.operands[1].strip(),
                             following.operands[0].strip())
                following.delete()
                changed += 1
                break
            if not (line.mnemonic == 'subb' and len(ops) == 2 and ops[0] == 'a'
                    and (ops[1] == 'b' or ops[1].startswith('#'))):
                continue
            if following.mnemonic not in ('jz', 'jnz') or known[index].get('c') != ('k', 0):
                continue
            if program.live_out(run[position + 1]) & (A | FLAGS):
                continue
            if following.mnemonic == 'jnz':
                target = following.operands[0].strip()
                line.replace('cjne', 'a', line.operands[1].strip(), target)
                following.delete()
            else:
                # Zero exactly when equal, as the difference is.
                line.replace('xrl', 'a', line.operands[1].strip())
            changed += 1
            break
    if changed:
        program.analyse()
    return changed


# -- loop_limits ---------------------------------------------------------

def loop_limits(program):
    """NEXT of a FOR loop whose limit on the stack is a known constant K:
    the limit stays on the stack while the loop runs instead of being popped
    and pushed back on every pass, the test compares with #K, and the pass
    that leaves the loop pops it, as before:

        pop b / dec a / xrl a,b / jz X / C: push b / jmp N / X:
    becomes
        dec a / xrl a,#K / jnz N / C: pop b / X:

    (with a jump to X after the pop where X does not follow), where B is not
    read at the loop head and nothing else names C."""
    from .stack import stack_states
    changed = 0
    known = None
    for index, line in enumerate(program.lines):
        if not (line.editable and line.mnemonic == 'pop' and line.operands
                and line.operands[0].strip().lower() == 'b'):
            continue
        if known is None:
            known = stack_states(program)
        state = known[index]
        if not state or not state[0] or not state[0][-1]:
            continue
        if rewrite_loop_limit(program, index, state[0][-1][1]):
            changed += 1
            known = None
            program.analyse()
    return changed


def rewrite_loop_limit(program, pop, limit):
    lines = program.lines
    body, index = [], pop
    while True:
        index = program.next_instruction(index)
        if index is None or lines[index].kind != INSTR or not lines[index].editable:
            return False
        if lines[index].mnemonic == 'jz':
            break
        effect = lines[index].effect
        if (effect.kind != PLAIN or (effect.reads | effect.writes) & model.STACK
                or effect.writes & B):
            return False
        body.append(index)
    test = index
    exit_label = lines[test].operands[0].strip()
    push = first_instruction_at(program, test + 1)
    if push is None or lines[push].text.strip().split() != ['push', 'b'] \
            or not lines[push].editable:
        return False
    between = [i for i in range(test + 1, push) if lines[i].kind == LABELS]
    if any(program.used(i) for i in between):
        return False
    back = first_instruction_at(program, push + 1)
    if back is None or not (lines[back].editable and lines[back].effect.kind == JUMP):
        return False
    falls_to_exit = exit_label.lower() in labels_before_next_instruction(program, back)
    if not falls_to_exit and program.target(exit_label) is None:
        return False
    head = program.target(lines[back].effect.target)
    if head is None or program.live_in[head] & B:
        return False
    if not reaches(program, test, lines[back].effect.target):
        return False
    uses_of_b = []
    for i in body:
        ops = [op.strip() for op in lines[i].operands]
        if [op.lower() for op in ops[1:]] == ['b'] and lines[i].mnemonic in WITH_IMMEDIATE:
            uses_of_b.append((i, ops[0]))
        elif lines[i].effect.reads & B:
            return False
    for i, first in uses_of_b:
        lines[i].replace(lines[i].mnemonic, first, '#%d' % limit)
    lines[pop].delete()
    lines[test].replace('jnz', lines[back].operands[0].strip())
    lines[push].replace('pop', 'b')
    if falls_to_exit:
        lines[back].delete()
    else:
        lines[back].replace('ljmp', exit_label)
    return True


# -- signed_compare ------------------------------------------------------

# The compiler's signed tests of IF, after the subtraction A - B (B = right):
# jump to L when left > right, or when left < right; S is the label that
# the test skips to when the relation does not hold.
GREATER = ['jz S', 'mov c,210', 'mov 247,c', 'xrl a,b', 'anl a,#128']
LESS = ['mov c,210', 'mov 247,c', 'xrl a,b', 'anl a,#128']


def instructions_after(program, index, count):
    """The next count instruction lines after index, with nothing but blank
    lines between them, or None."""
    found = []
    for later in range(index + 1, len(program.lines)):
        if len(found) == count:
            break
        line = program.lines[later]
        if line.kind == BLANK:
            continue
        if not line.editable:
            return None
        found.append(later)
    return found if len(found) == count else None


def shape(line, skip):
    """An instruction as 'mnemonic operands', with the label skip shown as S."""
    ops = [op.strip().lower() for op in line.operands]
    if ops and skip is not None and ops[-1] == skip.lower():
        ops[-1] = 'S'
    return (line.mnemonic + ' ' + ','.join(ops)).strip()


def variable_signed_compare(program, index, lines, relation):
    """X against a variable Y in B, both with their sign bits flipped:
    X' - Y' borrows exactly when X < Y; X' - Y' - 1 does not borrow exactly
    when X > Y. Returns whether the carry means that the relation holds."""
    program.lines[index].replace('xrl', 'a', '#128')
    if relation == '<':
        program.lines[lines[0]].replace('xrl', 'b', '#128')
        program.lines[lines[1]].replace('subb', 'a', 'b')
        rest = lines[2:-1]
    else:
        program.lines[lines[0]].replace('xrl', 'b', '#128')
        program.lines[lines[1]].replace('setb', 'c')
        program.lines[lines[2]].replace('subb', 'a', 'b')
        rest = lines[3:-1]
    for later in rest:
        program.lines[later].delete()
    return relation == '<'


def signed_compare(program):
    """The signed IF (X > K) and IF (X < K): X and K with their sign bits
    flipped compare as unsigned bytes, so against a constant an addition
    sets the carry exactly when the relation holds (xrl a,#128 / add a,#N /
    jc L instead of ten instructions), and against a variable a subtraction
    of the flipped bytes does; where A, B and the flags are dead after."""
    changed = 0
    for run in program.runs():
        known = dict(states(program, run))
        for index in run:
            if rewrite_signed_compare(program, index, known[index]):
                changed += 1
                break
    if changed:
        program.analyse()
    return changed


def rewrite_signed_compare(program, index, state):
    line = program.lines[index]
    ops = [op.strip().lower() for op in line.operands]
    right = state.get('b')
    if line.mnemonic != 'subb' or len(ops) != 2 or ops[0] != 'a' or state.get('c') != ('k', 0):
        return False
    if not right or right[0] != 'k':
        if ops[1] != 'b':
            return False
        right = None    # a variable right operand, in B
    elif ops[1] != 'b' and constant(ops[1][1:] if ops[1].startswith('#') else '') != right:
        return False
    flipped = right[1] ^ 0x80 if right else None
    for relation, pattern in (('>', GREATER), ('<', LESS)):
        lines = instructions_after(program, index, len(pattern) + 1)
        if not lines:
            continue
        skip = None
        if relation == '>':
            first = program.lines[lines[0]]
            skip = first.operands[0].strip() if first.mnemonic == 'jz' else None
        if [shape(program.lines[i], skip) for i in lines[:len(pattern)]] != pattern:
            continue
        test = lines[len(pattern)]
        test_line = program.lines[test]
        target = test_line.operands[0].strip() if test_line.operands else ''
        # Either the jump taken when the relation holds, with the skip label
        # right behind it, or the jump to the skip label when it fails.
        holds = {'>': 'jz', '<': 'jnz'}[relation]
        fails = {'>': 'jnz', '<': 'jz'}[relation]
        if test_line.mnemonic == holds and (
                skip is None or skip.lower() in labels_before_next_instruction(program, test)):
            jump_when_holds = True
        elif test_line.mnemonic == fails and (skip is None or skip.lower() == target.lower()):
            jump_when_holds = False
        else:
            continue
        if program.live_out(test) & (A | B | FLAGS):
            continue
        if right is None:
            carry_holds = variable_signed_compare(program, index, lines, relation)
        else:
            if relation == '>' and flipped == 0xff or relation == '<' and flipped == 0:
                continue    # never holds: left as it is
            # Carry after the addition: '>' when X' > K', '<' when X' < K' (no carry).
            addend = 0xff - flipped if relation == '>' else 0x100 - flipped
            carry_holds = relation == '>'
            line.replace('xrl', 'a', '#128')
            program.lines[lines[0]].replace('add', 'a', '#%d' % addend)
            for later in lines[1:len(pattern)]:
                program.lines[later].delete()
        test_line.replace('jc' if carry_holds == jump_when_holds else 'jnc', target)
        return True
    return False


# -- cheaper_forms -------------------------------------------------------

def cheaper_forms(program):
    """Shorter or faster instructions for the same effect where the flags
    they differ in are dead: mov a,#0 -> clr a; add a,#1 -> inc a;
    add a,#255 -> dec a; clr c / subb a,#K -> add a,#-K; mov dpl,#L next to
    mov dph,#H -> mov dptr,#H*256+L; dec a / xrl a,#K / jz -> xrl a,#K+1 / jz;
    mov b,a / pop acc / add a,b -> pop b / add a,b; cjne a,#0,L -> jnz L."""
    changed = 0
    for run in program.runs():
        known = dict(states(program, run))
        for position, index in enumerate(run):
            line = program.lines[index]
            if line.text is None:
                continue
            ops = [op.strip().lower() for op in line.operands]
            flags_dead = not program.live_out(index) & FLAGS
            value = constant(ops[1][1:]) if len(ops) == 2 and ops[1].startswith('#') else None
            if line.mnemonic == 'mov' and ops[0] == 'a' and value == ('k', 0):
                line.replace('clr', 'a')
            elif line.mnemonic == 'add' and ops[0] == 'a' and value == ('k', 1) and flags_dead:
                line.replace('inc', 'a')
            elif line.mnemonic == 'add' and ops[0] == 'a' and value == ('k', 255) and flags_dead:
                line.replace('dec', 'a')
            elif line.mnemonic == 'add' and ops[0] == 'a' and value == ('k', 0) and flags_dead:
                line.delete()
            elif (line.mnemonic == 'subb' and ops[0] == 'a' and value and value[0] == 'k'
                  and known[index].get('c') == ('k', 0) and flags_dead):
                if value[1] == 0:
                    line.delete()
                else:
                    line.replace('add', 'a', '#%d' % (-value[1] & 0xff))
            elif position + 1 < len(run) and merge_dptr(line, program.lines[run[position + 1]]):
                pass
            elif position + 1 < len(run) and fold_step_into_test(program, run[position:position + 3]):
                pass
            elif position + 2 < len(run) and swap_operands(program, run[position:position + 3]):
                pass
            elif (line.mnemonic == 'cjne' and ops[:2] == ['a', '#0']
                  and not program.live_out(index) & CY):
                line.replace('jnz', line.operands[2].strip())
            else:
                continue
            changed += 1
    if changed:
        program.analyse()
    return changed


def fold_step_into_test(program, indices):
    """dec a / xrl a,#K / jz L (or jnz), A read by nothing after: xrl a,#K+1
    is zero exactly when A - 1 is K. Likewise inc a with K - 1, and
    dec a / cjne a,#K,L where neither A nor the carry is read after."""
    step, test = (program.lines[i] for i in indices[:2])
    ops = [op.strip().lower() for op in test.operands]
    if not (step.mnemonic in ('inc', 'dec') and [op.strip().lower() for op in step.operands]
            == ['a'] and len(ops) >= 2 and ops[0] == 'a' and ops[1].startswith('#')):
        return False
    value = constant(ops[1][1:])
    offset = 1 if step.mnemonic == 'dec' else -1
    if value[0] != 'k':
        return False
    folded = '#%d' % ((value[1] + offset) & 0xff)
    if test.mnemonic == 'xrl' and len(ops) == 2 and len(indices) == 3 and \
            program.lines[indices[2]].mnemonic in ('jz', 'jnz'):
        if program.live_out(indices[2]) & A:
            return False
        test.replace('xrl', 'a', folded)
    elif test.mnemonic == 'cjne' and len(ops) == 3:
        if program.live_out(indices[1]) & (A | CY):
            return False
        test.replace('cjne', 'a', folded, test.operands[2].strip())
    else:
        return False
    step.delete()
    return True


def swap_operands(program, indices):
    """mov b,a / pop acc / OP a,b for a commutative OP, B read by nothing
    after: pop b / OP a,b gives the same A (and the pop b then usually goes
    by stack_pairs)."""
    move_line, pop_line, operation = (program.lines[i] for i in indices)
    if not ([op.strip().lower() for op in move_line.operands] == ['b', 'a']
            and move_line.mnemonic == 'mov' and pop_line.mnemonic == 'pop'
            and [op.strip().lower() for op in pop_line.operands] == ['acc']
            and operation.mnemonic in COMMUTATIVE
            and [op.strip().lower() for op in operation.operands] == ['a', 'b']):
        return False
    if program.live_out(indices[2]) & B:
        return False
    move_line.delete()
    pop_line.replace('pop', 'b')
    return True


def merge_dptr(line, following):
    pair = {}
    for each in (line, following):
        ops = [op.strip().lower() for op in each.operands]
        if each.mnemonic != 'mov' or len(ops) != 2 or ops[0] not in ('dpl', 'dph'):
            return False
        value = constant(ops[1][1:]) if ops[1].startswith('#') else None
        if not value or value[0] != 'k':
            return False
        pair[ops[0]] = value[1]
    if len(pair) != 2:
        return False
    line.replace('mov', 'dptr', "#h'%04x" % (pair['dph'] << 8 | pair['dpl']))
    following.delete()
    return True


# -- unread_pushes -------------------------------------------------------

def unread_pushes(program):
    """A push whose byte only one pop ever takes, into a register nothing
    reads after it (the constant limit of a FOR loop once loop_limits has
    done its work): both go, as the stack's bytes in between are read by
    nothing that the model does not follow (stack.push_owners). The pairs
    found go together: taking one out leaves the proof of the others as it
    was (their bytes keep their places from the top, and a register dead
    after a pop that goes stays dead)."""
    from .stack import push_owners
    changed = 0
    for pop, push in sorted(push_owners(program).items()):
        lines = program.lines
        if not (lines[pop].editable and lines[push].editable):
            continue
        register = lines[pop].operands[0].strip().lower()
        if program.live_out(pop) & RESOURCE[register]:
            continue
        lines[push].delete()
        lines[pop].delete()
        changed += 1
    if changed:
        program.analyse()
    return changed


# -- constant_steps ------------------------------------------------------

def constant_steps(program):
    """mov a,#K where A holds K - 1 or K + 1 becomes inc a or dec a, which
    leave the flags as mov does; also past a line label that nothing names
    (not for the debugger)."""
    changed = 0
    for run in program.runs(across_unused_labels=True):
        for index, state in states(program, run):
            line = program.lines[index]
            if not is_constant_load(line):
                continue
            value, held = constant(line.operands[1].strip()[1:]), state.get('a')
            if value[0] != 'k' or not held or held[0] != 'k':
                continue
            if value[1] == (held[1] + 1) & 0xff:
                line.replace('inc', 'a')
            elif value[1] == (held[1] - 1) & 0xff:
                line.replace('dec', 'a')
            else:
                continue
            changed += 1
    if changed:
        program.analyse()
    return changed


# -- next_address --------------------------------------------------------

def next_address(program):
    """mov dptr,#Y where DPTR holds the address of the variable declared
    right before Y becomes inc dptr (a byte instead of three, no flag)."""
    changed = 0
    for run in program.runs():
        for index, state in states(program, run):
            line = program.lines[index]
            ops = [op.strip().lower() for op in line.operands]
            if not (line.mnemonic == 'mov' and ops[:1] == ['dptr'] and len(ops) == 2
                    and ops[1].startswith('#')):
                continue
            current = state.variable()
            if current is not None and state.following.get(current) == ops[1][1:].strip():
                line.replace('inc', 'dptr')
                changed += 1
    if changed:
        program.analyse()
    return changed


# -- operand_order -------------------------------------------------------

LOAD_PAIR = ['mov dptr,#', 'movx a,@dptr', 'mov b,a', 'mov dptr,#', 'movx a,@dptr']


def operand_order(program):
    """X OP Y for a commutative OP with both operands variables, stored to X
    right after: the operands are loaded the other way round, so that DPTR
    already holds X for the store, where B (then Y instead of X) is read by
    nothing after:
        mov dptr,#X / movx a,@dptr / mov b,a / mov dptr,#Y / movx a,@dptr /
        OP a,b / mov dptr,#X
    becomes the same with X and Y exchanged and without the last load."""
    changed = 0
    for run in program.runs():
        for position in range(len(run) - len(LOAD_PAIR) - 1):
            indices = run[position:position + len(LOAD_PAIR) + 2]
            lines = [program.lines[i] for i in indices]
            texts = [line.mnemonic + ' ' + ','.join(op.strip().lower() for op in line.operands)
                     for line in lines]
            if not all(text.startswith(shape) if shape.endswith('#') else text == shape
                       for text, shape in zip(texts, LOAD_PAIR)):
                continue
            first, second = (texts[i].split('#', 1)[1] for i in (0, 3))
            operation, store = lines[5], texts[6]
            if not (first in program.variables and second in program.variables
                    and operation.mnemonic in COMMUTATIVE
                    and [op.strip().lower() for op in operation.operands] == ['a', 'b']
                    and store == 'mov dptr,#' + first
                    and not program.live_out(indices[5]) & B):
                continue
            x, y = lines[0].operands[1].strip(), lines[3].operands[1].strip()
            lines[0].replace('mov', 'dptr', y)
            lines[3].replace('mov', 'dptr', x)
            lines[6].delete()
            changed += 1
            break
    if changed:
        program.analyse()
    return changed


# -- exchange_through_b --------------------------------------------------

def exchange_through_b(program):
    """push acc / I... / mov b,a / pop acc, where I neither reads nor writes B
    nor touches the stack: A is kept in B meanwhile and exchanged at the
    end (mov b,a / I... / xch a,b), which leaves A and B as the pair did."""
    changed = 0
    for run in program.runs():
        for position, index in enumerate(run):
            line = program.lines[index]
            if not (line.mnemonic == 'push' and
                    [op.strip().lower() for op in line.operands] == ['acc']):
                continue
            for later in range(position + 1, len(run) - 1):
                each = program.lines[run[later]]
                effect = each.effect
                ops = [op.strip().lower() for op in each.operands]
                following = program.lines[run[later + 1]]
                if (each.mnemonic == 'mov' and ops == ['b', 'a'] and following.mnemonic == 'pop'
                        and [op.strip().lower() for op in following.operands] == ['acc']):
                    line.replace('mov', 'b', 'a')
                    each.delete()
                    following.replace('xch', 'a', 'b')
                    changed += 1
                    break
                if effect.kind != PLAIN or (effect.reads | effect.writes) & (B | model.STACK):
                    break
            if changed:
                break
    if changed:
        program.analyse()
    return changed


# -- held_operand --------------------------------------------------------

HELD_PAIR = ['mov dptr,#', 'movx a,@dptr', 'mov b,a', 'mov dptr,#', 'movx a,@dptr', 'xch a,b']


def held_operand(program):
    """X in A and Y in B, where A already holds Y's value (just stored):
        mov dptr,#X / movx a,@dptr / mov b,a / mov dptr,#Y / movx a,@dptr / xch a,b
    becomes mov b,a / mov dptr,#X / movx a,@dptr, where DPTR (then X instead
    of Y) is read by nothing after; also past a line label nothing names
    (not for the debugger)."""
    changed = 0
    for run in program.runs(across_unused_labels=True):
        known = dict(states(program, run))
        for position in range(len(run) - len(HELD_PAIR) + 1):
            indices = run[position:position + len(HELD_PAIR)]
            lines = [program.lines[i] for i in indices]
            texts = [line.mnemonic + ' ' + ','.join(op.strip().lower() for op in line.operands)
                     for line in lines]
            if not all(text.startswith(shape) if shape.endswith('#') else text == shape
                       for text, shape in zip(texts, HELD_PAIR)):
                continue
            if any(program.lines[i].kind == LABELS for i in range(indices[0], indices[-1])):
                continue
            first, second = (texts[i].split('#', 1)[1] for i in (0, 3))
            state = known[indices[0]]
            held = state.get('a')
            if not (first in program.variables and second in program.variables
                    and held is not None and state.memory.get(second) == held
                    and not program.live_out(indices[-1]) & DPTR):
                continue
            x = lines[0].operands[1].strip()
            lines[0].replace('mov', 'b', 'a')
            lines[1].replace('mov', 'dptr', x)
            lines[2].replace('movx', 'a', '@dptr')
            for line in lines[3:]:
                line.delete()
            changed += 1
            break
    if changed:
        program.analyse()
    return changed


# -- constant_folding ----------------------------------------------------

# Operations on A that change no flag (parity follows A), on the byte v and
# the constant k of their operand.
FOLDED = {
    'cpl': lambda v, k: ~v, 'inc': lambda v, k: v + 1, 'dec': lambda v, k: v - 1,
    'rl': lambda v, k: v << 1 | v >> 7, 'rr': lambda v, k: v >> 1 | v << 7,
    'swap': lambda v, k: v << 4 | v >> 4,
    'anl': lambda v, k: v & k, 'orl': lambda v, k: v | k, 'xrl': lambda v, k: v ^ k,
}


def constant_folding(program):
    """A constant loaded into A and changed by the next instruction is loaded
    as the result (mov a,#K / cpl a becomes mov a,#~K; an addition too where
    no flag is read after it); a constant loaded into A only to be copied to
    B, A read by nothing after, is loaded into B (mov b,#K)."""
    changed = 0
    for run in program.runs():
        for position, index in enumerate(run[:-1]):
            load, following = program.lines[index], program.lines[run[position + 1]]
            ops = [op.strip().lower() for op in load.operands]
            if load.mnemonic == 'clr' and ops == ['a']:
                value = 0
            elif is_constant_load(load) and constant(ops[1][1:])[0] == 'k':
                value = constant(ops[1][1:])[1]
            else:
                continue
            later = [op.strip().lower() for op in following.operands]
            operand = constant(later[1][1:]) if len(later) == 2 and later[1].startswith('#') \
                else None
            result = None
            if following.mnemonic in FOLDED and later == ['a'] and following.mnemonic not in (
                    'anl', 'orl', 'xrl'):
                result = FOLDED[following.mnemonic](value, None)
            elif (following.mnemonic in ('anl', 'orl', 'xrl') and later[:1] == ['a']
                  and operand and operand[0] == 'k'):
                result = FOLDED[following.mnemonic](value, operand[1])
            elif (following.mnemonic == 'add' and later[:1] == ['a'] and operand
                  and operand[0] == 'k' and not program.live_out(run[position + 1]) & FLAGS):
                result = value + operand[1]
            elif (following.mnemonic == 'mov' and later == ['b', 'a'] and load.mnemonic == 'mov'
                  and not program.live_out(run[position + 1]) & A):
                following.replace('mov', 'b', '#%d' % value)
                load.delete()
                changed += 1
                break
            if result is None:
                continue
            load.replace('mov', 'a', '#%d' % (result & 0xff))
            following.delete()
            changed += 1
            break
    if changed:
        program.analyse()
    return changed


# -- control flow --------------------------------------------------------

def first_instruction_at(program, index):
    """From a label line: the index of the first line that is not a label
    or blank, or None."""
    while index is not None and index < len(program.lines):
        kind = program.lines[index].kind
        if kind not in (BLANK, LABELS):
            return index
        index += 1
    return None


def labels_before_next_instruction(program, index):
    """The folded names of the labels between line index and the next line
    that is not a label or blank."""
    names = set()
    for later in range(index + 1, len(program.lines)):
        line = program.lines[later]
        if line.kind == LABELS:
            names.update(name.lower() for name in line.labels)
        elif line.kind != BLANK:
            break
    return names


def unreachable_code(program):
    """Instructions after a jump or return, up to the next label that some
    line names, are never reached: they go, with the text behind a call of
    title there. Unused labels stay as they are."""
    changed = 0
    for index, line in enumerate(program.lines):
        if not (line.editable and line.effect.kind in (JUMP, RETURN)):
            continue
        for later in range(index + 1, len(program.lines)):
            other = program.lines[later]
            if other.kind == BLANK:
                continue
            if other.kind == LABELS and not program.used(later):
                continue
            if other.kind == TEXT or (other.editable and other.effect.kind != model.OPAQUE):
                other.delete()
                changed += 1
                continue
            break
    if changed:
        program.analyse()
    return changed


def jumps_to_next(program):
    """A jump to a label that directly follows it goes."""
    changed = 0
    for index, line in enumerate(program.lines):
        if line.editable and line.effect.kind == JUMP:
            if line.effect.target.lower() in labels_before_next_instruction(program, index):
                line.delete()
                changed += 1
    if changed:
        program.analyse()
    return changed


def threaded_jumps(program):
    """A jump to a jump goes to the second one's target at once (a
    conditional one only where the new target is in reach); for the
    debugger not past the start of a line, where it may stop."""
    changed = 0
    for index, line in enumerate(program.lines):
        if not (line.editable and line.effect.kind in (JUMP, BRANCH)):
            continue
        target = program.target(line.effect.target)
        landing = first_instruction_at(program, target) if target is not None else None
        if landing is None or landing == index:
            continue
        if program.debug and any(program.starts_line(i) for i in range(target, landing)):
            continue
        hop = program.lines[landing]
        if not (hop.editable and hop.effect.kind == JUMP):
            continue
        final = hop.effect.target
        if final.lower() == line.effect.target.lower():
            continue
        if line.mnemonic != 'ljmp' and not reaches(program, index, final):
            continue
        operands = [op.strip() for op in line.operands]
        line.replace(line.mnemonic, *(operands[:-1] + [final]))
        changed += 1
    if changed:
        program.analyse()
    return changed


def inverted_branches(program):
    """jz L1 / jmp L2 / L1: becomes jnz L2 / L1: where L2 is in reach."""
    changed = 0
    for index, line in enumerate(program.lines):
        if not (line.editable and line.mnemonic in model.INVERSE):
            continue
        jump_index = program.next_instruction(index)
        if jump_index is None:
            continue
        jump = program.lines[jump_index]
        if not (jump.editable and jump.effect.kind == JUMP):
            continue
        if line.effect.target.lower() not in labels_before_next_instruction(program, jump_index):
            continue
        final = jump.effect.target
        if not reaches(program, index, final):
            continue
        line.replace(model.INVERSE[line.mnemonic], final)
        jump.delete()
        changed += 1
    if changed:
        program.analyse()
    return changed


def short_jumps(program):
    """ljmp to a label in reach of a relative jump becomes sjmp."""
    changed = 0
    for index, line in enumerate(program.lines):
        if line.editable and line.mnemonic == 'ljmp' and line.effect.kind == JUMP:
            # A jump to itself stays as written: it is how a program stops,
            # and the runner knows it by its bytes.
            target = program.target(line.effect.target)
            if target is not None and first_instruction_at(program, target) == index:
                continue
            if reaches(program, index, line.effect.target):
                line.replace('sjmp', line.operands[0].strip())
                changed += 1
    if changed:
        program.analyse()
    return changed


# -- reach ---------------------------------------------------------------

def line_size(line):
    """Bytes a line assembles to, or None when the model cannot tell."""
    if line.text is None or line.kind in (BLANK, LABELS):
        return 0
    if line.kind == INSTR:
        return line.effect.size
    if line.kind == TEXT:
        return 1
    return None


def bytes_between(program, low, high):
    """Bytes of lines low .. high - 1, or None when one is unknown."""
    total = 0
    for line in program.lines[low:high]:
        size = line_size(line)
        if size is None:
            return None
        total += size
    return total


def reaches(program, index, name):
    """True when a relative jump on line index (an ljmp there counted as the
    2-byte sjmp) reaches the label name: -128 to 127 bytes from its end,
    with every line between of known size."""
    target = program.target(name)
    if target is None:
        return False
    line = program.lines[index]
    size = 2 if line.mnemonic == 'ljmp' else line.effect.size
    if target > index:
        distance = bytes_between(program, index + 1, target)
    else:
        between = bytes_between(program, target, index)
        distance = None if between is None else -between - size
    return distance is not None and -128 <= distance <= 127


from .homes import loop_homes, next_compare, register_forms  # noqa: E402

RULES = [
    ('unreachable_code', unreachable_code),
    ('loop_homes', loop_homes),
    ('jumps_to_next', jumps_to_next),
    ('threaded_jumps', threaded_jumps),
    ('inverted_branches', inverted_branches),
    ('stack_pairs', stack_pairs),
    ('redundant_loads', redundant_loads),
    ('immediate_operands', immediate_operands),
    ('compare_jumps', compare_jumps),
    ('next_compare', next_compare),
    ('register_forms', register_forms),
    ('signed_compare', signed_compare),
    ('loop_limits', loop_limits),
    ('cheaper_forms', cheaper_forms),
    ('unread_pushes', unread_pushes),
    ('constant_steps', constant_steps),
    ('operand_order', operand_order),
    ('next_address', next_address),
    ('exchange_through_b', exchange_through_b),
    ('held_operand', held_operand),
    ('constant_folding', constant_folding),
    ('dead_instructions', dead_instructions),
]
FINAL_RULES = [
    ('short_jumps', short_jumps),
    ('jumps_to_next', jumps_to_next),
]
# Once, when the program's code is final: what it no longer calls goes.
LAST_RULES = [
    ('unused_routines', unused_routines),
]
