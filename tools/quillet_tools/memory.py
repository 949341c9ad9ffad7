"""How much of the chip a program uses: code memory by part (the program,
the runtime, each library), the variables in external data memory, and a
bound on the internal RAM the stack can need.

The stack bound follows the code: from the reset address, every path
through the instructions with the bytes it leaves on the stack (a FOR
loop's limit stays there until its NEXT, an expression's operands while it
is worked out), and for each call (GOSUB, a runtime routine) the callee's
own deepest point above its 2-byte return address. A call that reaches a
routine already on the chain is recursion, and a loop that leaves more on
the stack each time round (GOTO out of a FOR loop) has no bound either.
"""

from . import i8051
from .listing import LINE, ROUTINE, START_UP
from .program_map import diagnostic

CODE_MEMORY = {'8051': 4096, '8052': 8192}
INTERNAL_RAM = {'8051': 128, '8052': 256}
ADDRESS_SPACE = 0x10000
RESET_STACK_POINTER = 0x07   # the stack's first byte is h'08
RUNTIME = ('sim.asm', 'serial.asm')


class Unbounded(Exception):
    def __init__(self, kind, address):
        super().__init__(kind)
        self.kind = kind          # 'recursion' or 'growth'
        self.address = address    # the call that recurs, or where the stack grew


class StackBound:
    """bytes: the most the stack can hold, or None when unbounded; deepest:
    (address, bytes on the stack after it) from the reset down to where the
    most is reached: the calls, then the instruction; unbounded: an
    Unbounded, when there is no bound."""

    def __init__(self, size, deepest, unbounded=None):
        self.bytes = size
        self.deepest = deepest
        self.unbounded = unbounded


class StackWalk:
    """The deepest point of the stack from each routine's entry, above the
    stack pointer it finds there."""

    def __init__(self, layout, limit):
        self.layout = layout
        self.limit = limit        # past this depth a loop is taken as growing
        self.peaks = {}           # entry -> (depth, [(address, depth) down to it])
        self.active = []

    def peak(self, entry):
        if entry in self.peaks:
            return self.peaks[entry]
        if entry in self.active:
            raise Unbounded('recursion', None)
        self.active.append(entry)
        best = (0, [(entry, 0)])
        seen = {}
        work = [(entry, 0)]
        while work:
            address, depth = work.pop()
            if seen.get(address, -1 << 30) >= depth:
                continue
            seen[address] = depth
            if depth > self.limit:
                raise Unbounded('growth', address)
            item = self.layout.instruction(address)
            if item is None:
                continue
            after = depth + i8051.stack_effect(item)
            if after > best[0]:
                best = (after, [(address, after)])
            following = self.layout.next_instruction.get(address)
            mnemonic = item.mnemonic
            if mnemonic in i8051.CALLS:
                try:
                    inner, path = self.peak(item.target)
                except Unbounded as error:
                    if error.address is None:
                        error.address = address
                    raise
                if depth + 2 + inner > best[0]:
                    best = (depth + 2 + inner, [(address, depth + 2)] + [
                        (step, below + depth + 2) for step, below in path])
                successors = [following]
            elif mnemonic in i8051.RETURNS or mnemonic in i8051.INDIRECT:
                successors = []
            elif mnemonic in i8051.JUMPS:
                successors = [item.target]
            elif item.target is not None:
                successors = [item.target, following]
            else:
                successors = [following]
            work.extend((successor, after) for successor in successors
                        if successor is not None)
        self.active.pop()
        self.peaks[entry] = best
        return best


def stack_base(layout):
    """The last byte below the stack: the reset value of SP, or the highest
    value the code gives SP itself."""
    values = [i8051.sets_stack_pointer(item) for item, _ in layout.by_address.values()]
    values = [value for value in values if value is not None]
    return max(values) if values else RESET_STACK_POINTER


def stack_bound(layout, chip):
    """The StackBound of the program: from the reset address (where the
    reset jump is, else the start-up's first instruction)."""
    entry = 0 if layout.instruction(0) else next(
        (item.address for item in layout.sections[0].instructions()), None)
    if entry is None:
        return StackBound(0, [])
    walk = StackWalk(layout, INTERNAL_RAM[chip] * 2)
    try:
        size, path = walk.peak(entry)
    except Unbounded as error:
        return StackBound(None, [], error)
    return StackBound(size, path)


class MemoryReport:
    def __init__(self, program_map, layout, chip, program, runtime=RUNTIME):
        self.program = program
        self.runtime = runtime
        self.chip = chip
        self.layout = layout
        self.program_map = program_map
        self.program_bytes = sum(section.size for section in layout.sections
                                 if section.kind in (START_UP, LINE))
        # (name, bytes) of each library, in the order the code has them
        self.library_bytes = [(name, sum(section.size for section in layout.of_kind(ROUTINE)
                                         if section.library == name))
                              for name in layout.libraries()]
        self.code_bytes = self.program_bytes + sum(size for _, size in self.library_bytes)
        addresses = sorted({address for _, address in program_map.variables})
        self.variable_count = len(program_map.variables)
        self.data_range = (addresses[0], addresses[-1]) if addresses else None
        self.data_bytes = len(addresses)
        self.stack = stack_bound(layout, chip)
        self.stack_base = stack_base(layout)
        self.stack_room = INTERNAL_RAM[chip] - 1 - self.stack_base

    # -- text --------------------------------------------------------------

    def code_text(self):
        runtime = [(name, size) for name, size in self.library_bytes if name in self.runtime]
        others = [(name, size) for name, size in self.library_bytes
                  if name not in self.runtime]
        parts = ['program %d' % self.program_bytes]
        if runtime:
            parts.append('runtime %d (%s)' % (sum(size for _, size in runtime), ', '.join(
                '%s %d' % part for part in runtime)))
        parts += ['%s %d' % part for part in others]
        limit = CODE_MEMORY[self.chip]
        return 'code %d bytes of the %s\'s %d on chip (%.1f%%): %s' % (
            self.code_bytes, self.chip, limit, 100.0 * self.code_bytes / limit, ', '.join(parts))

    def data_text(self):
        if not self.data_range:
            return 'no variables'
        return '%d variable%s, %d byte%s of external data at 0x%04x-0x%04x' % (
            self.variable_count, '' if self.variable_count == 1 else 's', self.data_bytes,
            '' if self.data_bytes == 1 else 's', self.data_range[0], self.data_range[1])

    def stack_text(self):
        room = '%d bytes of internal RAM free above 0x%02x on the %s' % (
            self.stack_room, self.stack_base, self.chip)
        unbounded = self.stack.unbounded
        if unbounded:
            line = self.line_of(unbounded.address)
            where = (' at line %d' % line.number) if line else ''
            if unbounded.kind == 'recursion':
                return 'stack unbounded: GOSUB recursion%s (%s)' % (where, room)
            return 'stack unbounded: the stack grows each time round the loop%s (%s)' % (
                where, room)
        if not self.stack.bytes:
            return 'stack up to 0 bytes (%s)' % room
        return 'stack up to %d bytes (0x%02x-0x%02x) of %s' % (
            self.stack.bytes, self.stack_base + 1, self.stack_base + self.stack.bytes, room)

    def summary(self):
        """The one or two lines for stderr after a build."""
        return ['%s: %s; %s' % (self.program, self.code_text(), self.data_text()),
                '%s: %s' % (self.program, self.stack_text())]

    def full(self):
        """The report as the listing ends with it."""
        lines = ['memory', '  code on chip  %5d bytes of %d (%s)' % (
            self.code_bytes, CODE_MEMORY[self.chip], self.chip),
            '    program     %5d bytes' % self.program_bytes]
        for name, size in self.library_bytes:
            lines.append('    %-12s%5d bytes%s' % (name, size, '  (runtime)'
                                                  if name in self.runtime else ''))
        lines.append('  data          %s' % self.data_text())
        for name, address in self.program_map.variables:
            lines.append('    0x%04x  %s' % (address, name))
        lines.append('  %s' % self.stack_text())
        return lines

    # -- limits --------------------------------------------------------------

    def line_of(self, address):
        """The BASIC line of an instruction, or None."""
        section = self.layout.section_at(address) if address is not None else None
        return section.line if section is not None and section.kind == LINE else None

    def where(self, item, kind, text):
        """A message at the BASIC line, or the library line, of an item."""
        section = self.layout.section_at(item.address)
        if section is not None and section.kind == LINE:
            return diagnostic(self.program, section.line, kind, text)
        library = self.program_map.library_of_line.get(item.asm_line)
        if library:
            return '%s:%d: %s: %s' % (library[0], library[1], kind, text)
        return '%s: %s: %s' % (self.program, kind, text)

    def diagnostics(self):
        """Warnings (and errors) where a limit is crossed, in source order."""
        messages = []
        items = sorted((item for section in self.layout.sections for item in section.items),
                       key=lambda item: item.address)
        limit = CODE_MEMORY[self.chip]
        past_chip = next((item for item in items if item.address + item.length > limit), None)
        past_space = next((item for item in items
                           if item.address + item.length > ADDRESS_SPACE), None)
        if past_space:
            messages.append(self.where(past_space, 'error', 'the code goes past the 64 KB of '
                                       'code memory the 8051 can address (at 0x%x)'
                                       % past_space.address))
        elif past_chip:
            messages.append(self.where(past_chip, 'warning', 'the code passes the %d bytes of '
                                       "on-chip code memory of the %s here (0x%04x): the board "
                                       'needs external code memory' % (limit, self.chip,
                                                                       past_chip.address)))
        stack = self.stack
        if stack.unbounded:
            line = self.line_of(stack.unbounded.address)
            text = ('GOSUB recursion: no bound on the stack' if stack.unbounded.kind ==
                    'recursion' else 'the stack grows each time round this loop (GOTO out '
                                     'of a FOR loop?): no bound on the stack')
            messages.append(diagnostic(self.program, line, 'warning', text))
        elif stack.bytes > self.stack_room:
            # The line whose push or call first goes past the room; in a
            # routine, the line that called it.
            crossing = next(index for index, (_, depth) in enumerate(stack.deepest)
                            if depth > self.stack_room)
            lines = [self.line_of(address) for address, _ in stack.deepest[:crossing + 1]]
            lines = [line for line in lines if line]
            line = lines[-1] if lines else None
            messages.append(diagnostic(self.program, line, 'warning', 'the stack can need %d '
                                       'bytes here, more than the %d bytes of internal RAM '
                                       'free above 0x%02x on the %s' % (
                                           stack.bytes, self.stack_room, self.stack_base,
                                           self.chip)))
        return messages


def memory_report(program_map, layout, chip, program, runtime=RUNTIME):
    """The MemoryReport of a linked program: chip '8051' or '8052', program
    the name messages show, runtime the names of the runtime's libraries
    among the program map's."""
    return MemoryReport(program_map, layout, chip, program, runtime)
