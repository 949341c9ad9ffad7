"""The simulated UART's two ends, as named pipes in the run's work folder.

The output pipe is drained as fast as s51 writes it, into an Outflow that a
thread of its own writes to stdout however slowly the reader takes it: s51
never waits for the reader, and nothing is dropped. The input pipe is fed
from the -i file, from stdin ('-') or from nothing; the line counts what it
gave and knows when its source has ended and s51 has taken every byte.
"""

import collections
import errno
import fcntl
import os
import select
import stat
import struct
import termios
import threading

from . import threads

SERIAL_IN = 'serial.in'
SERIAL_OUT = 'serial.out'
CHUNK = 65536
PIPE_BUFFER = 65536             # a pipe's size unless it is raised
PRIME_LIMIT = 1 << 20           # the largest a user may raise it to


class Outflow:
    """Bytes for a stream, written by a thread of its own, started with the
    first bytes (a run often has nothing for stderr). A stream that cannot
    take them (a closed pipe, a full disk) sets failed, calls on_failure,
    and is pointed at /dev/null so that nothing later writes to it again;
    error holds the OSError."""

    def __init__(self, stream, on_failure=None):
        if hasattr(stream, 'buffer'):
            stream.flush()
            stream = stream.buffer
        self.stream = stream
        self.on_failure = on_failure
        self.chunks = collections.deque()
        self.changed = threading.Condition()
        self.closing = False
        self.failed = False
        self.error = None
        self.thread = None

    def put(self, data):
        with self.changed:
            if self.failed:
                return
            self.chunks.append(data)
            self.changed.notify_all()
            if self.thread is None and not self.closing:
                # Started under the lock, so that finish() joins a started
                # thread; the thread takes the lock only once it runs.
                self.thread = threads.start_daemon(self._write)

    def _write(self):
        while True:
            with self.changed:
                self.changed.wait_for(lambda: self.chunks or self.closing)
                if not self.chunks:
                    return
                data = b''.join(self.chunks)
                self.chunks.clear()
            try:
                self.stream.write(data)
                self.stream.flush()
            except (OSError, ValueError) as error:
                self._fail(error)
                return

    def _fail(self, error):
        with self.changed:
            self.failed = True
            self.error = error
            self.chunks.clear()
        try:
            null = os.open(os.devnull, os.O_WRONLY)
            os.dup2(null, self.stream.fileno())
            os.close(null)
        except (OSError, ValueError, AttributeError):
            pass
        if self.on_failure:
            self.on_failure()

    def finish(self):
        """Wait until everything put has been written; True when it was."""
        with self.changed:
            self.closing = True
            self.changed.notify_all()
            thread = self.thread
        if thread is not None:
            thread.join()
        return not self.failed

    def broken_pipe(self):
        return self.failed and getattr(self.error, 'errno', None) == errno.EPIPE


def pending(fd):
    """Bytes waiting in the pipe fd."""
    try:
        return struct.unpack('i', fcntl.ioctl(fd, termios.FIONREAD, b'\0\0\0\0'))[0]
    except OSError:
        return 0


class SerialLine:
    """source: None (no input), '-' (stdin, as it arrives) or a path;
    output: an Outflow for the serial output; stdin: the runner's standard
    input (None when it has none: then '-' has ended at once)."""

    def __init__(self, work, source, output, stdin=None):
        self.input = os.path.join(work, SERIAL_IN)
        self.output_pipe = os.path.join(work, SERIAL_OUT)
        self.no_input = source is None or (source == '-' and stdin is None)
        if self.no_input:
            # No input: an empty file, which s51 reads to its end at once
            # (s51 0.6.4 can crash on some programs while a pipe waits).
            open(self.input, 'wb').close()
        else:
            os.mkfifo(self.input, 0o600)
        os.mkfifo(self.output_pipe, 0o600)
        self.output = output
        self.given = 0                  # bytes written into the input pipe
        self.source_ended = False
        self.feed_fd = None
        self.primed = threading.Event()  # the pipe holds what it can of a file's bytes
        self.prime_bytes = 0
        self.changed = threading.Condition()
        self.stop_read, self.stop_write = os.pipe()
        self.source = None
        if source == '-':
            self.source = stdin.fileno() if stdin is not None else None
        self.path = source if source not in (None, '-') else None
        self.pumping = threading.Lock()
        self.pump_fd = None
        self.pump = threading.Thread(target=self._pump, daemon=True)
        self.feeder = threading.Thread(target=self._feed, daemon=True)
        threads.start(self.pump)
        if self.no_input:
            self.source_ended = True
            self.primed.set()
        else:
            threads.start(self.feeder)

    # -- output ----------------------------------------------------------

    def _pump(self):
        try:
            fd = os.open(self.output_pipe, os.O_RDONLY)
        except OSError:
            return
        with self.pumping:
            self.pump_fd = fd
        try:
            while True:
                select.select([fd], [], [])
                # Read and passed on in one step: output_settled() can tell.
                with self.pumping:
                    data = os.read(fd, CHUNK)
                    if data:
                        self.output.put(data)
                if not data:
                    return
        finally:
            with self.pumping:
                self.pump_fd = None
            os.close(fd)

    def output_settled(self):
        """Whether every byte s51 has written so far has been passed on (a
        debugger shows the output before the stop that follows it)."""
        with self.pumping:
            return self.pump_fd is None or pending(self.pump_fd) == 0

    # -- input -----------------------------------------------------------

    def _feed(self):
        try:
            self._feed_from_source()
        finally:
            self.primed.set()

    def _feed_from_source(self):
        try:
            fd = os.open(self.input, os.O_WRONLY)
        except OSError:
            return
        with self.changed:
            self.feed_fd = fd
        if self.path is not None:
            # Opened here: a named pipe given with -i waits for its writer.
            try:
                self.source = os.open(self.path, os.O_RDONLY)
                self.own_source = True
            except OSError:
                self.source = None
        if self.source is None:
            self._note_end()
            return
        self.prime_bytes = prime_bytes(self.source, fd)
        if not self.prime_bytes:
            self.primed.set()
        os.set_blocking(fd, False)
        try:
            self._copy(fd)
        except (OSError, ValueError):
            # A source that cannot be read (a closed stdin) has ended.
            self._note_end()

    def _copy(self, fd):
        stop = self.stop_read
        while True:
            ready, _, _ = select.select([self.source, stop], [], [])
            if stop in ready:
                return
            try:
                data = os.read(self.source, CHUNK)
            except OSError:
                data = b''
            if not data:
                self._note_end()
                return
            while data:
                _, writable, _ = select.select([stop], [fd], [])
                if not writable:
                    return
                try:
                    written = os.write(fd, data)
                except BlockingIOError:
                    continue
                except OSError:
                    return
                data = data[written:]
                with self.changed:
                    self.given += written
                    self.changed.notify_all()
                if self.given >= self.prime_bytes:
                    self.primed.set()

    def _note_end(self):
        with self.changed:
            self.source_ended = True
            self.changed.notify_all()
        self.primed.set()

    def wait_primed(self, timeout):
        """Wait until the pipe holds the start of a file given with -i (as
        much of it as the pipe takes), so that a program reading it at once
        finds its bytes there however late this thread ran: its run and its
        cycles do not depend on the machine's load. Other sources are
        primed at once; their bytes come when they come."""
        return self.primed.wait(timeout)

    def input_ended(self):
        """The source has ended and s51 has taken every byte of the pipe."""
        with self.changed:
            if self.no_input:
                return True
            return self.source_ended and self.feed_fd is not None and \
                pending(self.feed_fd) == 0

    def taken(self):
        """Bytes s51 has read from the input pipe (it may hold some that the
        program has not received yet)."""
        with self.changed:
            if self.feed_fd is None:
                return self.given
            return self.given - pending(self.feed_fd)

    def waiting(self):
        """Bytes in the input pipe that s51 has not read yet."""
        with self.changed:
            return self.feed_fd is not None and pending(self.feed_fd) > 0

    def wait_for_input(self, given, timeout):
        """Wait until more than given bytes were given, or the source ended."""
        with self.changed:
            return self.changed.wait_for(
                lambda: self.given > given or self.source_ended, timeout)

    # -- the end ---------------------------------------------------------

    def close(self):
        """After s51 has ended: the output taken in full, the threads let go."""
        os.write(self.stop_write, b'x')
        for path, mode, thread in ((self.output_pipe, os.O_WRONLY, self.pump),
                                   (self.input, os.O_RDONLY, self.feeder)):
            if thread.ident is None:
                continue
            if thread.is_alive():
                release(path, mode)
            thread.join(timeout=5)
        with self.changed:
            if self.feed_fd is not None:
                os.close(self.feed_fd)
                self.feed_fd = None
        if getattr(self, 'own_source', False):
            os.close(self.source)
            self.own_source = False
        os.close(self.stop_read)
        os.close(self.stop_write)


def prime_bytes(source, pipe):
    """How many bytes of a regular file the pipe is to hold before the run
    starts: the whole file where the pipe can be made large enough (Linux
    lets a user raise it to 1 MB), else what it holds; 0 for a source that
    is not a regular file."""
    try:
        info = os.fstat(source)
    except OSError:
        return 0
    if not stat.S_ISREG(info.st_mode):
        return 0
    size = max(info.st_size - os.lseek(source, 0, os.SEEK_CUR), 0)
    capacity = None
    set_size, get_size = getattr(fcntl, 'F_SETPIPE_SZ', 1031), getattr(fcntl, 'F_GETPIPE_SZ', 1032)
    try:
        if size > PIPE_BUFFER:
            fcntl.fcntl(pipe, set_size, min(size, PRIME_LIMIT))
        capacity = fcntl.fcntl(pipe, get_size)
    except OSError:
        pass
    return min(size, capacity or PIPE_BUFFER)


def release(path, mode):
    """Open the far end of a named pipe, so that a thread blocked opening it goes on."""
    try:
        os.close(os.open(path, mode | os.O_NONBLOCK))
    except OSError:
        pass
