#!/usr/bin/env python3
"""Reading s51's dumps at a stop: internal RAM, whose rows end where s51
likes (and whose text column is a blank for the byte 0x20), and the SFR
area, whose named registers take a row each.

Usage: chip_state_test.py TOOLS_DIR [unittest options]
"""

import sys
import unittest

# Rows as s51 0.6.4 prints them.
IRAM = '''\
0x00                      08 70 d4                .p.
0x03                      b2 8a                   ..
0x05                      29 20 48                ) H
0x08                      20                       
0x09                      90 bb                   ..
'''
SFR = '''\
0x80 P0:                  0b11111111 0xff '.' 255 ( -1)
0x81 SP:                  0b00001011 0x0b '.'  11
0x82                      00 20 00                . .
0x85                      00 00                   ..
0x87 PCON:                0b00000000 0x00 '.'   0
'''


class Dumps(unittest.TestCase):
    def test_internal_ram(self):
        self.assertEqual(bytes([0x08, 0x70, 0xd4, 0xb2, 0x8a, 0x29, 0x20, 0x48, 0x20, 0x90,
                                0xbb]), parse_dump(IRAM, 0, 10))

    def test_sfr_area(self):
        self.assertEqual({0x80: 255, 0x81: 11, 0x82: 0, 0x83: 0x20, 0x84: 0, 0x85: 0, 0x86: 0,
                          0x87: 0}, {address: value for address, value in parse_sfr(SFR).items()
                                     if address < 0x88})

    def test_registers(self):
        iram = bytes(range(16))
        state = State(0x1234, iram, {0xd0: 0x08, 0x81: 7, 0x82: 0x34, 0x83: 0x12, 0xe0: 9}, {})
        # PSW 0x08 selects bank 1: R2 is internal RAM 10.
        self.assertEqual([10, 0x1234, 9, 9, None], [state.register('r2'), state.register('DPTR'),
                                                    state.register('A'), state.register('acc'),
                                                    state.register('R8')])
        self.assertEqual(b'', state.stack())

    def test_unreadable(self):
        with self.assertRaises(SessionError):
            parse_sfr('0x80 something else\n')


if __name__ == '__main__':
    sys.path.insert(0, sys.argv[1])
    from quillet_tools.debugger.chip_state import State, parse_sfr
    from quillet_tools.s51_session import SessionError, parse_dump
    unittest.main(argv=[sys.argv[0]] + sys.argv[2:])
