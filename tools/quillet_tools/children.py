"""The processes a run starts (compiler, checker, assembler, linker), so
that a signal can end every one of them before the runner exits."""

import os
import signal
import subprocess
import threading

_running = set()
_lock = threading.Lock()


def run(command, cwd):
    """Run command (a list) in cwd with no input; returns the
    CompletedProcess with stdout and stderr as bytes. Raises OSError when it
    cannot start. The child is ended when anything interrupts the wait."""
    return finish(start(command, cwd))


def start(command, cwd):
    """Start command as run does, without waiting: finish(the process) waits."""
    process = subprocess.Popen(command, cwd=cwd, stdin=subprocess.DEVNULL,
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    with _lock:
        _running.add(process)
    return process


def finish(process):
    """The CompletedProcess of a process from start, once it has ended."""
    try:
        stdout, stderr = process.communicate()
    finally:
        end(process)
    return subprocess.CompletedProcess(process.args, process.returncode, stdout, stderr)


def end(process):
    if process.poll() is None:
        process.kill()
    process.wait()
    for stream in (process.stdout, process.stderr):
        if stream:
            stream.close()
    with _lock:
        _running.discard(process)


def end_all():
    """End every child still running (after a signal), and any other child
    of this process that is left (the simulator's, when its run was cut)."""
    with _lock:
        running = list(_running)
    for process in running:
        end(process)
    for pid in own_children():
        try:
            os.kill(pid, signal.SIGKILL)
            os.waitpid(pid, 0)
        except (OSError, ChildProcessError):
            pass


def own_children():
    """The process ids whose parent is this process (Linux's /proc; none elsewhere)."""
    # Each thread's children, where the kernel lists them; else every process is read.
    try:
        tasks = os.listdir('/proc/self/task')
        found = set()
        for task in tasks:
            with open('/proc/self/task/%s/children' % task, 'rb') as handle:
                found.update(int(word) for word in handle.read().split())
        return sorted(found)
    except (OSError, ValueError):
        pass
    me = os.getpid()
    found = []
    try:
        entries = os.listdir('/proc')
    except OSError:
        return found
    for entry in entries:
        if not entry.isdigit():
            continue
        try:
            with open('/proc/%s/stat' % entry, 'rb') as handle:
                fields = handle.read().rsplit(b')', 1)[1].split()
        except (OSError, IndexError):
            continue
        if len(fields) > 1 and int(fields[1]) == me:
            found.append(int(entry))
    return found
