"""The judge of stops: what s51 printed when a run ended, told in the
program's terms as an Outcome.

The code memory outside the image is filled with h'a5, an opcode the 8051
lacks, and unknown opcodes stop the simulation, so a jump out of the code
stops at once; a breakpoint at the reset address catches a jump back to it;
the stack and internal RAM errors stop it too. The runtime's end is a
breakpoint on sim.asm's idle loop, an address no BASIC statement can write
or reach by a jump. When the run stops (or at the time limit) the execution
history tells which instruction did it, and the program map which BASIC
line that is.
"""

import re

from .program_map import diagnostic

TIME_LIMIT_STATUS = 124
FAULT_STATUS = 7
SIMULATOR_STATUS = 6
INPUT_ENDED_STATUS = 8
CLOSED_PIPE_STATUS = 141

STOP = re.compile(r'Stop at 0x([0-9a-fA-F]+): \(([0-9]+)\) ?(.*)')
STARTED = re.compile(r'Simulation started, PC=0x([0-9a-fA-F]+)')
HISTORY = re.compile(r'0x([0-9a-fA-F]+) +(?:[F?] +)?((?:[0-9a-fA-F]{2} )+) *(.*)')
UNKNOWN_CODE = re.compile(r'unknown instruction code at 0x([0-9a-fA-F]+)')
INVALID_ADDRESS = re.compile(r'invalid address (0x[0-9a-fA-F]+) in memory (\w+)')
OVERFLOW = re.compile(r'Stack overflow, PC=0x([0-9a-fA-F]+)')
BREAKPOINT_STOP = '104'
ERROR_STOP = '108'        # an error of the program, in the simulator's words
END_LOOP = 'sim_idle'     # sim.asm's jump to itself, where a run ends


class Outcome:
    def __init__(self, status, message=None):
        self.status = status
        self.message = message
        self.variables = []   # (name, value) at the end of the run
        self.clocks = None    # oscillator periods the run took
        self.counts = {}      # a profiled run's {code address: times read}
        self.events = []      # and its clock readings: (pc, sp, clocks)


def input_ended(program, line, count):
    """A READ waits and the input has nothing more to give."""
    return Outcome(INPUT_ENDED_STATUS, diagnostic(
        program, line, 'error', 'READ needs a number, and the input has ended '
        '(%d byte%s read)' % (count, '' if count == 1 else 's')))


def executed(history):
    """(address, instruction text) of each history line, oldest first."""
    return [(int(match.group(1), 16), match.group(3).split(None, 1)[0] if match.group(3) else '')
            for match in map(HISTORY.match, history) if match]


def calling_line(stack, program_map):
    """The line whose lcall made the innermost return address of stack
    (internal RAM from 8 up to SP) that points into the program."""
    address = calling_address(stack, program_map)
    return program_map.line_at(address) if address is not None else None


def calling_address(stack, program_map):
    """The address of the lcall that calling_line names, or None."""
    for top in range(len(stack) - 2, -1, -1):
        address = stack[top] | stack[top + 1] << 8
        if (address >= 3 and program_map.in_program(address - 3)
                and program_map.code_bytes(address - 3, 1) == b'\x12'):
            return address - 3
    return None


def judge(lines, history, timed_out, loaded, program_map, options, stack_top=b'',
          caller=None):
    """The outcome of a run from what s51 printed; stack_top is the last two
    bytes of internal RAM (low, high), where an overflowing stack ends;
    caller the line whose call the stop lies in, when it lies in a routine."""
    lines = [line for line in lines if line is not None]
    if not loaded:
        return Outcome(SIMULATOR_STATUS, 's51 did not load the image:\n'
                       + '\n'.join(lines[-10:]))
    steps = executed(history)
    run_from = next((index for index, line in enumerate(lines) if STARTED.match(line)), 0)
    reports = [line for line in lines[run_from:] if line.strip()]
    stop = [STOP.match(line) for line in reports]
    stop = [match for match in stop if match]
    program = options.program

    def last_line_ran(skip_address=None):
        for address, _ in reversed(steps):
            if address != skip_address and program_map.in_program(address):
                return program_map.line_at(address)
        return None

    def fault(line, text):
        return Outcome(FAULT_STATUS, diagnostic(program, line, 'error', text))

    if timed_out:
        # Stopped inside a runtime routine: the line that called it.
        line = caller or last_line_ran()
        return Outcome(TIME_LIMIT_STATUS, diagnostic(
            program, line, 'error', 'time limit of %g s exceeded (the program was still '
            'running; a loop that never ends, or READ waiting for input)' % options.limit))
    if not stop:
        return Outcome(SIMULATOR_STATUS, 's51 ended without stopping the program:\n'
                       + '\n'.join(reports[-10:]))
    address, reason = int(stop[-1].group(1), 16), stop[-1].group(2)
    for text in reports:
        overflow = OVERFLOW.search(text)
        invalid = INVALID_ADDRESS.search(text)
        unknown = UNKNOWN_CODE.search(text)
        if overflow or (invalid and invalid.group(2) == 'iram' and steps
                        and steps[-1][1] in ('PUSH', 'LCALL', 'ACALL')):
            at = int(overflow.group(1), 16) if overflow else steps[-1][0]
            # A stack that GOSUBs filled ends in a return address: the GOSUB
            # that made it overflow is the line to name.
            gosub = (program_map.gosub_returning_to(stack_top[0] | stack_top[1] << 8)
                     if len(stack_top) == 2 else None)
            line = gosub or program_map.line_at(at) or last_line_ran()
            full = "the %s's %d bytes of internal RAM are full" % (
                options.chip, 128 if options.chip == '8051' else 256)
            cause = overflow_cause(line, gosub, steps, program_map)
            return fault(line, 'stack overflow%s: %s' % (cause and ' (%s)' % cause, full))
        if invalid:
            return fault(last_line_ran(), 'the simulator stopped: %s' % text.strip())
        if unknown:
            target = int(unknown.group(1), 16)
            if program_map.in_image(target):
                return fault(program_map.line_at(target) or last_line_ran(),
                             'invalid instruction at 0x%04x (the simulator: %s)'
                             % (target, text.strip()))
            return jumped(steps, target, 'outside its code, to 0x%04x' % target,
                          program_map, program, fault, last_line_ran)
    if reason == BREAKPOINT_STOP and address == program_map.symbols.get(END_LOOP):
        # The runtime's end: the program ran off its last line.
        return Outcome(0)
    if reason == BREAKPOINT_STOP and address in program_map.stop_addresses():
        # A line that jumps to itself: the program has stopped where it meant to.
        return Outcome(0)
    if reason == BREAKPOINT_STOP and address == 0:
        return jumped(steps, 0, 'back to the reset address 0, to start again',
                      program_map, program, fault, last_line_ran)
    words = '; '.join([text.strip() for text in reports if 'rror' in text]
                      + [stop[-1].group(0)])
    if reason == ERROR_STOP:
        return fault(last_line_ran(), 'the simulator stopped: %s' % words)
    return Outcome(SIMULATOR_STATUS, diagnostic(
        program, last_line_ran(), 'error', 'the simulator stopped for a reason the runner '
        'does not know: %s' % words))


def overflow_cause(line, gosub, steps, program_map):
    """The pattern that filled the stack, when the code shows it: GOSUB
    recursion, a FOR opened again and again, a GOTO out of an open loop
    repeated, a GOTO back into a loop's body; else ''."""
    if gosub:
        return 'GOSUB recursion: the GOSUB of line %d runs again before its RETURN' % gosub.number
    if line is None:
        return ''
    loop = program_map.loop_of_line(line)
    if loop and loop[0] == 'next':
        _, start, variable = loop
        return ('a GOTO back into the body of the FOR %s loop of line %d: its NEXT at line '
                '%d runs without the FOR' % (variable, start.number, line.number))
    if not loop:
        return ''
    _, _, variable = loop
    # The line that jumped to the FOR: the last one the history shows before it.
    source = None
    for address, _ in reversed(steps):
        here = program_map.line_at(address)
        if here is not None and here is not line:
            source = here
            break
    if source is None:
        return ''
    if any(open_loop is line for open_loop, _, _ in program_map.open_loops_at(source)):
        return ('the FOR %s loop of line %d is opened again and again: line %d jumps back '
                'to its FOR before its NEXT' % (variable, line.number, source.number))
    return ('a GOTO out of the open FOR %s loop of line %d, repeated: line %d jumps back to '
            'its FOR' % (variable, line.number, source.number))


def jumped(steps, target, where, program_map, program, fault, last_line_ran):
    """A jump to target, outside the program: name the instruction that made it."""
    earlier = [step for step in steps if step[0] != target]
    source = earlier[-1] if earlier else None
    if source and program_map.in_program(source[0]):
        line = program_map.line_at(source[0])
        loops = program_map.open_loops_at(line) if source[1] == 'RET' and line else []
        if loops:
            loop, variable, _ = loops[-1]
            return fault(line, 'RETURN at line %d while the FOR %s loop of line %d is open (the '
                               "RETURN takes the loop's limit for its return address and jumps "
                               '%s)' % (line.number, variable, loop.number, where))
        if source[1] == 'RET':
            return fault(line, 'RETURN without GOSUB: the program jumped %s (a subroutine '
                               'reached without GOSUB, for example past an END, which does '
                               'not stop the program; or a RETURN inside a FOR loop, which '
                               "takes the loop's limit for its return address)" % where)
        return fault(line, 'the program jumped %s' % where)
    routine = source and program_map.routine_at(source[0])
    by = ('the routine %s' % routine) if routine else 'code outside the program'
    return fault(last_line_ran(target),
                 'the program jumped %s from %s (a routine that does not return with the '
                 'stack as it found it, or a bad jump); this is the last line that ran'
                 % (where, by))
