#!/usr/bin/env python3
"""quillet-lsp spoken to over its standard input and output, one test per
request: the lifecycle, diagnostics from the unsaved text, definition,
references, rename (and its refusals), formatting, hover, document symbols,
completion, and the framing's errors.

Usage: lsp_protocol_test.py --tools TOOLS_DIR --checker QUILLET_CHECK
                            --quillet QUILLET --version VERSION [unittest options]
"""

import json
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'support'))
from framed_pipe import FramedPipe  # noqa: E402

SETTINGS = {}
WAIT = 30

PROGRAM = ('10 REM demo\n'
           '20 FOR I = 1 TO 3\n'
           '30 GOSUB 100\n'
           '40 NEXT I\n'
           '50 IF (X > 2) THEN 20\n'
           '60 GOTO 300\n'
           '70 Y = 300 : GOTO 70\n'
           '100 X = X + DELAY[I]\n'
           '110 P1 = X : RETURN\n')
LINES = PROGRAM.splitlines()


def at(line, text, nth=0):
    """The protocol position of the nth occurrence of text on a line."""
    column = -1
    for _ in range(nth + 1):
        column = LINES[line].index(text, column + 1)
    return {'line': line, 'character': column}


def span(line, text, nth=0):
    start = at(line, text, nth)
    return {'start': start, 'end': {'line': line, 'character': start['character'] + len(text)}}


class Client(FramedPipe):
    """Starts the server and talks to it; notifications are kept aside."""
    closed_text = 'the server closed its output'

    def __init__(self, *options):
        command = [sys.executable, os.path.join(SETTINGS['--tools'], 'quillet-lsp'),
                   '--checker', SETTINGS['--checker'], '--quillet', SETTINGS['--quillet']
                   ] + list(options)
        self.notifications = []
        self.next_id = 0
        super().__init__(command)

    def receive(self):
        return super().receive(WAIT)

    def request(self, method, params=None):
        self.next_id += 1
        self.send({'jsonrpc': '2.0', 'id': self.next_id, 'method': method, 'params': params})
        while True:
            message = self.receive()
            if message.get('id') == self.next_id and 'method' not in message:
                return message
            self.notifications.append(message)

    def notify(self, method, params):
        self.send({'jsonrpc': '2.0', 'method': method, 'params': params})

    def notification(self, method):
        """The next notification of that method (kept ones first)."""
        for index, message in enumerate(self.notifications):
            if message.get('method') == method:
                return self.notifications.pop(index)
        while True:
            message = self.receive()
            if message.get('method') == method:
                return message
            self.notifications.append(message)

    def close(self):
        if self.process.poll() is None:
            self.process.kill()
        self.process.wait(timeout=WAIT)
        for stream in (self.process.stdin, self.process.stdout, self.process.stderr):
            stream.close()


class ServerTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix='lsp_protocol.')
        self.path = os.path.join(self.folder, 'prog.bas')
        with open(self.path, 'w') as stream:
            stream.write(PROGRAM)
        with open(os.path.join(self.folder, 'delay.asm'), 'w') as stream:
            stream.write('; waits\ndelay:\tret\n')
        self.uri = 'file://' + self.path
        self.client = Client()
        self.initialized = self.client.request('initialize', {
            'processId': None, 'rootUri': None, 'capabilities': {}})
        self.client.notify('initialized', {})

    def tearDown(self):
        self.client.close()
        shutil.rmtree(self.folder)

    def open(self, text=PROGRAM):
        self.client.notify('textDocument/didOpen', {'textDocument': {
            'uri': self.uri, 'languageId': 'quillet', 'version': 1, 'text': text}})
        return self.client.notification('textDocument/publishDiagnostics')['params']

    def change(self, text, version=2):
        self.client.notify('textDocument/didChange', {
            'textDocument': {'uri': self.uri, 'version': version},
            'contentChanges': [{'text': text}]})
        return self.client.notification('textDocument/publishDiagnostics')['params']

    def ask(self, method, position, **extra):
        params = {'textDocument': {'uri': self.uri}, 'position': position}
        params.update(extra)
        return self.client.request(method, params)

    def test_initialize_names_every_provider_and_the_version(self):
        result = self.initialized['result']
        capabilities = result['capabilities']
        for provider in ('definitionProvider', 'referencesProvider', 'hoverProvider',
                         'documentSymbolProvider', 'documentFormattingProvider'):
            self.assertTrue(capabilities[provider], provider)
        self.assertEqual(capabilities['renameProvider'], {'prepareProvider': True})
        self.assertEqual(capabilities['textDocumentSync']['change'], 1)
        self.assertIn('completionProvider', capabilities)
        self.assertEqual(result['serverInfo'], {'name': 'quillet-lsp',
                                                'version': SETTINGS['--version']})

    def test_diagnostics_follow_the_unsaved_text(self):
        published = self.open()
        self.assertEqual(published['uri'], self.uri)
        self.assertEqual(published['version'], 1)
        self.assertEqual(published['diagnostics'], [
            {'range': span(5, '300'), 'severity': 1, 'source': 'quillet-check',
             'message': 'line 60: GOTO 300: there is no line 300'},
            {'range': span(6, '300'), 'severity': 2, 'source': 'quillet-check',
             'message': 'line 70: constant 300 is above 255: the chip holds 44 '
                        '(300 modulo 256)'},
        ])
        # The file on disk keeps its error; the editor's text no longer has it.
        published = self.change(PROGRAM.replace('60 GOTO 300', '60 GOTO 70'))
        self.assertEqual(published['version'], 2)
        self.assertEqual([each['message'] for each in published['diagnostics']],
                         ['line 70: constant 300 is above 255: the chip holds 44 '
                          '(300 modulo 256)'])
        self.client.notify('textDocument/didClose', {'textDocument': {'uri': self.uri}})
        closed = self.client.notification('textDocument/publishDiagnostics')['params']
        self.assertEqual(closed, {'uri': self.uri, 'diagnostics': []})

    def test_quick_changes_end_with_the_diagnostics_of_the_last_text(self):
        # Sent at once: a check whose text has changed again may be left out,
        # but the last text's diagnostics come, and none older after them.
        messages = [{'jsonrpc': '2.0', 'method': 'textDocument/didOpen', 'params': {
            'textDocument': {'uri': self.uri, 'languageId': 'quillet', 'version': 1,
                             'text': PROGRAM}}}]
        for version in range(2, 7):
            messages.append({'jsonrpc': '2.0', 'method': 'textDocument/didChange', 'params': {
                'textDocument': {'uri': self.uri, 'version': version},
                'contentChanges': [{'text': PROGRAM.replace('300', str(300 + version))}]}})
        self.client.write(b''.join(b'Content-Length: %d\r\n\r\n%s' % (len(body), body)
                                   for body in (json.dumps(each).encode() for each in messages)))
        versions = []
        while not versions or versions[-1] != 6:
            published = self.client.notification('textDocument/publishDiagnostics')['params']
            versions.append(published['version'])
        self.assertEqual(versions, sorted(set(versions)))
        self.assertIn('GOTO 306: there is no line 306', published['diagnostics'][0]['message'])

    def test_a_change_of_a_range_is_applied_too(self):
        self.open()
        self.client.notify('textDocument/didChange', {
            'textDocument': {'uri': self.uri, 'version': 2},
            'contentChanges': [{'range': span(5, '300'), 'text': '70'},
                               {'range': span(6, '300'), 'text': '3'}]})
        published = self.client.notification('textDocument/publishDiagnostics')['params']
        self.assertEqual(published, {'uri': self.uri, 'version': 2, 'diagnostics': []})
        answer = self.ask('textDocument/definition', {'line': 5, 'character': 9})
        self.assertEqual(answer['result']['range'], span(6, '70'))

    def test_positions_count_utf16_units_past_other_characters(self):
        # The emoji takes four bytes in the file and two UTF-16 units on the line.
        published = self.open('10 TITLE \U0001F600; : GOTO 99\r\n')
        self.assertEqual(published['diagnostics'][0]['range'],
                         {'start': {'line': 0, 'character': 20},
                          'end': {'line': 0, 'character': 22}})
        answer = self.ask('textDocument/hover', {'line': 0, 'character': 21})
        self.assertIn('there is no line 99', answer['result']['contents']['value'])

    def test_definition_of_jump_targets_routines_and_variables(self):
        self.open()
        cases = [
            (at(2, '100'), {'uri': self.uri, 'range': span(7, '100')}),
            (at(2, 'GOSUB'), {'uri': self.uri, 'range': span(7, '100')}),
            (at(4, '20'), {'uri': self.uri, 'range': span(1, '20')}),
            (at(7, 'DELAY['), {'uri': 'file://' + os.path.join(self.folder, 'delay.asm'),
                               'range': {'start': {'line': 1, 'character': 0},
                                         'end': {'line': 1, 'character': 0}}}),
            (at(8, 'X'), {'uri': self.uri, 'range': span(7, 'X')}),
            (at(8, 'P1'), None),
            (at(5, '300'), None),
        ]
        for position, expected in cases:
            with self.subTest(position=position):
                self.assertEqual(self.ask('textDocument/definition', position)['result'],
                                 expected)

    def test_references_of_a_line_and_of_a_variable(self):
        self.open()
        result = self.ask('textDocument/references', at(1, '20'),
                          context={'includeDeclaration': True})['result']
        self.assertEqual(result, [{'uri': self.uri, 'range': span(1, '20')},
                                  {'uri': self.uri, 'range': span(4, '20')}])
        result = self.ask('textDocument/references', at(7, '100'),
                          context={'includeDeclaration': False})['result']
        self.assertEqual(result, [{'uri': self.uri, 'range': span(2, '100')}])
        result = self.ask('textDocument/references', at(4, 'X'),
                          context={'includeDeclaration': True})['result']
        self.assertEqual([each['range'] for each in result],
                         [span(4, 'X'), span(7, 'X'), span(7, 'X', 1), span(8, 'X')])

    def test_rename_a_line_and_the_refusals(self):
        self.open(PROGRAM.replace('60 GOTO 300', '60 GOTO 70'))
        prepared = self.ask('textDocument/prepareRename', at(2, '100'))['result']
        self.assertEqual(prepared, {'range': span(2, '100'), 'placeholder': '100'})
        self.assertIsNone(self.ask('textDocument/prepareRename', at(8, 'X'))['result'])
        result = self.ask('textDocument/rename', at(2, '100'), newName='105')['result']
        self.assertEqual(result, {'changes': {self.uri: [
            {'range': span(2, '100'), 'newText': '105'},
            {'range': span(7, '100'), 'newText': '105'}]}})
        refusals = [
            (at(7, '100'), '10', 'prog.bas:8: error: line 10: line number 10 is used twice '
                                 '(first on physical line 1): a jump to it is ambiguous'),
            (at(7, '100'), '25', 'prog.bas:8: error: line 25: line 25 comes after line 70 '
                                 '(physical line 7): put the lines in order first'),
            (at(7, '100'), 'ten', "a line number is renamed to a number, not 'ten'"),
            (at(8, 'P1'), '5', 'only line numbers can be renamed'),
        ]
        for position, name, message in refusals:
            with self.subTest(name=name):
                answer = self.ask('textDocument/rename', position, newName=name)
                self.assertEqual(answer['error']['code'], -32803)
                self.assertIn(message, answer['error']['message'])

    def test_formatting_renumbers_by_ten_or_refuses(self):
        self.open()
        answer = self.client.request('textDocument/formatting', {
            'textDocument': {'uri': self.uri}, 'options': {'tabSize': 8, 'insertSpaces': True}})
        self.assertEqual(answer['error']['message'],
                         'prog.bas:6: error: line 60: GOTO 300: there is no line 300')
        self.change(PROGRAM.replace('60 GOTO 300', '60 GOTO 70'))
        answer = self.client.request('textDocument/formatting', {
            'textDocument': {'uri': self.uri}, 'options': {'tabSize': 8, 'insertSpaces': True}})
        self.assertEqual(answer['result'], [
            {'range': span(2, '100'), 'newText': '80'},
            {'range': span(7, '100'), 'newText': '80'},
            {'range': span(8, '110'), 'newText': '90'}])

    def test_hover_on_registers_lines_routines_and_variables(self):
        self.open()
        cases = [
            (at(8, 'P1'), ['**P1** (register at 0x90): port 1', '`T2EX` `T2`']),
            (at(2, '100'), ['**line 100** (physical line 8)',
                            '```quillet\n100 X = X + DELAY[I]\n```',
                            'called by GOSUB from line 30']),
            (at(1, '20'), ['jumped to by THEN from line 50']),
            (at(7, 'DELAY['), ['**DELAY[]**: an assembly routine defined in `delay.asm`, '
                               'line 2']),
            (at(4, 'X'), ['given a value at line 100', 'read at lines 50, 100, 110']),
            (at(5, '300'), ['there is no line 300']),
        ]
        for position, parts in cases:
            with self.subTest(position=position):
                result = self.ask('textDocument/hover', position)['result']
                self.assertEqual(result['contents']['kind'], 'markdown')
                for part in parts:
                    self.assertIn(part, result['contents']['value'])
        self.assertIsNone(self.ask('textDocument/hover',
                                   {'line': 0, 'character': 9})['result'])

    def hover_until(self, position, done, client=None):
        """The hover's text once done(text) holds (the build that sizes the
        lines runs in the background), or the last one at the deadline."""
        deadline = time.monotonic() + WAIT
        params = {'textDocument': {'uri': self.uri}, 'position': position}
        while True:
            answer = (client or self.client).request('textDocument/hover', params)
            text = answer['result']['contents']['value']
            if done(text) or time.monotonic() > deadline:
                return text
            time.sleep(0.2)

    @unittest.skipUnless(shutil.which('sdas8051') and shutil.which('sdld'),
                         'sdas8051 and sdld are needed to size the lines')
    def test_hover_on_a_line_shows_its_bytes_and_cycles(self):
        self.open('10 X = 1\n20 GOSUB 40\n30 GOTO 30\n40 RETURN\n')
        cases = [
            # mov a,#1 (2 bytes, 1 cycle), mov dptr,#X (3, 2), movx @dptr,a (1, 2).
            ({'line': 0, 'character': 0}, '6 bytes, 5 cycles (each instruction once)'),
            # The GOSUB's target: ret (1 byte, 2 cycles).
            ({'line': 1, 'character': 10}, '1 byte, 2 cycles (each instruction once)'),
            # lcall .L40 (3 bytes, 2 cycles).
            ({'line': 1, 'character': 0}, '3 bytes, 2 cycles (each instruction once)'),
        ]
        for position, cost in cases:
            with self.subTest(position=position):
                text = self.hover_until(position, lambda text: 'cycles' in text)
                self.assertEqual(text.split('\n\n')[-1], cost)
        # A changed text is built anew: the new line has its cost too.
        self.change('10 X = 2\n15 Y = 3\n20 GOSUB 40\n30 GOTO 30\n40 RETURN\n')
        text = self.hover_until({'line': 1, 'character': 0}, lambda text: 'cycles' in text)
        self.assertIn('**line 15**', text)
        self.assertEqual(text.split('\n\n')[-1], '6 bytes, 5 cycles (each instruction once)')

    @unittest.skipUnless(shutil.which('sdas8051') and shutil.which('sdld'),
                         'sdas8051 and sdld are needed to size the lines')
    def test_the_build_that_sizes_the_lines_takes_the_libraries(self):
        library = os.path.join(self.folder, 'delay.asm')
        client = Client('-l', library)
        try:
            client.request('initialize', {'capabilities': {}})
            client.notify('initialized', {})
            client.notify('textDocument/didOpen', {'textDocument': {
                'uri': self.uri, 'languageId': 'quillet', 'version': 1,
                'text': '10 DELAY[3]\n20 GOTO 20\n'}})
            text = self.hover_until({'line': 0, 'character': 0},
                                    lambda text: 'cycles' in text, client)
            # mov a,#3 (2 bytes, 1 cycle), lcall delay (3, 2).
            self.assertEqual(text.split('\n\n')[-1], '5 bytes, 3 cycles (each instruction once)')
        finally:
            client.close()

    def test_hover_on_a_program_that_does_not_build_has_no_cost_line(self):
        told = 'no code sizes in the hovers: the program does not build'
        cases = [('a syntax error', '10 X = (1\n20 GOTO 10\n', 1),
                 ('a routine no library defines (the link fails)',
                  '10 X = 1\n20 NOSUCH[1]\n30 GOTO 10\n', 1)]
        for version, (what, text, line) in enumerate(cases, 1):
            with self.subTest(what):
                if version == 1:
                    self.open(text)
                else:
                    self.change(text, version)
                self.client.notifications.clear()
                deadline = time.monotonic() + WAIT
                while True:
                    hover = self.ask('textDocument/hover', {'line': line, 'character': 0})
                    value = hover['result']['contents']['value']
                    self.assertIn('**line %s**' % text.splitlines()[line].split()[0], value)
                    self.assertNotIn('cycle', value)
                    logged = [message['params']['message']
                              for message in self.client.notifications
                              if message.get('method') == 'window/logMessage']
                    if told in logged or time.monotonic() > deadline:
                        break
                    time.sleep(0.2)
                self.assertIn(told, logged)

    def test_document_symbols(self):
        self.open()
        result = self.client.request('textDocument/documentSymbol',
                                     {'textDocument': {'uri': self.uri}})['result']
        self.assertEqual([(each['name'], each['kind']) for each in result],
                         [('line 100', 12), ('FOR I', 3), ('I', 13), ('X', 13), ('Y', 13)])
        subroutine = result[0]
        self.assertEqual(subroutine['range'], {'start': at(7, '100'),
                                               'end': span(8, 'RETURN')['end']})
        self.assertEqual(subroutine['selectionRange'], span(7, '100'))
        self.assertEqual(result[1]['range'], {'start': at(1, 'FOR'), 'end': span(3, 'I')['end']})

    def test_completion_of_line_numbers_after_jumps_and_of_words(self):
        text = PROGRAM + '120 GOTO '
        self.open(text)
        result = self.ask('textDocument/completion', {'line': 9, 'character': 9})['result']
        self.assertEqual([item['label'] for item in result],
                         ['10', '20', '30', '40', '50', '60', '70', '100', '110', '120'])
        self.assertEqual(result[1]['detail'], '20 FOR I = 1 TO 3')
        # A blank typed elsewhere asks for nothing.
        result = self.ask('textDocument/completion', {'line': 9, 'character': 4},
                          context={'triggerKind': 2, 'triggerCharacter': ' '})['result']
        self.assertEqual(result, [])
        result = self.ask('textDocument/completion', {'line': 9, 'character': 3})['result']
        labels = {item['label']: item['kind'] for item in result}
        self.assertEqual((labels['PRINT'], labels['SBUF'], labels['X'], labels['MEM[']),
                         (14, 5, 6, 3))

    def test_lifecycle_and_framing_errors(self):
        answer = self.client.request('no/such/method', {})
        self.assertEqual(answer['error']['code'], -32601)
        self.client.write(b'Content-Length: 5\r\n\r\n{oops')
        answer = self.client.receive()
        self.assertEqual((answer['id'], answer['error']['code']), (None, -32700))
        answer = self.ask('textDocument/hover', {'line': 0, 'character': 0})
        self.assertEqual(answer['error']['code'], -32602)     # never opened
        self.assertEqual(self.client.request('shutdown')['result'], None)
        self.assertEqual(self.client.request('textDocument/hover', {})['error']['code'], -32600)
        self.client.notify('exit', None)
        self.assertEqual(self.client.process.wait(timeout=WAIT), 0)

    def test_without_a_checker_it_says_so_once_and_answers_the_rest(self):
        client = Client('--checker', os.path.join(self.folder, 'no-checker'))
        try:
            client.request('initialize', {'capabilities': {}})
            client.notify('initialized', {})
            for version in (1, 2):
                client.notify('textDocument/didOpen', {'textDocument': {
                    'uri': self.uri, 'languageId': 'quillet', 'version': version,
                    'text': PROGRAM}})
            answer = client.request('textDocument/definition', {
                'textDocument': {'uri': self.uri}, 'position': at(2, '100')})
            self.assertEqual(answer['result']['range'], span(7, '100'))
            told = [message['params'] for message in client.notifications]
            self.assertEqual(told, [{'type': 2, 'message': 'no quillet-check at %s: no '
                                     'diagnostics' % os.path.join(self.folder, 'no-checker')}])
        finally:
            client.close()

    def test_requests_before_initialize_and_exit_without_shutdown(self):
        client = Client()
        try:
            answer = client.request('textDocument/hover', {})
            self.assertEqual(answer['error']['code'], -32002)
            client.notify('exit', None)
            self.assertEqual(client.process.wait(timeout=WAIT), 1)
        finally:
            client.close()


class CommandLineTest(unittest.TestCase):
    def run_lsp(self, *args, given=b''):
        return subprocess.run([sys.executable, os.path.join(SETTINGS['--tools'], 'quillet-lsp')]
                              + list(args), input=given, stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, timeout=WAIT)

    def test_help_version_and_a_broken_stream(self):
        result = self.run_lsp('--help')
        self.assertEqual(result.returncode, 0)
        self.assertTrue(result.stdout.startswith(b'usage: quillet-lsp '))
        result = self.run_lsp('--version')
        self.assertEqual(result.stdout, ('quillet-lsp %s\n' % SETTINGS['--version']).encode())
        result = self.run_lsp(given=b'Content-Length: 99\r\n\r\n{}')
        self.assertEqual(result.returncode, 1)
        self.assertIn(b'the stream ended inside a message body', result.stderr)
        result = self.run_lsp(given=b'Content-Length: x\r\n\r\n')
        self.assertEqual(result.returncode, 1)
        self.assertIn(b'Content-Length is not a number', result.stderr)


if __name__ == '__main__':
    args = sys.argv[1:]
    while args and args[0] in ('--tools', '--checker', '--quillet', '--version'):
        SETTINGS[args[0]] = args[1]
        args = args[2:]
    for option in ('--tools', '--checker', '--quillet'):
        SETTINGS[option] = os.path.abspath(SETTINGS[option])
    unittest.main(argv=[sys.argv[0]] + args)
