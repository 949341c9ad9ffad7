"""What the 8051 code of one BASIC line can do, read from its bytes.

A line stops the program for good when its code jumps back to its own start
and changes nothing on the way: `20 GOTO 20`, but also `20 IF (1 = 1) THEN
20`, whose test the compiler writes out in full. Once such a jump is taken,
every later pass computes the same and takes it again.
"""

# Instruction lengths by opcode, a row of 16 per line.
LENGTHS = bytes.fromhex(
    '01020301' '01020101' '01010101' '01010101'    # 0x00
    '03020301' '01020101' '01010101' '01010101'    # 0x10
    '03020101' '02020101' '01010101' '01010101'    # 0x20
    '03020101' '02020101' '01010101' '01010101'    # 0x30
    '02020203' '02020101' '01010101' '01010101'    # 0x40
    '02020203' '02020101' '01010101' '01010101'    # 0x50
    '02020203' '02020101' '01010101' '01010101'    # 0x60
    '02020201' '02030202' '02020202' '02020202'    # 0x70
    '02020201' '01030202' '02020202' '02020202'    # 0x80
    '03020201' '02020101' '01010101' '01010101'    # 0x90
    '02020201' '01010202' '02020202' '02020202'    # 0xa0
    '02020201' '03030303' '03030303' '03030303'    # 0xb0
    '02020201' '01020101' '01010101' '01010101'    # 0xc0
    '02020201' '01030101' '02020202' '02020202'    # 0xd0
    '01020101' '01020101' '01010101' '01010101'    # 0xe0
    '01020101' '01020101' '01010101' '01010101')   # 0xf0

ACC, B = 0xe0, 0xf0
# Instructions that change nothing but A, B, C, DPTR and the stack, which a
# test of an IF uses; any other one (a store, a call, a loop counter) may
# change what the next pass computes.
PURE = {0x74, 0x24, 0x34, 0x44, 0x54, 0x64, 0x94, 0xe4, 0xf4, 0x23, 0x33, 0x03, 0x13,
        0xc3, 0xd3, 0xb3, 0xc4, 0x84, 0xa4, 0x90, 0xa3, 0xe0, 0x93, 0xb4,
        0x60, 0x70, 0x40, 0x50}
# Those that name a register by its direct address: pure when it is A or B.
ON_A_OR_B = {0x25, 0x35, 0x45, 0x55, 0x65, 0x95, 0xe5, 0xf5, 0xc5, 0xb5}
PUSH, POP, MOV_DIRECT_IMMEDIATE, LJMP, SJMP = 0xc0, 0xd0, 0x75, 0x02, 0x80


def instructions(code, start):
    """(address, bytes) of each instruction of code, which begins at start."""
    at = 0
    while at < len(code):
        length = LENGTHS[code[at]]
        yield start + at, code[at:at + length]
        at += length


def self_jump(code, start):
    """The address of the jump back to start in code (one line's bytes,
    from start), when the line changes nothing on its way there; else None."""
    # The jump is an sjmp (0x80) or the ljmp of start's own address: a
    # line holding neither byte pattern (most of them) need not be read.
    if SJMP not in code and bytes((LJMP, start >> 8 & 0xff, start & 0xff)) not in code:
        return None
    return scanned_self_jump(code, start)


def scanned_self_jump(code, start):
    """self_jump, instruction by instruction."""
    depth = 0
    jump = None
    for address, instruction in instructions(code, start):
        opcode = instruction[0]
        if len(instruction) < LENGTHS[opcode]:
            return None
        if opcode == LJMP and instruction[1] << 8 | instruction[2] == start:
            jump = address
            break
        if opcode == SJMP and address + 2 + (instruction[1] ^ 0x80) - 0x80 == start:
            jump = address
            break
        if opcode in (PUSH, POP):
            if instruction[1] not in (ACC, B):
                return None
            depth += 1 if opcode == PUSH else -1
        elif opcode == MOV_DIRECT_IMMEDIATE:
            if instruction[1] not in (ACC, B):
                return None
        elif opcode in ON_A_OR_B:
            if instruction[1] not in (ACC, B):
                return None
        elif opcode not in PURE:
            return None
    # A pass that leaves bytes on the stack would fill it: not a stop.
    return jump if jump is not None and depth == 0 else None


def is_jump(opcode):
    """Whether the instruction can go anywhere but to the next one."""
    return (opcode & 0x1f in (0x01, 0x11) or opcode in JUMPS
            or 0xb4 <= opcode <= 0xbf or opcode == 0xd5 or 0xd8 <= opcode <= 0xdf)


# ljmp, lcall, ret, reti, jmp @a+dptr, sjmp, jz, jnz, jc, jnc, jb, jnb,
# jbc, and the opcode the 8051 lacks
JUMPS = {0x02, 0x12, 0x22, 0x32, 0x73, 0x80, 0x60, 0x70, 0x40, 0x50, 0x20, 0x30, 0x10, 0xa5}


def target(address, instruction):
    """The address a whole jump or call at address names (long, absolute
    or relative), or None."""
    opcode = instruction[0]
    following = address + len(instruction)
    if opcode in (0x02, 0x12):
        return instruction[1] << 8 | instruction[2]
    if opcode & 0x1f in (0x01, 0x11):
        return (following & 0xf800) | (opcode >> 5) << 8 | instruction[1]
    if opcode in (0x80, 0x60, 0x70, 0x40, 0x50, 0x20, 0x30, 0x10) \
            or 0xb4 <= opcode <= 0xbf or opcode == 0xd5 or 0xd8 <= opcode <= 0xdf:
        return following + (instruction[-1] ^ 0x80) - 0x80
    return None


def targets(code, start):
    """Where the instructions of code (from start) can go, but to the next
    one: jump and call targets, and the return address behind each call."""
    found = set()
    for address, instruction in instructions(code, start):
        opcode = instruction[0]
        if len(instruction) < LENGTHS[opcode]:
            break
        named = target(address, instruction)
        if named is not None:
            found.add(named)
        if opcode == 0x12 or opcode & 0x1f == 0x11:
            found.add(address + len(instruction))
    return found


def falls_through(code, start):
    """Whether the code of a line (its bytes, from start) always runs on
    into the next line: no instruction that jumps, calls or returns, and
    the last one ends where the next line begins."""
    end = start + len(code)
    last = start
    for address, instruction in instructions(code, start):
        if len(instruction) < LENGTHS[instruction[0]] or is_jump(instruction[0]):
            return False
        last = address + len(instruction)
    return last == end
