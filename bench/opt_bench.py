#!/usr/bin/env python3
"""Quillet's code, as compiled and as quillet-opt rewrites it, against the C
compiler for the 8051 (SDCC, sdcc -mmcs51, unsigned char variables, in
external and in internal RAM), on five small kernels: a sum loop, a 100-byte
copy, a bubble sort of 16 bytes, a GOSUB in a loop and a branchy count.

Each kernel is a program in two versions: with the kernel and without it
(the setup alone). The kernel's code bytes are the difference of the two
images, its cycles the difference of the two runs on s51, divided by the
kernel's iterations. The table gives them with the ratios to the C code.

Usage: opt_bench.py QUILLET [--work DIR]
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
sys.path.insert(0, os.path.join(ROOT, 'tests', 'opt'))
from pipeline import PORT, Pipeline  # noqa: E402

# name: (iterations, BASIC setup, BASIC kernel, C declarations, C setup, C kernel
#        [, C functions of the kernel: in the kernel's version only, as the
#        BASIC kernel's subroutine is])
KERNELS = {
    'sum loop': (100,
                 '10 S = 0\n',
                 '20 FOR I = 1 TO 100\n30 S = S + I\n40 NEXT I\n',
                 'unsigned char s, i;',
                 's = 0;',
                 'for (i = 1; i <= 100; i++) s += i;'),
    '100-byte copy': (100,
                      '10 I = 0\n',
                      '20 FOR I = 0 TO 99\n30 MEM[2:I] = MEM[1:I]\n40 NEXT I\n',
                      'unsigned char i;',
                      'i = 0;',
                      'for (i = 0; i < 100; i++) DST[i] = SRC[i];'),
    'bubble sort of 16 bytes': (
        225,
        '10 FOR I = 0 TO 15\n20 MEM[1:I] = 15 - I\n30 NEXT I\n',
        '100 FOR I = 1 TO 15\n110 FOR J = 0 TO 14\n120 A = MEM[1:J] : B1 = MEM[1:J + 1]\n'
        '130 IF (A < B1) THEN 160\n140 MEM[1:J] = B1 : MEM[1:J + 1] = A\n160 NEXT J\n'
        '170 NEXT I\n',
        'unsigned char i, j, a, b;',
        'for (i = 0; i < 16; i++) SRC[i] = 15 - i;',
        'for (i = 1; i <= 15; i++) for (j = 0; j <= 14; j++) {'
        ' a = SRC[j]; b = SRC[j + 1]; if (a >= b) { SRC[j] = b; SRC[j + 1] = a; } }'),
    'GOSUB in a loop': (100,
                        '10 C = 0\n',
                        '20 FOR I = 1 TO 100\n30 GOSUB 100\n40 NEXT I\n50 GOTO 200\n'
                        '100 C = C + 1\n110 RETURN\n200 REM\n',
                        'unsigned char c, i;',
                        'c = 0;',
                        'for (i = 1; i <= 100; i++) count();',
                        'void count(void) { c++; }'),
    'branchy count': (200,
                      '10 C = 0\n',
                      '20 FOR I = 0 TO 199\n30 IF (I > 100) THEN 50\n40 GOTO 60\n'
                      '50 C = C + 1\n60 NEXT I\n',
                      'unsigned char c, i;',
                      'c = 0;',
                      'for (i = 0; i < 200; i++) if ((signed char)i > 100) c++;'),
}

C_FRAME = '''#define SRC ((__xdata unsigned char *)0x0100)
#define DST ((__xdata unsigned char *)0x0200)
%s
void main(void) {
    %s
    %s
    *(volatile __xdata unsigned char *)0xffff = 's';
}
'''


def c_run(source, work, stem, placement):
    """(code bytes, cycles) of a C program, its variables in placement."""
    os.makedirs(work, exist_ok=True)
    with open(os.path.join(work, stem + '.c'), 'w') as handle:
        handle.write(source)
    command = ['sdcc', '-mmcs51', stem + '.c']
    if placement == 'external':
        command.insert(2, '--xram-loc')
        command.insert(3, '0x0400')
        command[1:1] = ['--model-large']
    result = subprocess.run(command, cwd=work, stdout=subprocess.PIPE,
                            stderr=subprocess.STDOUT, timeout=120)
    if result.returncode != 0:
        raise RuntimeError('sdcc: ' + result.stdout.decode('latin-1'))
    from pipeline import image_size
    size = image_size(os.path.join(work, stem + '.ihx'))
    run = subprocess.run(['s51', '-t', '8052', '-I', 'if=xram[0xffff]', stem + '.ihx'],
                         cwd=work, input=b'run\nstate\nquit\n', stdout=subprocess.PIPE,
                         stderr=subprocess.STDOUT, timeout=60)
    from pipeline import CLOCKS
    clocks = CLOCKS.findall(run.stdout.decode('latin-1'))
    return size, int(clocks[-1]) // 12


def basic_run(pipeline, source, work, stem, optimise):
    os.makedirs(work, exist_ok=True)
    path = os.path.join(work, stem + '.bas')
    with open(path, 'w') as handle:
        handle.write(source)
    asm = pipeline.compile(path, os.path.join(work, stem), (), PORT)
    if optimise:
        asm = pipeline.optimise(asm)
    run = pipeline.run(asm, os.path.join(work, stem), stem, b'', PORT)
    return run.code_bytes, run.cycles


def measure(pipeline, work):
    rows = []
    for name, (iterations, setup, kernel, declarations, c_setup, c_kernel, *functions) \
            in KERNELS.items():
        functions = functions[0] if functions else ''
        folder = os.path.join(work, name.replace(' ', '_'))
        row = [name]
        for optimise in (False, True):
            whole = basic_run(pipeline, setup + kernel, folder, 'k%d' % optimise, optimise)
            alone = basic_run(pipeline, setup, folder, 's%d' % optimise, optimise)
            row.append((whole[0] - alone[0], (whole[1] - alone[1]) / iterations))
        for placement in ('external', 'internal'):
            whole = c_run(C_FRAME % (declarations + '\n' + functions, c_setup, c_kernel), folder,
                          'ck_' + placement, placement)
            alone = c_run(C_FRAME % (declarations, c_setup, ''), folder, 'cs_' + placement,
                          placement)
            row.append((whole[0] - alone[0], (whole[1] - alone[1]) / iterations))
        rows.append(row)
    return rows


def table(rows):
    lines = ['%-24s %-15s %-15s %-15s %-15s %-22s %-22s' % (
        'kernel', 'quillet', 'quillet -O', 'C xdata', 'C idata', '-O / C xdata',
        '-O / C idata')]
    lines.append('%-24s %-15s %-15s %-15s %-15s %-22s %-22s' % (
        '', 'bytes cycles', 'bytes cycles', 'bytes cycles', 'bytes cycles', 'bytes cycles',
        'bytes cycles'))
    for name, plain, fast, xdata, idata in rows:
        cells = ['%5d %7.1f' % cell for cell in (plain, fast, xdata, idata)]
        ratios = ['%5.2f %7.2f' % (fast[0] / ref[0], fast[1] / ref[1]) for ref in (xdata, idata)]
        lines.append('%-24s %-15s %-15s %-15s %-15s %-22s %-22s' % tuple([name] + cells + ratios))
    return '\n'.join(lines)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split('\n\n')[0])
    parser.add_argument('quillet', help='the compiler')
    parser.add_argument('--work', help='keep the files here (default: a scratch folder)')
    args = parser.parse_args()
    work = args.work or tempfile.mkdtemp(prefix='quillet-opt-bench.')
    pipeline = Pipeline(os.path.join(ROOT, 'tools'), args.quillet, os.path.join(ROOT, 'lib'))
    try:
        print(table(measure(pipeline, work)))
    finally:
        if not args.work:
            shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == '__main__':
    sys.exit(main())
