"""quillet-debug: a debugger at the level of BASIC lines, on s51.

- engine: the program built as the runner builds it, run on s51 from stop
  to stop (breakpoints, steps, watches), its state read in BASIC terms;
- chip_state: what one stop shows (memory, registers) and the GOSUB stack
  and open FOR loops read from it;
- terminal: the gdb-like terminal front end;
- cli: quillet-debug's command line.
"""
