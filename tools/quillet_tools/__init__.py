"""The Python tools around the Quillet compiler: the translation for
sdas8051 (sdas), the map from a BASIC program to its 8051 image and back
(program_map), the assembler and linker steps (toolchain), the simulator run
(simulator) and the runner that ties them together (runner); the 8051's
instruction table (i8051), and what each BASIC line costs: the listing
(listing), the memory report (memory) and the profile by line (profile).

Standard library only.
"""

# The project's version: the same as CMake's project(VERSION) and the
# compiler's banner; a test keeps the two in step.
VERSION = '1.2'
