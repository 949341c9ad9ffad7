"""Threads that leave the signals the tools handle to the main thread.

The kernel gives a signal sent to the process to any thread that does not
block it. Python runs the handler only in the main thread, and only once
that thread runs again: a signal taken by a helper thread while the main
thread sleeps in a timed wait (for s51's stop, up to the time limit) would
end the run only when the wait did. A helper thread started here blocks
those signals, so the main thread takes them and its wait is interrupted.
"""
import contextlib
import signal
import threading

# The signals the runner and the debugger end or pause on.
HANDLED = tuple(getattr(signal, name) for name in ('SIGINT', 'SIGTERM', 'SIGHUP')
                if hasattr(signal, name))


@contextlib.contextmanager
def signals_held():
    """HANDLED wait, in the calling thread, until the block is done."""
    if not hasattr(signal, 'pthread_sigmask'):
        yield
        return
    held = signal.pthread_sigmask(signal.SIG_BLOCK, HANDLED)
    try:
        yield
    finally:
        signal.pthread_sigmask(signal.SIG_SETMASK, held)


def start(thread):
    """Start thread (a threading.Thread) with HANDLED blocked in it (a new
    thread takes the signal mask of the one that starts it); returns it."""
    with signals_held():
        thread.start()
    return thread


def start_daemon(target, *args):
    """A started daemon thread running target(*args), as start() starts it."""
    return start(threading.Thread(target=target, args=args, daemon=True))
