#!/usr/bin/env python3
"""The manual page check fails where it should: on a warning, an option the
page leaves out, an entry the tool does not have, and a page without its tool.

Usage: check_man_page_test.py CHECK_MAN_PAGE [unittest options]
"""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

CHECK = None

TOOL = '''#!/usr/bin/env python3
import sys
if sys.argv[1:] == ['--help']:
    print('usage: tool [-h] [-v] [--long NAME] FILE\\n  -h, --help  this help')
    sys.exit(0)
sys.exit(1)
'''

PAGE = r'''.TH TOOL 1
.SH NAME
tool \- a tool
.SH SYNOPSIS
.B tool
.RB [ \-v ]
.I file
.SH OPTIONS
.TP
.BR \-h ", " \-\-help
Help.
.TP
.B \-v
Verbose.
%s
.SH EXIT STATUS
0 always; see also \-x.
'''


class CheckManPageTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix='check_man_page_test.')
        self.addCleanup(shutil.rmtree, self.folder, True)
        self.tool = os.path.join(self.folder, 'tool')
        with open(self.tool, 'w') as handle:
            handle.write(TOOL)
        os.chmod(self.tool, 0o755)

    def check(self, page_text, tool=True):
        page = os.path.join(self.folder, 'tool.1')
        with open(page, 'w') as handle:
            handle.write(page_text)
        command = [sys.executable, CHECK, '--page', page]
        if tool:
            command += ['--tool', self.tool]
        return subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)

    def test_cases(self):
        long_entry = '.TP\n.BI \\-\\-long " name"\nA name.'
        cases = [
            ('complete page', PAGE % long_entry, True, 0, 'renders cleanly'),
            ('unknown macro', PAGE % (long_entry + '\n.XX'), True, 1, 'groff reports'),
            ('option left out', PAGE % '', True, 1, '--long is in the help'),
            ('entry the tool lacks', PAGE % (long_entry + '\n.TP\n.B \\-q\nQuiet.'), True, 1,
             '-q has an entry'),
            ('no tool', PAGE % long_entry, False, 1, 'not there'),
        ]
        for name, text, tool, status, message in cases:
            with self.subTest(name):
                result = self.check(text, tool)
                self.assertEqual(result.returncode, status, result.stdout)
                self.assertIn(message, result.stdout.decode())

    def test_a_page_not_written_yet_is_skipped(self):
        result = subprocess.run([sys.executable, CHECK, '--page', os.path.join(self.folder, 'x.1')],
                                stdout=subprocess.PIPE)
        self.assertEqual(result.returncode, 77)


if __name__ == '__main__':
    CHECK = sys.argv.pop(1)
    unittest.main()
