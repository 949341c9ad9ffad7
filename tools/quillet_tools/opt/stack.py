"""What the top bytes of the stack hold, followed forward over the whole
program: the constant limits that FOR loops keep there.

A state is a pair: a tuple of values, the top of the stack last, and the
value of B (which NEXT pops the limit into and pushes back from); a value
is ('k', byte) or None (not known). Routines of the libraries return with the
stack as they found it, which the compiled code relies on; a subroutine of
the program (GOSUB), an ASM line or a label that other code names may leave
anything, so nothing is known after them.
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
    """Label lines that code the model does not follow may jump to."""
    entries = set()
    for line in program.lines:
        if line.kind == INSTR and line.effect.kind in (model.JUMP, model.BRANCH, CALL):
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
        targets, _ = program.succ[index]
        line = program.lines[index]
        if line.kind == INSTR and line.effect.kind == RETURN:
            targets = []
        for target in targets:
            state = UNKNOWN if target in entries else meet(before[target], after)
            if state != before[target]:
                before[target] = state
                work.append(target)
    return before


def transfer(program, index, state, values):
    line = program.lines[index]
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
