"""The assembly file as the optimiser sees it: lines, the program's region,
labels and their uses, the flow between instructions, and liveness.

Only the compiler's own code is rewritten: the lines from the entry label
up to the first library text (a comment line other than the end marker,
or a label the compiler does not write), and there only the instruction
lines in the compiler's exact layout (a tab, the mnemonic, a tab, the
operands, nothing else). Every other line keeps its text and is opaque to
the analysis: ASM lines, .db data, library routines.

For the debugger (debug), every BASIC line starts from nothing known: the
debugger may stop at a line's label and change the variables and the
registers there, so no value is carried past a line label, and the stack
there keeps the compiler's layout, which the debugger reads.
"""

import re

from ..sdas import LABEL, evaluate, split_comment, split_operands
from . import model
from .model import ALL, BRANCH, CALL, JUMP, OPAQUE, PLAIN, RETURN

COMPILER_LABEL = re.compile(r'(\.L-?[0-9]+|\.C[0-9a-f]{4,}|\.N[0-9a-f]{4,}|start):\Z')
LINE_LABEL = re.compile(r'\.L-?[0-9]+\Z')
INSTRUCTION = re.compile(r'\t([a-z]+)(?:\t([^\s;]+))? ?\Z')
END_MARKER = '\t; ======= end of program ======='
HEADER_CALL = '\tlcall\tbasint\t; call any initialization code'
END_WINDOW = 32     # lines of the code behind the program followed
ORIGIN = re.compile(r'\t\.org\t(\S+)\Z')
DATA_NAME = re.compile(r'([A-Za-z_.$][A-Za-z0-9_.$]*):\t\.rs\t1\Z')
NAME_USE = re.compile(r'[A-Za-z_.$][A-Za-z0-9_.$]*')

# Line kinds.
INSTR, LABELS, BLANK, OTHER, TEXT = 'instr', 'labels', 'blank', 'other', 'text'
TEXT_BYTE = re.compile(r'\t\.db\t(-?[0-9]+)(\t\t; [A-Za-z0-9])?\Z')
TITLE_CALL = '\tlcall\ttitle'


class Line:
    """One line: its text without the line end, the line end, its kind and,
    for an instruction the optimiser may rewrite, its mnemonic, operands
    and Effect."""

    __slots__ = ('text', 'end', 'kind', 'mnemonic', 'operands', 'effect', 'labels', 'editable',
                 'named', 'origin')

    def __init__(self, text, end, in_program, origin=None):
        self.text, self.end = text, end
        self.origin = origin    # the line of the input it is, if any
        self.mnemonic, self.operands, self.effect = None, [], None
        self.labels = []
        self.editable = False
        self.named = None
        match = INSTRUCTION.match(text) if in_program else None
        if text.strip() == '' or (in_program and text == END_MARKER):
            self.kind = BLANK
        elif match:
            self.kind = INSTR
            self.editable = True
            self.set_instruction(match.group(1), match.group(2))
        elif in_program and COMPILER_LABEL.match(text):
            self.kind = LABELS
            self.labels = [text[:-1]]
        else:
            self.kind = OTHER
            code, _ = split_comment(text)
            while True:
                found = LABEL.match(code)
                if not found:
                    break
                self.labels.append(found.group(1))
                code = code[found.end():]

    def names(self):
        """The names the line's code uses (not those it defines as labels)."""
        if self.named is None:
            if self.text is None or self.kind in (BLANK, LABELS, TEXT):
                self.named = []
            elif self.kind == INSTR:
                self.named = [name for op in self.operands for name in NAME_USE.findall(op)]
            else:
                code = split_comment(self.text)[0]
                if code.split()[:1] == ['.end']:
                    code = ''   # names the entry label, calls nothing
                for found in self.labels:
                    code = code.replace(found, '', 1)
                self.named = NAME_USE.findall(code)
        return self.named

    def set_instruction(self, mnemonic, operand_text):
        self.named = None
        self.mnemonic = mnemonic
        pieces = split_operands(operand_text or '')
        self.operands = [piece for piece in pieces[::2] if piece] if operand_text else []
        self.effect = model.effect(mnemonic, self.operands)

    def replace(self, mnemonic, *operands):
        """Make this line the instruction mnemonic with operands."""
        self.text = '\t' + mnemonic + ('\t' + ','.join(operands) if operands else '')
        self.set_instruction(mnemonic, ','.join(operands) if operands else None)

    def delete(self):
        self.text, self.kind, self.editable, self.named = None, BLANK, False, []
        self.mnemonic, self.effect, self.labels = None, None, []

    @property
    def is_instr(self):
        return self.kind == INSTR


def fold(name):
    return name.lower()


def code_fields(text):
    """(mnemonic folded, operand texts as written) of a line's code behind
    its labels, or None where it has none."""
    code = split_comment(text)[0]
    found = LABEL.match(code)
    while found:
        code = code[found.end():]
        found = LABEL.match(code)
    fields = code.split(None, 1)
    if not fields:
        return None
    pieces = split_operands(fields[1]) if len(fields) > 1 else []
    return fields[0].lower(), [piece for piece in pieces[::2] if piece.strip()]


class Program:
    def __init__(self, data, debug=False, library_start=None):
        self.debug = debug
        # The first line of the libraries' text, where the caller knows it.
        self.library_start = library_start
        # The loops whose variable lives in a register (homes.py), once
        # worked out, and the register that tells which loop runs.
        self.homes, self.home_flag = None, None
        text = data.decode('latin-1')
        pieces = re.split(r'(\r?\n)', text)
        raw = [(pieces[i], pieces[i + 1] if i + 1 < len(pieces) else '')
               for i in range(0, len(pieces), 2)]
        if raw and raw[-1] == ('', ''):
            raw.pop()
        self.lines = []
        self.end = None     # the first line after the program's code
        in_program, started = False, False
        self.variables = set()
        # Each variable and the one declared right after it, at the next
        # address: consecutive one-byte declarations with no other line
        # between, below the top of the address space.
        self.following = {}
        previous, address = None, None
        for body, end in raw:
            if not started and body == 'start:':
                in_program = started = True
            elif in_program and self.starts_library(body):
                in_program = False
                self.end = len(self.lines)
            if not started:
                match = DATA_NAME.match(body)
                origin = ORIGIN.match(body)
                if match:
                    self.variables.add(fold(match.group(1)))
                    if previous is not None and address is not None and address <= 0xffff:
                        self.following[previous] = fold(match.group(1))
                    previous = fold(match.group(1))
                    address = None if address is None else address + 1
                elif origin:
                    previous, address = None, evaluate(origin.group(1))
                elif body.strip():
                    previous, address = None, None
            self.lines.append(Line(body, end, in_program, len(self.lines)))
        self.mark_title_texts()
        self.analyse()

    def mark_title_texts(self):
        """The .db lines of a text right after a call of title, which runs
        on behind the text's zero byte: the bytes are data control passes
        over, one byte each. A text with a zero byte inside stays opaque."""
        index = 0
        while index < len(self.lines):
            line = self.lines[index]
            index += 1
            if not (line.kind == INSTR and line.text == TITLE_CALL):
                continue
            text = []
            while index < len(self.lines):
                match = TEXT_BYTE.match(self.lines[index].text or '')
                if not match:
                    break
                text.append(index)
                index += 1
                if int(match.group(1)) == 0:
                    break
            codes = [int(TEXT_BYTE.match(self.lines[i].text).group(1)) for i in text]
            if codes and codes[-1] == 0 and 0 not in codes[:-1]:
                for i in text:
                    self.lines[i].kind = TEXT

    @staticmethod
    def starts_library(body):
        if body == END_MARKER or body == HEADER_CALL:
            return False
        if body.lstrip().startswith(';'):
            return True
        labels = LABEL.match(split_comment(body)[0])
        return bool(labels) and not COMPILER_LABEL.match(body)

    def text(self):
        return ''.join(line.text + line.end for line in self.lines
                       if line.text is not None).encode('latin-1')

    # -- labels and flow -------------------------------------------------

    def analyse(self):
        """Label definitions, label uses and liveness, after every change."""
        self.balanced_cache = {}     # subroutine label -> keeps the stack (stack.py)
        self.exit_cache = {}
        self.defined = {}
        for index, line in enumerate(self.lines):
            for name in line.labels:
                key = fold(name)
                # A label defined twice is left to the assembler; the
                # optimiser does not follow jumps to it.
                self.defined[key] = None if key in self.defined else index
        self.uses = {}
        for line in self.lines:
            for name in line.names():
                key = fold(name)
                self.uses[key] = self.uses.get(key, 0) + 1
        self.liveness()

    def target(self, name):
        """Index of the label line a jump to name reaches, or None when
        the label is not one of the program's (a library's, undefined)."""
        index = self.defined.get(fold(name))
        if index is None or self.lines[index].kind != LABELS:
            return None
        return index

    def starts_line(self, index):
        """True when line index is the label of a BASIC line."""
        line = self.lines[index]
        return line.kind == LABELS and bool(LINE_LABEL.match(line.labels[0]))

    def stops_values(self, index):
        """True when what the registers and the memory hold is not known
        past line index: a line label, for the debugger."""
        return self.debug and self.starts_line(index)

    def used(self, index):
        """True when a label on line index is named anywhere in the file."""
        return any(self.uses.get(fold(name)) for name in self.lines[index].labels)

    def successors(self, index):
        """(line indices control may go to, whether it may leave the program)."""
        line = self.lines[index]
        following = [index + 1] if index + 1 < len(self.lines) else []
        if line.kind != INSTR:
            return following, not following
        kind = line.effect.kind
        if kind in (PLAIN, CALL):
            return following, not following
        if kind == RETURN or kind == OPAQUE:
            return [], True
        target = self.target(line.effect.target)
        targets = [target] if target is not None else []
        if kind == JUMP:
            return targets, target is None
        return targets + following, target is None or not following

    def liveness(self):
        """live_in[i]: the resources whose value some path from line i reads."""
        count = len(self.lines)
        self.live_in = [0] * count
        uses, defs, succ = [], [], []
        for index, line in enumerate(self.lines):
            if line.kind == INSTR:
                effect = line.effect
                if effect.kind == CALL:
                    reads = self.call_reads(effect.target)
                elif effect.kind in (OPAQUE, RETURN):
                    reads = ALL
                else:
                    reads = effect.reads
                uses.append(reads)
                defs.append(effect.writes & ~model.EFFECTS if effect.kind == PLAIN else 0)
            elif line.kind == OTHER:
                uses.append(ALL)
                defs.append(0)
            else:
                uses.append(0)
                defs.append(0)
            targets, leaves = self.successors(index)
            succ.append((targets, leaves))
        if self.end is not None:
            # Control that runs off the program's last line goes on into the
            # code behind it: it reads what that code reads.
            uses[self.end] = self.end_reads()
            defs[self.end] = model.REGISTERS
        returns = self.return_points()
        rets = [index for index, line in enumerate(self.lines)
                if line.kind == INSTR and line.effect.kind == RETURN]
        gosubs = [(index, self.target(line.effect.target))
                  for index, line in enumerate(self.lines)
                  if line.kind == INSTR and line.effect.kind == CALL
                  and self.target(line.effect.target) is not None]
        changed = True
        while changed:
            changed = False
            if returns is not None:
                # What a return may go on to read: what is read after the
                # GOSUBs of the program, the only way into a subroutine.
                after_return = model.EFFECTS
                for point in returns:
                    after_return |= self.live_in[point]
                for index in rets:
                    uses[index] = after_return
                    succ[index] = ([], False)
            for index, target in gosubs:
                # A subroutine reads what its code after the label reads.
                uses[index] = self.live_in[target] | model.EFFECTS
            for index in range(count - 1, -1, -1):
                targets, leaves = succ[index]
                out = ALL if leaves else 0
                for target in targets:
                    out |= self.live_in[target]
                value = uses[index] | (out & ~defs[index]) | model.EFFECTS
                if value != self.live_in[index]:
                    self.live_in[index] = value
                    changed = True
        self.succ = succ

    def end_reads(self):
        """What the code behind the program's last line reads before it stops
        in a line that jumps to itself: that code is followed over the lines
        the model knows, to labels among them; anything else reads
        everything."""
        window = range(self.end, min(len(self.lines), self.end + END_WINDOW))
        labels, parsed = {}, {}
        for index in window:
            line = self.lines[index]
            if line.kind != OTHER:
                parsed[index] = None
                continue
            for name in line.labels:
                labels[fold(name)] = index
            fields = code_fields(line.text)
            parsed[index] = None if fields is None else model.effect(*fields)
        live = {index: 0 for index in window}
        changed = True
        while changed:
            changed = False
            for index in reversed(window):
                effect = parsed[index]
                following = [index + 1] if index + 1 in live else None
                if effect is None:
                    nexts, reads, writes = following, 0, 0
                elif effect.kind == PLAIN:
                    nexts, reads, writes = following, effect.reads, effect.writes
                elif effect.kind in (JUMP, BRANCH) and fold(effect.target) in labels:
                    nexts = [labels[fold(effect.target)]]
                    if effect.kind == BRANCH:
                        nexts = nexts + following if following else None
                    reads, writes = effect.reads, effect.writes
                else:
                    nexts = None
                if nexts is None:
                    value = ALL
                else:
                    out = 0
                    for later in nexts:
                        out |= live[later]
                    value = reads | (out & ~writes)
                if value != live[index]:
                    live[index] = value
                    changed = True
        return live[self.end] | model.EFFECTS if live else ALL

    def return_points(self):
        """The lines after each GOSUB (a call of a program label), or None
        when some other line names a program label: then code the model
        does not follow may call it, and a return may go anywhere."""
        points = []
        for index, line in enumerate(self.lines):
            if line.kind == INSTR and line.effect.kind in (CALL, JUMP, BRANCH):
                if line.effect.kind == CALL and self.target(line.effect.target) is not None:
                    if index + 1 >= len(self.lines):
                        return None
                    points.append(index + 1)
                continue
            for name in line.names():
                if self.target(name) is not None:
                    return None
        return points

    def call_exit(self, name):
        """What a GOSUB of name is known to leave in the registers: where the
        subroutine runs straight from its label to its return, with no jump,
        call or line the model does not follow, and returns with the stack as
        it found it, the constants and addresses it loads on the way."""
        key = fold(name)
        if key not in self.exit_cache:
            self.exit_cache[key] = self.straight_exit(name)
        return self.exit_cache[key]

    def straight_exit(self, name):
        from .stack import balanced
        from .values import State
        entry = self.target(name)
        if entry is None:
            return None
        state = State(self.variables, self.following)
        for index in range(entry, len(self.lines)):
            line = self.lines[index]
            if self.stops_values(index):
                state = State(self.variables, self.following)
            if line.kind in (BLANK, LABELS):
                continue
            if line.kind != INSTR or not line.editable:
                return None
            if line.effect.kind == RETURN:
                if not balanced(self, entry):
                    return None
                return {register: value for register, value in state.regs.items()
                        if value[0] in ('k', 'lo', 'hi', 'imm')}
            if line.effect.kind != PLAIN:
                return None
            state.step(line)
        return None

    def call_reads(self, name):
        """What a call may read: a subroutine of the program (GOSUB) anything;
        a routine elsewhere (a library's) its argument in A and the stack,
        as the compiled code hands routines nothing else."""
        if self.target(name) is not None:
            return ALL
        return model.A | model.EFFECTS

    def live_out(self, index):
        targets, leaves = self.succ[index]
        out = ALL if leaves else 0
        for target in targets:
            out |= self.live_in[target]
        return out

    # -- walking ---------------------------------------------------------

    def next_instruction(self, index):
        """Index of the next line that is not blank after index, or None."""
        for later in range(index + 1, len(self.lines)):
            if self.lines[later].kind != BLANK:
                return later
        return None

    def runs(self, across_unused_labels=False):
        """Maximal runs of editable instructions with no label, other line
        or jump between them: lists of line indices, in order. A jump or
        return ends its run; a call stands inside one. With
        across_unused_labels, a label that nothing names (so that control
        reaches it only from the line before) does not end a run, but for
        the debugger a line label does."""
        run = []
        for index, line in enumerate(self.lines):
            if line.kind == BLANK:
                continue
            if (across_unused_labels and line.kind == LABELS and not self.used(index)
                    and not self.stops_values(index)):
                continue
            if not line.editable or line.effect.kind == OPAQUE:
                if run:
                    yield run
                run = []
                continue
            run.append(index)
            if line.effect.kind in (JUMP, BRANCH, RETURN):
                yield run
                run = []
        if run:
            yield run
