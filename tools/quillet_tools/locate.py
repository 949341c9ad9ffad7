"""Where the tools of a run are: the compiler, the checker, the runtime
libraries and SDCC's programs. One function finds an executable; the others
only say where to look, in order."""

import os
import shutil

from .errors import SetupError

# Where the free 8051 tools come from on Debian.
PACKAGE_OF_TOOL = {'sdas8051': 'sdcc', 'sdld': 'sdcc', 'packihx': 'sdcc', 's51': 'sdcc-ucsim'}


def find_executable(candidates):
    """The first of candidates (paths, None skipped) that is an executable
    file, as an absolute path; None when there is none."""
    for candidate in candidates:
        if candidate and os.path.isfile(candidate) and os.access(candidate, os.X_OK):
            return os.path.abspath(candidate)
    return None


def find_compiler(named, tool_dir):
    """The compiler: the one named (--quillet; a Windows build may be named
    without its .exe, or by its folder), else $QUILLET, the one installed
    beside this tool, the one on PATH, and in the source tree the quick
    start's build/quillet."""
    if named:
        found = find_executable([named, named + '.exe', os.path.join(named, 'quillet.exe')])
        if not found:
            raise SetupError('no compiler at %s' % named)
        return found
    from_environment = os.environ.get('QUILLET')
    if from_environment:
        found = find_executable([from_environment])
        if not found:
            raise SetupError('no compiler at %s ($QUILLET)' % from_environment)
        return found
    found = find_executable([os.path.join(tool_dir, 'quillet'), shutil.which('quillet'),
                             os.path.join(tool_dir, '..', 'build', 'quillet')])
    if not found:
        raise SetupError('quillet not found: build it (cmake -S . -B build && cmake --build '
                         'build), or give --quillet PATH or set QUILLET')
    return found


def find_checker(compiler, tool_dir):
    """quillet-check beside the compiler, in a folder of the compiler's
    build tree (tools/check), beside this tool or on PATH; None without."""
    folder = os.path.dirname(compiler)
    return find_executable([os.path.join(folder, 'quillet-check'),
                            os.path.join(folder, 'tools', 'check', 'quillet-check'),
                            os.path.join(tool_dir, 'quillet-check'),
                            shutil.which('quillet-check')])


def find_tool(name):
    """One of SDCC's programs (sdas8051, sdld, packihx, s51), on PATH."""
    found = find_executable([shutil.which(name)])
    if not found:
        raise SetupError('%s not found: install the Debian packages sdcc and sdcc-ucsim '
                         '(apt-get install sdcc sdcc-ucsim; %s is in %s)'
                         % (name, name, PACKAGE_OF_TOOL[name]))
    return found


def find_runtime(tool_dir):
    """The folder holding sim.asm and serial.asm: $QUILLET_LIB, installed
    or in the source tree."""
    for folder in (os.environ.get('QUILLET_LIB'),
                   os.path.join(tool_dir, '..', 'share', 'quillet'),
                   os.path.join(tool_dir, '..', 'lib')):
        if folder and os.path.isfile(os.path.join(folder, 'serial.asm')):
            return os.path.abspath(folder)
    raise SetupError('runtime libraries (serial.asm, sim.asm) not found: set QUILLET_LIB')


def compiler_invocation(quillet):
    """The words that start the compiler, and its switch character: a
    Windows build (quillet.exe) takes '/', and off Windows runs under wine."""
    if not quillet.lower().endswith('.exe'):
        return [quillet], '-'
    if os.name == 'nt':
        return [quillet], '/'
    os.environ.setdefault('WINEDEBUG', '-all')
    return ['wine', quillet], '/'
