"""quillet-opt: the compiler's assembly made smaller and faster, in the same
dialect, so that the translator, the runner and everything after them take
it unchanged.

model   what each instruction reads and writes, its size and cycles
program the lines, the compiler's region, labels, flow and liveness
values  what registers and variables hold along a run of instructions
rules   the rewrites, one named function each
homes   a FOR loop's variable kept in a register while the loop runs
unused_routines  the last of them: the library code nothing reaches goes
cli     the command line

optimise_text(bytes) -> bytes is the whole pass; with debug=True its code is
for the debugger: every BASIC line starts from nothing known, and the stack
at every line start is laid out as the compiler lays it out.
"""

from .homes import homes_found
from .program import Program
from .rules import FINAL_RULES, LAST_RULES, RULES

# A bound on the rounds of rewriting; every round that changes something
# makes the code smaller or cheaper, so the bound is never reached in practice.
MAX_ROUNDS = 10000


def optimise(program, counts=None):
    """Apply the rules to program until none changes anything; counts, a
    dict, receives how often each rule fired."""
    counts = {} if counts is None else counts
    for rules in (RULES, FINAL_RULES):
        for _ in range(MAX_ROUNDS):
            fired = False
            for name, rule in rules:
                changed = rule(program)
                if changed:
                    counts[name] = counts.get(name, 0) + changed
                    fired = True
            if not fired:
                break
    for name, rule in LAST_RULES:
        changed = rule(program)
        if changed:
            counts[name] = counts.get(name, 0) + changed
    return counts


def optimise_text(data, counts=None, debug=False, library_start=None, homes=None):
    """The optimised form of an assembly file the compiler wrote (bytes);
    debug: for quillet-debug, which may stop at every line and change the
    variables and registers there; library_start: the 0-based line where
    the libraries' text begins, where the caller knows it; homes, a dict,
    receives where loop variables live while their loops run
    (homes.homes_found), if anywhere."""
    return optimise_lines(data, counts, debug, library_start, homes)[0]


def optimise_lines(data, counts=None, debug=False, library_start=None, homes=None):
    """optimise_text's result and, for each of its lines, the 0-based line
    of data it was (None for a line written anew)."""
    program = Program(data, debug=debug, library_start=library_start)
    optimise(program, counts)
    if homes is not None:
        homes.update(homes_found(program) or {})
    return program.text(), [line.origin for line in program.lines if line.text is not None]
