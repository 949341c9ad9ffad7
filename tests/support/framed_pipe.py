"""A process spoken to in framed JSON messages (a Content-Length header, an
empty line, the body) over its standard input and output, as the language
server and the debug adapter are. What it sends is read by a thread of its
own into a queue, None at the end. The framing is read here by hand, apart
from the tools' own code, so that a fault in theirs shows."""

import json
import queue
import subprocess
import threading


class FramedPipe:
    closed_text = 'the process closed its output'

    def __init__(self, command, env=None):
        self.process = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        stderr=subprocess.PIPE, env=env)
        self.incoming = queue.Queue()
        threading.Thread(target=self.read_all, daemon=True).start()

    def read_all(self):
        stream = self.process.stdout
        try:
            while True:
                message = read_message(stream)
                if message is None:
                    break
                self.incoming.put(message)
                if not self.keep_reading(message):
                    stream.close()
                    break
        except (OSError, ValueError):
            pass
        self.incoming.put(None)

    def keep_reading(self, message):
        """Whether to read on after message (a test may close its end)."""
        return True

    def write(self, data):
        self.process.stdin.write(data)
        self.process.stdin.flush()

    def send(self, message):
        body = json.dumps(message).encode()
        self.write(b'Content-Length: %d\r\n\r\n' % len(body) + body)

    def receive(self, wait):
        message = self.incoming.get(timeout=wait)
        if message is None:
            raise AssertionError(self.closed_text)
        return message


def read_message(stream):
    """The next message, or None at the end of the stream."""
    length = None
    while True:
        line = stream.readline()
        if not line:
            return None
        if line == b'\r\n':
            break
        name, _, value = line.decode().partition(':')
        if name.lower() == 'content-length':
            length = int(value)
    return json.loads(stream.read(length))
