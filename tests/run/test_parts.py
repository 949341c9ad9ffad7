"""Run one part of a test file's tests, so that CTest runs the parts side by
side: `--part K/N` keeps the tests whose place in the file's order, counted
modulo N, is K (the parts of 0/N to N-1/N are all the tests, each once)."""

import sys
import unittest


def main(argv):
    """unittest.main over argv, taking out a --part K/N first."""
    if '--part' not in argv:
        unittest.main(argv=argv)
        return
    at = argv.index('--part')
    part, parts = (int(number) for number in argv[at + 1].split('/'))
    argv = argv[:at] + argv[at + 2:]
    names = [test.id().split('.', 1)[1] for test in
             iterate(unittest.defaultTestLoader.loadTestsFromModule(sys.modules['__main__']))]
    chosen = names[part::parts]
    if not chosen or not 0 <= part < parts:
        # With no names unittest would run every test.
        sys.exit('part %d/%d of %d tests holds none' % (part, parts, len(names)))
    unittest.main(argv=argv + chosen)


def iterate(suite):
    for test in suite:
        if isinstance(test, unittest.TestSuite):
            yield from iterate(test)
        else:
            yield test
