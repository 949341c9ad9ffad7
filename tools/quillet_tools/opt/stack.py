"""What the top bytes of the stack hold, followed forward over the whole
program: the constant limits that FOR loops keep there.

A state is a pair: a tuple of values, the top of the stack last, and the
value of B (which NEXT pops the limit into and pushes back from); a value
is ('k', byte) or None (not known). Routines of the libraries return with the
stack as they found it, which the compiled code relies on; a subroutine of
the program (GOSUB), an ASM line or a label that other code names may leave
anything, so nothing is known after them. For the debugger nothing is known
after a line label either, and every byte on the stack at a line label or at
a GOSUB (whose lines see it) is read there: the debugger shows the open loops
and the GOSUB stack from them.
"""

from . import model
from .model import CALL, OPAQUE, RETURN
from .program import BLANK, INSTR, LABELS, TEXT
from .values import REGISTER_OF, states

DEPTH = 8   # the top bytes followed; deeper ones are forgotten


def meet(first, second):
    """What two states agree on, the stack counted from its top."""
    if first is None:
        return second
    if second is None:
        return first
    (one, b_one), (two, b_two) = first, second
    length = min(len(one), len(two))
    pairs = zip(one[len(one) - length:], two[len(two) - length:])
    return (tuple(a if a == b else None for a, b in pairs), b_one if b_one == b_two else None)


UNKNOWN = ((), None)


def entry_points(program):
    """Label lines where the stack below is not known: those that code the
    model does not follow may jump to, and those a GOSUB calls (the return
    address and whatever the caller keeps lie below)."""
    entries = set()
    for line in program.lines:
        if line.kind == INSTR and line.effect.kind == CALL:
            target = program.target(line.effect.target)
            if target is not None:
                entries.add(target)
            continue
        if line.kind == INSTR and line.effect.kind in (model.JUMP, model.BRANCH):
            continue
        for name in line.names():
            target = program.target(name)
            if target is not None:
                entries.add(target)
    return entries


def stack_states(program):
    """The state before each line (None where no path from the entry leads)."""
    values = {}
    for run in program.runs():
        values.update(states(program, run))
    count = len(program.lines)
    before = [None] * count
    entries = entry_points(program)
    start = next((i for i, line in enumerate(program.lines) if 'start' in
                  [name.lower() for name in line.labels]), 0)
    before[start] = UNKNOWN
    for index in entries:
        before[index] = UNKNOWN
    work = [start] + sorted(entries)
    while work:
        index = work.pop()
        after = transfer(program, index, before[index], values)
        for target in owner_targets(program, index):
            state = UNKNOWN if target in entries else meet(before[target], after)
            if state != before[target]:
                before[target] = state
                work.append(target)
    return before


def transfer(program, index, state, values):
    line = program.lines[index]
    if program.stops_values(index):
        return UNKNOWN
    if line.kind in (BLANK, LABELS, TEXT):
        return state
    if line.kind != INSTR or line.effect.kind == OPAQUE:
        return UNKNOWN
    stack, b = state
    effect = line.effect
    if effect.kind == CALL:
        target = program.target(effect.target)
        if target is None or balanced(program, target):
            return (stack, None)
        return UNKNOWN
    register = line.operands[0].strip().lower() if line.operands else None
    if line.mnemonic == 'push' and register in REGISTER_OF:
        if register == 'b':
            value = b
        else:
            known = values.get(index)
            value = known.get(REGISTER_OF[register]) if known else None
            value = value if value and value[0] == 'k' else None
        return ((stack + (value,))[-DEPTH:], b)
    if line.mnemonic == 'pop' and register in REGISTER_OF:
        top = stack[-1] if stack else None
        return (stack[:-1], top if register == 'b' else b)
    if (effect.reads | effect.writes) & model.STACK:
        return UNKNOWN
    return (stack, None if effect.writes & model.B else b)


def balanced(program, entry, open_calls=()):
    """True when every path from the subroutine label on line entry that
    returns does so with the stack as it found it, never popping below it,
    and every instruction on the way is one the model follows: a GOSUB of
    it then leaves the caller's stack as it was (B aside)."""
    cache = program.balanced_cache
    if entry in cache:
        return cache[entry]
    if entry in open_calls:
        return False        # recursion: not followed
    depth = {entry: 0}
    work = [entry]
    result = True
    while work and result:
        index = work.pop()
        line = program.lines[index]
        level = depth[index]
        following = [index + 1] if index + 1 < len(program.lines) else None
        if line.kind in (BLANK, LABELS, TEXT):
            nexts = following
        elif line.kind != INSTR or line.effect.kind == OPAQUE:
            nexts = None
        else:
            effect = line.effect
            register = line.operands[0].strip().lower() if line.operands else None
            if effect.kind == RETURN:
                if level != 0:
                    result = False
                continue
            if effect.kind == CALL:
                target = program.target(effect.target)
                if target is not None and not balanced(program, target,
                                                       open_calls + (entry,)):
                    result = False
                    break
                nexts = following
            elif effect.kind in (model.JUMP, model.BRANCH):
                target = program.target(effect.target)
                if target is None:
                    result = False
                    break
                nexts = [target]
                if effect.kind == model.BRANCH:
                    nexts += following or []
            elif line.mnemonic == 'push' and register in REGISTER_OF:
                level += 1
                nexts = following
            elif line.mnemonic == 'pop' and register in REGISTER_OF:
                level -= 1
                if level < 0:
                    result = False
                    break
                nexts = following
            elif (effect.reads | effect.writes) & model.STACK:
                nexts = None
            else:
                nexts = following
        if not nexts:
            result = False
            break
        for later in nexts:
            if later not in depth:
                depth[later] = level
                work.append(later)
            elif depth[later] != level:
                result = False
                break
    if not open_calls:
        cache[entry] = result
    return result


def push_owners(program):
    """{pop line: push line} for the pushes whose byte is read by nothing
    but one pop: every path from the push keeps the byte where the model
    follows it (no ASM line, return, subroutine that may leave the stack
    otherwise, jump out of the program or join with a path without it) until
    that pop takes it. Removing both then changes nothing but the stack's
    depth between them, which nothing reads."""
    count = len(program.lines)
    before = [None] * count
    entries = entry_points(program)
    start = next((i for i, line in enumerate(program.lines) if 'start' in
                  [name.lower() for name in line.labels]), 0)
    for index in [start] + sorted(entries):
        before[index] = ()
    work = [start] + sorted(entries)
    while work:
        index = work.pop()
        after = owner_transfer(program, index, before[index])
        after = () if after is None else after
        for target in owner_targets(program, index):
            state = () if target in entries else owner_meet(before[target], after)
            if state != before[target]:
                before[target] = state
                work.append(target)
    escaped, pops = set(), {}
    for index, state in enumerate(before):
        if state is None:
            continue
        line = program.lines[index]
        after = owner_transfer(program, index, state)
        if after is None:
            escaped.update(mark for mark in state if mark is not None)
            continue
        if is_stack_op(line, 'pop') and state and state[-1] is not None:
            pops.setdefault(state[-1], set()).add(index)
        if is_stack_op(line, 'push') and len(state) == DEPTH and state[0] is not None:
            escaped.add(state[0])
        _, leaves = program.succ[index]
        if leaves:
            escaped.update(mark for mark in after if mark is not None)
        for target in owner_targets(program, index):
            kept = before[target]
            for depth in range(1, len(after) + 1):
                if depth > len(kept) or kept[-depth] != after[-depth]:
                    if after[-depth] is not None:
                        escaped.add(after[-depth])
    return {next(iter(found)): push for push, found in pops.items()
            if push not in escaped and len(found) == 1}


def is_stack_op(line, mnemonic):
    return (line.kind == INSTR and line.mnemonic == mnemonic and len(line.operands) == 1
            and line.operands[0].strip().lower() in REGISTER_OF)


def owner_targets(program, index):
    """The lines the stack is followed to from line index: its successors;
    none after a return (it goes back behind the GOSUB); the next line after
    an instruction the model does not know, as after an ASM line, with
    nothing known of the stack (where it may jump, other code names)."""
    line = program.lines[index]
    if line.kind == INSTR and line.effect.kind == RETURN:
        return []
    if line.kind == INSTR and line.effect.kind == OPAQUE:
        return [index + 1] if index + 1 < len(program.lines) else []
    return program.succ[index][0]


def owner_meet(first, second):
    if first is None:
        return second
    length = min(len(first), len(second))
    pairs = zip(first[len(first) - length:], second[len(second) - length:])
    return tuple(a if a == b else None for a, b in pairs)


def owner_transfer(program, index, state):
    """The stack's owners after line index, or None where the line may read
    or change the stack in a way the model does not follow."""
    line = program.lines[index]
    if program.stops_values(index):
        return None
    if line.kind in (BLANK, LABELS, TEXT):
        return state
    if line.kind != INSTR or line.effect.kind in (OPAQUE, RETURN):
        return None
    effect = line.effect
    if effect.kind == CALL:
        target = program.target(effect.target)
        if target is not None and program.debug:
            return None
        if target is None or balanced(program, target):
            return state
        return None
    if is_stack_op(line, 'push'):
        return (state + (index,))[-DEPTH:]
    if is_stack_op(line, 'pop'):
        return state[:-1]
    if (effect.reads | effect.writes) & model.STACK:
        return None
    return state
