#!/usr/bin/env python3
"""Compiles the same inputs with two builds of the compiler and reports every
difference in what they leave behind: the standard output, the standard
error, the exit status and every file of the run's folder (the assembly file,
and a temporary file where a run left one).

The inputs are the sources and libraries of the repository (fuzz corpora,
examples, the run-time programs, fixtures, the libraries), the benchmark
sources at the scales given, and random texts with carriage returns, Ctrl-Z,
zero and high bytes placed at the compiler's block boundaries.  Each input is
compiled as a program, and as a library after a small program.

Usage: compare_compilers.py OLD NEW [--scales 0.5,1,2] [--random 300] [--seed 1]
"""
import argparse
import os
import random
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)

# Folders whose every file is an input; and single libraries.
INPUT_FOLDERS = ['fuzz/corpus', 'examples', 'tests/run/programs', 'tests/editing', 'tests/fixtures', 'lib']
INPUT_SUFFIXES = ('.bas', '.asm', '.lib', '.txt', '')

MAIN_PROGRAM = b'10 X = 1\n20 CALLME[]\n30 END\n'

# Pieces random texts are made of: statements, names, the bytes the text mode
# treats apart, and code that the push/pop filter looks at.
PIECES = [b'10 ', b'20 X = A + B\n', b' PRINT X;', b'TITLE Hi;', b'REM r', b'ASM\tpush\tacc', b'ASM\tpop\tacc',
          b'\tpush\tacc\n', b'\tpop\tacc\n', b'\tpop\tb\n', b'FOR I = 1 TO 3', b'NEXT I', b'\n', b'\r\n', b'\r',
          b'\x1a', b'\x00', b'\x80', b'\xff', b' ', b'\t', b'V1', b'abc', b'MEM[1:2] = 3', b'READY[]', b'+',
          b'(', b')', b':', b';', b'IF (A > B) THEN 10', b'GOTO 10', b'END',
          # long tokens and blank runs, which cross the scanner's refills
          b'L' * 200, b'N' * 509, b' ' * 300, b'\n' * 200, b'7' * 40, b'REM ' + b'r' * 700]
# Where the compiler's buffers and blocks end: the scanner's 512-byte reads,
# its 1,024-byte buffer, the 64 KB blocks of the reader, writer and filter,
# the 255-character pieces.
BOUNDARIES = [255, 256, 510, 511, 512, 513, 1023, 1024, 1025, 65535, 65536, 65537, 131072]


def repository_inputs():
    for folder in INPUT_FOLDERS:
        for base, _, files in os.walk(os.path.join(ROOT, folder)):
            for name in sorted(files):
                if os.path.splitext(name)[1] in INPUT_SUFFIXES:
                    path = os.path.join(base, name)
                    with open(path, 'rb') as f:
                        yield os.path.relpath(path, ROOT), f.read()


def benchmark_inputs(scales, work):
    for scale in scales:
        folder = os.path.join(work, 'bench-%s' % scale)
        subprocess.run([sys.executable, os.path.join(HERE, 'generate_sources.py'), folder, '--scale', str(scale)],
                       check=True)
        for name in sorted(os.listdir(folder)):
            with open(os.path.join(folder, name), 'rb') as f:
                yield 'bench %s %s' % (scale, name), f.read()


def random_text(rng):
    size = rng.choice([rng.randrange(1, 600), rng.randrange(1, 3000), rng.randrange(60000, 140000)])
    text = bytearray()
    while len(text) < size:
        text += rng.choice(PIECES)
    # an awkward byte or two at each boundary the text reaches
    for boundary in BOUNDARIES:
        for offset in (-2, -1, 0, 1):
            at = boundary + offset
            if 0 <= at < len(text) and rng.random() < 0.5:
                text[at] = rng.choice(b'\r\n\x1a\x00\x80\xff \t')
    if rng.random() < 0.3:
        text += b'\r'
    return bytes(text)


def random_inputs(count, seed):
    rng = random.Random(seed)
    for i in range(count):
        yield 'random %d' % i, random_text(rng)


def run(compiler, folder, words):
    result = subprocess.run([compiler] + words, cwd=folder, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                            timeout=120, check=False)
    files = {}
    for name in sorted(os.listdir(folder)):
        with open(os.path.join(folder, name), 'rb') as f:
            files[name] = f.read()
    return result.returncode, result.stdout, result.stderr, files


def compare_one(old, new, text, words, work):
    outcomes = []
    for compiler in (old, new):
        folder = os.path.join(work, 'run')
        shutil.rmtree(folder, ignore_errors=True)
        os.makedirs(folder)
        with open(os.path.join(folder, 'input.bas'), 'wb') as f:
            f.write(text)
        with open(os.path.join(folder, 'main.bas'), 'wb') as f:
            f.write(MAIN_PROGRAM)
        outcomes.append(run(compiler, folder, words))
    return outcomes[0] == outcomes[1], outcomes


def describe(outcomes):
    (s1, o1, e1, f1), (s2, o2, e2, f2) = outcomes
    parts = []
    if s1 != s2:
        parts.append('status %d / %d' % (s1, s2))
    if o1 != o2:
        parts.append('stdout differs')
    if e1 != e2:
        parts.append('stderr differs: %r / %r' % (e1[-200:], e2[-200:]))
    for name in sorted(set(f1) | set(f2)):
        if f1.get(name) != f2.get(name):
            parts.append('%s differs (%s / %s bytes)' % (name, len(f1.get(name, b'')), len(f2.get(name, b''))))
    return '; '.join(parts)


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument('old')
    parser.add_argument('new')
    parser.add_argument('--scales', default='0.5,1,2')
    parser.add_argument('--random', type=int, default=300, help='random inputs (default 300)')
    parser.add_argument('--seed', type=int, default=1)
    args = parser.parse_args(argv)
    old, new = os.path.abspath(args.old), os.path.abspath(args.new)
    work = tempfile.mkdtemp(prefix='quillet-compare-')
    inputs = list(repository_inputs())
    inputs += list(benchmark_inputs([float(s) for s in args.scales.split(',') if s], work))
    inputs += list(random_inputs(args.random, args.seed))
    compiled = 0
    differences = 0
    try:
        for label, text in inputs:
            for words in (['input.bas'], ['-l', 'input.bas', 'main.bas']):
                same, outcomes = compare_one(old, new, text, words, work)
                compiled += 1
                if not same:
                    differences += 1
                    print('DIFFERENT: %s (%s): %s' % (label, ' '.join(words), describe(outcomes)), flush=True)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    print('%d compiles of %d inputs, %d differences' % (compiled, len(inputs), differences))
    return 1 if differences else 0


if __name__ == '__main__':
    sys.exit(main())
