"""The Python tools around the Quillet compiler, one job per module:

- runner: quillet-run's command line, its exit statuses and signals;
- settings: the options of a run (RunSettings, read-only);
- locate: where the compiler, the checker, the runtime and SDCC's tools are;
- build: the build steps (check, compile, map, translate, assemble, link);
- results: the files written for the user, and the names they take;
- children: the processes a run starts, ended together after a signal;
- toolchain: sdas8051 and sdld, their errors told in BASIC terms;
- sdas: the translation for sdas8051 (quillet-sdas);
- program_map: physical line <-> BASIC line <-> .asm line <-> address;
- simulator: the run on s51, composed of
  - s51_session: one s51 process, its setup, framed answers, memory reads;
  - serial_line: the simulated UART's input and output;
  - stop_judge: each way a run ends, told in the program's terms;
  - line_code: what a BASIC line's code bytes do (lengths, jumps, self-jumps);
- debugger: quillet-debug, the debugger at the level of BASIC lines (its
  engine on the session and the program map above, and its front ends);
- opt: quillet-opt, the optimiser over the compiler's assembly;
- errors: the ways a run stops early;
- i8051: the 8051's instruction table (lengths, cycles, disassembly);
- listing, memory, profile: what each BASIC line costs: the listing, the
  memory report and the profile by line.

Standard library only.
"""

# The project's version: the same as CMake's project(VERSION) and the
# compiler's banner; a test keeps the two in step.
VERSION = '1.2'
