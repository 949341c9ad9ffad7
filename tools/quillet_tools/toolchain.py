"""SDCC's assembler and linker, with their errors told in BASIC terms.

Every error line of sdas8051 names a line of the translated file, which is a
line of the .asm file; the program map turns that into the physical and
BASIC line of the source, and the known kinds get a plain cause.
"""

import os
import re

from . import children, sdas
from .errors import StepFailed
from .locate import find_tool
from .program_map import DATA_NAME, diagnostic

# Patterns of the error paths, compiled (and cached by re) only when an
# error is read: a build that succeeds needs none of them.
ASSEMBLER_ERROR = r'[^:]*:([0-9]+): Error: <(.)> (.*)'
UNDEFINED_GLOBAL = r"Undefined Global '([^']*)'"
NAME = r'[A-Za-z_.$][A-Za-z0-9_.$]*'
CALLS = ('lcall', 'acall', 'call')
CODE_MEMORY = 0x10000     # 64 KB of code memory


def run_tool(step, command, cwd):
    return children.finish(start_tool(step, command, cwd))


def start_tool(step, command, cwd):
    try:
        return children.start(command, cwd)
    except OSError as error:
        raise StepFailed(step, '%s: %s' % (command[0], error.strerror or error))


def assemble(source, explainer):
    """sdas8051 on source (a translated .s file, named by the runner); errors
    raise StepFailed with one message per fault, in the program's terms
    (explainer: an AssemblerErrors)."""
    finish_assembly(start_assembly(source), explainer)


def start_assembly(source):
    """assemble in two halves: sdas8051 started on source, and while it runs
    the caller is free; finish_assembly(what this returns, explainer) waits
    for it and tells its errors."""
    return start_tool('assemble', [find_tool('sdas8051'), '-losa', os.path.basename(source)],
                      os.path.dirname(source))


def finish_assembly(process, explainer):
    result = children.finish(process)
    if result.returncode == 0:
        return
    errors = {}
    others = []
    for text in (result.stderr + result.stdout).decode('latin-1').splitlines():
        match = re.match(ASSEMBLER_ERROR, text)
        if match:
            errors.setdefault(int(match.group(1)), []).append((match.group(2), match.group(3)))
        elif text.strip() and not text.startswith('removing '):
            others.append(text)
    messages = explainer.explain(errors)
    raise StepFailed('assemble', '\n'.join(messages + others))


class AssemblerErrors:
    """Turns {asm line: [(code, text)]} into messages about the program.

    program: the name to show; libraries: the names shown as searched;
    asm_name: the .asm file as shown, for the lines of no BASIC line."""

    def __init__(self, program_map, program, libraries, asm_name):
        self.program = program
        self.libraries = libraries
        self.asm_name = asm_name
        self.map = program_map
        self._definitions = None

    @property
    def definitions(self):
        """{name in lower case: the .asm lines that define it}, worked out
        when an error needs it (a build that assembles never does)."""
        if self._definitions is None:
            self._definitions = {}
            for number, text in enumerate(self.map.asm_lines, 1):
                for name in defined_names(text):
                    self._definitions.setdefault(name.lower(), []).append(number)
        return self._definitions

    def explain(self, errors):
        messages, told = [], set()
        for number in sorted(errors):
            codes = [code for code, _ in errors[number]]
            for code, text in errors[number]:
                if code == 'p' and 'm' in codes:
                    continue  # a phase error follows every double definition
                if code == 'u':
                    message = self.undefined(number, text)
                elif code == 'm':
                    message = self.defined_twice(number, text, told)
                else:
                    message = self.at(number, 'error', '%s (<%s>)' % (text, code))
                if message:
                    messages.append(message)
        return messages

    def at(self, number, kind, text):
        """The message for .asm line number: its BASIC line, else its library."""
        line = self.map.line_of_asm(number)
        if line:
            return diagnostic(self.program, line, kind, text)
        library = self.map.library_of_line.get(number)
        if library:
            return '%s:%d: %s: %s' % (library[0], library[1], kind, text)
        return '%s:%d: %s: %s' % (self.asm_name, number, kind, text)

    def undefined(self, number, text):
        code = self.map.asm_lines[number - 1].split(';')[0]
        fields = code.split(None, 1)
        mnemonic = fields[0].lower() if fields else ''
        names = [name for name in re.findall(NAME, fields[1] if len(fields) > 1 else '')
                 if name.lower() not in self.definitions and not sdas.is_reserved(name)
                 and not sdas.predefined_spelling(name) and name != '$']
        if not names:
            return self.at(number, 'error', text)
        name = names[-1]
        line = self.map.line_of_asm(number)
        if name.startswith('.N'):
            return self.at(number, 'error', 'NEXT without an open FOR')
        target = re.fullmatch(r'\.L(-?[0-9]+)', name)
        if target and line:
            written = target.group(1)
            source = self.map.source.text(line.phys)
            if mnemonic in CALLS:
                statement = 'GOSUB'
            elif re.search(r'THEN', source, re.I):
                statement = 'THEN'
            else:
                statement = 'GOTO'
            cause = 'there is no line %s' % written
            if written != str(int(written)) and self.map.lines_numbered(int(written)):
                cause += (' (a THEN target keeps its leading zeros, so it does not reach '
                          'line %d)' % int(written))
            return self.at(number, 'error', '%s %s: %s' % (statement, written, cause))
        if mnemonic in CALLS:
            searched = ', '.join(self.libraries) or 'none'
            return self.at(number, 'error', 'no library defines the routine %s; libraries '
                                            'searched: %s' % (name, searched))
        return self.at(number, 'error', 'undefined symbol %s' % name)

    def defined_twice(self, number, text, told):
        names = defined_names(self.map.asm_lines[number - 1])
        if not names:
            return self.at(number, 'error', text)
        name = names[0]
        if name.lower() in told:
            return None
        told.add(name.lower())
        places = self.definitions.get(name.lower(), [number])
        kinds = [self.map.where_is_asm(place) for place in places]
        label = re.fullmatch(r'\.L(-?[0-9]+)', name)
        if label and all(kind == 'line' for kind in kinds):
            physical = [str(self.map.line_of_asm(place).phys) for place in places]
            times = 'twice' if len(places) == 2 else '%d times' % len(places)
            listed = ', '.join(physical[:-1]) + ' and ' + physical[-1]
            return self.at(places[-1], 'error', 'line number %s is used %s: lines %s of the file'
                           % (label.group(1), times, listed))
        if 'data' in kinds:
            others = [place for place, kind in zip(places, kinds) if kind != 'data']
            where = self.owner(others[0]) if others else 'another name'
            use = self.map.first_use(name)
            text = ('the variable %s has the name of %s: give the variable another name'
                    % (name, where))
            if use:
                return diagnostic(self.program, use, 'error', text)
            return self.at(places[0], 'error', text)
        # A label of an ASM line, or of a library, that another library has too.
        inside = [place for place, kind in zip(places, kinds) if kind == 'line']
        here = inside[0] if inside else places[-1]
        others = [place for place in places if place != here]
        if not others:
            return self.at(here, 'error', text)
        return self.at(here, 'error', 'the label %s is also %s' % (name, self.owner(others[0])))

    def owner(self, place):
        """Who defines the label on .asm line place, in words."""
        kind = self.map.where_is_asm(place)
        name = defined_names(self.map.asm_lines[place - 1])[0]
        if kind == 'frame':
            return "the program's entry label %s" % name
        if kind == 'library':
            return 'a label of the library %s' % self.map.library_of_line[place][0]
        if kind == 'line':
            return 'a label in line %d' % self.map.line_of_asm(place).number
        return 'another symbol'


def defined_names(text):
    code = text.split(';')[0]
    match = DATA_NAME.match(code)
    if match:
        return [match.group(1)]
    return [name for _, name in sdas.leading_labels(code)[0]]


def link(relocatable, ihx, program_map, program):
    """sdld on relocatable, writing ihx beside it; the map's addresses are
    added to program_map. Code past the 64 KB of code memory is refused."""
    result = run_tool('link', [find_tool('sdld'), '-n', '-m', '-w', '-i',
                               os.path.basename(ihx), os.path.basename(relocatable)],
                      os.path.dirname(relocatable))
    text = (result.stdout + result.stderr).decode('latin-1').strip()
    if result.returncode != 0 or '?ASlink' in text or not os.path.isfile(ihx):
        messages = []
        for line in text.splitlines():
            match = re.search(UNDEFINED_GLOBAL, line)
            use = match and program_map.first_use(match.group(1))
            if use:
                messages.append(diagnostic(program, use, 'error',
                                           'nothing defines %s, which this line declares global '
                                           '(the linker: %s)' % (match.group(1), line.strip('?'))))
            elif line.strip():
                messages.append(line)
        raise StepFailed('link', '\n'.join(messages) or 'sdld exited with status %d'
                         % result.returncode)
    with open(os.path.splitext(ihx)[0] + '.map', 'rb') as handle:
        program_map.add_link_map(handle.read().decode('latin-1'))
    with open(ihx, 'rb') as handle:
        image = handle.read().decode('latin-1')
    if past_code_memory(image):
        line = program_map.line_holding(CODE_MEMORY) or (program_map.lines or [None])[-1]
        raise StepFailed('link', diagnostic(program, line, 'error', 'the code passes the end of '
                                                                    'code memory (64 KB) here'))
    program_map.add_image(image)


def past_code_memory(ihx_text):
    """Whether an Intel HEX text puts anything at or past 64 KB: an extended
    address record, or a data record that runs over the end."""
    for text in ihx_text.splitlines():
        try:
            record = bytes.fromhex(text.strip()[1:])
        except ValueError:
            return True
        if len(record) < 4:
            continue
        kind = record[3]
        if kind in (2, 4) and any(record[4:4 + record[0]]):
            return True
        if kind == 0 and (record[1] << 8 | record[2]) + record[0] > CODE_MEMORY:
            return True
    return False


def pack(ihx, target):
    """The Intel HEX file in packed form (full 16-byte records), by packihx."""
    result = run_tool('link', [find_tool('packihx'), os.path.basename(ihx)],
                      os.path.dirname(ihx) or '.')
    if result.returncode != 0:
        raise StepFailed('link', result.stderr.decode('latin-1').strip()
                         or 'packihx exited with status %d' % result.returncode)
    with open(target, 'wb') as handle:
        handle.write(result.stdout)
