"""One map from a BASIC program to its 8051 image and back.

    physical source line <-> BASIC line number <-> line of the .asm file
    <-> code address

The compiler writes one label .Lnnn per numbered line, in source order, so
the k-th label of the .asm file belongs to the k-th numbered line of the
source. The translation for sdas8051 keeps the .asm lines one for one, so
the assembler's line numbers are .asm line numbers. The linker's map gives
each label its address; an address belongs to the last line label at or
below it, as long as it lies in the program's own code, which ends where the
first library begins.
"""

import bisect
import re

from . import line_code
from .sdas import LABEL

LINE_LABEL = re.compile(r'\.L(-?[0-9]+):')
NUMBERED = re.compile(rb'[ \t]*([0-9]+)')
DATA_ORIGIN = re.compile(r"\s*\.org\s+h'([0-9a-fA-F]+)", re.I)
DATA_NAME = re.compile(r'([A-Za-z_.$][A-Za-z0-9_.$]*):\s*\.rs\s+1\b', re.I)
# "C:   00000003  .L10" in a wide map (sdld -w); C: marks code areas.
MAP_SYMBOL = re.compile(r'C:\s+([0-9A-Fa-f]{8})\s+(\S+)')
LOOP_LABEL = re.compile(r'\.(N[0-9a-fA-F]+):$')
# NEXT's jump back to its loop's head: as compiled (ljmp), or in any other
# jump quillet-opt makes of it (sjmp, a conditional jump, cjne).
LOOP_BACK = re.compile(r'[a-z]+\s+(?:[^;]*,)?\.(N[0-9a-fA-F]+)$', re.I)
LOOP_VARIABLE = re.compile(r'mov\s+dptr,\s*#(\S+)$', re.I)
FRAME_HEAD = '; Compiled basic program:'
CODE_MEMORY = 0x10000


PHYSICAL_END = re.compile(rb'\r\n|\r|\n')
COMPILER_LINE_ERROR = re.compile(r'Line number (-?[0-9]+): (.*)')


def physical_lines(data):
    """The lines of a source as an editor shows them: each ends at a CR LF,
    a LF or a CR alone; a Ctrl-Z ends the file, as it does for the compiler.
    Every physical line number in a message counts these."""
    data = data.split(b'\x1a', 1)[0]
    lines = PHYSICAL_END.split(data)
    if lines and lines[-1] == b'':
        lines.pop()
    return lines


class SourceLines:
    """The physical lines of a BASIC source and the line numbers that start
    them: the one place that says on which physical line a BASIC line is."""

    def __init__(self, data):
        self.lines = physical_lines(data)
        # A CR alone ends a line for an editor (and here), not for the
        # compiler and the checker, which drop it.
        self.lone_cr = re.search(rb'\r(?!\n)', data.split(b'\x1a', 1)[0]) is not None
        self.numbered = [(phys, signed16(int(match.group(1))))
                         for phys, match in enumerate(map(NUMBERED.match, self.lines), 1)
                         if match]
        self._first = {}
        for phys, number in self.numbered:
            self._first.setdefault(number, phys)

    def phys_of_number(self, number):
        """The first physical line that starts with BASIC line number, or None."""
        return self._first.get(signed16(number))

    def text(self, phys):
        if 0 < phys <= len(self.lines):
            return self.lines[phys - 1].decode('latin-1')
        return ''

    def compiler_errors(self, program, errors, syntax_places=()):
        """The compiler's messages in the program's terms: each 'Line number
        N: text' as PROG.bas:PHYS: error: line N: text. syntax_places: the
        physical lines of the syntax errors in order, where known (the
        checker's); when they are one for each parse error, they place them
        (the error is where its token is, not where line N begins)."""
        matches = [COMPILER_LINE_ERROR.match(text.strip()) for text in errors.splitlines()]
        parse_errors = [match for match in matches if match]
        places = (list(syntax_places) if len(syntax_places) == len(parse_errors)
                  and not self.lone_cr else None)
        messages = []
        for text, match in zip(errors.splitlines(), matches):
            if match:
                number = int(match.group(1))
                phys = places.pop(0) if places else self.phys_of_number(number)
                where = '%s:%d' % (program, phys) if phys else program
                messages.append('%s: error: line %s: %s' % (where, match.group(1),
                                                            match.group(2)))
            elif text.strip():
                messages.append(text.strip())
        return messages


def text_lines(data):
    """The lines of a file as the compiler reads it: CR dropped, Ctrl-Z ends
    it (of bytes, or of the text decoded from them)."""
    if isinstance(data, str):
        lines = data.split('\x1a', 1)[0].replace('\r', '').split('\n')
        if lines and lines[-1] == '':
            lines.pop()
        return lines
    data = data.split(b'\x1a', 1)[0].replace(b'\r', b'')
    lines = data.split(b'\n')
    if lines and lines[-1] == b'':
        lines.pop()
    return lines


def data_records(ihx_text):
    """(address, data) of each data record of an Intel HEX text."""
    for text in ihx_text.splitlines():
        record = bytes.fromhex(text.strip()[1:])
        if len(record) >= 4 and record[3] == 0:
            yield record[1] << 8 | record[2], record[4:4 + record[0]]


def image_memory(ihx_text):
    """{address: byte} of an Intel HEX text."""
    return {address + offset: byte for address, data in data_records(ihx_text)
            for offset, byte in enumerate(data)}


class Line:
    """One numbered line of the program."""

    def __init__(self, number, phys, asm_line):
        self.number = number      # the BASIC line number, as its label has it
        self.phys = phys          # 1-based physical line of the source
        self.asm_line = asm_line  # 1-based line of its label in the .asm file
        self.address = None       # of its code, once linked

    def __repr__(self):
        return 'Line(%d, phys=%d, asm=%d, address=%r)' % (
            self.number, self.phys, self.asm_line, self.address)


class ProgramMap:
    """source: the BASIC file's bytes; asm: the compiled .asm file's bytes;
    program_end: how many .asm lines the program itself fills (data segment,
    frame and code: everything before the first library); libraries: a list
    of (name, bytes) in the order the compiler appended them; compiled: for
    an asm that quillet-opt made of the compiler's file, (that file's bytes,
    the program's lines in it, for each line of asm the 0-based line of that
    file it was, or None)."""

    # Where quillet-opt keeps loop variables while their loops run
    # (opt.homes.homes_found), set by the build; None: in memory throughout.
    homes = None

    def __init__(self, source, asm, program_end, libraries=(), compiled=None):
        self.asm_lines = text_lines(asm.decode('latin-1'))
        self.program_end = program_end
        self.lines = []
        self.variables = []       # (name as in the data segment, address)
        self.library_of_line = {}  # 1-based .asm line -> (library, its line)
        self.code_end = None
        self.symbols = {}         # code label (lower case) -> address
        self.routines = []        # (address, label) of the libraries' labels
        self.image = {}           # address -> byte of the linked image
        self._by_address = []
        self._keys = []           # (address, asm line) of _by_address, for bisect
        self._flat = None         # (the image it copies, its bytes from 0 to 64 KB)
        self._starts = None       # line_addresses and stop_addresses, once worked out
        self._stops = None
        self.source = SourceLines(source)
        self._read_program(self.source.numbered)
        self._read_libraries(libraries, compiled)

    # -- the .asm file ---------------------------------------------------

    def _read_program(self, numbered):
        frame = next((index for index, text in enumerate(self.asm_lines[:self.program_end])
                      if text.startswith(FRAME_HEAD)), self.program_end)
        origin = 0
        for text in self.asm_lines[:frame]:
            match = DATA_ORIGIN.match(text)
            if match:
                origin = int(match.group(1), 16)
            match = DATA_NAME.match(text)
            if match:
                self.variables.append((match.group(1), origin))
                origin += 1
        labels = [(index + 1, int(match.group(1)))
                  for index, text in enumerate(self.asm_lines[frame:self.program_end], frame)
                  if text.startswith('.L') for match in [LINE_LABEL.match(text)] if match]
        if len(labels) == len(numbered):
            phys_lines = [phys for phys, _ in numbered]
        else:
            # Not one label per numbered line: match by number instead.
            phys_lines = [self.source.phys_of_number(number) or 0 for _, number in labels]
        self.lines = [Line(number, phys, asm_line)
                      for (asm_line, number), phys in zip(labels, phys_lines)]

    def _read_libraries(self, libraries, compiled=None):
        """Which library each .asm line after the program comes from. The
        output filter only drops lines, so each library is found line by line
        in order, skipping what the filter removed. Of an optimised file they
        are found in the compiler's, which has them whole, and followed to
        where each line now stands."""
        if compiled is None:
            self.library_of_line = library_lines(self.asm_lines, self.program_end, libraries)
            return
        data, program_end, origins = compiled
        found = library_lines(text_lines(data.decode('latin-1')), program_end, libraries)
        self.library_of_line = {number: found[origin + 1]
                                for number, origin in enumerate(origins, 1)
                                if origin is not None and origin + 1 in found}

    def line_of_asm(self, asm_line):
        """The numbered line whose code holds .asm line asm_line (1-based)."""
        if asm_line > self.program_end:
            return None
        index = bisect.bisect_right([line.asm_line for line in self.lines], asm_line) - 1
        return self.lines[index] if index >= 0 else None

    def where_is_asm(self, asm_line):
        """'line', 'data', 'frame', 'library' or 'end' for a .asm line."""
        if asm_line in self.library_of_line:
            return 'library'
        if asm_line > self.program_end:
            return 'end'
        if self.line_of_asm(asm_line):
            return 'line'
        head = next((index for index, text in enumerate(self.asm_lines)
                     if text.startswith(FRAME_HEAD)), 0)
        return 'data' if asm_line <= head else 'frame'

    def lines_numbered(self, number):
        return [line for line in self.lines if line.number == number]

    def _loop_events(self):
        """(line, event, loop label, variable) in code order: 'for' where a
        FOR's code ends in its loop label .Nxxxx, 'next' where a NEXT jumps
        back there, and 'end' after each line's code."""
        bounds = [entry.asm_line for entry in self.lines[1:]] + [self.program_end + 1]
        for entry, end in zip(self.lines, bounds):
            variable = None
            for text in self.asm_lines[entry.asm_line:end - 1]:
                code = text.split(';')[0].strip()
                match = LOOP_VARIABLE.match(code)
                if match:
                    variable = match.group(1)
                match = LOOP_LABEL.match(code)
                if match:
                    label = match.group(1).lower()
                    # A FOR whose variable quillet-opt keeps in a register
                    # loads no address: the optimiser tells its variable.
                    kept = self.homes['loops'].get(label) if self.homes else None
                    yield entry, 'for', label, kept or variable
                match = LOOP_BACK.match(code)
                if match:
                    yield entry, 'next', match.group(1).lower(), variable
            yield entry, 'end', None, None

    def loop_of_line(self, line):
        """('for', line, variable) when line opens a FOR loop, ('next', its
        FOR line, variable) when it holds a NEXT, else None."""
        opened = {}
        for entry, event, label, variable in self._loop_events():
            if event == 'for':
                opened[label] = (entry, variable)
                if entry is line:
                    return ('for', entry, variable)
            elif event == 'next' and entry is line and label in opened:
                start, name = opened[label]
                return ('next', start, name)
            elif event == 'end' and entry is line:
                return None
        return None

    def open_loops_at(self, line):
        """(FOR line, its variable, loop label) of each FOR loop whose code
        lies before line's and whose NEXT does not (or that has none), the
        innermost last."""
        loops = []
        for entry, event, label, variable in self._loop_events():
            if entry is line:
                return loops
            if event == 'for':
                loops.append((entry, variable, label))
            elif event == 'next':
                loops = [loop for loop in loops if loop[2] != label]
        return []

    def loop_spans(self):
        """(FOR line, variable, head address, end address) of each FOR loop,
        once linked: its limit is on the stack from the loop's head (the
        label behind the FOR's push) to the jump back of its NEXT; a loop
        without NEXT stays open to the program's end."""
        heads = {}
        spans = []
        for entry, event, label, variable in self._loop_events():
            if event == 'for':
                heads[label] = len(spans)
                spans.append([entry, variable, self.symbols.get('.' + label), self.code_end])
            elif event == 'next' and label in heads:
                head = spans[heads[label]][2]
                jump = self._jump_back(entry, head)
                if jump is not None:
                    spans[heads[label]][3] = jump
        return [tuple(span) for span in spans if span[2] is not None]

    def _jump_back(self, line, head):
        """The address of line's last jump to head, or None."""
        if line.address is None or head is None:
            return None
        later = [start for start in self.line_addresses() if start > line.address]
        end = later[0] if later else (self.code_end or line.address)
        found = None
        for address, code in line_code.instructions(self.code_bytes(line.address,
                                                                     end - line.address),
                                                    line.address):
            if (len(code) == line_code.LENGTHS[code[0]] and code[0] != 0x12
                    and code[0] & 0x1f != 0x11 and line_code.target(address, code) == head):
                found = address
        return found

    def first_use(self, name):
        """The first numbered line whose code names the symbol (any case)."""
        pattern = re.compile(r'(?<![\w.$])%s(?![\w.$])' % re.escape(name), re.I)
        for index in range(len(self.asm_lines[:self.program_end])):
            line = self.line_of_asm(index + 1)
            if line and pattern.search(self.asm_lines[index].split(';')[0]):
                return line
        return None

    # -- addresses -------------------------------------------------------

    def add_link_map(self, map_text):
        """Take the code addresses from the linker's wide map (sdld -m -w,
        with every symbol global: sdas8051 -a)."""
        symbols = {}
        for match in MAP_SYMBOL.finditer(map_text):
            symbols.setdefault(match.group(2).lower(), int(match.group(1), 16))
        for line in self.lines:
            line.address = symbols.get('.l%d' % line.number)
        library_labels = [match.group(1).lower()
                          for asm_line in self.library_of_line
                          for match in [LABEL.match(self.asm_lines[asm_line - 1])] if match]
        self.symbols = symbols
        self.routines = sorted((symbols[name], name) for name in library_labels
                               if name in symbols)
        # The program's code ends where the first library code behind it
        # begins; a library may also place code below it (an interrupt
        # vector under a program moved up with -c), which is no end of it.
        last = max((line.address for line in self.lines if line.address is not None),
                   default=None)
        behind = [address for address, _ in self.routines if last is None or address >= last]
        self.code_end = behind[0] if behind else None
        self._by_address = sorted((line.address, line.asm_line, line)
                                  for line in self.lines if line.address is not None)
        self._keys = [(entry[0], entry[1]) for entry in self._by_address]
        self._starts = self._stops = None

    def add_image(self, ihx_text):
        """Note which code addresses the Intel HEX image fills."""
        self.image = image_memory(ihx_text)
        self._stops = None

    def in_image(self, address):
        return address in self.image

    def code_bytes(self, address, count):
        """The image's bytes from address on, 0 where it has none."""
        if self._flat is None or self._flat[0] is not self.image:
            flat = bytearray(CODE_MEMORY)
            for at, byte in self.image.items():
                if 0 <= at < CODE_MEMORY:
                    flat[at] = byte
            self._flat = (self.image, bytes(flat))
        if 0 <= address and address + count <= CODE_MEMORY:
            return self._flat[1][address:address + max(count, 0)]
        return bytes(self.image.get(address + offset, 0) for offset in range(count))

    def routine_at(self, address):
        """The library label at or below address, or None."""
        index = bisect.bisect_right(self.routines, (address, '\uffff')) - 1
        return self.routines[index][1] if index >= 0 else None

    def in_program(self, address):
        if not self._by_address or address < self._by_address[0][0]:
            return False
        return self.code_end is None or address < self.code_end

    def line_at(self, address):
        """The numbered line whose code holds address, or None."""
        if not self.in_program(address):
            return None
        index = bisect.bisect_right(self._keys, (address, float('inf'))) - 1
        return self._by_address[index][2]

    def line_holding(self, address):
        """The numbered line whose code holds address, wherever the code
        ends: the last line starting at or below it, else the first line."""
        below = [entry for entry in self._by_address if entry[0] <= address]
        if below:
            return below[-1][2]
        return self._by_address[0][2] if self._by_address else None

    def lines_starting_at(self, address):
        """The numbered lines whose code begins at address, in source order
        (a line without code, such as END, shares its address with the next)."""
        return [entry[2] for entry in self._by_address if entry[0] == address]

    def stop_addresses(self):
        """The addresses of the jumps by which a line's code only jumps to
        itself (`40 GOTO 40`, `40 IF (1 = 1) THEN 40`): the way a program
        stops and stays stopped."""
        if self._stops is None:
            self._stops = self._find_stop_addresses()
        return list(self._stops)

    def _find_stop_addresses(self):
        starts = self.line_addresses()
        ends = starts[1:] + [self.code_end if self.code_end is not None else starts[-1] + 3] \
            if starts else []
        code = self.code_bytes(0, CODE_MEMORY)
        jumps = (line_code.self_jump(code[start:end] if 0 <= start <= end <= CODE_MEMORY
                                     else self.code_bytes(start, end - start), start)
                 for start, end in zip(starts, ends))
        return [jump for jump in jumps if jump is not None]

    def gosub_returning_to(self, address):
        """The line whose GOSUB (an lcall of a line label) returns to address."""
        code = self.code_bytes(address - 3, 3)
        if (address >= 3 and self.in_program(address - 3) and code[0] == 0x12
                and (code[1] << 8 | code[2]) in self.line_addresses()):
            return self.line_at(address - 3)
        return None

    def line_addresses(self):
        """The addresses where the code of a line begins (a line without
        code at the very end shares the first library's address: left out)."""
        if self._starts is None:
            self._starts = sorted({line.address for line in self.lines
                                   if line.address is not None and self.in_program(line.address)})
        return list(self._starts)


def library_lines(asm_lines, program_end, libraries):
    """{1-based line of asm_lines: (library, its line)} for the lines after
    the program's program_end."""
    found = {}
    at = program_end
    for name, data in libraries:
        for number, text in enumerate(text_lines(data), 1):
            if at < len(asm_lines) and asm_lines[at] == text.decode('latin-1'):
                found[at + 1] = (name, number)
                at += 1
    return found


def signed16(value):
    value %= 65536
    return value - 65536 if value >= 32768 else value


def diagnostic(program, line, kind, text):
    """'PROG.bas:PHYS: error: line N: text', or without the line when unknown."""
    if line is None:
        return '%s: %s: %s' % (program, kind, text)
    return '%s:%d: %s: line %d: %s' % (program, line.phys, kind, line.number, text)
