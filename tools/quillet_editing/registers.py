"""The 8051 special function registers that Quillet BASIC names: address,
purpose, bits (highest first) and what the compiled code or the serial
runtime does with them, for the language server's hovers."""

# name: (address, purpose, bits from 7 down to 0 or None, note)
REGISTERS = {
    'B': (0xF0, 'B register, the second operand of MUL and DIV', None,
          'The compiled code uses B in every operation on two values, every IF and every '
          'NEXT: a value kept there is overwritten.'),
    'ACC': (0xE0, 'accumulator', None,
            'Every value passes through the accumulator: a value kept there is overwritten.'),
    'PSW': (0xD0, 'program status word', ('CY', 'AC', 'F0', 'RS1', 'RS0', 'OV', '-', 'P'),
            'Calculations and IF change its flags; RS1 and RS0 switch the register bank.'),
    'SP': (0x81, 'stack pointer', None,
           'Holds the values being calculated, the FOR limits and the return addresses: '
           'changing it wrecks the stack.'),
    'DPL': (0x82, 'data pointer, low byte', None,
            'The compiled code loads DPTR for every variable and MEM access.'),
    'DPH': (0x83, 'data pointer, high byte', None,
            'The compiled code loads DPTR for every variable and MEM access.'),
    'P0': (0x80, 'port 0 (also the low address and data bus of external memory)', None, None),
    'P1': (0x90, 'port 1', ('P1.7', 'P1.6', 'P1.5', 'P1.4', 'P1.3', 'P1.2', 'T2EX', 'T2'),
           None),
    'P2': (0xA0, 'port 2 (also the high address byte of external memory)', None, None),
    'P3': (0xB0, 'port 3', ('RD', 'WR', 'T1', 'T0', 'INT1', 'INT0', 'TXD', 'RXD'),
           'TXD and RXD carry the serial line of PRINT, TITLE and READ.'),
    'IP': (0xB8, 'interrupt priority', ('-', '-', 'PT2', 'PS', 'PT1', 'PX1', 'PT0', 'PX0'),
           None),
    'IE': (0xA8, 'interrupt enable', ('EA', '-', 'ET2', 'ES', 'ET1', 'EX1', 'ET0', 'EX0'),
           'The serial runtime expects the serial interrupt off.'),
    'TMOD': (0x89, 'timer mode', ('GATE', 'C/T', 'M1', 'M0', 'GATE', 'C/T', 'M1', 'M0'),
             'Bits 7 to 4 set timer 1, 3 to 0 timer 0; the serial runtime sets timer 1 up as '
             'the baud-rate generator.'),
    'TCON': (0x88, 'timer control', ('TF1', 'TR1', 'TF0', 'TR0', 'IE1', 'IT1', 'IE0', 'IT0'),
             'TR1 runs the serial baud-rate timer.'),
    'T2CON': (0xC8, 'timer 2 control (8052)',
              ('TF2', 'EXF2', 'RCLK', 'TCLK', 'EXEN2', 'TR2', 'C/T2', 'CP/RL2'), None),
    'TH0': (0x8C, 'timer 0, high byte', None, None),
    'TL0': (0x8A, 'timer 0, low byte', None, None),
    'TH1': (0x8D, 'timer 1, high byte', None, 'The reload value of the serial baud rate.'),
    'TL1': (0x8B, 'timer 1, low byte', None, 'Counts the serial baud rate.'),
    'TH2': (0xCD, 'timer 2, high byte (8052)', None, None),
    'TL2': (0xCC, 'timer 2, low byte (8052)', None, None),
    'RCAP2H': (0xCB, 'timer 2 capture/reload, high byte (8052)', None, None),
    'RCAP2L': (0xCA, 'timer 2 capture/reload, low byte (8052)', None, None),
    'SCON': (0x98, 'serial control', ('SM0', 'SM1', 'SM2', 'REN', 'TB8', 'RB8', 'TI', 'RI'),
             'The serial runtime sets it up for the serial line.'),
    'SBUF': (0x99, 'serial buffer', None,
             'Writing it sends a byte on the serial line; reading it takes the last byte '
             'received.'),
    'PCON': (0x87, 'power control', ('SMOD', '-', '-', '-', 'GF1', 'GF0', 'PD', 'IDL'),
             'SMOD doubles the serial baud rate.'),
}


def describe(name):
    """Markdown for a register's hover, or None for another name."""
    entry = REGISTERS.get(name.upper())
    if entry is None:
        return None
    address, purpose, bits, note = entry
    text = '**%s** (register at 0x%02X): %s' % (name.upper(), address, purpose)
    if bits:
        text += '\n\nbits 7..0: ' + ' '.join('`%s`' % bit for bit in bits)
    if note:
        text += '\n\n' + note
    return text
