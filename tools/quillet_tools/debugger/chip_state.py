"""What the chip holds at one stop, and the program's structure read from it.

At every stop the breakpoint itself asks s51 for internal RAM, the special
function registers and the variables (stop_questions), so that the answer
is there as soon as the simulation stops. The GOSUB stack and the open FOR
loops are read from internal RAM with the compiled program's layout: the
stack starts above SP's reset value 7; a FOR pushes its limit (one byte)
before its loop's head and its NEXT takes it off when the loop ends; a GOSUB
is an lcall, whose return address (low byte first) points behind it.
"""

import dataclasses
import re
from typing import List, Optional, Tuple

from ..s51_session import DUMP, SessionError, dump_command, parse_dump
from ..simulator import variable_runs
from ..stop_judge import calling_address

STOP_MARK = 987640000     # the answers a stop's breakpoint gives, each after a mark
STACK_START = 8           # above SP's reset value
SFR_ROW = re.compile(r'0x([0-9a-fA-F]+) +\w+: +0b[01]+ +0x([0-9a-fA-F]{2})')
PLAIN_ROW = DUMP

# The registers the dialect names, by their addresses.
SFR = {'ACC': 0xe0, 'B': 0xf0, 'PSW': 0xd0, 'SP': 0x81, 'DPL': 0x82, 'DPH': 0x83,
       'P0': 0x80, 'P1': 0x90, 'P2': 0xa0, 'P3': 0xb0, 'IP': 0xb8, 'IE': 0xa8,
       'TMOD': 0x89, 'TCON': 0x88, 'T2CON': 0xc8, 'TH0': 0x8c, 'TL0': 0x8a,
       'TH1': 0x8d, 'TL1': 0x8b, 'TH2': 0xcd, 'TL2': 0xcc, 'RCAP2H': 0xcb,
       'RCAP2L': 0xca, 'SCON': 0x98, 'SBUF': 0x99, 'PCON': 0x87}
ALIASES = {'A': 'ACC'}
SHOWN_REGISTERS = ('A', 'B', 'R0', 'R1', 'R2', 'R3', 'R4', 'R5', 'R6', 'R7',
                   'DPTR', 'SP', 'PSW', 'PC')


def iram_top(chip):
    return 0x7f if chip == '8051' else 0xff


def stop_questions(program_map, chip):
    """What each stop asks: internal RAM, the SFRs, the variables' memory."""
    return ([dump_command('iram', 0, iram_top(chip)), dump_command('sfr', 0x80, 0xff)]
            + [dump_command('xram', start, end) for start, end in variable_runs(program_map)])


def breakpoint_commands(questions):
    """The 'commands' line that makes a breakpoint ask questions after marks."""
    return 'commands ' + ';'.join('expression %d;%s' % (STOP_MARK + index, question)
                                  for index, question in enumerate(questions)) \
        + ';expression %d' % (STOP_MARK + len(questions))


def parse_sfr(answer):
    """{address: value} from s51's dump of the SFR area, whose rows are
    either one named register or plain bytes up to the next row."""
    rows = []
    for text in answer.splitlines():
        text = text.strip()
        if not text:
            continue
        named = SFR_ROW.match(text)
        plain = PLAIN_ROW.match(text)
        if named:
            rows.append((int(named.group(1), 16), [int(named.group(2), 16)]))
        elif plain:
            rows.append((int(plain.group(1), 16), [int(word, 16)
                                                   for word in plain.group(2).split()]))
        else:
            raise SessionError('s51 gave a dump the debugger cannot read: %r' % text[:80])
    values = {}
    ends = [start for start, _ in rows[1:]] + [rows[-1][0] + len(rows[-1][1]) if rows else 0]
    for (start, words), end in zip(rows, ends):
        if not 0 < end - start <= len(words):
            raise SessionError('s51 gave a dump the debugger cannot read: row 0x%x' % start)
        values.update(zip(range(start, end), words[:end - start]))
    return values


@dataclasses.dataclass
class State:
    """The chip at a stop."""
    pc: int
    iram: bytes                   # internal RAM from 0
    sfr: dict                     # address -> value
    xram: dict                    # address -> value, for the variables (and more as read)
    overflowed: bool = False      # the stack ran over the top of internal RAM

    @classmethod
    def from_answers(cls, pc, answers, program_map, chip):
        iram = parse_dump(answers[0], 0, iram_top(chip))
        sfr = parse_sfr(answers[1])
        xram = {}
        for (start, end), answer in zip(variable_runs(program_map), answers[2:]):
            xram.update(zip(range(start, end + 1), parse_dump(answer, start, end)))
        return cls(pc, iram, sfr, xram)

    @property
    def sp(self):
        return self.sfr.get(SFR['SP'], 7)

    def register(self, name):
        """A register's value by its name (any case), or None."""
        name = ALIASES.get(name.upper(), name.upper())
        if name == 'PC':
            return self.pc
        if name == 'DPTR':
            return self.sfr.get(SFR['DPH'], 0) << 8 | self.sfr.get(SFR['DPL'], 0)
        if re.fullmatch(r'R[0-7]', name):
            return self.iram[self.bank_address(int(name[1]))]
        if name in SFR:
            return self.sfr.get(SFR[name], 0)
        return None

    def bank_address(self, number):
        """R0..R7 lie in the register bank PSW selects."""
        return (self.sfr.get(SFR['PSW'], 0) >> 3 & 3) * 8 + number

    def stack(self):
        """Internal RAM from the stack's start up to SP; all of it when SP
        has wrapped round past the top (a stack overflow)."""
        if self.overflowed and self.sp < STACK_START - 1:
            return self.iram[STACK_START:]
        return self.iram[STACK_START:self.sp + 1]


@dataclasses.dataclass
class Frame:
    """One level of the GOSUB stack."""
    line: object                  # the Line running in it (the caller's line, below the top)
    at: int                       # the address it is at (the return address, below the top)
    base: int                     # SP when it began: the return address's high byte
    loops: List[Tuple[str, int, object]]   # (variable, limit, FOR line), innermost first
    returns_to: Optional[int] = None        # the return address on the stack, above main


def open_loops(spans, address):
    """The loop spans whose limit is on the stack at address, outermost first."""
    return sorted((span for span in spans if span[2] <= address <= span[3]),
                  key=lambda span: span[2])


def frames(state, program_map, spans, line_now):
    """The GOSUB stack, innermost first. Read from the bottom: each frame
    holds the limits of the loops open where it stands, then the return
    address of the GOSUB it made, which names its line; what lies above
    the last return address belongs to the frame running now (the limits
    of its loops, then any bytes of a calculation or a routine)."""
    stack = state.stack()
    levels = []                   # (base, at, line, loops' limits' bytes)
    base = STACK_START - 1
    at = 0
    while True:
        found = None
        for count in range(0, len(stack) - (at + 1)):
            low = at + count
            if low + 1 >= len(stack):
                break
            address = stack[low] | stack[low + 1] << 8
            gosub = program_map.gosub_returning_to(address)
            if gosub is not None and len(open_loops(spans, address)) == count:
                found = (low, address, gosub)
                break
        if found is None:
            break
        low, address, gosub = found
        levels.append((base, address, gosub, stack[at:low]))
        base = STACK_START + low + 1
        at = low + 2
    result = []
    top_at = state.pc
    limits = stack[at:]
    if not program_map.in_program(top_at):
        # In a routine (READ's wait, PRINT): the loops open at its call.
        top_at = calling_address(limits, program_map)
    spans_now = open_loops(spans, top_at) if top_at is not None else []
    result.append(Frame(line_now, state.pc, base, loop_list(spans_now, limits)))
    for level_base, address, gosub, level_limits in reversed(levels):
        result[-1].returns_to = address
        result.append(Frame(gosub, address, level_base,
                            loop_list(open_loops(spans, address), level_limits)))
    return result


def loop_list(spans, limits):
    """(variable, limit, FOR line) for the limits there are, innermost first."""
    pairs = list(zip(spans, limits))
    return [(span[1], limit, span[0]) for span, limit in reversed(pairs)]
