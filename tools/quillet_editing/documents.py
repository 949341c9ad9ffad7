"""The editor's unsaved documents, and the positions in them.

The analysis works on a program's bytes (the text encoded as UTF-8, the way
the editor saves it); the protocol counts lines (ended by CR LF, LF or a
lone CR) and UTF-16 code units within a line. A Document converts between
byte offsets and protocol positions.
"""

import bisect
import os
import re
import urllib.parse

from .model import Program

LINE_BREAK = re.compile(r'\r\n|\r|\n')


def utf16_length(text):
    return len(text) + sum(1 for char in text if ord(char) > 0xFFFF)


class Document:
    def __init__(self, uri, text, version=None):
        self.uri = uri
        self.version = version
        self.text = text
        self.data = text.encode('utf-8', 'surrogatepass')
        self._program = None
        # Each line's start as a character index and as a byte offset.
        self._line_chars = [0] + [match.end() for match in LINE_BREAK.finditer(text)]
        self._ascii = self.data.isascii()
        if self._ascii:
            self._line_bytes = self._line_chars
        else:
            self._line_bytes = [len(text[:start].encode('utf-8', 'surrogatepass'))
                                for start in self._line_chars]

    @property
    def program(self):
        if self._program is None:
            self._program = Program(self.data)
        return self._program

    @property
    def path(self):
        return uri_to_path(self.uri)

    def line_text(self, line):
        """A protocol line's text without its line break."""
        if not 0 <= line < len(self._line_chars):
            return ''
        end = (self._line_chars[line + 1] if line + 1 < len(self._line_chars)
               else len(self.text))
        return LINE_BREAK.sub('', self.text[self._line_chars[line]:end])

    def position(self, offset):
        """The protocol position {line, character} of a byte offset."""
        offset = max(0, min(offset, len(self.data)))
        line = bisect.bisect_right(self._line_bytes, offset) - 1
        if self._ascii:
            return {'line': line, 'character': offset - self._line_bytes[line]}
        prefix = self.data[self._line_bytes[line]:offset].decode('utf-8', 'replace')
        return {'line': line, 'character': utf16_length(prefix)}

    def range(self, start, end):
        return {'start': self.position(start), 'end': self.position(end)}

    def char_index(self, position):
        """The index in the text of a protocol position (clamped into it)."""
        line = position.get('line', 0)
        if line < 0:
            return 0
        if line >= len(self._line_chars):
            return len(self.text)
        text = self.line_text(line)
        units = max(0, position.get('character', 0))
        chars = 0
        while chars < len(text) and units > 0:
            units -= 2 if ord(text[chars]) > 0xFFFF else 1
            chars += 1
        return self._line_chars[line] + chars

    def changed(self, change):
        """The text after one change: the whole text, or a range replaced."""
        if 'range' not in change:
            return change['text']
        start = self.char_index(change['range']['start'])
        end = max(start, self.char_index(change['range']['end']))
        return self.text[:start] + change['text'] + self.text[end:]

    def offset(self, position):
        """The byte offset of a protocol position (clamped into the text)."""
        index = self.char_index(position)
        if self._ascii:
            return index
        return len(self.text[:index].encode('utf-8', 'surrogatepass'))


class Store:
    """The documents the editor has open, by URI, as last sent."""

    def __init__(self):
        self.documents = {}

    def open(self, uri, text, version=None):
        document = Document(uri, text, version)
        self.documents[uri] = document
        return document

    def close(self, uri):
        self.documents.pop(uri, None)

    def get(self, uri):
        return self.documents.get(uri)


def uri_to_path(uri):
    parsed = urllib.parse.urlparse(uri)
    if parsed.scheme != 'file':
        return None
    return urllib.parse.unquote(parsed.path)


def path_to_uri(path):
    return 'file://' + urllib.parse.quote(os.path.abspath(path))
