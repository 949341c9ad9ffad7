"""The 8051 instruction set: length, machine cycles and text of all 256
opcodes, decoded from the bytes of an image.

A machine cycle is 12 oscillator periods; every instruction takes 1, 2 or 4
of them, whatever its operands or whether a branch is taken. Opcode h'a5 is
not an instruction; it decodes as one byte of data.
"""

# Operand kinds, as the text of one operand shows them:
#   a, c, ab, dptr, @a+dptr, @a+pc, @dptr, @r0, r3 ... fixed text
#   dir    a direct address (a register name from h'80 up)
#   bit    a bit address, /bit its complement
#   #8     immediate byte, #16 immediate word
#   rel    a relative jump target, a11 an absolute one in the same 2 KB page,
#   a16    a full code address
#   dir>   (mov dir,dir only) the destination, stored after the source
OPERAND_BYTES = {'dir': 1, 'bit': 1, '/bit': 1, '#8': 1, '#16': 2, 'rel': 1, 'a11': 1,
                 'a16': 2, 'dir>': 1}


class Opcode:
    def __init__(self, code, mnemonic, operands, cycles):
        self.code = code
        self.mnemonic = mnemonic
        self.operands = operands
        self.cycles = cycles
        self.length = 1 + sum(OPERAND_BYTES.get(kind, 0) for kind in operands)

    def __repr__(self):
        return 'Opcode(0x%02x, %s %s, %d bytes, %d cycles)' % (
            self.code, self.mnemonic, ','.join(self.operands), self.length, self.cycles)


def _table():
    table = [None] * 256

    def put(code, mnemonic, operands, cycles):
        assert table[code] is None, hex(code)
        table[code] = Opcode(code, mnemonic, tuple(operands), cycles)

    def each_register(base, mnemonic, before, after, cycles, indirect=True):
        """The @r0, @r1 (base + 6, 7) and r0..r7 (base + 8..15) forms."""
        names = (['@r0', '@r1'] if indirect else []) + ['r%d' % n for n in range(8)]
        first = base + 6 if indirect else base + 8
        for offset, name in enumerate(names):
            put(first + offset, mnemonic, before + [name] + after, cycles)

    # The eight 2 KB pages of ajmp and acall: low five bits 00001 and 10001.
    for page in range(8):
        put(page << 5 | 0x01, 'ajmp', ['a11'], 2)
        put(page << 5 | 0x11, 'acall', ['a11'], 2)

    # The arithmetic and logic rows, four operand forms each.
    for row, mnemonic in ((0x20, 'add'), (0x30, 'addc'), (0x40, 'orl'), (0x50, 'anl'),
                          (0x60, 'xrl'), (0x90, 'subb')):
        put(row + 4, mnemonic, ['a', '#8'], 1)
        put(row + 5, mnemonic, ['a', 'dir'], 1)
        each_register(row, mnemonic, ['a'], [], 1)
    for row, mnemonic in ((0x40, 'orl'), (0x50, 'anl'), (0x60, 'xrl')):
        put(row + 2, mnemonic, ['dir', 'a'], 1)
        put(row + 3, mnemonic, ['dir', '#8'], 2)

    put(0x00, 'nop', [], 1)
    put(0x02, 'ljmp', ['a16'], 2)
    put(0x03, 'rr', ['a'], 1)
    put(0x04, 'inc', ['a'], 1)
    put(0x05, 'inc', ['dir'], 1)
    each_register(0x00, 'inc', [], [], 1)
    put(0x10, 'jbc', ['bit', 'rel'], 2)
    put(0x12, 'lcall', ['a16'], 2)
    put(0x13, 'rrc', ['a'], 1)
    put(0x14, 'dec', ['a'], 1)
    put(0x15, 'dec', ['dir'], 1)
    each_register(0x10, 'dec', [], [], 1)
    put(0x20, 'jb', ['bit', 'rel'], 2)
    put(0x22, 'ret', [], 2)
    put(0x23, 'rl', ['a'], 1)
    put(0x30, 'jnb', ['bit', 'rel'], 2)
    put(0x32, 'reti', [], 2)
    put(0x33, 'rlc', ['a'], 1)
    put(0x40, 'jc', ['rel'], 2)
    put(0x50, 'jnc', ['rel'], 2)
    put(0x60, 'jz', ['rel'], 2)
    put(0x70, 'jnz', ['rel'], 2)
    put(0x72, 'orl', ['c', 'bit'], 2)
    put(0x73, 'jmp', ['@a+dptr'], 2)
    put(0x74, 'mov', ['a', '#8'], 1)
    put(0x75, 'mov', ['dir', '#8'], 2)
    each_register(0x70, 'mov', [], ['#8'], 1)
    put(0x80, 'sjmp', ['rel'], 2)
    put(0x82, 'anl', ['c', 'bit'], 2)
    put(0x83, 'movc', ['a', '@a+pc'], 2)
    put(0x84, 'div', ['ab'], 4)
    put(0x85, 'mov', ['dir>', 'dir'], 2)
    each_register(0x80, 'mov', ['dir'], [], 2)
    put(0x90, 'mov', ['dptr', '#16'], 2)
    put(0x92, 'mov', ['bit', 'c'], 2)
    put(0x93, 'movc', ['a', '@a+dptr'], 2)
    put(0xa0, 'orl', ['c', '/bit'], 2)
    put(0xa2, 'mov', ['c', 'bit'], 1)
    put(0xa3, 'inc', ['dptr'], 2)
    put(0xa4, 'mul', ['ab'], 4)
    each_register(0xa0, 'mov', [], ['dir'], 2)
    put(0xb0, 'anl', ['c', '/bit'], 2)
    put(0xb2, 'cpl', ['bit'], 1)
    put(0xb3, 'cpl', ['c'], 1)
    put(0xb4, 'cjne', ['a', '#8', 'rel'], 2)
    put(0xb5, 'cjne', ['a', 'dir', 'rel'], 2)
    each_register(0xb0, 'cjne', [], ['#8', 'rel'], 2)
    put(0xc0, 'push', ['dir'], 2)
    put(0xc2, 'clr', ['bit'], 1)
    put(0xc3, 'clr', ['c'], 1)
    put(0xc4, 'swap', ['a'], 1)
    put(0xc5, 'xch', ['a', 'dir'], 1)
    each_register(0xc0, 'xch', ['a'], [], 1)
    put(0xd0, 'pop', ['dir'], 2)
    put(0xd2, 'setb', ['bit'], 1)
    put(0xd3, 'setb', ['c'], 1)
    put(0xd4, 'da', ['a'], 1)
    put(0xd5, 'djnz', ['dir', 'rel'], 2)
    put(0xd6, 'xchd', ['a', '@r0'], 1)
    put(0xd7, 'xchd', ['a', '@r1'], 1)
    each_register(0xd0, 'djnz', [], ['rel'], 2, indirect=False)
    put(0xe0, 'movx', ['a', '@dptr'], 2)
    put(0xe2, 'movx', ['a', '@r0'], 2)
    put(0xe3, 'movx', ['a', '@r1'], 2)
    put(0xe4, 'clr', ['a'], 1)
    put(0xe5, 'mov', ['a', 'dir'], 1)
    each_register(0xe0, 'mov', ['a'], [], 1)
    put(0xf0, 'movx', ['@dptr', 'a'], 2)
    put(0xf2, 'movx', ['@r0', 'a'], 2)
    put(0xf3, 'movx', ['@r1', 'a'], 2)
    put(0xf4, 'cpl', ['a'], 1)
    put(0xf5, 'mov', ['dir', 'a'], 1)
    each_register(0xf0, 'mov', [], ['a'], 1)
    return table


OPCODES = _table()
UNDEFINED = 0xa5

# The special function registers of the 8052, by direct address.
SFR_NAMES = {
    0x80: 'p0', 0x81: 'sp', 0x82: 'dpl', 0x83: 'dph', 0x87: 'pcon', 0x88: 'tcon',
    0x89: 'tmod', 0x8a: 'tl0', 0x8b: 'tl1', 0x8c: 'th0', 0x8d: 'th1', 0x90: 'p1',
    0x98: 'scon', 0x99: 'sbuf', 0xa0: 'p2', 0xa8: 'ie', 0xb0: 'p3', 0xb8: 'ip',
    0xc8: 't2con', 0xca: 'rcap2l', 0xcb: 'rcap2h', 0xcc: 'tl2', 0xcd: 'th2',
    0xd0: 'psw', 0xe0: 'acc', 0xf0: 'b'}
# Flag bits known by their own names; other bits of a register read acc.7.
BIT_NAMES = {
    0x88: 'it0', 0x89: 'ie0', 0x8a: 'it1', 0x8b: 'ie1', 0x8c: 'tr0', 0x8d: 'tf0',
    0x8e: 'tr1', 0x8f: 'tf1', 0x98: 'ri', 0x99: 'ti', 0x9a: 'rb8', 0x9b: 'tb8',
    0x9c: 'ren', 0x9d: 'sm2', 0x9e: 'sm1', 0x9f: 'sm0', 0xa8: 'ex0', 0xa9: 'et0',
    0xaa: 'ex1', 0xab: 'et1', 0xac: 'es', 0xad: 'et2', 0xaf: 'ea', 0xca: 'tr2',
    0xd2: 'ov', 0xd3: 'rs0', 0xd4: 'rs1', 0xd5: 'f0', 0xd6: 'ac', 0xd7: 'cy'}


def direct_name(address):
    return SFR_NAMES.get(address, '0x%02x' % address)


def bit_name(bit):
    if bit in BIT_NAMES:
        return BIT_NAMES[bit]
    if bit >= 0x80:
        return '%s.%d' % (direct_name(bit & 0xf8), bit & 7)
    return '0x%02x' % bit      # a bit of internal RAM h'20 to h'2f


class Decoded:
    """One instruction (or one byte of data) at an address of the image."""

    def __init__(self, address, code, opcode, text, target):
        self.address = address
        self.bytes = code              # exactly as the image holds them
        self.opcode = opcode           # None for data
        self.text = text
        self.target = target           # the code address it jumps to or calls
        self.asm_line = None           # the .asm line that made it, when known

    @property
    def length(self):
        return len(self.bytes)

    @property
    def cycles(self):
        return self.opcode.cycles if self.opcode else 0

    @property
    def mnemonic(self):
        return self.opcode.mnemonic if self.opcode else '.db'

    def __repr__(self):
        return 'Decoded(0x%04x, %s, %r)' % (self.address, self.bytes.hex(), self.text)


def decode(code, address, name_of=None):
    """The instruction whose bytes begin code (a bytes object holding at
    least its length: pad it when the image ends), at address. name_of maps
    a code address to a label, or None to show it in hex."""
    opcode = OPCODES[code[0]]
    if opcode is None:
        return Decoded(address, bytes(code[:1]), None, '.db\t0x%02x' % code[0], None)
    raw = bytes(code[:opcode.length])
    following = address + opcode.length
    operands, target, at = [], None, 1

    def code_address(value):
        value &= 0xffff
        label = name_of(value) if name_of else None
        return label or '0x%04x' % value

    for kind in opcode.operands:
        if kind in ('dir', 'dir>'):
            operands.append(direct_name(raw[at]))
            at += 1
        elif kind in ('bit', '/bit'):
            operands.append(('/' if kind == '/bit' else '') + bit_name(raw[at]))
            at += 1
        elif kind == '#8':
            operands.append('#%d' % raw[at])
            at += 1
        elif kind == '#16':
            operands.append('#0x%04x' % (raw[at] << 8 | raw[at + 1]))
            at += 2
        elif kind == 'rel':
            offset = raw[at] - 256 if raw[at] >= 128 else raw[at]
            target = (following + offset) & 0xffff
            operands.append(code_address(target))
            at += 1
        elif kind == 'a11':
            target = (following & 0xf800) | (opcode.code >> 5) << 8 | raw[at]
            operands.append(code_address(target))
            at += 1
        elif kind == 'a16':
            target = raw[at] << 8 | raw[at + 1]
            operands.append(code_address(target))
            at += 2
        else:
            operands.append(kind)
    if opcode.code == 0x85:
        # mov dir,dir stores the source first: the destination is the last byte.
        operands.reverse()
    text = opcode.mnemonic + ('\t' + ','.join(operands) if operands else '')
    return Decoded(address, raw, opcode, text, target)


# How control goes on after an instruction, for the analyses of the code.
CALLS = {'lcall', 'acall'}
JUMPS = {'ljmp', 'ajmp', 'sjmp'}
RETURNS = {'ret', 'reti'}
INDIRECT = {'jmp'}            # jmp @a+dptr: the target is not in the code


def stack_effect(decoded):
    """Bytes the instruction itself leaves on the stack (push +1, pop -1);
    calls and returns are followed by the analyses instead."""
    if decoded.mnemonic == 'push':
        return 1
    if decoded.mnemonic == 'pop':
        return -1
    return 0


def sets_stack_pointer(decoded):
    """The value a mov sp,#n gives the stack pointer, else None."""
    if decoded.opcode and decoded.opcode.code == 0x75 and decoded.bytes[1] == 0x81:
        return decoded.bytes[2]
    return None
