"""What each BASIC line compiled to: its instructions, decoded from the
linked image, with their bytes and machine cycles; then the routines of the
runtime and of each library with their sizes.

The .asm file says where each BASIC line's code begins and which of its
lines are instructions and which are data (the text behind a call of title);
the bytes and their meaning come from the image alone, so the listing holds
for any code origin and any library. Every label the linker placed puts the
walk back on its address, so a line the walk cannot size (an ASM line with
an unusual directive) cannot shift what follows.
"""

import bisect
import re

from . import i8051, sdas
from .program_map import FRAME_HEAD

START_UP = 'start-up'
LINE = 'line'
ROUTINE = 'routine'
DATA_DIRECTIVES = {'.db': 1, '.byte': 1, '.fcb': 1, '.dw': 2, '.word': 2, '.fdb': 2}
STRING_DIRECTIVES = {'.ascii', '.str', '.asciz', '.strz', '.text'}
RESERVE_DIRECTIVES = {'.ds', '.rs', '.blkb'}
STRING = re.compile(r'"([^"]*)"')


class Section:
    """The code of the start-up, of one BASIC line or of one routine."""

    def __init__(self, kind, line=None, library=None, label=None, address=None):
        self.kind = kind
        self.line = line            # program_map.Line, for a BASIC line
        self.library = library      # the library's name, for a routine
        self.label = label          # the routine's label
        self.address = address      # where it begins (its first byte, or its label)
        self.items = []             # i8051.Decoded: instructions and data

    @property
    def size(self):
        return sum(item.length for item in self.items)

    @property
    def cycles(self):
        """The machine cycles of running each of its instructions once."""
        return sum(item.cycles for item in self.items)

    def instructions(self):
        return [item for item in self.items if item.opcode]


class Layout:
    """The image cut into sections: start-up, the BASIC lines in source
    order, then each library's routines in order."""

    def __init__(self, sections, names):
        self.sections = sections
        self.names = names          # code address -> label shown in the text
        self.by_address = {}        # address of an instruction -> (Decoded, Section)
        for section in sections:
            for item in section.items:
                if item.opcode:
                    self.by_address[item.address] = (item, section)
        # The instruction control falls through to: the next one in address
        # order, data skipped (title's text lies behind its call).
        starts = sorted(self.by_address)
        self.next_instruction = dict(zip(starts, starts[1:]))

    def of_kind(self, kind):
        return [section for section in self.sections if section.kind == kind]

    def libraries(self):
        """The library names in the order their code comes."""
        names = []
        for section in self.of_kind(ROUTINE):
            if section.library not in names:
                names.append(section.library)
        return names

    def instruction(self, address):
        entry = self.by_address.get(address)
        return entry[0] if entry else None

    def section_at(self, address):
        entry = self.by_address.get(address)
        return entry[1] if entry else None


def code_names(program_map):
    """address -> the label the disassembly shows: the line label of the
    line whose code begins there, else a library's label, else none."""
    names = {}
    for address, label in program_map.routines:
        names.setdefault(address, label)
    for line in program_map.lines:
        if line.address is not None and program_map.in_program(line.address):
            names[line.address] = '.L%d' % line.number
    return names


def data_size(directive, operands):
    """The bytes a data directive places in code, or None when unknown."""
    pieces = [piece.strip() for piece in sdas.split_operands(operands)[::2]]
    pieces = [piece for piece in pieces if piece]
    if directive in DATA_DIRECTIVES:
        size = 0
        for piece in pieces:
            match = STRING.fullmatch(piece)
            size += len(match.group(1)) if match else DATA_DIRECTIVES[directive]
        return size
    if directive in STRING_DIRECTIVES:
        text = ''.join(match.group(1) for match in STRING.finditer(operands))
        return len(text) + (1 if directive in ('.asciz', '.strz') else 0)
    if directive in RESERVE_DIRECTIVES:
        return sdas.evaluate(pieces[0]) if pieces else None
    return None


def label_address(program_map, name):
    """The linked address of a label as written in the .asm file (the
    translation may have put an underscore before it)."""
    symbols = program_map.symbols
    return symbols.get(name.lower(), symbols.get('_' + name.lower()))


def image_bytes(program_map, address, count):
    """The image's bytes at address (an address past 64 KB wraps, as the
    Intel HEX file holds it)."""
    return bytes(program_map.image.get((address + offset) & 0xffff, 0)
                 for offset in range(count))


def data_item(program_map, address, size):
    code = image_bytes(program_map, address, size)
    text = '.db\t' + ','.join('%d' % byte for byte in code)
    printable = ''.join(chr(byte) for byte in code if 32 <= byte < 127)
    if len(printable) == len(code) and code:
        text += "\t; '%s'" % printable
    return i8051.Decoded(address, code, None, text, None)


class Walk:
    """One pass over the .asm lines from the program frame on, placing each
    instruction and each piece of data at its address."""

    def __init__(self, program_map):
        self.map = program_map
        self.names = code_names(program_map)
        self.called, self.jumped_to = label_uses(program_map.asm_lines)
        self.label_lines = [line.asm_line for line in program_map.lines]
        self.start_up = Section(START_UP)
        self.line_sections = {}   # id(Line) -> its Section
        self.routines = []
        self.address = None       # where the next byte goes
        self.in_code = True
        self.last = None          # (the last item placed, its section)

    def run(self):
        asm = self.map.asm_lines
        frame = next((index for index, text in enumerate(asm[:self.map.program_end])
                      if text.startswith(FRAME_HEAD)), self.map.program_end)
        for number in range(frame + 1, len(asm) + 1):
            library = self.map.library_of_line.get(number)
            if number <= self.map.program_end or library:
                self.line(number, library and library[0])
        # Every BASIC line has its section, in source order, also without code.
        ordered = [self.line_sections.get(id(line))
                   or Section(LINE, line=line, address=line.address) for line in self.map.lines]
        sections = [self.start_up] + ordered + self.routines
        self.start_up.items[:0] = outside_code(self.map, sections, self.names)
        return Layout(sections, self.names)

    def line(self, number, library):
        code, _ = sdas.split_comment(self.map.asm_lines[number - 1])
        labels, rest = sdas.leading_labels(code)
        if self.in_code:
            for _, name in labels:
                self.label(name, library)
        fields = rest.split(None, 1)
        if not fields:
            return
        mnemonic = fields[0].lower()
        operands = fields[1] if len(fields) > 1 else ''
        if mnemonic in ('.code', '.memory', '.segment'):
            # .segment .memory and .memory switch to data, .code back to code.
            self.in_code = mnemonic == '.code'
        elif not self.in_code or sdas.EQUATE.match(rest):
            pass
        elif mnemonic == '.org':
            value = sdas.evaluate(operands)
            self.address = value if value is not None else self.address
        elif self.address is not None:
            self.place(number, mnemonic, operands, self.section(number, library))

    def label(self, name, library):
        """A label puts the walk on the address the linker gave it; in a
        library it begins a routine unless only jumps name it."""
        placed = label_address(self.map, name)
        if placed is None:
            return
        self.resync(placed)
        self.address = placed
        routine = self.routines[-1] if self.routines else None
        if library and (routine is None or routine.library != library
                        or name.lower() in self.called or name.lower() not in self.jumped_to):
            self.routines.append(Section(ROUTINE, library=library, label=name, address=placed))

    def resync(self, placed):
        """The linker put a label at placed while the walk is elsewhere: data
        the walk sized wrongly is cut back to the label, or the bytes up to
        it (the image has them) become data of their own."""
        at = self.address
        if not self.last or at is None or at == placed:
            return
        item, section = self.last
        if item.opcode is None and item.address <= placed < at:
            section.items.pop()
            if placed > item.address:
                section.items.append(data_item(self.map, item.address, placed - item.address))
        elif at < placed <= at + 256 and all(((at + offset) & 0xffff) in self.map.image
                                             for offset in range(placed - at)):
            section.items.append(data_item(self.map, at, placed - at))
        self.last = None

    def section(self, number, library):
        """The section .asm line number's code belongs to."""
        if library:
            routine = self.routines[-1] if self.routines else None
            if routine is None or routine.library != library:
                # Code before a library's first label.
                routine = Section(ROUTINE, library=library, address=self.address)
                self.routines.append(routine)
            return routine
        at = bisect.bisect_right(self.label_lines, number) - 1
        if at < 0:
            return self.start_up
        line = self.map.lines[at]
        if id(line) not in self.line_sections:
            self.line_sections[id(line)] = Section(LINE, line=line, address=line.address)
        return self.line_sections[id(line)]

    def place(self, number, mnemonic, operands, section):
        if mnemonic.startswith('.'):
            size = data_size(mnemonic, operands)
            if not size:
                return
            if mnemonic in RESERVE_DIRECTIVES:
                self.address += size
                return
            item = data_item(self.map, self.address, size)
        else:
            item = i8051.decode(image_bytes(self.map, self.address, 3), self.address,
                                self.names.get)
        item.asm_line = number
        section.items.append(item)
        self.last = (item, section)
        self.address += item.length


def layout(program_map):
    """The Layout of a linked program (a ProgramMap with its link map and
    image added)."""
    return Walk(program_map).run()


def label_uses(asm_lines):
    """The names (lower case) that calls name, and those that jumps name:
    a library label only jumped to belongs to the routine above it."""
    called, jumped_to = set(), set()
    for text in asm_lines:
        code, _ = sdas.split_comment(text)
        _, rest = sdas.leading_labels(code)
        fields = rest.split(None, 1)
        if len(fields) < 2:
            continue
        mnemonic = fields[0].lower()
        target = sdas.split_operands(fields[1])[-1].strip().lower()
        if mnemonic in ('lcall', 'acall', 'call'):
            called.add(target)
        elif mnemonic in sdas.JUMPS:
            jumped_to.add(target)
    return called, jumped_to


def outside_code(program_map, sections, names):
    """Instructions of the image that no .asm line made: the reset jump the
    translation adds when the code starts elsewhere than 0."""
    covered = {(item.address + offset) & 0xffff for section in sections
               for item in section.items for offset in range(item.length)}
    items = []
    address = 0
    while address in program_map.image and address not in covered:
        decoded = i8051.decode(image_bytes(program_map, address, 3), address, names.get)
        items.append(decoded)
        address += decoded.length
    return items


# -- the listing's text --------------------------------------------------

BYTES_PER_ROW = 3


def instruction_rows(item, variables):
    """The rows of one item: address, bytes, cycles, text; data longer
    than a row goes on in further rows of bytes alone."""
    mnemonic, _, operands = item.text.partition('\t')
    operands, _, comment = operands.partition('\t')
    text = ('%-8s%s' % (mnemonic, operands)).rstrip()
    if item.opcode and item.opcode.code == 0x90:
        name = variables.get(item.bytes[1] << 8 | item.bytes[2])
        comment = comment or (name and '; ' + name)
    if comment:
        text = '%-24s%s' % (text, comment)
    rows = []
    for offset in range(0, max(item.length, 1), BYTES_PER_ROW):
        chunk = item.bytes[offset:offset + BYTES_PER_ROW]
        rows.append('  %04x  %-8s  %s%s' % (
            (item.address + offset) & 0xffff, ' '.join('%02x' % byte for byte in chunk),
            ('%2d  ' % item.cycles if item.opcode else '    ') if not offset else '',
            text if not offset else ''))
    return [row.rstrip() for row in rows]


def section_total(section):
    return '        = %d byte%s, %d cycle%s' % (
        section.size, '' if section.size == 1 else 's', section.cycles,
        '' if section.cycles == 1 else 's')


def listing_text(program_map, layout, source, program, chip, report=None):
    """PROG.lst: source is the BASIC file's bytes, program the name shown,
    report a MemoryReport to end with (or None)."""
    from .program_map import text_lines
    source_lines = [text.decode('latin-1') for text in text_lines(source)]
    variables = {address: name for name, address in program_map.variables}
    out = ['Quillet listing of %s for the %s' % (program, chip),
           'Each BASIC line with the code compiled from it, read back from the linked image:',
           'address, bytes, machine cycles (12 clocks each), instruction. A line\'s cycles',
           'count each of its instructions once.', '']
    for section in layout.sections:
        if section.kind == ROUTINE:
            continue
        if section.kind == START_UP:
            out.append('start-up (before the first line)')
        else:
            phys = section.line.phys
            text = source_lines[phys - 1] if 0 < phys <= len(source_lines) else ''
            out.append('%5d  %s' % (phys, text))
        for item in section.items:
            out.extend(instruction_rows(item, variables))
        out.append(section_total(section))
        out.append('')
    out.append('routines')
    for library in layout.libraries():
        routines = [section for section in layout.of_kind(ROUTINE) if section.library == library]
        out.append('  %s, %d bytes' % (library, sum(section.size for section in routines)))
        for section in routines:
            out.append('    %04x  %-20s %5d byte%s' % (
                (section.address or 0) & 0xffff, section.label or '(no label)', section.size,
                '' if section.size == 1 else 's'))
    if report is not None:
        out.append('')
        out.extend(report.full())
    return ''.join(text + '\n' for text in out)
