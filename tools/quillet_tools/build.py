"""The build steps of a run: check, compile, map, translate, assemble,
link, pack; each usable on its own (a debugger builds the same way).

Every step works in a private work folder on copies under fixed names: the
source as STEM.bas (the compiler's cut of the user's name when it is plain,
else program.bas), the libraries as lib-*.asm. No user text reaches another
program's command line; the user's names appear only in messages. Results
reach the user's folder only through Results (renamed into place, never over
an input), and every later step reads its own work copy.
"""

import os
import re

from . import children, sdas, toolchain
from .errors import SetupError, StepFailed, UsageError
from .locate import compiler_invocation, find_checker, find_compiler, find_runtime
from .program_map import ProgramMap, SourceLines, text_lines
from .results import (KEPT_SUFFIXES, WORK_SUFFIX, Results, compiled_stem, copy_out,
                      same_file, shown, work_stem, write_result)

RUNTIME_SIMULATED = ('sim.asm', 'serial.asm')   # sim.asm first: running off the end stops
RUNTIME_HARDWARE = ('serial.asm',)
INPUT_COPY = 'input'
# What the compiler writes after the libraries, in its CR LF lines.
CLOSING = b'\r\n\t.end\tstart\r\n'
# Read only after a failure (compiled by re when first used).
TRANSLATE_ERROR = r'line ([0-9]+): (.*)'
# A line number from 32768 to 65535 gets a label the assembler cannot take.
NEGATIVE_LABEL = r'unknown directive (\.L-[0-9]+):$'


class Tools:
    """The programs and the runtime folder a build uses."""

    __slots__ = ('compiler', 'checker', 'runtime')

    def __init__(self, compiler, checker, runtime):
        self.compiler = compiler      # the compiler's path
        self.checker = checker        # quillet-check's path, or None
        self.runtime = runtime        # the folder of sim.asm and serial.asm

    @classmethod
    def find(cls, settings, tool_dir):
        compiler = find_compiler(settings.quillet, tool_dir)
        return cls(compiler, find_checker(compiler, tool_dir), find_runtime(tool_dir))


def read_file(path, what):
    try:
        with open(path, 'rb') as handle:
            return handle.read()
    except OSError as error:
        raise SetupError('cannot read %s %s: %s' % (what, shown(path), error.strerror))


class Build:
    """One build of settings.program with tools, in the folder work (made
    by the caller, removed by it). report(text) shows a warning; mode: of
    the files written for the user."""

    def __init__(self, settings, tools, work, report, mode=0o644):
        self.settings = settings
        self.mode = mode              # of the files written for the user
        self.tools = tools
        self.report = report
        self.name = shown(settings.program)
        self.stem = compiled_stem(settings.program)
        folder = settings.out_dir or os.path.dirname(settings.program)
        self.results = Results(folder, self.stem, settings)
        self.folder = os.path.join(work, 'build')
        self.source_name = work_stem(self.stem) + '.bas'
        runtime = RUNTIME_HARDWARE if settings.hardware else RUNTIME_SIMULATED
        # (the path read, the name shown, the work copy's name)
        self.libraries = ([(os.path.join(tools.runtime, name), name, 'lib-' + name)
                           for name in runtime]
                          + [(path, shown(path), 'lib-%d.asm' % number)
                             for number, path in enumerate(settings.libraries, 1)])
        self.user_libraries = self.libraries[len(runtime):]
        self.source = None            # the source's bytes
        self.asm = None               # the compiled .asm in the work folder
        self.compiled = None          # its bytes as the compiler wrote them
        self.removed_lines = 0        # .asm lines the optimiser took out of the program
        self.origins = None           # of an optimised .asm: each line's line in the compiled
        self._program_lines = False   # program_lines(), once worked out
        self.homes = None             # where the optimised code keeps loop variables
        self.program_map = None
        self.syntax_places = []       # physical lines of the checker's syntax errors
        self.assembler = None         # sdas8051 while it runs (start_assembly)
        self.compiling = None         # the compiler while it runs (start_compile)

    def shown_result(self, suffix):
        return shown(self.results.path(suffix))

    def work_file(self, suffix):
        return os.path.join(self.folder, os.path.splitext(self.source_name)[0]
                            + WORK_SUFFIX.get(suffix, suffix))

    # -- before anything runs ---------------------------------------------

    def inputs(self):
        """Every file the run reads, with the compiler's wording for a result
        that would replace it."""
        inputs = [(self.settings.program, 'Output file would overwrite the basic program')]
        inputs += [(path, 'Library is the output file') for path, _, _ in self.libraries]
        if self.settings.input not in (None, '-'):
            inputs.append((self.settings.input, 'Output file would overwrite the input'))
        inputs += [(path, 'Output file would overwrite a tool of the run')
                   for path in (self.tools.compiler, self.tools.checker) if path]
        return inputs

    def prepare(self):
        """Refuse what cannot work, then copy the inputs into the work folder."""
        settings = self.settings
        if not os.path.isfile(settings.program):
            raise UsageError('no program %s' % self.name)
        for path, name, _ in self.libraries:
            if not os.path.isfile(path):
                raise UsageError('no library %s' % name)
        if (settings.input not in (None, '-')
                and (not os.path.exists(settings.input) or os.path.isdir(settings.input))):
            raise UsageError('no input file %s' % shown(settings.input))
        self.results.refuse_unwritable()
        self.results.refuse_clashes(self.inputs())
        self.refuse_profile_clash()
        os.makedirs(self.folder)
        self.source = read_file(settings.program, 'the program')
        self._write(self.source_name, self.source)
        for path, _, copy in self.libraries:
            self._write(copy, read_file(path, 'the library'))
        if settings.input not in (None, '-'):
            # Read whole now: a pipe (-i <(...)) works too.
            self._write(INPUT_COPY, read_file(settings.input, 'the input'))

    def refuse_profile_clash(self):
        """The profile's file must be neither an input nor another result."""
        target = self.settings.profile_file()
        if target is None:
            return
        if os.path.isdir(target):
            raise SetupError('%s is a folder: the profile cannot be written there'
                             % shown(target))
        for path, _ in self.inputs():
            if same_file(target, path):
                raise SetupError('The profile would overwrite an input of the run: %s.'
                                 % shown(path))
        for path in self.results.paths.values():
            if same_file(target, path):
                raise SetupError('The profile would overwrite a result of the run: %s.'
                                 % shown(path))

    def write(self, path, data):
        """Data the run made (the listing, the profile) as the user's file path."""
        write_result(path, data, self.mode)

    def input_copy(self):
        """What the simulator reads: the work copy of the -i file, or None or '-'."""
        if self.settings.input in (None, '-'):
            return self.settings.input
        return os.path.join(self.folder, INPUT_COPY)

    def _write(self, name, data):
        with open(os.path.join(self.folder, name), 'wb') as handle:
            handle.write(data)

    def warn_about_names(self):
        """When the compiler's cut changes the name, or another source in
        the same folder cuts to the same name and would share its files."""
        program = self.settings.program
        name = os.path.basename(program)
        stem = self.stem
        if stem != os.path.splitext(name)[0]:
            self.report('%s: warning: the compiler cuts the name to %s: the files are %s.asm '
                        'and %s.ihx' % (self.name, shown(stem), shown(stem), shown(stem)))
        folder = os.path.dirname(program) or '.'
        try:
            others = sorted(os.listdir(folder))
        except OSError:
            return
        for other in others:
            if other != name and other.lower().endswith('.bas') and stem in other:
                try:
                    clash = compiled_stem(other) == stem
                except SetupError:
                    clash = False
                if clash:
                    self.report('%s: warning: %s also compiles to %s.asm: the two overwrite '
                                "each other's files" % (self.name, shown(other), shown(stem)))

    # -- check and compile ---------------------------------------------------

    def run_checker(self):
        """quillet-check on the work copy: (status, its lines in the user's names)."""
        command = [self.tools.checker, self.source_name]
        for _, _, copy in self.user_libraries:
            command += ['-l', copy]
        try:
            result = children.run(command, self.folder)
        except OSError as error:
            raise SetupError('%s: %s' % (self.tools.checker, error.strerror))
        names = [(self.source_name, self.name)] + [(copy, name)
                                                   for _, name, copy in self.libraries]
        lines = []
        for text in result.stderr.decode('latin-1').splitlines():
            for copy, name in names:
                if text.startswith(copy + ':'):
                    text = name + text[len(copy):]
                    break
            lines.append(text)
        self.syntax_places = [int(match.group(1)) for text in lines
                              for match in [re.match(re.escape(self.name) + r':([0-9]+): error: '
                                                     r'line -?[0-9]+: syntax error', text)]
                              if match]
        return result.returncode, lines

    def check(self):
        """The checker's findings, shown; its errors stop the build (before
        the compiler runs: its messages are the better ones)."""
        if not self.tools.checker:
            return
        status, lines = self.run_checker()
        if status == 1:
            raise StepFailed('check', '\n'.join(lines))
        for text in lines:
            self.report(text)
        if status != 0:
            raise SetupError('%s could not check the program (status %d)'
                             % (self.tools.checker, status))

    def start_compile(self):
        """Start the compiler for compile() now, so that it runs beside the
        checker; compile() looks at what it did only after the checker has
        spoken (check), as if it had started then."""
        self.compiling = self._start_compile(self.folder,
                                             [copy for _, _, copy in self.libraries])

    def compile(self):
        """The program with its libraries; the .asm stays in the work folder."""
        compiling, self.compiling = self.compiling, None
        if compiling is None:
            compiling = self._start_compile(self.folder, [copy for _, _, copy in self.libraries])
        asm, errors, status = self._finish_compile(*compiling)
        # Any diagnostic fails the step, whatever the compiler's status.
        if errors or status != 0 or not asm:
            if errors and not self.syntax_places and self.tools.checker and not self.settings.check:
                self.run_checker()      # only to place the parse errors on their lines
            messages = SourceLines(self.source).compiler_errors(self.name, errors,
                                                                self.syntax_places)
            if status != 0 and not messages:
                messages = ['quillet exited with status %d' % status]
            raise StepFailed('compile', '\n'.join(messages) or 'quillet wrote no assembly file')
        self.asm = asm
        self.compiled = read_file(asm, 'the compiled program')

    def optimise(self, debug=False):
        """quillet-opt over the compiled file, in place (debug: its code for
        the debugger). It rewrites the program's own lines and may leave out
        library routines nothing calls; what is kept of the libraries and
        the closing lines stay as they are."""
        from .opt import optimise_lines
        compiled = read_file(self.asm, 'the compiled program')
        start = self.program_lines()
        homes = {}
        # Where the program's end is unknown, no library line may go.
        optimised, self.origins = optimise_lines(
            compiled, debug=debug,
            library_start=len(text_lines(compiled)) if start is None else start, homes=homes)
        self.homes = homes or None
        if start is None:
            self.removed_lines = len(text_lines(compiled)) - len(text_lines(optimised))
        else:
            # The program's lines are those before the first line of the
            # libraries, lines written anew (a loop's write-back) among them.
            kept = next((index for index, origin in enumerate(self.origins)
                         if origin is not None and origin >= start), len(self.origins))
            self.removed_lines = start - kept
        with open(self.asm, 'wb') as handle:
            handle.write(optimised)

    def _compile(self, folder, libraries):
        """Compile the work copy in folder: (its .asm or None, messages, status)."""
        return self._finish_compile(*self._start_compile(folder, libraries))

    def _start_compile(self, folder, libraries):
        """(folder, the compiler's process or None, the OSError that kept it
        from starting or None): what _finish_compile takes."""
        command, switch = compiler_invocation(self.tools.compiler)
        options = self.settings.compiler_options()
        for flag, value in zip(options[::2], options[1::2]):
            command += [switch + flag[1:], value]
        for library in libraries:
            command += [switch + 'l', library]
        try:
            return folder, children.start(command + [self.source_name], folder), None
        except OSError as error:
            return folder, None, error

    def _finish_compile(self, folder, process, failure):
        if failure is not None:
            raise SetupError('%s: %s' % (self.tools.compiler, failure.strerror))
        result = children.finish(process)
        asm = os.path.join(folder, os.path.splitext(self.source_name)[0] + '.asm')
        return (asm if os.path.isfile(asm) else None,
                result.stderr.decode('latin-1').strip(), result.returncode)

    def deliver(self, suffix, work_path):
        copy_out(work_path, self.results.path(suffix), self.mode)

    # -- map, translate, assemble, link ----------------------------------------

    def map(self):
        """The program map; where the program's own lines end is where they
        end in the program compiled without libraries."""
        program_end = (self.program_lines() or 0) - self.removed_lines
        # Of an optimised file, the libraries' lines are found in the
        # compiler's and followed to where they are now.
        compiled = ((self.compiled, self.program_lines(), self.origins)
                    if self.origins is not None and self.program_lines() is not None else None)
        self.program_map = ProgramMap(
            self.source, read_file(self.asm, 'the compiled program'), program_end,
            self.library_texts(), compiled)
        self.program_map.homes = self.homes
        return self.program_map

    def library_texts(self):
        """(name shown, bytes) of each library, in the order they are copied."""
        return [(name, read_file(os.path.join(self.folder, copy), 'the library'))
                for _, name, copy in self.libraries]

    def program_lines(self):
        """How many lines of the compiled file the program itself fills (data
        segment, frame and code), or None when that is not known."""
        if self._program_lines is False:
            alone = self.compiled_alone([data for _, data in self.library_texts()])
            # Without libraries the file ends with the program and the closing two lines.
            self._program_lines = len(text_lines(alone)) - 2 if alone else None
        return self._program_lines

    def compiled_alone(self, libraries):
        """The .asm the compiler writes for the program without libraries
        (None if it writes none): the compiled file without the libraries'
        text, where that text is known, else a compile of its own."""
        copied = copied_text(libraries) if self.compiled is not None else None
        if copied is not None and self.compiled.endswith(copied + CLOSING):
            return self.compiled[:len(self.compiled) - len(copied) - len(CLOSING)] + CLOSING
        return self.compile_alone()

    def compile_alone(self):
        """The program compiled once more, without libraries: its .asm, or None."""
        alone = os.path.join(os.path.dirname(self.folder), 'alone')
        os.makedirs(alone, exist_ok=True)
        with open(os.path.join(alone, self.source_name), 'wb') as handle:
            handle.write(self.source)
        asm, _, _ = self._compile(alone, [])
        return read_file(asm, 'the compiled program') if asm else None

    def explainer(self):
        if self.program_map is None:
            self.map()
        return toolchain.AssemblerErrors(self.program_map, self.name,
                                         [name for _, name, _ in self.libraries],
                                         self.shown_result('.asm'))

    def translate(self):
        try:
            text = sdas.translate_text(read_file(self.asm, 'the compiled program'),
                                       reset_vector=True)
        except sdas.TranslateError as error:
            match = re.match(TRANSLATE_ERROR, str(error))
            if not match:
                raise StepFailed('translate', '%s: error: %s' % (self.shown_result('.asm'),
                                                                  error))
            asm_line, text = int(match.group(1)), match.group(2)
            raise StepFailed('translate', self.negative_label(asm_line, text)
                             or self.explainer().at(asm_line, 'error', text))
        with open(self.work_file('.s'), 'wb') as handle:
            handle.write(text)

    def negative_label(self, asm_line, text):
        """The message for a line label the assembler rejects, with the line
        number as the source writes it (the map knows it only as the label's
        signed value); None for any other error."""
        label = re.match(NEGATIVE_LABEL, text)
        if self.program_map is None:
            self.map()
        line = self.program_map.line_of_asm(asm_line)
        if not label or not line or line.phys <= 0:
            return None
        written = re.match(rb'[ \t]*([0-9]+)', self.program_map.source.lines[line.phys - 1])
        return '%s:%d: error: line %s: line number %s is above 32767: its label is printed ' \
               'as %s, which the assembler rejects; use a number up to 32767' \
               % (self.name, line.phys, written.group(1).decode(), written.group(1).decode(),
                  label.group(1))

    def assemble(self):
        toolchain.assemble(self.work_file('.s'), self.explainer())

    def start_assembly(self):
        """assemble in two halves, so that the map can be made while
        sdas8051 runs: this one starts it, finish_assembly waits for it."""
        self.assembler = toolchain.start_assembly(self.work_file('.s'))

    def finish_assembly(self):
        assembler, self.assembler = self.assembler, None
        toolchain.finish_assembly(assembler, self.explainer())

    def link(self):
        """The image in the work folder (code past 64 KB refused)."""
        toolchain.link(self.work_file('.rel'), self.work_file('.ihx'), self.program_map,
                       self.name)
        return self.work_file('.ihx')

    def pack(self):
        toolchain.pack(self.work_file('.ihx'), self.work_file('.hex'))
        return self.work_file('.hex')

    def kept_files(self):
        """(suffix, work path) of the files -k keeps that this build made."""
        return [(suffix, self.work_file(suffix)) for suffix in self.results.paths
                if suffix in KEPT_SUFFIXES and os.path.isfile(self.work_file(suffix))]


def copied_text(libraries):
    """The bytes the compiler writes for libraries (their texts, in order),
    or None where its copy may change them: it drops the CRs and writes CR
    LF lines, but it also cuts a piece at a zero byte, ends a file at a
    Ctrl-Z and drops push and pop pairs, which are left to the compiler."""
    copied = []
    for data in libraries:
        text = data.replace(b'\r', b'')
        if b'\0' in text or b'\x1a' in text or b'push\tacc' in text:
            return None
        copied.append(text.replace(b'\n', b'\r\n'))
    return b''.join(copied)
