"""A BASIC program built by the real toolchain for the tests of the listing,
the memory report and the profile: tools/quillet-run with -k leaves the
.asm, the linked .ihx and the linker's .map; the program's own length comes
from compiling it once more without libraries."""

import os
import shutil
import subprocess
import sys

from intel_hex import image_memory


def read(path):
    with open(path, 'rb') as handle:
        return handle.read()


class BuiltProgram:
    """folder: where to build; tools: the tools folder; quillet: the
    compiler; source: the BASIC text; options: for quillet-run (-c, -d, -l);
    hardware: the serial runtime alone (no run) instead of a simulator run."""

    def __init__(self, folder, tools, quillet, source, options=(), hardware=True,
                 name='p.bas'):
        sys.path.insert(0, tools)
        from quillet_tools import program_map
        os.makedirs(folder, exist_ok=True)
        self.folder = folder
        self.source = source.encode('latin-1')
        self.program = os.path.join(folder, name)
        stem = os.path.splitext(name)[0]
        with open(self.program, 'wb') as handle:
            handle.write(self.source)
        command = [sys.executable, os.path.join(tools, 'quillet-run'), '--quillet', quillet,
                   self.program, '-k', '--no-check'] + list(options)
        result = subprocess.run(command + (['--hardware'] if hardware else []),
                                stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, timeout=60)
        self.output = result.stdout
        self.errors = result.stderr
        if hardware and result.returncode != 0:
            raise AssertionError('quillet-run failed: %s' % result.stderr.decode('latin-1'))
        alone = os.path.join(folder, 'alone')
        os.makedirs(alone, exist_ok=True)
        shutil.copyfile(self.program, os.path.join(alone, name))
        # Only -c and -d change the program's own code; -l adds libraries.
        keep = [word for index, word in enumerate(options)
                if word != '-l' and (index == 0 or options[index - 1] != '-l')]
        subprocess.run([quillet] + keep + [name], cwd=alone, stdout=subprocess.DEVNULL,
                       stdin=subprocess.DEVNULL, timeout=60, check=True)
        lib = os.path.join(tools, '..', 'lib')
        runtime = ['serial.asm'] if hardware else ['sim.asm', 'serial.asm']
        libraries = [(name, read(os.path.join(lib, name))) for name in runtime]
        libraries += [(path, read(path)) for flag, path in zip(options, options[1:])
                      if flag == '-l']
        self.asm = os.path.join(folder, stem + '.asm')
        self.ihx = os.path.join(folder, stem + '.ihx')
        self.map = program_map.ProgramMap(
            self.source, read(self.asm),
            len(program_map.text_lines(read(os.path.join(alone, stem + '.asm')))) - 2,
            libraries)
        self.map.add_link_map(read(os.path.join(folder, stem + '.map')).decode('latin-1'))
        self.map.add_image(read(self.ihx).decode('latin-1'))
        self.image = image_memory(self.ihx)


def settings_from(argv, names):
    """{option: absolute path} of the leading options named (each with its
    value) and the arguments left for unittest; the tools folder goes on
    sys.path."""
    settings, args = {}, list(argv)
    while args and args[0] in names:
        settings[args[0]] = os.path.abspath(args[1])
        args = args[2:]
    sys.path.insert(0, settings['--tools'])
    return settings, args
