"""quillet-lsp: a Language Server Protocol server for Quillet BASIC on
standard input and output.

One handler per method in a dispatch table; the editor's unsaved documents
in a store; the answers computed from the same program model as
quillet-renum (model) and the checker's own findings (checker).
"""

import argparse
import bisect
import dataclasses
import glob
import os
import queue
import re
import sys
import threading
import time

from quillet_tools import VERSION
from quillet_tools.tool_parser import ToolParser

from . import checker, costs, protocol, registers, renumber
from .documents import Store, path_to_uri
from .lexer import KEYWORDS, REGISTERS
from .protocol import ResponseError

# Protocol enumerations used here.
SYNC_FULL = 1
SYMBOL_NAMESPACE, SYMBOL_FUNCTION, SYMBOL_VARIABLE = 3, 12, 13
COMPLETION_FUNCTION, COMPLETION_FIELD, COMPLETION_VARIABLE = 3, 5, 6
COMPLETION_KEYWORD, COMPLETION_REFERENCE = 14, 18
MESSAGE_WARNING, MESSAGE_LOG = 2, 4
TRIGGER_CHARACTER = 2

JUMP_WORDS = ('GOTO', 'GOSUB', 'THEN')
LIBRARY_LABEL = re.compile(r'^\s*([A-Za-z_.$][A-Za-z0-9_.$]*)\s*::?', re.M)
KEYWORD_HELP = {
    'FOR': 'FOR V = a TO b ... NEXT V: a counted loop, step 1, tested at its NEXT (the body '
           'runs at least once).',
    'NEXT': 'NEXT V: steps V and goes back to the innermost open FOR until V has passed its '
            'limit.',
    'IF': 'IF (a > b) THEN n: jumps to line n when the relation holds (>, < or =; signed '
          'bytes).',
    'GOTO': 'GOTO n: jumps to line n.',
    'GOSUB': 'GOSUB n: calls the lines from n on up to a RETURN.',
    'THEN': 'THEN n: the line an IF jumps to, named by its digits as written.',
    'RETURN': 'RETURN: goes back behind the GOSUB that called.',
    'READ': 'READ V, ...: reads one number per variable from the serial line.',
    'PRINT': 'PRINT e, ...: prints each value as a number; a line end follows unless the '
             "statement ends with ';'.",
    'TITLE': "TITLE text: prints the text up to the line end or a ';'.",
    'REM': 'REM text: a remark, up to the line end.',
    'ASM': 'ASM text: copies the rest of the line into the assembly file.',
    'END': 'END: marks the end; it does not stop the program (use a line that jumps to '
           'itself).',
}
RECENT_LIMIT = 12   # lines listed in a hover
BUILD_WAIT = 3.0    # seconds a hover waits for the build that sizes the lines


@dataclasses.dataclass(frozen=True)
class Settings:
    tool_dir: str
    checker: str = None          # None: look for it
    libraries: tuple = ()
    quillet: str = None          # the compiler; None: look for it as quillet-run does

    @classmethod
    def from_argparse(cls, args, tool_dir):
        return cls(tool_dir=tool_dir, checker=args.checker, libraries=tuple(args.libraries),
                   quillet=args.quillet)


class Server:
    def __init__(self, settings, reader, writer):
        self.settings = settings
        self.reader = reader
        self.writer = writer
        self.store = Store()
        self.incoming = queue.Queue()
        self.initialized = False
        self.shut_down = False
        self.libraries = list(settings.libraries)
        self.checker = settings.checker
        self.checker_missing_told = False
        self.costs = {}              # uri -> costs.Costs of its latest hovered text
        self.requests = {
            'initialize': self.initialize,
            'shutdown': self.shutdown,
            'textDocument/definition': self.definition,
            'textDocument/references': self.references,
            'textDocument/prepareRename': self.prepare_rename,
            'textDocument/rename': self.rename,
            'textDocument/formatting': self.formatting,
            'textDocument/hover': self.hover,
            'textDocument/documentSymbol': self.document_symbols,
            'textDocument/completion': self.completion,
        }
        self.notifications = {
            'initialized': lambda params: None,
            'textDocument/didOpen': self.did_open,
            'textDocument/didChange': self.did_change,
            'textDocument/didClose': self.did_close,
            'textDocument/didSave': lambda params: None,
        }

    # -- the loop ----------------------------------------------------------

    def serve(self):
        """Answers messages until exit; returns the exit status. A thread
        reads the messages as they come, so that a check whose text has
        already changed again can be left out."""
        threading.Thread(target=self.read_all, daemon=True).start()
        while True:
            message = self.incoming.get()
            if isinstance(message, protocol.ProtocolError):
                raise message
            if isinstance(message, ResponseError):
                self.send(protocol.error_response(None, message.code, message.message))
                continue
            if message is None:
                return 0 if self.shut_down else 1
            if not isinstance(message, dict):
                self.send(protocol.error_response(None, protocol.INVALID_REQUEST,
                                                  'a message is a JSON object'))
                continue
            if message.get('method') == 'exit':
                return 0 if self.shut_down else 1
            self.dispatch(message)

    def read_all(self):
        while True:
            try:
                message = protocol.read_message(self.reader)
            except (protocol.ProtocolError, ResponseError) as error:
                self.incoming.put(error)
                if isinstance(error, protocol.ProtocolError):
                    return
                continue
            except (OSError, ValueError) as error:
                self.incoming.put(protocol.ProtocolError('reading failed: %s' % error))
                return
            self.incoming.put(message)
            if message is None:
                return

    def changed_again(self, uri):
        """Whether a later change or close of the document is waiting."""
        with self.incoming.mutex:
            waiting = list(self.incoming.queue)
        return any(isinstance(message, dict)
                   and message.get('method') in ('textDocument/didChange',
                                                 'textDocument/didClose')
                   and ((message.get('params') or {}).get('textDocument') or {}).get('uri') == uri
                   for message in waiting)

    def dispatch(self, message):
        method = message.get('method')
        params = message.get('params') or {}
        if 'id' not in message:
            handler = self.notifications.get(method)
            if handler and self.initialized and not self.shut_down:
                try:
                    handler(params)
                except Exception as error:  # a bad notification must not end the session
                    self.log('%s failed: %r' % (method, error))
            return
        request_id = message['id']
        handler = self.requests.get(method)
        try:
            if handler is None:
                raise ResponseError(protocol.METHOD_NOT_FOUND, 'no method %s' % method)
            if not self.initialized and method != 'initialize':
                raise ResponseError(protocol.SERVER_NOT_INITIALIZED, 'not initialized yet')
            if self.shut_down:
                raise ResponseError(protocol.INVALID_REQUEST, 'the server has shut down')
            if not isinstance(params, dict):
                raise ResponseError(protocol.INVALID_PARAMS, 'params must be an object')
            result = handler(params)
        except ResponseError as error:
            self.send(protocol.error_response(request_id, error.code, error.message))
            return
        except (KeyError, TypeError, AttributeError, ValueError) as error:
            self.send(protocol.error_response(request_id, protocol.INVALID_PARAMS,
                                              '%s: %r' % (method, error)))
            return
        except Exception as error:  # a fault in one answer must not end the session
            self.send(protocol.error_response(request_id, protocol.INTERNAL_ERROR,
                                              '%s: %r' % (method, error)))
            return
        self.send(protocol.response(request_id, result))

    def send(self, message):
        protocol.write_message(self.writer, message)

    def log(self, text, kind=MESSAGE_LOG):
        method = 'window/showMessage' if kind == MESSAGE_WARNING else 'window/logMessage'
        self.send(protocol.notification(method, {'type': kind, 'message': text}))

    # -- lifecycle -----------------------------------------------------------

    def initialize(self, params):
        options = params.get('initializationOptions') or {}
        if isinstance(options, dict):
            self.libraries += [str(path) for path in options.get('libraries', [])]
            self.checker = options.get('checker') or self.checker
        self.initialized = True
        return {
            'capabilities': {
                'textDocumentSync': {'openClose': True, 'change': SYNC_FULL},
                'definitionProvider': True,
                'referencesProvider': True,
                'renameProvider': {'prepareProvider': True},
                'documentFormattingProvider': True,
                'hoverProvider': True,
                'documentSymbolProvider': True,
                'completionProvider': {'triggerCharacters': [' ']},
            },
            'serverInfo': {'name': 'quillet-lsp', 'version': VERSION},
        }

    def shutdown(self, params):
        self.shut_down = True
        return None

    # -- documents and diagnostics ---------------------------------------------

    def did_open(self, params):
        item = params['textDocument']
        self.publish(self.store.open(item['uri'], item['text'], item.get('version')))

    def did_change(self, params):
        item = params['textDocument']
        document = self.store.get(item['uri'])
        if document is None:
            raise KeyError('a change to %s, which is not open' % item['uri'])
        # The server asks for whole texts; a change of a range is applied too.
        text = document.text
        for change in params['contentChanges']:
            text = document.changed(change)
            document = self.store.open(item['uri'], text, item.get('version'))
        if not self.changed_again(item['uri']):
            self.publish(document)

    def did_close(self, params):
        uri = params['textDocument']['uri']
        self.store.close(uri)
        self.costs.pop(uri, None)
        self.send(protocol.notification('textDocument/publishDiagnostics',
                                        {'uri': uri, 'diagnostics': []}))

    def publish(self, document):
        try:
            found = self.check(document)
        except checker.CheckerMissing as missing:
            if not self.checker_missing_told:
                self.checker_missing_told = True
                self.log('%s: no diagnostics' % missing, MESSAGE_WARNING)
            return
        except (OSError, checker.subprocess.SubprocessError) as error:
            self.log('quillet-check could not run: %s' % error)
            return
        params = {'uri': document.uri, 'diagnostics': found}
        if document.version is not None:
            params['version'] = document.version
        self.send(protocol.notification('textDocument/publishDiagnostics', params))

    def check(self, document):
        program_checker = self.checker or checker.find_checker(self.settings.tool_dir)
        if not (os.path.isfile(program_checker) and os.access(program_checker, os.X_OK)):
            raise checker.CheckerMissing('no quillet-check at %s' % program_checker)
        messages = checker.run_checker(program_checker, document.data, self.libraries)
        return checker.diagnostics(document, messages)

    # -- where things are --------------------------------------------------------

    def document(self, params):
        uri = params['textDocument']['uri']
        document = self.store.get(uri)
        if document is None:
            raise ResponseError(protocol.INVALID_PARAMS, 'the document %s is not open' % uri)
        return document

    def at(self, params):
        """(document, token at the position or None)."""
        document = self.document(params)
        return document, token_at(document.program, document.offset(params['position']))

    def location(self, document, token):
        return {'uri': document.uri, 'range': document.range(token.start, token.end)}

    def definition(self, params):
        document, token = self.at(params)
        if token is None:
            return None
        program = document.program
        line = line_named(program, token)
        if line is not None:
            return self.location(document, line.token)
        if token.kind == 'ROUTINE':
            return self.routine_location(document, token.text[:-1])
        if token.kind == 'VARIABLE':
            uses = program.variables.get(token.upper, [])
            assigned = [use for use, is_assigned in uses if is_assigned]
            return self.location(document, (assigned or [uses[0][0]])[0])
        return None

    def references(self, params):
        document, token = self.at(params)
        if token is None:
            return []
        program = document.program
        declaration = (params.get('context') or {}).get('includeDeclaration', False)
        line = line_named(program, token)
        if line is not None:
            found = [reference.target for reference in program.callers_of(line)]
            if declaration:
                found.insert(0, line.token)
            return [self.location(document, each) for each in found]
        if token.kind == 'VARIABLE':
            return [self.location(document, use)
                    for use, _ in program.variables.get(token.upper, [])]
        return []

    # -- renaming and formatting ---------------------------------------------------

    def prepare_rename(self, params):
        document, token = self.at(params)
        line = token and line_named(document.program, token)
        if line is None:
            return None
        return {'range': document.range(token.start, token.end), 'placeholder': line.shown}

    def rename(self, params):
        document, token = self.at(params)
        program = document.program
        line = token and line_named(program, token)
        if line is None:
            raise ResponseError(protocol.REQUEST_FAILED,
                                'only line numbers can be renamed: put the cursor on a '
                                "line's number or on a GOTO, GOSUB or THEN target")
        new_name = str(params['newName']).strip()
        if not new_name.isdigit() or not new_name.isascii():
            raise ResponseError(protocol.REQUEST_FAILED,
                                'a line number is renamed to a number, not %r' % new_name)
        edits = self.refusing(document, renumber.renaming, program, line, int(new_name))
        return {'changes': {document.uri: self.text_edits(document, edits)}}

    def formatting(self, params):
        document = self.document(params)
        program = document.program
        settings = renumber.Settings(program=document.uri)
        self.refusing(document, renumber.checked, program)
        mapping = self.refusing(document, renumber.new_numbers, program, settings)
        return self.text_edits(document, renumber.edits_for(program, mapping))

    def refusing(self, document, function, *args):
        """Runs a renumbering step; its refusal is the request's error."""
        try:
            return function(*args)
        except renumber.Refused as refused:
            name = os.path.basename(document.path or '') or checker.CHECKED_NAME
            raise ResponseError(protocol.REQUEST_FAILED, '\n'.join(
                problem.message(name) for problem in refused.problems))

    def text_edits(self, document, edits):
        return [{'range': document.range(start, end), 'newText': text}
                for start, end, text in edits]

    # -- hover -----------------------------------------------------------------------

    def hover(self, params):
        document, token = self.at(params)
        if token is None:
            return None
        text = self.hover_text(document, token)
        if text is None:
            return None
        return {'contents': {'kind': 'markdown', 'value': text},
                'range': document.range(token.start, token.end)}

    def hover_text(self, document, token):
        program = document.program
        line = line_named(program, token)
        if line is not None:
            return self.line_hover(document, line)
        if token.kind == 'NUMBER' and any(reference.target is token
                                          for reference in program.references):
            return '**%s**: there is no line %s' % (token.text, token.text.lstrip('0') or '0')
        if token.kind == 'SFR':
            return registers.describe(token.text)
        if token.kind == 'ROUTINE':
            return self.routine_hover(document, token.text[:-1])
        if token.kind == 'VARIABLE':
            return variable_hover(program, token)
        if token.kind == 'MEMREF':
            return '**MEM[high:low]**: the byte of external data memory at high * 256 + low'
        return KEYWORD_HELP.get(token.kind)

    def line_hover(self, document, line):
        program = document.program
        text = line_text(program, line)
        parts = ['**line %s** (physical line %d)' % (line.shown, line.phys),
                 '```quillet\n%s\n```' % text]
        callers = program.callers_of(line)
        for keyword, label in (('GOSUB', 'called by GOSUB from'),
                               ('GOTO', 'jumped to by GOTO from'),
                               ('THEN', 'jumped to by THEN from')):
            lines = [reference.line.shown if reference.line else '0'
                     for reference in callers if reference.keyword == keyword]
            if lines:
                parts.append('%s line%s %s' % (label, 's' if len(lines) > 1 else '',
                                               shortened(lines)))
        if not callers:
            parts.append('no GOTO, GOSUB or THEN names it')
        cost = self.line_cost(document, line)
        if cost is not None:
            parts.append(costs.cost_text(*cost))
        return '\n\n'.join(parts)

    def line_cost(self, document, line):
        """(bytes, cycles) of the line's code, once a build of this text is
        done; the hover waits for it BUILD_WAIT seconds at most."""
        deadline = time.monotonic() + BUILD_WAIT
        found = self.costs.get(document.uri)
        if found is not None and not found.of(document.data, self.libraries):
            # One build per document at a time: a long one is not joined by more.
            if not found.done.wait(BUILD_WAIT):
                return None
            found = None
        if found is None:
            found = costs.Costs(document.data, self.libraries, self.settings.tool_dir,
                                self.settings.quillet)
            self.costs[document.uri] = found
        by_line = found.wait(max(0.0, deadline - time.monotonic()))
        if found.done.is_set() and by_line is None and not found.told:
            found.told = True
            self.log('no code sizes in the hovers: %s'
                     % (found.failure or 'the program does not build'))
        return by_line.get(line.phys) if by_line else None

    # -- routines and their libraries ----------------------------------------------

    def library_files(self, document):
        """The libraries a routine may come from: those given to the server,
        the .asm files beside the program, and the runtime's."""
        files = list(self.libraries)
        if document.path:
            files += sorted(glob.glob(os.path.join(os.path.dirname(document.path), '*.asm')))
        runtime = runtime_folder(self.settings.tool_dir)
        if runtime:
            files += [os.path.join(runtime, name) for name in ('serial.asm', 'sim.asm')]
        seen = []
        for path in files:
            if os.path.isfile(path) and path not in seen:
                seen.append(path)
        return seen

    def routine_definition(self, document, name):
        """(library path, 1-based line) of the label that defines the routine."""
        for path in self.library_files(document):
            try:
                with open(path, 'rb') as stream:
                    text = stream.read().decode('latin-1')
            except OSError:
                continue
            for match in LIBRARY_LABEL.finditer(text):
                if match.group(1).lower() == name.lower():
                    return path, text.count('\n', 0, match.start(1)) + 1
        return None

    def routine_location(self, document, name):
        found = self.routine_definition(document, name)
        if found is None:
            return None
        path, line = found
        position = {'line': line - 1, 'character': 0}
        return {'uri': path_to_uri(path), 'range': {'start': position, 'end': position}}

    def routine_hover(self, document, name):
        found = self.routine_definition(document, name)
        if found is None:
            searched = [os.path.basename(path) for path in self.library_files(document)]
            return ('**%s[]**: an assembly routine; no library found defines it (searched: %s)'
                    % (name, ', '.join(searched) or 'none'))
        path, line = found
        return '**%s[]**: an assembly routine defined in `%s`, line %d' % (
            name, os.path.basename(path), line)

    # -- symbols and completion -------------------------------------------------------

    def document_symbols(self, params):
        document = self.document(params)
        program = document.program
        symbols = []
        targets = {}
        for reference in program.references:
            line = program.target_of(reference)
            if reference.keyword == 'GOSUB' and line is not None:
                targets[id(line)] = line
        returns = [index for index, token in enumerate(program.tokens) if token.kind == 'RETURN']
        for line in sorted(targets.values(), key=lambda each: each.token.start):
            end = subroutine_end(program, line, returns)
            symbols.append(symbol(document, 'line %s' % line.shown, 'subroutine (GOSUB)',
                                  SYMBOL_FUNCTION, line.token.start, end, line.token))
        for loop in program.loops:
            end = loop.next.end if loop.next is not None else loop.variable.end
            symbols.append(symbol(document, 'FOR %s' % loop.variable.text,
                                  'loop at line %s' % (loop.line.shown if loop.line else '0'),
                                  SYMBOL_NAMESPACE, loop.keyword.start, end, loop.variable))
        for name, uses in sorted(program.variables.items()):
            first = uses[0][0]
            symbols.append(symbol(document, first.text, 'variable', SYMBOL_VARIABLE,
                                  first.start, first.end, first))
        return symbols

    def completion(self, params):
        document = self.document(params)
        program = document.program
        offset = document.offset(params['position'])
        before = [token for token in program.tokens if token.end <= offset]
        if before and before[-1].end == offset and before[-1].kind in ('NUMBER', 'VARIABLE'):
            before.pop()     # the word being typed
        if before and before[-1].kind in JUMP_WORDS:
            return [{'label': line.shown, 'kind': COMPLETION_REFERENCE,
                     'detail': line_text(program, line).splitlines()[0]}
                    for line in program.lines]
        if (params.get('context') or {}).get('triggerKind') == TRIGGER_CHARACTER:
            return []    # a blank asks only for the line numbers after a jump
        items = [{'label': word, 'kind': COMPLETION_KEYWORD,
                  'detail': KEYWORD_HELP.get(word, '')} for word in KEYWORDS]
        items += [{'label': name, 'kind': COMPLETION_FIELD,
                   'detail': registers.REGISTERS[name][1]} for name in REGISTERS]
        items.append({'label': 'MEM[', 'kind': COMPLETION_FUNCTION,
                      'detail': 'external data memory: MEM[high:low]'})
        items += [{'label': uses[0][0].text, 'kind': COMPLETION_VARIABLE, 'detail': 'variable'}
                  for _, uses in sorted(program.variables.items())]
        return items


# -- helpers over the program model -------------------------------------------------

def token_at(program, offset):
    """The token under the cursor, or the one just before it."""
    for token in program.tokens:
        if token.start <= offset < token.end:
            return token
        if token.start > offset:
            break
    before = [token for token in program.tokens if token.end == offset]
    return before[-1] if before else None


def line_named(program, token):
    """The line whose number the token is, or that the jump it belongs to names."""
    for line in program.lines:
        if line.token is token:
            return line
    for reference in program.references:
        if reference.target is token or reference_keyword(program, reference) is token:
            return program.target_of(reference)
    return None


def reference_keyword(program, reference):
    index = program.index_of(reference.target)
    return program.tokens[index - 1] if index > 0 else None


def line_text(program, line):
    last = program.tokens[line.end - 1] if line.end > line.index else line.token
    return program.source.data[line.token.start:last.end].decode('utf-8', 'replace')


def subroutine_end(program, line, returns):
    """Where a subroutine's text ends: its first RETURN (returns: the
    indexes of the RETURN tokens), else its own line."""
    found = bisect.bisect_left(returns, line.index)
    if found < len(returns):
        return program.tokens[returns[found]].end
    return program.tokens[line.end - 1].end


def variable_hover(program, token):
    uses = program.variables.get(token.upper, [])
    given = [line_name(program, use) for use, assigned in uses if assigned]
    read = [line_name(program, use) for use, assigned in uses if not assigned]
    text = '**%s**: a variable, one byte of external data memory' % token.text
    text += ('\n\ngiven a value at line%s %s' % ('s' if len(given) > 1 else '', shortened(given))
             if given else '\n\nnever given a value (it reads 0 after a reset of the memory, '
                           'if at all)')
    if read:
        text += '\n\nread at line%s %s' % ('s' if len(read) > 1 else '', shortened(read))
    return text


def line_name(program, token):
    line = program.line_of(program.index_of(token))
    return line.shown if line else '0'


def shortened(names):
    unique = list(dict.fromkeys(names))
    if len(unique) > RECENT_LIMIT:
        return ', '.join(unique[:RECENT_LIMIT]) + ' and %d more' % (len(unique) - RECENT_LIMIT)
    return ', '.join(unique)


def symbol(document, name, detail, kind, start, end, selection):
    return {'name': name, 'detail': detail, 'kind': kind,
            'range': document.range(start, max(end, selection.end)),
            'selectionRange': document.range(selection.start, selection.end)}


def runtime_folder(tool_dir):
    """The folder of the runtime libraries: installed or in the source tree."""
    for folder in (os.environ.get('QUILLET_LIB'),
                   os.path.join(tool_dir, '..', 'share', 'quillet'),
                   os.path.join(tool_dir, '..', 'lib')):
        if folder and os.path.isfile(os.path.join(folder, 'serial.asm')):
            return os.path.abspath(folder)
    return None


# -- the command line -------------------------------------------------------------------

def argument_parser():
    parser = ToolParser(
        prog='quillet-lsp', formatter_class=argparse.RawDescriptionHelpFormatter,
        description='The Language Server Protocol server for Quillet BASIC, on standard input\n'
                    "and output: the checker's errors and warnings as you type, go to\n"
                    'definition and references of line numbers, rename of a line number,\n'
                    'formatting (renumbering by 10), hovers, document symbols and completion.\n'
                    'An editor starts it; it is not run by hand.',
        epilog='exit status: 0 after the shutdown request and the exit notification, '
               '1 otherwise.')
    parser.add_argument('--stdio', action='store_true',
                        help='talk on standard input and output (the only way; accepted '
                             'for clients that pass it)')
    parser.add_argument('--checker', metavar='PATH',
                        help='the quillet-check to run (default: beside this tool, on PATH, '
                             "or the quick start's build/quillet-check of the source tree)")
    parser.add_argument('-l', dest='libraries', metavar='LIBRARY', action='append', default=[],
                        help="a library the programs are compiled with: passed to the "
                             "checker and to the build that sizes the lines, searched for "
                             "the routines' definitions (repeatable)")
    parser.add_argument('--quillet', metavar='PATH',
                        help="the compiler that builds the program for the hovers' code "
                             'sizes and cycles (default: as quillet-run finds it)')
    parser.add_argument('--version', action='version', version='%(prog)s ' + VERSION)
    return parser


def main(argv=None, tool_dir=None):
    args = argument_parser().parse_args(argv)
    settings = Settings.from_argparse(args, tool_dir or os.path.dirname(os.path.abspath(__file__)))
    server = Server(settings, sys.stdin.buffer, sys.stdout.buffer)
    try:
        status = server.serve()
    except protocol.ProtocolError as error:
        sys.stderr.write('quillet-lsp: error: %s\n' % error)
        status = 1
    except (BrokenPipeError, KeyboardInterrupt):
        status = 1
    costs.end_all()
    # The reading thread may sit in a read of standard input, which a normal
    # interpreter exit would wait for: leave at once, output written.
    try:
        sys.stdout.flush()
    except OSError:
        status = 1
    sys.stderr.flush()
    os._exit(status)
