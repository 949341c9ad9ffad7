"""The options of one run of quillet-run, as a typed settings object.

The command line builds it once (RunSettings.from_arguments); the build
steps and the simulator read it by attribute. A debugger or a language
server makes one directly.

A plain class with slots rather than a dataclass: the dataclasses module
loads inspect and takes about a tenth of a short run to import (and
the annotations stay text, so typing is not loaded either).
"""

from __future__ import annotations

DEFAULT_LIMIT = 10.0
LIMIT_MAX = 86400.0       # one day of host time
DEFAULT_CHIP = '8052'
CHIPS = ('8051', '8052')


class RunSettings:
    """The settings of one run; read-only once made (replace() gives a copy
    with some fields changed)."""

    program: str                       # the BASIC source, as the user named it
    input: str | None                  # what READ reads: a file, '-' (stdin) or nothing
    limit: float                       # host seconds the simulation may take
    out_dir: str | None                # where the results go (default: beside the program)
    keep: bool                         # also keep the sdas8051 source, listing, symbols, map
    libraries: tuple[str, ...]         # the user's own libraries, in order
    code_origin: str | None            # passed on to the compiler as written
    data_origin: str | None
    hardware: bool                     # build for a board (serial runtime alone), do not run
    hex: bool                          # also write the image packed by packihx
    chip: str
    trace: bool
    vars: bool
    cycles: bool
    listing: bool                      # write PROG.lst, the code and cycles of every line
    profile: str | None                # '-' (or empty): a table on stderr; a file: CSV
    memory: bool                       # print the memory report after a simulated build
    check: bool                        # run quillet-check first
    optimise: bool                     # run quillet-opt on the compiled code
    quillet: str | None                # the compiler, when named
    __slots__ = tuple(__annotations__)

    def __init__(self, program: str, input: str | None = None,
                 limit: float = DEFAULT_LIMIT, out_dir: str | None = None,
                 keep: bool = False, libraries: tuple[str, ...] = (),
                 code_origin: str | None = None, data_origin: str | None = None,
                 hardware: bool = False, hex: bool = False, chip: str = DEFAULT_CHIP,
                 trace: bool = False, vars: bool = False, cycles: bool = False,
                 listing: bool = False, profile: str | None = None, memory: bool = False,
                 check: bool = True, optimise: bool = False, quillet: str | None = None):
        values = locals()
        for name in self.__slots__:
            object.__setattr__(self, name, values[name])

    def __setattr__(self, name, value):
        raise AttributeError('RunSettings is read-only: use replace(%s=...)' % name)

    def __delattr__(self, name):
        raise AttributeError('RunSettings is read-only')

    def _values(self):
        return {name: getattr(self, name) for name in self.__slots__}

    def __eq__(self, other):
        if other.__class__ is not self.__class__:
            return NotImplemented
        return self._values() == other._values()

    def __hash__(self):
        return hash(tuple(self._values().values()))

    def __repr__(self):
        return 'RunSettings(%s)' % ', '.join('%s=%r' % item for item in self._values().items())

    def replace(self, **changes):
        """A copy with the fields named changed."""
        values = self._values()
        unknown = set(changes) - set(values)
        if unknown:
            raise TypeError('RunSettings has no field %s' % ', '.join(sorted(unknown)))
        values.update(changes)
        return RunSettings(**values)

    @classmethod
    def from_arguments(cls, arguments):
        """From an object with one attribute per field (argparse's result)."""
        values = {name: getattr(arguments, name) for name in cls.__slots__}
        values['libraries'] = tuple(values['libraries'] or ())
        return cls(**values)

    def profile_file(self):
        """The file the profile goes to as CSV, or None for stderr."""
        return None if self.profile in (None, '', '-') else self.profile

    def compiler_options(self):
        """The origins as the compiler's option pairs."""
        options = []
        for flag, value in (('-c', self.code_origin), ('-d', self.data_origin)):
            if value is not None:
                options += [flag, value]
        return options
