"""The code size and machine cycles of each line of an unsaved program, for
the hovers: the program is built as quillet-run --hardware builds it (the
serial runtime and the document's libraries, no check), by the runner's
own steps, and the listing's layout cuts the image into lines.

A build takes a while on a long program, so it runs in a thread of its
own, once per text; a hover waits for it a little and otherwise goes
without the cost line (the next hover finds it done).
"""

import os
import shutil
import tempfile
import threading

from quillet_tools import children
from quillet_tools.build import Build, Tools
from quillet_tools.errors import SetupError, StepFailed, UsageError
from quillet_tools.locate import find_tool
from quillet_tools.settings import RunSettings

SOURCE_NAME = 'program.bas'
_folders = set()            # the work folders of the builds running
_lock = threading.Lock()


def line_costs(data, libraries, tool_dir, quillet=None):
    """{physical line: (bytes, cycles)} of the program's bytes, or None when
    the program does not build. A missing tool raises SetupError."""
    work = tempfile.mkdtemp(prefix='quillet-lsp.')
    with _lock:
        _folders.add(work)
    try:
        program = os.path.join(work, SOURCE_NAME)
        with open(program, 'wb') as stream:
            stream.write(data)
        settings = RunSettings(program=program, hardware=True, check=False,
                               libraries=tuple(libraries), quillet=quillet)
        try:
            tools = Tools.find(settings, tool_dir)
            for tool in ('sdas8051', 'sdld'):
                find_tool(tool)
            build = Build(settings, tools, os.path.join(work, 'run'), lambda text: None)
            os.makedirs(os.path.join(work, 'run'))
            build.prepare()
            build.compile()
            build.map()
            build.translate()
            build.assemble()
            build.link()
        except (StepFailed, UsageError, OSError):
            return None
        # The listing's modules load only when a hover first needs them.
        from quillet_tools import listing
        return {section.line.phys: (section.size, section.cycles)
                for section in listing.layout(build.program_map).of_kind(listing.LINE)}
    finally:
        shutil.rmtree(work, ignore_errors=True)
        with _lock:
            _folders.discard(work)


def end_all():
    """When the server leaves during a build: its programs ended, its
    folders removed."""
    children.end_all()
    with _lock:
        folders = list(_folders)
    for work in folders:
        shutil.rmtree(work, ignore_errors=True)


class Costs:
    """The costs of one text, worked out in the background."""

    def __init__(self, data, libraries, tool_dir, quillet):
        self.data = data
        self.libraries = tuple(libraries)
        self.result = None
        self.failure = None         # why there was no build, for the log
        self.told = False           # whether the log has said it did not build
        self.done = threading.Event()
        threading.Thread(target=self._run, args=(tool_dir, quillet), daemon=True).start()

    def _run(self, tool_dir, quillet):
        try:
            self.result = line_costs(self.data, self.libraries, tool_dir, quillet)
        except SetupError as error:
            self.failure = str(error)
        except Exception as error:  # a fault of one build must not end the server
            self.failure = 'internal error: %r' % error
        finally:
            self.done.set()

    def of(self, data, libraries):
        return self.data == data and self.libraries == tuple(libraries)

    def wait(self, seconds):
        """The costs by physical line, or None (not done yet, or no build)."""
        return self.result if self.done.wait(seconds) else None


def cost_text(size, cycles):
    return '%d byte%s, %d cycle%s (each instruction once)' % (
        size, '' if size == 1 else 's', cycles, '' if cycles == 1 else 's')
