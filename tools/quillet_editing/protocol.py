"""The Language Server Protocol's framing on a byte stream: each message is
a JSON-RPC object behind a header of 'Name: value' lines, of which
Content-Length is the one that counts, ended by an empty line (CR LF)."""

import json

# JSON-RPC and protocol error codes.
PARSE_ERROR = -32700
INVALID_REQUEST = -32600
METHOD_NOT_FOUND = -32601
INVALID_PARAMS = -32602
INTERNAL_ERROR = -32603
SERVER_NOT_INITIALIZED = -32002
REQUEST_FAILED = -32803

# A header or body past these sizes is not a real editor's message.
LONGEST_HEADER = 8192
LARGEST_BODY = 256 * 1024 * 1024


class ProtocolError(Exception):
    """The stream is not framed as the protocol says: it cannot go on."""


class ResponseError(Exception):
    """A request that fails: answered with this code and message."""

    def __init__(self, code, message):
        super().__init__(message)
        self.code = code
        self.message = message


def read_message(stream):
    """The next message's body decoded from JSON, or None at the end of the
    stream. A body that is not JSON raises ResponseError(PARSE_ERROR)."""
    length = None
    header_bytes = 0
    while True:
        line = stream.readline(LONGEST_HEADER + 1)
        if not line:
            if header_bytes:
                raise ProtocolError('the stream ended inside a message header')
            return None
        header_bytes += len(line)
        if header_bytes > LONGEST_HEADER:
            raise ProtocolError('a message header longer than %d bytes' % LONGEST_HEADER)
        if line in (b'\r\n', b'\n'):
            if length is None:
                if header_bytes == len(line):
                    header_bytes = 0     # a stray blank line between messages
                    continue
                raise ProtocolError('a message header without Content-Length')
            break
        name, colon, value = line.decode('ascii', 'replace').partition(':')
        if not colon:
            raise ProtocolError('a header line without a colon: %r' % line)
        if name.strip().lower() == 'content-length':
            try:
                length = int(value.strip())
            except ValueError:
                raise ProtocolError('Content-Length is not a number: %r' % value.strip())
            if not 0 <= length <= LARGEST_BODY:
                raise ProtocolError('Content-Length %d is out of range' % length)
    body = stream.read(length)
    if len(body) < length:
        raise ProtocolError('the stream ended inside a message body')
    try:
        return json.loads(body.decode('utf-8'))
    except (UnicodeDecodeError, ValueError) as error:
        raise ResponseError(PARSE_ERROR, 'the message is not JSON: %s' % error)


def write_message(stream, message):
    body = json.dumps(message, ensure_ascii=False, separators=(',', ':')).encode('utf-8')
    stream.write(b'Content-Length: %d\r\n\r\n' % len(body) + body)
    stream.flush()


def response(request_id, result):
    return {'jsonrpc': '2.0', 'id': request_id, 'result': result}


def error_response(request_id, code, message):
    return {'jsonrpc': '2.0', 'id': request_id, 'error': {'code': code, 'message': message}}


def notification(method, params):
    return {'jsonrpc': '2.0', 'method': method, 'params': params}
