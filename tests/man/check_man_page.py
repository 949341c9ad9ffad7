#!/usr/bin/env python3
"""Check one manual page against the tool it describes.

Usage: check_man_page.py --page PAGE.1 [--tool PATH] [--usage-from-no-arguments]

The page must render without a single groff warning, its OPTIONS section
must name every option that the tool's help names, and each option that
the section lists as an entry of its own must be one that the help names.
The help is what TOOL --help prints; for a tool without --help (the
compiler) it is the usage line it prints when run without arguments.

A page that does not exist yet is skipped (exit status 77) while its tool is
still to come; a page without its tool fails.
"""

import argparse
import os
import re
import subprocess
import sys

SKIPPED = 77

# An option word: one or two dashes, then a letter; not inside a word
# (quillet-run, 8-bit) and not a lone dash.
OPTION = re.compile(r'(?<![\w-])--?[A-Za-z][A-Za-z0-9-]*')
# Font changes and named characters in a page's source.
ESCAPE = re.compile(r'\\f[BIRP]|\\f\(..|\\&|\\\(..|\\[ ]')


def render(page):
    """The page as plain text with long lines, and groff's warnings."""
    result = subprocess.run(
        ['groff', '-mandoc', '-ww', '-Tascii', '-rLL=300n', '-rHY=0', '-P-cbou', page],
        stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    return result.stdout.decode('latin-1'), result.stderr.decode('latin-1'), result.returncode


def section(text, name):
    """The lines of a rendered section: from its heading to the next one."""
    lines, inside = [], False
    for line in text.splitlines():
        if line and not line[0].isspace():
            inside = line.strip() == name
        elif inside:
            lines.append(line)
    return '\n'.join(lines)


def plain(source_line):
    """A source line with its escapes removed and \\- read as a dash."""
    return ESCAPE.sub('', source_line.replace('\\-', '-'))


def entry_options(page):
    """Options named by the tags of the OPTIONS section's entries: the line
    after .TP, the argument of .IP, or an mdoc .It line (Fl x is -x)."""
    with open(page, encoding='latin-1') as handle:
        lines = handle.read().splitlines()
    found, inside, tag_next = set(), False, False
    for line in lines:
        words = line.split()
        if line.startswith(('.SH', '.Sh')):
            inside = ' '.join(words[1:]).strip('"') == 'OPTIONS'
            continue
        if not inside:
            continue
        if tag_next:
            found |= set(OPTION.findall(plain(line)))
            tag_next = False
        elif words and words[0] == '.TP':
            tag_next = True
        elif words and words[0] == '.IP' and len(words) > 1:
            found |= set(OPTION.findall(plain(line[3:])))
        elif words and words[0] == '.It':
            for index, word in enumerate(words[:-1]):
                if word == 'Fl':
                    found.add('-' + words[index + 1])
    return found


def help_text(tool, usage_from_no_arguments):
    command = [tool] if usage_from_no_arguments else [tool, '--help']
    if tool.endswith('.py') or not os.access(tool, os.X_OK):
        command = [sys.executable] + command
    result = subprocess.run(command, stdin=subprocess.DEVNULL,
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    output = (result.stdout + result.stderr).decode('latin-1')
    if usage_from_no_arguments:
        usage = [line for line in output.splitlines() if line.startswith('Usage:')]
        return '\n'.join(usage), usage != []
    return output, result.returncode == 0


def main(argv):
    parser = argparse.ArgumentParser(description='Check a manual page against its tool.')
    parser.add_argument('--page', required=True)
    parser.add_argument('--tool', default='')
    parser.add_argument('--usage-from-no-arguments', action='store_true')
    args = parser.parse_args(argv[1:])

    name = os.path.basename(args.page)
    if not os.path.isfile(args.page):
        print('%s: no page yet; skipped' % name)
        return SKIPPED
    if not args.tool or not os.path.isfile(args.tool):
        print('%s: the tool it describes is not there (%s)' % (name, args.tool or 'not built'))
        return 1

    problems = []
    text, warnings, status = render(args.page)
    if status != 0 or warnings.strip():
        problems.append('groff reports (status %d):\n%s' % (status, warnings.rstrip()))
    options_text = section(text, 'OPTIONS')
    if not options_text.strip():
        problems.append('no OPTIONS section')

    help_output, help_ok = help_text(args.tool, args.usage_from_no_arguments)
    if not help_ok:
        problems.append('the tool gave no help:\n' + help_output)
    helped = set(OPTION.findall(help_output))
    documented = set(OPTION.findall(options_text))
    for option in sorted(helped - documented):
        problems.append('%s is in the help but not in the OPTIONS section' % option)
    for option in sorted(entry_options(args.page) - helped):
        problems.append('%s has an entry in OPTIONS but the help does not name it' % option)

    for problem in problems:
        print('%s: %s' % (name, problem))
    if not problems:
        print('%s: renders cleanly; options %s' % (name, ' '.join(sorted(helped))))
    return 1 if problems else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
