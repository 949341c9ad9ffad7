"""quillet-check on an editor's unsaved text: its findings as diagnostics.

The text is written to a private temporary folder under a plain name of its
own (the document's name may hold anything), the checker runs there, and each
'NAME:PHYS: error|warning: line N: text' becomes a diagnostic on physical
line PHYS, narrowed to the token the message is about where it can be told.
"""

import os
import re
import shutil
import subprocess
import tempfile

from quillet_tools.locate import find_executable

MESSAGE = re.compile(r'^(?P<file>.*?):(?P<phys>[0-9]+): (?P<kind>error|warning): '
                     r'line (?P<line>-?[0-9]+): (?P<text>.*)$')
QUOTED = re.compile(r"'([^']+)'")
JUMP = re.compile(r'\b(GOTO|GOSUB|THEN) ([0-9]+)\b')
LINE_NUMBER = re.compile(r'^line number ([0-9]+)\b')
SEVERITY = {'error': 1, 'warning': 2}
TIME_LIMIT = 20
CHECKED_NAME = 'program.bas'


class CheckerMissing(Exception):
    pass


def find_checker(tool_dir):
    """quillet-check beside this tool, on PATH, or the quick start's build of
    the source tree (never another build folder: a sanitizer build, say)."""
    found = find_executable([os.path.join(tool_dir, 'quillet-check'),
                             shutil.which('quillet-check'),
                             os.path.join(tool_dir, '..', 'build', 'quillet-check')])
    if not found:
        raise CheckerMissing('quillet-check was found neither beside quillet-lsp, nor on PATH, '
                             'nor in the build folder of the source tree')
    return found


def run_checker(checker, data, libraries=()):
    """The checker's messages (its standard error) on the bytes data."""
    folder = tempfile.mkdtemp(prefix='quillet-lsp.')
    try:
        with open(os.path.join(folder, CHECKED_NAME), 'wb') as stream:
            stream.write(data)
        command = [checker, CHECKED_NAME]
        for library in libraries:
            command += ['-l', library]
        result = subprocess.run(command, cwd=folder, stdin=subprocess.DEVNULL,
                                stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                                timeout=TIME_LIMIT)
        return result.stderr.decode('utf-8', 'replace')
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def diagnostics(document, messages):
    """Protocol diagnostics for the checker's messages on the document."""
    program = document.program
    index = LineIndex(program)
    found = []
    for text in messages.splitlines():
        match = MESSAGE.match(text)
        if not match:
            continue
        phys = int(match.group('phys'))
        start, end = token_span(index, phys, match.group('text'))
        found.append({'range': document.range(start, end),
                      'severity': SEVERITY[match.group('kind')],
                      'source': 'quillet-check',
                      'message': 'line %s: %s' % (match.group('line'), match.group('text'))})
    return found


class LineIndex:
    """A program's tokens, jumps and numbered lines by physical line."""

    def __init__(self, program):
        self.program = program
        self.tokens = {}
        for token in program.tokens:
            self.tokens.setdefault(program.phys(token), []).append(token)
        self.jumps = {}
        for reference in program.references:
            self.jumps.setdefault(program.phys(reference.target), []).append(reference)
        self.lines = {}
        for line in program.lines:
            self.lines.setdefault(line.phys, []).append(line)
        self.numbers = {id(line.token) for line in program.lines}
        self.line_starts = [0] + [index + 1 for index, byte in enumerate(program.source.data)
                                  if byte == 10]

    def start_of(self, phys):
        return self.line_starts[min(phys, len(self.line_starts)) - 1]


def token_span(index, phys, text):
    """The byte span on physical line phys that a message is about: the
    token it quotes, the jump target or line number it names, else the
    first token it names, else the whole line."""
    on_line = index.tokens.get(phys, [])
    if not on_line:
        start = index.start_of(max(phys, 1))
        return start, start
    for quoted in QUOTED.findall(text):
        for token in on_line:
            if token.text == quoted:
                return token.start, token.end
    jump = JUMP.search(text)
    if jump:
        for reference in index.jumps.get(phys, []):
            if reference.keyword == jump.group(1) and reference.target.text == jump.group(2):
                return reference.target.start, reference.target.end
    numbered = LINE_NUMBER.match(text)
    if numbered:
        for line in index.lines.get(phys, []):
            if line.shown == numbered.group(1):
                return line.token.start, line.token.end
    words = set(re.findall(r'[A-Za-z0-9]+', text))
    for token in on_line:
        if token.kind != 'RAW' and token.text in words and id(token) not in index.numbers:
            return token.start, token.end
    return on_line[0].start, on_line[-1].end
