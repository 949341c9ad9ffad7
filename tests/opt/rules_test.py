#!/usr/bin/env python3
"""quillet-opt's rules one at a time: a small program, the rule applied, and
the exact program it must give, worked out by hand; and the cases where the
rule must leave the code alone (a barrier, a value still read, a label in
between).

Usage: rules_test.py TOOLS_DIR [unittest options]
"""

import os
import sys
import unittest

TOOLS = os.path.abspath(sys.argv[1])
sys.path.insert(0, TOOLS)
from quillet_tools import opt  # noqa: E402
from quillet_tools.opt import rules  # noqa: E402
from quillet_tools.opt.program import Program  # noqa: E402

HEAD = ['', '; Start of Basic tokens', '\t.segment\t.memory', '\t.memory', "\t.org\th'0000",
        '', 'X:\t.rs\t1', 'Y:\t.rs\t1', '; Compiled basic program: T', '', '\t.code',
        "\t.org\th'0000", '', 'start:', '']
# The program ends in a line that jumps to itself, which reads nothing.
TAIL = ['.L99:', '\tljmp\t.L99', '; a library', 'F:', '\tret', '', '\t.end\tstart']


def code(text):
    """Lines written as 'mnemonic operands' (one blank) or labels, in the
    compiler's layout (tabs)."""
    out = []
    for line in text.split(';'):
        line = line.strip()
        if line.endswith(':') or line.startswith('\t') or not line:
            out.append(line)
        else:
            mnemonic, _, operands = line.partition(' ')
            out.append('\t' + mnemonic + ('\t' + operands if operands else ''))
    return out


def program(lines, debug=False):
    return Program(''.join(line + '\r\n' for line in HEAD + lines + TAIL).encode('latin-1'),
                   debug=debug)


def body(prog):
    lines = prog.text().decode('latin-1').split('\r\n')
    return lines[len(HEAD):len(lines) - len(TAIL) - 1]


NOPS = ';'.join(['nop'] * 130)

# A FOR X = 1 TO 3 loop as the compiler writes it, and the same with X in R3
# and R2 the flag (loop_homes).
FOR_X = 'mov a,#1;mov dptr,#X;movx @dptr,a;mov a,#3;push acc;.N0000:;'
NEXT_X = ('mov dptr,#X;movx a,@dptr;inc a;movx @dptr,a;pop b;clr c;dec a;subb a,b;jnz .C0000;'
          'sjmp .C0001;.C0000:;push b;ljmp .N0000;.C0001:')
FOR_R3 = 'mov a,#1;mov r3,a;inc r2;mov a,#3;push acc;.N0000:;'
NEXT_R3 = ('mov a,r3;inc a;mov r3,a;pop b;clr c;dec a;subb a,b;jnz .C0000;'
           'sjmp .C0001;.C0000:;push b;ljmp .N0000;.C0001:')
BACK_R3 = ';mov a,r3;mov dptr,#X;movx @dptr,a;dec r2'

# (rule, what the case shows, input, expected output; None: unchanged)
CASES = [
    # stack_pairs
    ('stack_pairs', 'a pushed constant is popped as the constant',
     'mov a,#5;push acc;mov dptr,#X;movx a,@dptr;pop b;add a,b',
     'mov a,#5;mov dptr,#X;movx a,@dptr;mov b,#5;add a,b'),
    ('stack_pairs', 'a register not changed between is moved at the pop',
     'mov dptr,#X;movx a,@dptr;push acc;mov b,#3;pop dpl;movx @dptr,a',
     'mov dptr,#X;movx a,@dptr;mov b,#3;mov dpl,a;movx @dptr,a'),
    ('stack_pairs', 'a target not used between is loaded at the push',
     'mov dptr,#X;movx a,@dptr;push acc;mov a,#1;pop b;add a,b',
     'mov dptr,#X;movx a,@dptr;mov b,a;mov a,#1;add a,b'),
    ('stack_pairs', 'a pair of the same register with it unchanged goes',
     'mov dptr,#X;movx a,@dptr;push acc;mov b,#1;pop acc;mul ab',
     'mov dptr,#X;movx a,@dptr;mov b,#1;mul ab'),
    ('stack_pairs', 'not across a call', 'movx a,@dptr;push acc;lcall F;pop b;add a,b', None),
    ('stack_pairs', 'not across a label', 'movx a,@dptr;push acc;.L20:;pop b;add a,b', None),
    ('stack_pairs', 'not when both registers are used between',
     'movx a,@dptr;push acc;mov b,#2;movx a,@dptr;mul ab;pop b;add a,b', None),
    ('stack_pairs', 'not across an ASM line',
     'movx a,@dptr;push acc;\tmov\tr7,a\t; mine;pop b;add a,b', None),
    ('stack_pairs', 'not a pop of what an earlier run pushed', 'pop b;clr c;subb a,b', None),
    # dead_instructions
    ('dead_instructions', 'a load overwritten before any read goes',
     'mov a,#1;mov a,#2;lcall F', 'mov a,#2;lcall F'),
    ('dead_instructions', 'a register a library routine is not handed',
     'mov b,#1;mov a,#2;lcall F', 'mov a,#2;lcall F'),
    ('dead_instructions', 'a register neither a subroutine nor the code after it reads',
     'mov b,#1;lcall .L20;ljmp .L99;.L20:;ret', 'lcall .L20;ljmp .L99;.L20:;ret'),
    ('dead_instructions', 'not before a GOSUB whose subroutine reads it',
     'mov b,#1;lcall .L20;ljmp .L99;.L20:;mov a,b;mov P1,a;ret', None),
    ('dead_instructions', 'not when the code after the return of a GOSUB reads it',
     'mov b,#1;lcall .L20;mov a,b;mov P1,a;ljmp .L99;.L20:;ret', None),
    ('dead_instructions', 'not when another line names the subroutine',
     'mov b,#1;lcall .L20;ljmp .L99;\tmov\tdptr,#.L20\t; mine;.L20:;ret', None),
    ('dead_instructions', 'not when a flag it sets is read',
     'add a,#1;mov a,#0;jc .C0000;.C0000:;lcall F', None),
    ('dead_instructions', 'not a port write', 'mov a,#1;mov P1,a;mov a,#2;mov P1,a;lcall F',
     None),
    ('dead_instructions', 'not a read of external memory at an unknown address',
     'pop dpl;pop dph;movx a,@dptr;mov a,#1;lcall F', None),
    # redundant_loads
    ('redundant_loads', 'a variable loaded right after its store',
     'mov dptr,#X;movx @dptr,a;mov dptr,#X;movx a,@dptr;lcall F',
     'mov dptr,#X;movx @dptr,a;lcall F'),
    ('redundant_loads', 'a constant the register holds',
     'mov a,#3;mov dptr,#X;movx @dptr,a;mov a,#3;mov dptr,#Y;movx @dptr,a',
     'mov a,#3;mov dptr,#X;movx @dptr,a;mov dptr,#Y;movx @dptr,a'),
    ('redundant_loads', 'not after a store to an unknown address',
     'mov dptr,#X;movx @dptr,a;pop dpl;pop dph;movx @dptr,a;mov dptr,#X;movx a,@dptr;lcall F',
     None),
    ('redundant_loads', 'past a line label that nothing names',
     'mov dptr,#X;movx @dptr,a;.L20:;mov dptr,#X;movx a,@dptr;lcall F',
     'mov dptr,#X;movx @dptr,a;.L20:;lcall F'),
    ('redundant_loads', 'not past a label that a jump names',
     'mov a,#1;.L20:;mov a,#1;lcall F;ljmp .L20', None),
    ('redundant_loads', 'not after a call', 'mov a,#1;lcall F;mov a,#1;lcall F', None),
    ('redundant_loads', 'an address a straight subroutine leaves in DPTR',
     'lcall .L20;mov dptr,#X;movx a,@dptr;ljmp .L99;.L20:;mov dptr,#X;mov a,#1;.L21:;ret',
     'lcall .L20;movx a,@dptr;ljmp .L99;.L20:;mov dptr,#X;mov a,#1;.L21:;ret'),
    ('redundant_loads', 'not after a subroutine with a branch',
     'lcall .L20;mov dptr,#X;movx a,@dptr;ljmp .L99;.L20:;mov dptr,#X;jz .L21;'
     'mov dptr,#Y;.L21:;ret', None),
    ('redundant_loads', 'not after a subroutine that returns elsewhere',
     'lcall .L20;mov dptr,#X;movx a,@dptr;ljmp .L99;.L20:;mov dptr,#X;pop acc;ret', None),
    ('redundant_loads', 'not after a subroutine with a call',
     'lcall .L20;mov dptr,#X;movx a,@dptr;ljmp .L99;.L20:;mov dptr,#X;lcall F;ret', None),
    # immediate_operands
    ('immediate_operands', 'a constant in B becomes the operand',
     'mov b,#100;clr c;subb a,b;lcall F', 'mov b,#100;clr c;subb a,#100;lcall F'),
    ('immediate_operands', 'a constant left operand moves to the right',
     'mov b,a;mov a,#1;add a,b;lcall F', 'mov b,a;mov a,b;add a,#1;lcall F'),
    ('immediate_operands', 'not into mul, which has no such form', 'mov b,#2;mul ab;lcall F',
     None),
    # compare_jumps
    ('compare_jumps', 'a difference only tested for zero becomes cjne',
     'clr c;subb a,b;jnz .C0000;ljmp .L30;.C0000:;.L30:;mov a,#0;lcall F',
     'clr c;cjne a,b,.C0000;ljmp .L30;.C0000:;.L30:;mov a,#0;lcall F'),
    ('compare_jumps', 'not when the difference is read later',
     'clr c;subb a,b;jnz .C0000;.C0000:;lcall F', None),
    ('compare_jumps', 'not when the carry may be set',
     'subb a,b;jnz .C0000;.C0000:;mov a,#0;lcall F', None),
    ('compare_jumps', 'a test of an exclusive or for zero becomes cjne',
     'xrl a,#5;jnz .L99;clr a;lcall F', 'cjne a,#5,.L99;clr a;lcall F'),
    ('compare_jumps', 'not an exclusive or whose result is read after',
     'xrl a,#5;jnz .L99;lcall F', None),
    ('compare_jumps', 'not an exclusive or when the carry is read after',
     'xrl a,#5;jnz .L99;jc .L99;clr a;lcall F', None),
    # loop_limits
    ('loop_limits', 'a constant limit stays on the stack while the loop runs',
     'mov a,#3;push acc;.N0000:;mov dptr,#X;movx a,@dptr;inc a;movx @dptr,a;'
     'pop b;dec a;xrl a,b;jz .C0001;.C0000:;push b;sjmp .N0000;.C0001:',
     'mov a,#3;push acc;.N0000:;mov dptr,#X;movx a,@dptr;inc a;movx @dptr,a;'
     'dec a;xrl a,#3;jnz .N0000;.C0000:;pop b;.C0001:'),
    ('loop_limits', 'after a port write, which the stack is followed past',
     'mov P1,a;mov a,#3;push acc;.N0000:;mov dptr,#X;movx a,@dptr;inc a;movx @dptr,a;'
     'pop b;dec a;xrl a,b;jz .C0001;.C0000:;push b;sjmp .N0000;.C0001:',
     'mov P1,a;mov a,#3;push acc;.N0000:;mov dptr,#X;movx a,@dptr;inc a;movx @dptr,a;'
     'dec a;xrl a,#3;jnz .N0000;.C0000:;pop b;.C0001:'),
    ('loop_limits', 'not a limit pushed before a port write',
     'mov a,#3;push acc;mov P1,a;.N0000:;mov dptr,#X;movx a,@dptr;inc a;movx @dptr,a;'
     'pop b;dec a;xrl a,b;jz .C0001;.C0000:;push b;sjmp .N0000;.C0001:', None),
    ('loop_limits', 'not when a GOSUB enters the loop',
     'mov a,#3;push acc;.N0000:;.L20:;mov dptr,#X;movx a,@dptr;inc a;movx @dptr,a;'
     'pop b;dec a;xrl a,b;jz .C0001;.C0000:;push b;sjmp .N0000;.C0001:;lcall .L20', None),
    ('loop_limits', 'in a subroutine, whose stack below is not known',
     'lcall .L50;ljmp .L99;.L50:;mov a,#3;push acc;.N0000:;mov dptr,#X;movx a,@dptr;inc a;'
     'movx @dptr,a;pop b;dec a;xrl a,b;jz .C0001;.C0000:;push b;sjmp .N0000;.C0001:;ret',
     'lcall .L50;ljmp .L99;.L50:;mov a,#3;push acc;.N0000:;mov dptr,#X;movx a,@dptr;inc a;'
     'movx @dptr,a;dec a;xrl a,#3;jnz .N0000;.C0000:;pop b;.C0001:;ret'),
    ('loop_limits', 'not a limit that is not a constant',
     'mov dptr,#Y;movx a,@dptr;push acc;.N0000:;mov dptr,#X;movx a,@dptr;inc a;movx @dptr,a;'
     'pop b;dec a;xrl a,b;jz .C0001;.C0000:;push b;sjmp .N0000;.C0001:', None),
    ('loop_limits', 'not when the loop head reads B',
     'mov a,#3;push acc;.N0000:;mov a,b;mov dptr,#X;movx @dptr,a;inc a;movx @dptr,a;'
     'pop b;dec a;xrl a,b;jz .C0001;.C0000:;push b;sjmp .N0000;.C0001:', None),
    ('loop_limits', 'not when other code may jump into the loop',
     'mov a,#3;push acc;.N0000:;mov dptr,#X;movx a,@dptr;inc a;movx @dptr,a;'
     'pop b;dec a;xrl a,b;jz .C0001;.C0000:;push b;sjmp .N0000;.C0001:;'
     '\tljmp\t.N0000\t; from elsewhere', None),
    ('loop_limits', 'across a GOSUB whose subroutine returns with the stack as it was',
     'mov a,#3;push acc;.N0000:;lcall .L50;mov dptr,#X;movx a,@dptr;inc a;movx @dptr,a;'
     'pop b;dec a;xrl a,b;jz .C0001;.C0000:;push b;sjmp .N0000;.C0001:;ljmp .L99;'
     '.L50:;push acc;pop acc;ret',
     'mov a,#3;push acc;.N0000:;lcall .L50;mov dptr,#X;movx a,@dptr;inc a;movx @dptr,a;'
     'dec a;xrl a,#3;jnz .N0000;.C0000:;pop b;.C0001:;ljmp .L99;'
     '.L50:;push acc;pop acc;ret'),
    ('loop_limits', 'a loop left by a jump elsewhere',
     'mov a,#3;push acc;.N0000:;mov dptr,#X;movx a,@dptr;inc a;movx @dptr,a;'
     'pop b;dec a;xrl a,b;jz .L60;.C0000:;push b;sjmp .N0000;.C0001:;mov a,#1;.L60:',
     'mov a,#3;push acc;.N0000:;mov dptr,#X;movx a,@dptr;inc a;movx @dptr,a;'
     'dec a;xrl a,#3;jnz .N0000;.C0000:;pop b;ljmp .L60;.C0001:;mov a,#1;.L60:'),
    ('loop_limits', 'not across a GOSUB whose subroutine pops what it did not push',
     'mov a,#3;push acc;.N0000:;lcall .L50;mov dptr,#X;movx a,@dptr;inc a;movx @dptr,a;'
     'pop b;dec a;xrl a,b;jz .C0001;.C0000:;push b;sjmp .N0000;.C0001:;ljmp .L99;'
     '.L50:;pop b;push b;ret', None),
    ('loop_limits', 'not across a GOSUB whose subroutine returns on two depths',
     'mov a,#3;push acc;.N0000:;lcall .L50;mov dptr,#X;movx a,@dptr;inc a;movx @dptr,a;'
     'pop b;dec a;xrl a,b;jz .C0001;.C0000:;push b;sjmp .N0000;.C0001:;ljmp .L99;'
     '.L50:;jz .L51;push acc;.L51:;ret', None),
    # signed_compare
    ('signed_compare', 'X > 100 as an unsigned compare of the flipped bytes',
     'mov b,#100;clr c;subb a,#100;jz .C0004;mov c,210;mov 247,c;xrl a,b;anl a,#128;'
     'jz .L100;.C0004:;.L100:',
     'mov b,#100;clr c;xrl a,#128;add a,#27;jc .L100;.C0004:;.L100:'),
    ('signed_compare', 'X < 5 with its long jump',
     'mov b,#5;clr c;subb a,b;mov c,210;mov 247,c;xrl a,b;anl a,#128;jz .C0001;'
     'ljmp .L200;.C0001:;.L200:',
     'mov b,#5;clr c;xrl a,#128;add a,#123;jc .C0001;ljmp .L200;.C0001:;.L200:'),
    ('signed_compare', 'X > 0 that jumps away when it fails',
     'mov b,#0;clr c;subb a,#0;jz .L15;mov c,210;mov 247,c;xrl a,b;anl a,#128;jnz .L15;'
     '.C0000:;.L14:;mov a,#1;mov dptr,#X;movx @dptr,a;.L15:',
     'mov b,#0;clr c;xrl a,#128;add a,#127;jnc .L15;'
     '.C0000:;.L14:;mov a,#1;mov dptr,#X;movx @dptr,a;.L15:'),
    ('signed_compare', 'X > Y, both bytes flipped and subtracted with a borrow',
     'mov b,a;pop acc;clr c;subb a,b;jz .C0004;mov c,210;mov 247,c;xrl a,b;anl a,#128;'
     'jz .L100;.C0004:;.L100:',
     'mov b,a;pop acc;clr c;xrl a,#128;xrl b,#128;setb c;subb a,b;jnc .L100;.C0004:;.L100:'),
    ('signed_compare', 'X < Y with its long jump',
     'mov b,a;pop acc;clr c;subb a,b;mov c,210;mov 247,c;xrl a,b;anl a,#128;jz .C0001;'
     'ljmp .L200;.C0001:;.L200:',
     'mov b,a;pop acc;clr c;xrl a,#128;xrl b,#128;subb a,b;jnc .C0001;ljmp .L200;.C0001:;'
     '.L200:'),
    ('signed_compare', 'not when B is read afterwards',
     'mov b,#100;clr c;subb a,#100;jz .C0004;mov c,210;mov 247,c;xrl a,b;anl a,#128;'
     'jz .L100;.C0004:;.L100:;mov a,b;mov P1,a', None),
    ('signed_compare', 'not across a label',
     'mov b,#100;clr c;subb a,#100;jz .C0004;.L55:;mov c,210;mov 247,c;xrl a,b;anl a,#128;'
     'jz .L100;.C0004:;.L100:', None),
    ('signed_compare', 'not X > 127, which never holds',
     'mov b,#127;clr c;subb a,#127;jz .C0004;mov c,210;mov 247,c;xrl a,b;anl a,#128;'
     'jz .L100;.C0004:;.L100:', None),
    # cheaper_forms
    ('cheaper_forms', 'mov a,#0 is clr a', 'mov a,#0;lcall F', 'clr a;lcall F'),
    ('cheaper_forms', 'add a,#1 is inc a when no flag is read',
     'add a,#1;movx @dptr,a;clr c;subb a,#5;jnz .C0000;.C0000:',
     'inc a;movx @dptr,a;clr c;add a,#251;jnz .C0000;.C0000:'),
    ('cheaper_forms', 'a subtraction of a constant is an addition when no flag is read',
     'clr c;subb a,#3;movx @dptr,a;clr c;subb a,#5;jnz .C0000;.C0000:',
     'clr c;add a,#253;movx @dptr,a;clr c;add a,#251;jnz .C0000;.C0000:'),
    ('cheaper_forms', 'not inc a when the carry is read',
     'add a,#1;jc .C0000;.C0000:;lcall F', None),
    ('cheaper_forms', 'a step before a test for a constant moves into the constant',
     'movx @dptr,a;dec a;xrl a,#100;jnz .N0000;.N0000:',
     'movx @dptr,a;xrl a,#101;jnz .N0000;.N0000:'),
    ('cheaper_forms', 'not when A is read after the test',
     'movx @dptr,a;dec a;xrl a,#100;jnz .N0000;.N0000:;mov dptr,#Y;movx @dptr,a', None),
    ('cheaper_forms', 'a step before cjne with a constant moves into the constant',
     'movx @dptr,a;dec a;cjne a,#100,.L99;clr a;lcall F',
     'movx @dptr,a;cjne a,#101,.L99;clr a;lcall F'),
    ('cheaper_forms', 'not a step before cjne when the carry is read after',
     'movx @dptr,a;dec a;cjne a,#100,.L99;jc .L99;clr a;lcall F', None),
    ('cheaper_forms', 'the operands of a commutative operator change places',
     'push acc;movx a,@dptr;mov b,a;pop acc;xrl a,b;jz .L99',
     'push acc;movx a,@dptr;pop b;xrl a,b;jz .L99'),
    ('cheaper_forms', 'not when B is read after',
     'push acc;movx a,@dptr;mov b,a;pop acc;xrl a,b;mov a,b;mov dptr,#Y;movx @dptr,a',
     None),
    ('cheaper_forms', 'cjne with 0 is jnz when the carry is not read',
     'cjne a,#0,.L99;mov dptr,#Y;movx @dptr,a', 'jnz .L99;mov dptr,#Y;movx @dptr,a'),
    ('cheaper_forms', 'two byte loads of DPTR are one',
     'mov dpl,#0;mov dph,#1;movx @dptr,a', "mov dptr,#h'0100;movx @dptr,a"),
    # unread_pushes
    ('unread_pushes', 'a limit that only the pass leaving the loop pops',
     'mov a,#3;push acc;.N0000:;mov dptr,#X;movx a,@dptr;inc a;movx @dptr,a;'
     'cjne a,#3,.N0000;.C0000:;pop b;lcall F',
     'mov a,#3;.N0000:;mov dptr,#X;movx a,@dptr;inc a;movx @dptr,a;'
     'cjne a,#3,.N0000;.C0000:;lcall F'),
    ('unread_pushes', 'across a GOSUB whose subroutine keeps the stack',
     'push acc;lcall .L50;pop b;lcall F;ljmp .L99;.L50:;push acc;pop acc;ret',
     'lcall .L50;lcall F;ljmp .L99;.L50:;push acc;pop acc;ret'),
    ('unread_pushes', 'not when the popped byte is read',
     'mov a,#3;push acc;pop b;mov a,b;lcall F', None),
    ('unread_pushes', 'not a byte that two pops may take',
     'mov a,#3;push acc;jz .C0001;pop b;lcall F;.C0001:;pop b;lcall F', None),
    ('unread_pushes', 'not across a port write, an instruction the model does not know',
     'mov a,#3;push acc;mov P1,a;pop b;lcall F', None),
    ('unread_pushes', 'not when a GOSUB enters between',
     'mov a,#3;push acc;.L30:;pop b;lcall F;lcall .L30', None),
    ('unread_pushes', 'not across an ASM line',
     'mov a,#3;push acc;\tmov\tr7,a\t; mine;pop b;lcall F', None),
    ('unread_pushes', 'not when a return may take the byte',
     'mov a,#3;push acc;jz .L30;pop b;lcall F;.L30:;ret', None),
    ('unread_pushes', 'not when a path without the byte joins',
     'jz .L30;mov a,#3;push acc;.L30:;pop b;lcall F', None),
    ('unread_pushes', 'not when other code names a label between',
     'mov a,#3;push acc;.L30:;pop b;lcall F;\tljmp\t.L30\t; mine', None),
    ('unread_pushes', 'not across a GOSUB whose subroutine pops below its entry',
     'push acc;lcall .L50;pop b;lcall F;ljmp .L99;.L50:;pop b;pop b;ret', None),
    # constant_steps
    ('constant_steps', 'a constant one above the one A holds is inc a',
     'clr a;mov dptr,#X;movx @dptr,a;mov a,#1;mov dptr,#Y;movx @dptr,a',
     'clr a;mov dptr,#X;movx @dptr,a;inc a;mov dptr,#Y;movx @dptr,a'),
    ('constant_steps', 'one below is dec a, also past a line label nothing names',
     'mov a,#5;movx @dptr,a;.L20:;mov a,#4;movx @dptr,a',
     'mov a,#5;movx @dptr,a;.L20:;dec a;movx @dptr,a'),
    ('constant_steps', 'not past a label that a jump names',
     'mov a,#5;.L20:;mov a,#6;movx @dptr,a;ljmp .L20', None),
    ('constant_steps', 'not after a call', 'mov a,#5;lcall F;mov a,#6;movx @dptr,a', None),
    # next_address
    ('next_address', 'the variable declared next is inc dptr away',
     'mov dptr,#X;movx a,@dptr;mov dptr,#Y;movx @dptr,a',
     'mov dptr,#X;movx a,@dptr;inc dptr;movx @dptr,a'),
    ('next_address', 'not the variable declared before',
     'mov dptr,#Y;movx a,@dptr;mov dptr,#X;movx @dptr,a', None),
    ('next_address', 'not across a label',
     'mov dptr,#X;movx a,@dptr;.L20:;mov dptr,#Y;movx @dptr,a', None),
    ('next_address', 'not after a call', 'mov dptr,#X;lcall F;mov dptr,#Y;movx @dptr,a', None),
    # operand_order
    ('operand_order', 'the operands loaded the other way round, so DPTR holds the result\'s',
     'mov dptr,#X;movx a,@dptr;mov b,a;mov dptr,#Y;movx a,@dptr;add a,b;mov dptr,#X;'
     'movx @dptr,a',
     'mov dptr,#Y;movx a,@dptr;mov b,a;mov dptr,#X;movx a,@dptr;add a,b;movx @dptr,a'),
    ('operand_order', 'not a subtraction',
     'mov dptr,#X;movx a,@dptr;mov b,a;mov dptr,#Y;movx a,@dptr;subb a,b;mov dptr,#X;'
     'movx @dptr,a', None),
    ('operand_order', 'not when B is read after',
     'mov dptr,#X;movx a,@dptr;mov b,a;mov dptr,#Y;movx a,@dptr;add a,b;mov dptr,#X;'
     'movx @dptr,a;mov a,b;movx @dptr,a', None),
    ('operand_order', 'not a result stored elsewhere',
     'mov dptr,#X;movx a,@dptr;mov b,a;mov dptr,#Y;movx a,@dptr;add a,b;mov dptr,#Y;'
     'movx @dptr,a', None),
    ('operand_order', 'not across a label',
     'mov dptr,#X;movx a,@dptr;mov b,a;.L20:;mov dptr,#Y;movx a,@dptr;add a,b;mov dptr,#X;'
     'movx @dptr,a', None),
    # exchange_through_b
    ('exchange_through_b', 'A kept in B while another value is loaded',
     'push acc;mov dptr,#X;movx a,@dptr;mov b,a;pop acc;clr c;subb a,b;lcall F',
     'mov b,a;mov dptr,#X;movx a,@dptr;xch a,b;clr c;subb a,b;lcall F'),
    ('exchange_through_b', 'not when B is read between',
     'push acc;mov a,b;mov b,a;pop acc;clr c;subb a,b;lcall F', None),
    ('exchange_through_b', 'not across a call',
     'push acc;lcall F;mov b,a;pop acc;clr c;subb a,b;lcall F', None),
    ('exchange_through_b', 'not across a label',
     'push acc;.L20:;mov b,a;pop acc;clr c;subb a,b;lcall F', None),
    # held_operand
    ('held_operand', 'the value just stored is taken from A instead of loaded again',
     'mov dptr,#Y;movx @dptr,a;.L20:;mov dptr,#X;movx a,@dptr;mov b,a;mov dptr,#Y;'
     'movx a,@dptr;xch a,b;clr c;subb a,b;lcall F',
     'mov dptr,#Y;movx @dptr,a;.L20:;mov b,a;mov dptr,#X;movx a,@dptr;clr c;subb a,b;'
     'lcall F'),
    ('held_operand', 'not when A holds another value',
     'mov dptr,#Y;movx @dptr,a;inc a;mov dptr,#X;movx a,@dptr;mov b,a;mov dptr,#Y;'
     'movx a,@dptr;xch a,b;clr c;subb a,b;lcall F', None),
    ('held_operand', 'not when DPTR is read after',
     'mov dptr,#Y;movx @dptr,a;mov dptr,#X;movx a,@dptr;mov b,a;mov dptr,#Y;'
     'movx a,@dptr;xch a,b;movx @dptr,a;lcall F', None),
    ('held_operand', 'not with a label inside',
     'mov dptr,#Y;movx @dptr,a;mov dptr,#X;movx a,@dptr;.L20:;mov b,a;mov dptr,#Y;'
     'movx a,@dptr;xch a,b;clr c;subb a,b;lcall F', None),
    ('held_operand', 'not after a store to an unknown address',
     'mov dptr,#Y;movx @dptr,a;mov dpl,#0;movx @dptr,a;mov dptr,#X;movx a,@dptr;mov b,a;'
     'mov dptr,#Y;movx a,@dptr;xch a,b;clr c;subb a,b;lcall F', None),
    # constant_folding
    ('constant_folding', 'a constant and its complement are one load',
     'mov a,#5;cpl a;movx @dptr,a', 'mov a,#250;movx @dptr,a'),
    ('constant_folding', 'a constant and a logic operation with another one',
     'clr a;orl a,#12;movx @dptr,a', 'mov a,#12;movx @dptr,a'),
    ('constant_folding', 'an addition of constants where no flag is read after it',
     'mov a,#200;add a,#100;movx @dptr,a;lcall F', 'mov a,#44;movx @dptr,a;lcall F'),
    ('constant_folding', 'a constant for B alone goes there directly',
     'mov a,#10;mov b,a;movx a,@dptr;div ab;lcall F', 'mov b,#10;movx a,@dptr;div ab;lcall F'),
    ('constant_folding', 'not an addition whose carry is read',
     'mov a,#200;add a,#100;jc .L99;lcall F', None),
    ('constant_folding', 'not a copy to B when A is read after',
     'mov a,#10;mov b,a;div ab;lcall F', None),
    ('constant_folding', 'not across a label', 'mov a,#5;.L20:;cpl a;movx @dptr,a', None),
    ('constant_folding', 'not a symbol\'s value', 'mov a,#X;cpl a;movx @dptr,a', None),
    # control flow
    ('inverted_branches', 'a branch over a jump is inverted',
     'jnz .C0000;sjmp .C0001;.C0000:;push b;ljmp .N0000;.C0001:;lcall F',
     'jz .C0001;.C0000:;push b;ljmp .N0000;.C0001:;lcall F'),
    ('inverted_branches', 'not when the jump target is out of reach',
     'jnz .C0000;ljmp .L90;.C0000:;' + NOPS + ';.L90:;lcall F', None),
    ('threaded_jumps', 'a jump to a jump goes to its target',
     'ljmp .L20;.L10:;lcall F;.L20:;ljmp .L30;.L30:;lcall F',
     'ljmp .L30;.L10:;lcall F;.L20:;ljmp .L30;.L30:;lcall F'),
    ('jumps_to_next', 'a jump to the next line goes', 'ljmp .L20;.L20:;lcall F',
     '.L20:;lcall F'),
    ('unreachable_code', 'code after a jump, up to a named label, goes',
     'ljmp .L30;.L20:;mov a,#1;lcall F;.L30:;lcall F', 'ljmp .L30;.L20:;.L30:;lcall F'),
    ('unreachable_code', 'not past a label that a line names',
     'ljmp .L30;.L20:;mov a,#1;.L30:;ljmp .L20', None),
    ('unreachable_code', 'a call of title there goes with its text',
     'ljmp .L30;.L20:;lcall title;\t.db\t65;\t.db\t0;mov a,#1;.L30:;lcall F',
     'ljmp .L30;.L20:;.L30:;lcall F'),
    ('unreachable_code', 'not the data behind a call of title',
     'ret;\t.db\t0;mov a,#1;lcall F', None),
    ('short_jumps', 'a long jump in reach is short', '.L20:;nop;ljmp .L20',
     '.L20:;nop;sjmp .L20'),
    ('short_jumps', 'not a line that jumps to itself', '.L20:;ljmp .L20', None),
    ('short_jumps', 'not a jump the model does not know', '.L20:;nop;ljmp @a+dptr', None),
    ('short_jumps', 'across the text of a title, whose bytes it counts',
     '.L20:;lcall title;\t.db\t32;\t.db\t0;ljmp .L20',
     '.L20:;lcall title;\t.db\t32;\t.db\t0;sjmp .L20'),
    ('short_jumps', 'not across a text with a zero byte inside, where title stops',
     '.L20:;lcall title;\t.db\t0;\t.db\t32;\t.db\t0;ljmp .L20', None),
    ('short_jumps', 'not a target out of reach', '.L20:;' + NOPS + ';ljmp .L20', None),

    # loop_homes (a loop over X, 1 to 3; R2 the flag, X in R3)
    ('loop_homes', 'the variable lives in a register from the FOR to the way out',
     FOR_X + '.L20:;mov dptr,#X;movx a,@dptr;mov dptr,#Y;movx @dptr,a;' + NEXT_X,
     FOR_R3 + '.L20:;mov a,r3;mov dptr,#Y;movx @dptr,a;' + NEXT_R3 + BACK_R3),
    ('loop_homes', 'with a GOSUB of a subroutine that leaves the variable alone',
     FOR_X + '.L20:;lcall .L50;' + NEXT_X + ';ljmp .L99;.L50:;mov dptr,#Y;movx a,@dptr;ret',
     FOR_R3 + '.L20:;lcall .L50;' + NEXT_R3 + BACK_R3
     + ';ljmp .L99;.L50:;mov dptr,#Y;movx a,@dptr;ret'),
    ('loop_homes', 'with a call of the runtime',
     FOR_X + '.L20:;mov dptr,#X;movx a,@dptr;lcall print;' + NEXT_X,
     FOR_R3 + '.L20:;mov a,r3;lcall print;' + NEXT_R3 + BACK_R3),
    ('loop_homes', 'a GOTO out of the body writes the variable back on its way',
     FOR_X + '.L20:;mov dptr,#X;movx a,@dptr;mov dptr,#Y;movx @dptr,a;mov dptr,#X;'
     'movx a,@dptr;jnz .C0009;ljmp .L99;.C0009:;' + NEXT_X,
     FOR_R3 + '.L20:;mov a,r3;mov dptr,#Y;movx @dptr,a;mov a,r3;jnz .C0009;mov a,r3;'
     'mov dptr,#X;movx @dptr,a;dec r2;ljmp .L99;.C0009:;' + NEXT_R3 + BACK_R3),
    ('loop_homes', 'nested loops: each variable in a register of its own, the flag 1 then 2',
     FOR_X + 'mov a,#1;mov dptr,#Y;movx @dptr,a;mov a,#2;push acc;.N0001:;'
     'mov dptr,#Y;movx a,@dptr;inc a;movx @dptr,a;pop b;clr c;dec a;subb a,b;jnz .C0000;'
     'sjmp .C0001;.C0000:;push b;ljmp .N0001;.C0001:;'
     + NEXT_X.replace('.C0000', '.C0002').replace('.C0001', '.C0003'),
     FOR_R3 + 'mov a,#1;mov r4,a;inc r2;mov a,#2;push acc;.N0001:;'
     'mov a,r4;inc a;mov r4,a;pop b;clr c;dec a;subb a,b;jnz .C0000;'
     'sjmp .C0001;.C0000:;push b;ljmp .N0001;.C0001:;mov a,r4;mov dptr,#Y;movx @dptr,a;dec r2;'
     + NEXT_R3.replace('.C0000', '.C0002').replace('.C0001', '.C0003') + BACK_R3),
    ('loop_homes', 'a GOTO out of two loops writes the inner variable back first',
     FOR_X + 'mov a,#1;mov dptr,#Y;movx @dptr,a;mov a,#2;push acc;.N0001:;.L20:;'
     'mov dptr,#X;movx a,@dptr;mov dptr,#Y;movx @dptr,a;mov dptr,#Y;movx a,@dptr;'
     'mov dptr,#X;movx @dptr,a;jnz .C0009;ljmp .L99;.C0009:;'
     'mov dptr,#Y;movx a,@dptr;inc a;movx @dptr,a;pop b;clr c;dec a;subb a,b;jnz .C0000;'
     'sjmp .C0001;.C0000:;push b;ljmp .N0001;.C0001:;'
     + NEXT_X.replace('.C0000', '.C0002').replace('.C0001', '.C0003'),
     FOR_R3 + 'mov a,#1;mov r4,a;inc r2;mov a,#2;push acc;.N0001:;.L20:;'
     'mov a,r3;mov r4,a;mov a,r4;mov r3,a;jnz .C0009;'
     'mov a,r4;mov dptr,#Y;movx @dptr,a;dec r2;mov a,r3;mov dptr,#X;movx @dptr,a;dec r2;'
     'ljmp .L99;.C0009:;'
     'mov a,r4;inc a;mov r4,a;pop b;clr c;dec a;subb a,b;jnz .C0000;'
     'sjmp .C0001;.C0000:;push b;ljmp .N0001;.C0001:;mov a,r4;mov dptr,#Y;movx @dptr,a;dec r2;'
     + NEXT_R3.replace('.C0000', '.C0002').replace('.C0001', '.C0003') + BACK_R3),
    ('loop_homes', 'a register an ASM line names is not taken',
     '\tmov\tr3,#1;' + FOR_X + NEXT_X,
     '\tmov\tr3,#1;' + FOR_R3.replace('r3', 'r4') + NEXT_R3.replace('r3', 'r4')
     + BACK_R3.replace('r3', 'r4')),
    ('loop_homes', 'not when other code jumps into the body',
     FOR_X + '.L20:;mov dptr,#X;movx a,@dptr;mov dptr,#Y;movx @dptr,a;' + NEXT_X + ';ljmp .L20',
     None),
    ('loop_homes', 'not when a subroutine the loop calls reads the variable',
     FOR_X + '.L20:;lcall .L50;' + NEXT_X + ';ljmp .L99;.L50:;mov dptr,#X;movx a,@dptr;ret',
     None),
    ('loop_homes', 'not with MEM at a constant address in the body',
     FOR_X + ".L20:;mov dptr,#h'0100;movx a,@dptr;" + NEXT_X, None),
    ('loop_homes', 'not with MEM at a computed address in the body',
     FOR_X + '.L20:;pop dpl;pop dph;movx @dptr,a;' + NEXT_X, None),
    # (an ASM line with a blank inside, not in the compiler's layout)
    ('loop_homes', 'not across an ASM line', FOR_X + 'mov a, r4;' + NEXT_X, None),
    ('loop_homes', 'not with a call of a routine of a library', FOR_X + 'lcall F;' + NEXT_X,
     None),
    ('loop_homes', 'not with a conditional jump out of the body',
     FOR_X + '.L20:;mov dptr,#X;movx a,@dptr;mov dptr,#Y;movx @dptr,a;jz .L99;' + NEXT_X, None),
    ('loop_homes', 'not when a line may reach any register (@r0)',
     FOR_X + NEXT_X + ';\tmov\t@r0,a', None),
    ('loop_homes', 'not when the program writes PSW, which selects the bank',
     FOR_X + NEXT_X + ';mov PSW,a', None),
    ('loop_homes', 'not a loop the program never reaches', 'ljmp .L99;' + FOR_X + NEXT_X, None),
    ('loop_homes', 'not where the write-back costs more than the loop saves',
     FOR_X + '.L20:;mov dptr,#X;movx a,@dptr;jnz .C0009;ljmp .L99;.C0009:;' + NEXT_X, None),
    # register_forms
    ('register_forms', 'a step of a register through A',
     'mov a,r6;inc a;mov r6,a;mov dptr,#X;movx @dptr,a',
     'inc r6;mov a,r6;mov dptr,#X;movx @dptr,a'),
    ('register_forms', 'a compare of a register A is not needed for',
     'mov a,r6;cjne a,#5,.L99;clr a;lcall F', 'cjne r6,#5,.L99;clr a;lcall F'),
    ('register_forms', 'not when A is read after the compare',
     'mov a,r6;cjne a,#5,.L99;lcall F', None),
    ('register_forms', 'a register as the operand of a commutative operator',
     'mov b,a;mov a,r6;add a,b;movx @dptr,a', 'add a,r6;movx @dptr,a'),
    ('register_forms', 'not when B is read after',
     'mov b,a;mov a,r6;add a,b;movx @dptr,a;mov a,b;movx @dptr,a', None),
    ('register_forms', 'not a subtraction', 'mov b,a;mov a,r6;subb a,b;movx @dptr,a', None),
    ('register_forms', 'a constant for a register goes there directly',
     'mov a,#4;mov r6,a;clr a;lcall F', 'mov r6,#4;clr a;lcall F'),
    ('register_forms', 'not when A is read after', 'mov a,#4;mov r6,a;lcall F', None),
    # next_compare
    ('next_compare', "the NEXT's test of the old value against the limit",
     'clr c;dec a;subb a,#100;jnz .L99;clr a;lcall F', 'cjne a,#101,.L99;clr a;lcall F'),
    ('next_compare', 'a limit of 255 wraps to 0',
     'clr c;dec a;subb a,#255;jnz .L99;clr a;lcall F', 'cjne a,#0,.L99;clr a;lcall F'),
    ('next_compare', 'not when the carry is read after',
     'clr c;dec a;subb a,#100;jnz .L99;jc .L99;clr a;lcall F', None),
    ('next_compare', 'not when A is read after', 'clr c;dec a;subb a,#100;jnz .L99;lcall F',
     None),
    ('next_compare', 'not without the clear carry', 'dec a;subb a,#100;jnz .L99;clr a;lcall F',
     None),
]

# For the debugger, which may stop at any line label (.Lnnn) and change the
# variables and registers there: (rule, what the case shows, input, expected
# output without debug, expected output with it; None: unchanged).
LOOP = ('mov dptr,#X;movx a,@dptr;inc a;movx @dptr,a;'
        'pop b;dec a;xrl a,b;jz .C0001;.C0000:;push b;sjmp .N0000;.C0001:')
DEBUG_CASES = [
    ('redundant_loads', 'a variable stored by the line before is loaded again',
     'mov dptr,#X;movx @dptr,a;.L20:;mov dptr,#X;movx a,@dptr;lcall F',
     'mov dptr,#X;movx @dptr,a;.L20:;lcall F', None),
    ('redundant_loads', 'but not within a line, nor past a label that is not a line\'s',
     'mov a,#3;mov dptr,#X;movx @dptr,a;mov dptr,#X;movx a,@dptr;.C0000:;mov a,#3;lcall F',
     'mov a,#3;mov dptr,#X;movx @dptr,a;.C0000:;lcall F',
     'mov a,#3;mov dptr,#X;movx @dptr,a;.C0000:;lcall F'),
    ('redundant_loads', 'an address a subroutine loads in a line before its RETURN',
     'lcall .L20;mov dptr,#X;movx a,@dptr;ljmp .L99;.L20:;mov dptr,#X;mov a,#1;.L21:;ret',
     'lcall .L20;movx a,@dptr;ljmp .L99;.L20:;mov dptr,#X;mov a,#1;.L21:;ret', None),
    ('redundant_loads', 'but one the RETURN line loads itself is known',
     'lcall .L20;mov dptr,#X;movx a,@dptr;ljmp .L99;.L20:;mov dptr,#X;mov a,#1;ret',
     'lcall .L20;movx a,@dptr;ljmp .L99;.L20:;mov dptr,#X;mov a,#1;ret',
     'lcall .L20;movx a,@dptr;ljmp .L99;.L20:;mov dptr,#X;mov a,#1;ret'),
    ('constant_steps', 'a constant the line before left in A',
     'mov a,#5;movx @dptr,a;.L20:;mov a,#4;movx @dptr,a',
     'mov a,#5;movx @dptr,a;.L20:;dec a;movx @dptr,a', None),
    ('held_operand', 'a value the line before stored',
     'mov dptr,#Y;movx @dptr,a;.L20:;mov dptr,#X;movx a,@dptr;mov b,a;mov dptr,#Y;'
     'movx a,@dptr;xch a,b;clr c;subb a,b;lcall F',
     'mov dptr,#Y;movx @dptr,a;.L20:;mov b,a;mov dptr,#X;movx a,@dptr;clr c;subb a,b;'
     'lcall F', None),
    ('loop_limits', 'a limit a FOR line pushed, read in the NEXT line',
     'mov a,#3;push acc;.N0000:;.L20:;' + LOOP,
     'mov a,#3;push acc;.N0000:;.L20:;mov dptr,#X;movx a,@dptr;inc a;movx @dptr,a;'
     'dec a;xrl a,#3;jnz .N0000;.C0000:;pop b;.C0001:', None),
    ('loop_limits', 'but one pushed in the same line is known',
     'mov a,#3;push acc;.N0000:;' + LOOP,
     'mov a,#3;push acc;.N0000:;mov dptr,#X;movx a,@dptr;inc a;movx @dptr,a;'
     'dec a;xrl a,#3;jnz .N0000;.C0000:;pop b;.C0001:',
     'mov a,#3;push acc;.N0000:;mov dptr,#X;movx a,@dptr;inc a;movx @dptr,a;'
     'dec a;xrl a,#3;jnz .N0000;.C0000:;pop b;.C0001:'),
    ('unread_pushes', 'a loop\'s limit, on the stack at the lines of its body',
     'mov a,#3;push acc;.N0000:;.L20:;mov dptr,#X;movx a,@dptr;inc a;movx @dptr,a;'
     'cjne a,#3,.N0000;.C0000:;pop b;lcall F',
     'mov a,#3;.N0000:;.L20:;mov dptr,#X;movx a,@dptr;inc a;movx @dptr,a;'
     'cjne a,#3,.N0000;.C0000:;lcall F', None),
    ('unread_pushes', 'a byte on the stack at the lines of a subroutine',
     'push acc;lcall .L50;pop b;lcall F;ljmp .L99;.L50:;push acc;pop acc;ret',
     'lcall .L50;lcall F;ljmp .L99;.L50:;push acc;pop acc;ret', None),
    ('unread_pushes', 'but one popped before the next line is not read',
     'mov a,#3;push acc;.C0000:;pop b;lcall F', 'mov a,#3;.C0000:;lcall F',
     'mov a,#3;.C0000:;lcall F'),
    ('threaded_jumps', 'a jump to a line that jumps: the line may be stopped at',
     'ljmp .L20;.L10:;lcall F;.L20:;ljmp .L30;.L30:;lcall F',
     'ljmp .L30;.L10:;lcall F;.L20:;ljmp .L30;.L30:;lcall F', None),
    ('threaded_jumps', 'but a jump to a jump inside a line is threaded',
     'ljmp .C0000;.L10:;lcall F;.C0000:;ljmp .L30;.L30:;lcall F',
     'ljmp .L30;.L10:;lcall F;.C0000:;ljmp .L30;.L30:;lcall F',
     'ljmp .L30;.L10:;lcall F;.C0000:;ljmp .L30;.L30:;lcall F'),
    ('loop_homes', 'the variable stays in memory, where the debugger reads and sets it',
     FOR_X + '.L20:;mov dptr,#X;movx a,@dptr;mov dptr,#Y;movx @dptr,a;' + NEXT_X,
     FOR_R3 + '.L20:;mov a,r3;mov dptr,#Y;movx @dptr,a;' + NEXT_R3 + BACK_R3, None),
]
# unused_routines: its cases, on whole libraries, are in unused_routines_test.py.
CASES.append(('unused_routines', 'a library routine the program calls stays', 'lcall F', None))

RULE = dict(rules.RULES + rules.FINAL_RULES + rules.LAST_RULES)


class RulesTest(unittest.TestCase):
    def test_each_rule(self):
        for name, shows, given, expected in CASES:
            with self.subTest(rule=name, case=shows):
                prog = program(code(given))
                RULE[name](prog)
                self.assertEqual(body(prog), code(expected if expected else given))

    def test_for_the_debugger(self):
        for name, shows, given, plain, debugged in DEBUG_CASES:
            for debug, expected in ((False, plain), (True, debugged)):
                with self.subTest(rule=name, case=shows, debug=debug):
                    prog = program(code(given), debug)
                    RULE[name](prog)
                    self.assertEqual(body(prog), code(expected if expected else given))

    def test_every_rule_has_cases(self):
        self.assertEqual({name for name, _, _, _ in CASES}, set(RULE))

    def test_what_the_code_behind_the_end_reads(self):
        # (what the case shows, the code behind the program, input, expected
        # after dead_instructions; None: unchanged)
        cases = [
            ('a stop that writes A and DPTR and reads nothing else',
             ['; runtime', 'halt:', "\tmov\tdptr,#h'ffff", '\tmov\ta,#115', '\tmovx\t@dptr,a',
              'idle:', '\tsjmp\tidle'],
             'mov b,#1;mov dptr,#X;movx @dptr,a;mov a,#2', 'mov dptr,#X;movx @dptr,a'),
            ('a wait for the UART', ['; runtime', 'sim_end:', '\tjnb\tTI,sim_end', 'sim_idle:',
                                     '\tsjmp\tsim_idle'],
             'mov b,#1;clr c;mov dptr,#X;movx @dptr,a', 'mov dptr,#X;movx @dptr,a'),
            ('code that reads B and DPTR', ['; library', 'G:', '\tmov\ta,b', '\tmovx\t@dptr,a',
                                            'H:', '\tsjmp\tH'],
             'mov b,#1;mov dptr,#X;mov a,#2', 'mov b,#1;mov dptr,#X'),
            ('a call, which may read anything', ['; library', '\tlcall\tG', 'G:', '\tsjmp\tG'],
             'mov b,#1;mov a,#2', None),
            ('an instruction the model does not know',
             ['; library', '\tmov\t@r0,a', 'G:', '\tsjmp\tG'], 'mov b,#1;mov a,#2', None),
            ('code that runs on past the lines followed',
             ['; library'] + ['\tnop'] * 40 + ['G:', '\tsjmp\tG'], 'mov b,#1', None),
        ]
        for shows, library, given, expected in cases:
            with self.subTest(case=shows):
                lines = HEAD + code(given) + library + ['', '\t.end\tstart']
                prog = Program(''.join(line + '\r\n' for line in lines).encode('latin-1'))
                rules.dead_instructions(prog)
                result = prog.text().decode('latin-1').split('\r\n')
                self.assertEqual(result[len(HEAD):len(result) - len(library) - 3],
                                 code(expected if expected else given))

    def test_variables_at_the_next_address(self):
        # (declarations, the pairs of a variable and the one at the next address)
        cases = [
            (["\t.org\th'0000", 'X:\t.rs\t1', 'Y:\t.rs\t1', '', 'Z:\t.rs\t1'],
             {'x': 'y', 'y': 'z'}),
            (["\t.org\th'0000", 'X:\t.rs\t1', 'W:\t.rs\t2', 'Y:\t.rs\t1', 'Z:\t.rs\t1'],
             {}),
            (["\t.org\th'fffe", 'X:\t.rs\t1', 'Y:\t.rs\t1', 'Z:\t.rs\t1'], {'x': 'y'}),
            (['X:\t.rs\t1', 'Y:\t.rs\t1'], {}),
            (["\t.org\th'0000", 'X:\t.rs\t1', "\t.org\th'0010", 'Y:\t.rs\t1'], {}),
        ]
        for declarations, expected in cases:
            with self.subTest(declarations=declarations):
                lines = ['\t.memory'] + declarations + ['\t.code', 'start:', '\tret']
                prog = Program(''.join(line + '\r\n' for line in lines).encode('latin-1'))
                self.assertEqual(prog.following, expected)

    def test_libraries_are_kept_as_written(self):
        library = ['; a library of its own', 'G:', '\tpush\tacc', '\tpop\tb', '\tmov\ta,#0',
                   '\tmov\ta,#1', '\tljmp\tG', '\tmov\ta,#2', '\tret']
        text = ''.join(line + '\r\n' for line in HEAD + code('lcall G;lcall F') + library + TAIL)
        self.assertEqual(opt.optimise_text(text.encode()), text.encode())

    def test_a_whole_statement(self):
        # C1 = C1 + 1: through the stack as compiled, a load and an inc here.
        given = code('mov dptr,#X;movx a,@dptr;push acc;mov a,#1;pop b;add a,b;'
                     'mov dptr,#X;movx @dptr,a;.L20:;mov a,#0;lcall F')
        expected = code('mov dptr,#X;movx a,@dptr;inc a;movx @dptr,a;.L20:;clr a;lcall F')
        prog = program(given)
        opt.optimise(prog)
        self.assertEqual(body(prog), expected)

    def test_line_ends_and_untouched_lines_stay_byte_for_byte(self):
        # The program calls the library's routine, which stays too.
        text = '\n'.join(HEAD + code('lcall F;mov a,#1;mov P1,a') + ['\tcpl\tP1.0  ; mine']
                         + TAIL) + '\n'
        self.assertEqual(opt.optimise_text(text.encode()), text.encode())


if __name__ == '__main__':
    unittest.main(argv=[sys.argv[0]] + sys.argv[2:])
