#!/usr/bin/env python3
"""Tests of the 8051 instruction table: the instruction kinds the compiler's
code and the runtimes use, with bytes and machine cycles worked out by hand
from the instruction set; and every opcode, assembled by sdas8051, whose
lengths the assembler's listing gives, and whose decoded text assembles
back to the same bytes.

Usage: i8051_test.py --tools TOOLS_DIR [unittest options]
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

from built_program import settings_from
from intel_hex import image_memory

SETTINGS = {}
HERE = os.path.dirname(os.path.abspath(__file__))

# (the line as the compiler or a runtime writes it, with numbers for its
#  labels; its bytes; its machine cycles), by hand from the instruction set.
KINDS = [
    # The program frame, jumps, GOSUB and RETURN.
    ('lcall\t0x0096', '120096', 2),
    ('ljmp\t0x0049', '020049', 2),
    ('ret', '22', 2),
    # Values through the stack and external data memory.
    ('mov\ta,#1', '7401', 1),
    ('mov\tdptr,#0x0002', '900002', 2),
    ('movx\ta,@dptr', 'e0', 2),
    ('movx\t@dptr,a', 'f0', 2),
    ('push\tacc', 'c0e0', 2),
    ('push\tb', 'c0f0', 2),
    ('pop\tacc', 'd0e0', 2),
    ('pop\tb', 'd0f0', 2),
    ('pop\tdpl', 'd082', 2),
    ('pop\tdph', 'd083', 2),
    ('mov\tP1,a', 'f590', 1),
    ('mov\ta,P1', 'e590', 1),
    # Operators.
    ('add\ta,b', '25f0', 1),
    ('mul\tab', 'a4', 4),
    ('div\tab', '84', 4),
    ('anl\ta,b', '55f0', 1),
    ('xrl\ta,b', '65f0', 1),
    ('orl\ta,b', '45f0', 1),
    ('clr\tc', 'c3', 1),
    ('subb\ta,b', '95f0', 1),
    ('cpl\ta', 'f4', 1),
    ('inc\ta', '04', 1),
    ('dec\ta', '14', 1),
    # IF and NEXT: the short jumps take two cycles taken or not.
    ('jz\t.', '60fe', 2),
    ('jnz\t.', '70fe', 2),
    ('sjmp\t.', '80fe', 2),
    ('mov\tc,210', 'a2d2', 1),
    ('mov\t247,c', '92f7', 2),
    ('anl\ta,#128', '5480', 1),
    # The serial and simulator runtimes.
    ('mov\tSCON,#0x50', '759850', 2),
    ('anl\tTMOD,#0x0f', '53890f', 2),
    ('orl\tTMOD,#0x20', '438920', 2),
    ('mov\tTH1,#0xfd', '758dfd', 2),
    ('setb\tTR1', 'd28e', 1),
    ('setb\tTI', 'd299', 1),
    ('mov\tb,#100', '75f064', 2),
    ('mov\ta,b', 'e5f0', 1),
    ('add\ta,#48', '2430', 1),
    ('jnb\tTI,.', '3099fd', 2),
    ('clr\tTI', 'c299', 1),
    ('mov\tSBUF,a', 'f599', 1),
    ('mov\ta,SBUF', 'e599', 1),
    ('clr\tF0', 'c2d5', 1),
    ('setb\tF0', 'd2d5', 1),
    ('cjne\ta,#45,.', 'b42dfd', 2),
    ('jnc\t.', '50fe', 2),
    ('mov\tdpl,a', 'f582', 1),
    ('xch\ta,dpl', 'c582', 1),
    ('add\ta,dpl', '2582', 1),
    ('clr\ta', 'e4', 1),
    ('movc\ta,@a+dptr', '93', 2),
    ('inc\tdptr', 'a3', 2),
    ('jmp\t@a+dptr', '73', 2),
    ('mov\tdptr,#0xffff', '90ffff', 2),
    ('mov\ta,#115', '7473', 1),
    # The examples' own routines.
    ('cpl\tP1.0', 'b290', 1),
    ('djnz\tr7,.', 'dffe', 2),
    ('mov\tr7,#200', '7fc8', 1),
]

# "      000003 74 01            [12]   21 	mov	a,#1" in sdas8051's listing.
LISTED = re.compile(r'\s+([0-9A-F]{6})((?: [0-9A-F]{2})+)\s+(?:\[\s*[0-9]+\]\s+)?([0-9]+) ')


def assemble(lines):
    """{line number: (address, bytes)} of the lines of an sdas8051 source
    that made code. The listing gives each line's address and length, the
    linked image its bytes (the linker completes the page bits of ajmp and
    acall)."""
    folder = tempfile.mkdtemp(prefix='i8051_test.')
    try:
        source = os.path.join(folder, 'forms.s')
        with open(source, 'w') as handle:
            handle.write(''.join(line + '\n' for line in lines))
        for command in (['sdas8051', '-lo', source],
                        ['sdld', '-n', '-i', os.path.join(folder, 'forms.ihx'),
                         os.path.join(folder, 'forms.rel')]):
            result = subprocess.run(command, stdout=subprocess.PIPE,
                                    stderr=subprocess.STDOUT, timeout=60)
            if result.returncode != 0 or b'?ASlink' in result.stdout:
                raise AssertionError(result.stdout.decode('latin-1'))
        image = image_memory(os.path.join(folder, 'forms.ihx'))
        listed = {}
        with open(os.path.join(folder, 'forms.lst')) as handle:
            for text in handle:
                match = LISTED.match(text)
                if match:
                    address = int(match.group(1), 16)
                    length = len(bytes.fromhex(match.group(2)))
                    listed[int(match.group(3))] = (address, bytes(
                        image[address + offset] for offset in range(length)))
        return listed
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def in_code_area(lines):
    return ['\t.area\tCSEG\t(ABS,CODE)', '\t.org\t0x0000'] + lines


def forms():
    """The fixture of every form, its placeholders written out."""
    lines = []
    with open(os.path.join(HERE, 'i8051_forms.s')) as handle:
        for text in handle:
            text = text.rstrip('\n')
            if '{rn}' in text:
                lines += [text.replace('{rn}', 'r%d' % n) for n in range(8)]
            elif '{ri}' in text:
                lines += [text.replace('{ri}', '@r%d' % n) for n in range(2)]
            else:
                lines.append(text)
    return lines


def split_label(text):
    """(label or None, the instruction) of a source line."""
    label, colon, rest = text.partition(':')
    return (label, rest) if colon and not label.startswith('\t') else (None, text)


class InstructionTableTest(unittest.TestCase):
    def test_the_kinds_in_use_have_their_bytes_and_cycles(self):
        assembled = assemble(in_code_area(['\t' + text for text, _, _ in KINDS]))
        for number, (text, code, cycles) in enumerate(KINDS, 3):
            with self.subTest(text):
                address, made = assembled[number]
                self.assertEqual(made.hex(), code)
                decoded = i8051.decode(made + b'\0\0', address)
                self.assertEqual(decoded.length, len(made))
                self.assertEqual(decoded.cycles, cycles)
                self.assertEqual(decoded.mnemonic, text.split('\t')[0])

    def test_every_opcode_has_the_assemblers_length_and_assembles_back(self):
        lines = forms()
        assembled = assemble(lines)
        # Code addresses named by labels: sdas8051 misplaces some numeric targets.
        starts = {address for address, _ in assembled.values()}

        def name_of(address):
            return 'at_%04x' % address if address in starts else None
        decoded = {}
        for number, (address, made) in sorted(assembled.items()):
            text = split_label(lines[number - 1])[1]
            item = i8051.decode(made + b'\0\0', address, name_of)
            with self.subTest(text):
                self.assertEqual(item.length, len(made))
                self.assertEqual(item.mnemonic, text.split()[0])
                self.assertIn(item.cycles, (1, 2, 4))
            decoded[number] = item
        # Every opcode but h'a5 is among them.
        self.assertEqual(sorted({item.bytes[0] for item in decoded.values()}),
                         [code for code in range(256) if code != 0xa5])
        # The decoded texts make the same bytes again at the same addresses.
        again = list(lines)
        for number, item in decoded.items():
            again[number - 1] = '%s:\t%s' % (name_of(item.address), item.text)
        remade = assemble(again)
        for number, item in decoded.items():
            with self.subTest(item.text):
                self.assertEqual(remade[number], (item.address, item.bytes))

    def test_a_byte_that_is_no_instruction_is_data(self):
        item = i8051.decode(b'\xa5\x00\x00', 0x10)
        self.assertIsNone(item.opcode)
        self.assertEqual((item.length, item.cycles), (1, 0))

    def test_targets_of_relative_and_page_jumps(self):
        # (bytes, address, the address it goes to)
        cases = [('80fe', 0x0100, 0x0100), ('8000', 0x0100, 0x0102), ('807f', 0x0000, 0x0081),
                 ('8080', 0x0100, 0x0082), ('3099fd', 0x0036, 0x0036),
                 ('e134', 0x07fe, 0x0f34), ('1134', 0x1234, 0x1034), ('12abcd', 0, 0xabcd)]
        for code, address, target in cases:
            with self.subTest(code):
                self.assertEqual(i8051.decode(bytes.fromhex(code) + b'\0\0', address).target,
                                 target)


if __name__ == '__main__':
    found, rest = settings_from(sys.argv[1:], ('--tools',))
    SETTINGS.update(found)
    from quillet_tools import i8051
    unittest.main(argv=[sys.argv[0]] + rest)
