"""What the registers and the variables hold, followed forward through a run
of instructions (no label inside, so no other way in).

A value is ('k', byte) for a known constant, ('lo', S) / ('hi', S) for the
bytes of a symbol's address, ('v', n) for a value known only by identity
(two registers with the same ('v', n) hold the same byte), or None when
nothing is known. Variables are the data segment's one-byte names: plain
memory, distinct from each other, changed only through DPTR.
"""

from ..sdas import evaluate
from . import model
from .model import CALL, OPAQUE, RETURN

TRACKED = {model.A: 'a', model.B: 'b', model.DPL: 'dpl', model.DPH: 'dph', model.CY: 'c'}
REGISTER_OF = {'acc': 'a', 'a': 'a', 'b': 'b', 'dpl': 'dpl', 'dph': 'dph'}
# What mov copies between: those and the registers of the bank.
HELD = dict(REGISTER_OF, **{name: name for name in model.BANK})


def constant(text):
    """The value of an immediate operand's text (after '#')."""
    number = evaluate(text)
    if number is not None:
        return ('k', number & 0xff)
    return ('imm', text.strip().lower())


class State:
    def __init__(self, variables, following=None, call_exit=None):
        self.variables = variables
        self.following = following or {}     # variable -> the one at the next address
        # name -> what a call of it is known to leave in the registers, or None
        self.call_exit = call_exit
        self.regs = {}
        self.memory = {}     # variable name -> value stored there
        self.fresh = 0

    def copy(self):
        other = State(self.variables, self.following, self.call_exit)
        other.regs, other.memory, other.fresh = dict(self.regs), dict(self.memory), self.fresh
        return other

    def get(self, register):
        return self.regs.get(register)

    def identity(self, register):
        """The register's value, made a fresh identity when unknown."""
        value = self.regs.get(register)
        if value is None:
            self.fresh += 1
            value = self.regs[register] = ('v', self.fresh)
        return value

    def variable(self):
        """The variable DPTR addresses, or None."""
        low, high = self.regs.get('dpl'), self.regs.get('dph')
        if low and high and low[0] == 'lo' and high[0] == 'hi' and low[1] == high[1] \
                and low[1] in self.variables:
            return low[1]
        return None

    def forget(self, writes):
        for resource, register in TRACKED.items():
            if writes & resource:
                self.regs.pop(register, None)
        if writes & model.R:
            for register in model.BANK:
                self.regs.pop(register, None)

    def step(self, line):
        """The state after line (an editable instruction)."""
        effect = line.effect
        if effect is None:
            return      # dropped as redundant: it changed nothing
        if effect.kind in (CALL, OPAQUE, RETURN):
            self.regs.clear()
            self.memory.clear()
            left = self.call_exit(effect.target) if effect.kind == CALL and self.call_exit \
                else None
            if left:
                self.regs.update(left)
            return
        mnemonic, ops = line.mnemonic, [op.strip().lower() for op in line.operands]
        if mnemonic == 'mov' and len(ops) == 2:
            target, source = HELD.get(ops[0]), HELD.get(ops[1])
            if ops[0] == 'dptr' and ops[1].startswith('#'):
                self.dptr(ops[1][1:])
                return
            if target and ops[1].startswith('#'):
                self.regs[target] = constant(ops[1][1:])
                return
            if target and source:
                self.regs[target] = self.identity(source)
                return
        if mnemonic == 'movx' and ops == ['a', '@dptr']:
            name = self.variable()
            if name:
                self.regs['a'] = self.memory.get(name) or self.identity_of_memory(name)
            else:
                self.regs.pop('a', None)
            return
        if mnemonic == 'movx' and ops == ['@dptr', 'a']:
            name = self.variable()
            if name:
                self.memory[name] = self.identity('a')
            else:
                self.memory.clear()
            return
        if mnemonic == 'inc' and ops == ['dptr']:
            self.next_address()
            return
        if mnemonic == 'xch' and ops == ['a', 'b']:
            self.regs['a'], self.regs['b'] = self.identity('b'), self.identity('a')
            return
        if mnemonic in ('clr', 'setb') and ops == ['c']:
            self.regs['c'] = ('k', 1 if mnemonic == 'setb' else 0)
            return
        if mnemonic == 'clr' and ops == ['a']:
            self.regs['a'] = ('k', 0)
            return
        self.forget(effect.writes)

    def next_address(self):
        """DPTR after inc dptr: the next variable's address, or unknown."""
        name = self.variable()
        if name is not None and name in self.following:
            self.dptr(self.following[name])
        else:
            self.regs.pop('dpl', None)
            self.regs.pop('dph', None)

    def identity_of_memory(self, name):
        self.fresh += 1
        value = self.memory[name] = ('v', self.fresh)
        return value

    def dptr(self, text):
        number = evaluate(text)
        if number is not None:
            self.regs['dpl'], self.regs['dph'] = ('k', number & 0xff), ('k', number >> 8 & 0xff)
        else:
            name = text.strip().lower()
            self.regs['dpl'], self.regs['dph'] = ('lo', name), ('hi', name)


def states(program, run):
    """(index, state before the line) for each line of run."""
    state = State(program.variables, program.following, program.call_exit)
    for index in run:
        yield index, state.copy()
        state.step(program.lines[index])
