"""The options of one run of quillet-run, as a typed settings object.

The command line builds it once (RunSettings.from_arguments); the build
steps and the simulator read it by attribute. A debugger or a language
server makes one directly.
"""

import dataclasses
from typing import Optional, Tuple

DEFAULT_LIMIT = 10.0
LIMIT_MAX = 86400.0       # one day of host time
DEFAULT_CHIP = '8052'
CHIPS = ('8051', '8052')


@dataclasses.dataclass(frozen=True)
class RunSettings:
    program: str                       # the BASIC source, as the user named it
    input: Optional[str] = None        # what READ reads: a file, '-' (stdin) or nothing
    limit: float = DEFAULT_LIMIT       # host seconds the simulation may take
    out_dir: Optional[str] = None      # where the results go (default: beside the program)
    keep: bool = False                 # also keep the sdas8051 source, listing, symbols, map
    libraries: Tuple[str, ...] = ()    # the user's own libraries, in order
    code_origin: Optional[str] = None  # passed on to the compiler as written
    data_origin: Optional[str] = None
    hardware: bool = False             # build for a board (serial runtime alone), do not run
    hex: bool = False                  # also write the image packed by packihx
    chip: str = DEFAULT_CHIP
    trace: bool = False
    vars: bool = False
    cycles: bool = False
    listing: bool = False              # write PROG.lst, the code and cycles of every line
    profile: Optional[str] = None      # '-' (or empty): a table on stderr; a file: CSV
    memory: bool = False               # print the memory report after a simulated build
    check: bool = True                 # run quillet-check first
    optimise: bool = False             # run quillet-opt on the compiled code
    quillet: Optional[str] = None      # the compiler, when named

    @classmethod
    def from_arguments(cls, arguments):
        """From an object with one attribute per field (argparse's result)."""
        values = {field.name: getattr(arguments, field.name) for field in dataclasses.fields(cls)}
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
