"""What each 8051 instruction reads and writes, its size and its cycles.

The model covers the instructions the compiler writes and the forms the
rules write instead; every other instruction is opaque: it reads and may
write everything, so nothing is moved past it or proven about it.

Resources are bits of one integer. A, B, DPL, DPH and the three arithmetic
flags are what the rules may prove dead; the others are effects that are
always live (the stack, internal and external memory, the other SFRs, the
registers R0 to R7 and the rest of PSW, which also selects their bank).
The parity flag is a function of A and counts as part of it.
"""

import re

from ..sdas import evaluate

A, B, DPL, DPH, CY, AC, OV, PSWX, R, STACK, IRAM, XRAM, SFR = (1 << n for n in range(13))
DPTR = DPL | DPH
FLAGS = CY | AC | OV
REGISTERS = A | B | DPTR | FLAGS
EFFECTS = PSWX | R | STACK | IRAM | XRAM | SFR
ALL = REGISTERS | EFFECTS

# Direct-address names of the registers the model follows (folded).
DIRECT = {'acc': A, 'b': B, 'dpl': DPL, 'dph': DPH}
# Bit addresses the compiler writes: PSW.2 (OV) and B.7.
BITS = {210: OV, 247: B}
# R0 to R7 of the selected bank, which quillet-opt may keep loop variables in.
BANK = tuple('r%d' % n for n in range(8))
# The operations on A whose operands may be swapped.
COMMUTATIVE = ('add', 'anl', 'orl', 'xrl')

NAME = re.compile(r'[A-Za-z_.$][A-Za-z0-9_.$]*\Z')

PLAIN, JUMP, BRANCH, CALL, RETURN, OPAQUE = 'plain', 'jump', 'branch', 'call', 'return', 'opaque'


class Effect:
    """One instruction: kind (PLAIN falls through; JUMP always goes to
    target; BRANCH goes to target or falls through; CALL and RETURN are
    barriers; OPAQUE is not understood), the resources it reads and
    writes, the name it jumps to, and its size in bytes and machine cycles."""

    __slots__ = ('kind', 'reads', 'writes', 'target', 'size', 'cycles')

    def __init__(self, kind, reads, writes, size, cycles, target=None):
        self.kind, self.reads, self.writes = kind, reads, writes
        self.size, self.cycles, self.target = size, cycles, target


def opaque(size=None):
    return Effect(OPAQUE, ALL, ALL, size, None)


def operand(text):
    """('a'|'ab'|'c'|'dptr'|'@dptr'|'@a+dptr'|'imm'|'reg'|'rn'|'bit'|'name'|'other', value).

    'reg' carries the resource of a direct register, 'rn' that of a
    register of the bank, 'bit' that of a bit address, 'imm' the
    immediate's text, 'name' a plain symbol (a label)."""
    text = text.strip()
    folded = text.lower()
    if folded in ('a', 'ab', 'c', 'dptr', '@dptr', '@a+dptr'):
        return folded, None
    if folded in BANK:
        return 'rn', R
    if text.startswith('#'):
        return 'imm', text[1:].strip()
    if folded in DIRECT:
        return 'reg', DIRECT[folded]
    value = evaluate(text)
    if value in BITS:
        return 'bit', BITS[value]
    if NAME.match(text):
        return 'name', text
    return 'other', text


def effect(mnemonic, operands):
    """The Effect of one instruction (mnemonic folded, operand texts)."""
    kinds = [operand(text) for text in operands]
    shape = tuple(kind for kind, _ in kinds)
    values = [value for _, value in kinds]
    handler = HANDLERS.get(mnemonic)
    if handler is None:
        return opaque()
    return handler(shape, values) or opaque()


def _mov(shape, values):
    if shape == ('a', 'imm'):
        return Effect(PLAIN, 0, A, 2, 1)
    if shape == ('a', 'reg'):
        return Effect(PLAIN, values[1], A, 2, 1)
    if shape == ('a', 'rn'):
        return Effect(PLAIN, R, A, 1, 1)
    if shape == ('rn', 'a'):
        return Effect(PLAIN, A, R, 1, 1)
    if shape == ('rn', 'imm'):
        return Effect(PLAIN, 0, R, 2, 1)
    if shape == ('reg', 'a'):
        return Effect(PLAIN, A, values[0], 2, 1)
    if shape == ('reg', 'imm'):
        return Effect(PLAIN, 0, values[0], 3, 2)
    if shape == ('reg', 'reg'):
        return Effect(PLAIN, values[1], values[0], 3, 2)
    if shape == ('dptr', 'imm'):
        return Effect(PLAIN, 0, DPTR, 3, 2)
    if shape == ('c', 'bit'):
        return Effect(PLAIN, values[1], CY, 2, 1)
    if shape == ('bit', 'c'):
        # Writing one bit of a register keeps the others: it reads them too.
        return Effect(PLAIN, CY | values[0], values[0], 2, 2)
    return None


def _movx(shape, values):
    if shape == ('a', '@dptr'):
        return Effect(PLAIN, DPTR | XRAM, A, 1, 2)
    if shape == ('@dptr', 'a'):
        return Effect(PLAIN, DPTR | A, XRAM, 1, 2)
    return None


def _push(shape, values):
    if shape == ('reg',):
        return Effect(PLAIN, values[0] | STACK, STACK, 2, 2)
    return None


def _pop(shape, values):
    if shape == ('reg',):
        return Effect(PLAIN, STACK, values[0] | STACK, 2, 2)
    return None


def _arithmetic(flags):
    def handler(shape, values):
        reads = A | (CY if flags == 'carry-in' else 0)
        if shape == ('a', 'reg'):
            return Effect(PLAIN, reads | values[1], A | FLAGS, 2, 1)
        if shape == ('a', 'rn'):
            return Effect(PLAIN, reads | R, A | FLAGS, 1, 1)
        if shape == ('a', 'imm'):
            return Effect(PLAIN, reads, A | FLAGS, 2, 1)
        return None
    return handler


def _logic(shape, values):
    if shape == ('a', 'reg'):
        return Effect(PLAIN, A | values[1], A, 2, 1)
    if shape == ('a', 'rn'):
        return Effect(PLAIN, A | R, A, 1, 1)
    if shape == ('a', 'imm'):
        return Effect(PLAIN, A, A, 2, 1)
    if shape == ('reg', 'imm'):
        return Effect(PLAIN, values[0], values[0], 3, 2)
    return None


def _on_a(shape, values):
    if shape == ('a',):
        return Effect(PLAIN, A, A, 1, 1)
    return None


def _step(shape, values):
    if shape == ('rn',):
        return Effect(PLAIN, R, R, 1, 1)
    return _on_a(shape, values)


def _inc(shape, values):
    if shape == ('dptr',):
        return Effect(PLAIN, DPTR, DPTR, 1, 2)
    return _step(shape, values)


def _xch(shape, values):
    if shape == ('a', 'reg') and values[1] == B:
        return Effect(PLAIN, A | B, A | B, 2, 1)
    if shape == ('a', 'rn'):
        return Effect(PLAIN, A | R, A | R, 1, 1)
    return None


def _clr(shape, values):
    if shape == ('a',):
        return Effect(PLAIN, 0, A, 1, 1)
    if shape == ('c',):
        return Effect(PLAIN, 0, CY, 1, 1)
    return None


def _setb(shape, values):
    if shape == ('c',):
        return Effect(PLAIN, 0, CY, 1, 1)
    return None


def _ab(shape, values):
    if shape == ('ab',):
        return Effect(PLAIN, A | B, A | B | CY | OV, 1, 4)
    return None


def _jump(size, cycles):
    def handler(shape, values):
        if shape == ('name',):
            return Effect(JUMP, 0, 0, size, cycles, values[0])
        return None
    return handler


def _call(size):
    def handler(shape, values):
        if shape == ('name',):
            return Effect(CALL, ALL, ALL, size, 2, values[0])
        return None
    return handler


def _branch_on_a(shape, values):
    if shape == ('name',):
        return Effect(BRANCH, A, 0, 2, 2, values[0])
    return None


def _branch_on_carry(shape, values):
    if shape == ('name',):
        return Effect(BRANCH, CY, 0, 2, 2, values[0])
    return None


# Bit names whose tests read a flag of the serial port only.
SERIAL_BITS = ('ti', 'ri')


def _bit_branch(shape, values):
    if shape == ('name', 'name') and values[0].lower() in SERIAL_BITS:
        return Effect(BRANCH, SFR, 0, 3, 2, values[1])
    return None


def _cjne(shape, values):
    if shape == ('a', 'imm', 'name'):
        return Effect(BRANCH, A, CY, 3, 2, values[2])
    if shape == ('a', 'reg', 'name'):
        return Effect(BRANCH, A | values[1], CY, 3, 2, values[2])
    if shape == ('rn', 'imm', 'name'):
        return Effect(BRANCH, R, CY, 3, 2, values[2])
    return None


def _ret(shape, values):
    if shape == ():
        return Effect(RETURN, ALL, ALL, 1, 2)
    return None


def _nop(shape, values):
    if shape == ():
        return Effect(PLAIN, 0, 0, 1, 1)
    return None


HANDLERS = {
    'mov': _mov, 'movx': _movx, 'push': _push, 'pop': _pop,
    'add': _arithmetic('plain'), 'addc': _arithmetic('carry-in'),
    'subb': _arithmetic('carry-in'),
    'anl': _logic, 'orl': _logic, 'xrl': _logic,
    'cpl': _on_a, 'inc': _inc, 'xch': _xch, 'dec': _step, 'rl': _on_a, 'rr': _on_a, 'swap': _on_a,
    'clr': _clr, 'setb': _setb, 'mul': _ab, 'div': _ab,
    'ljmp': _jump(3, 2), 'sjmp': _jump(2, 2),
    'lcall': _call(3),
    'jz': _branch_on_a, 'jnz': _branch_on_a, 'jc': _branch_on_carry, 'jnc': _branch_on_carry,
    'jb': _bit_branch, 'jnb': _bit_branch,
    'cjne': _cjne, 'ret': _ret, 'nop': _nop,
}

# Conditional jumps and the one that jumps on the opposite condition.
INVERSE = {'jz': 'jnz', 'jnz': 'jz', 'jc': 'jnc', 'jnc': 'jc'}
