"""The ways a run of the tools stops early; the command line turns each into
its message and exit status."""


class UsageError(Exception):
    """A bad command line: shown with the usage line, status 1."""


class SetupError(Exception):
    """Something the run needs is missing or unusable, or a result would
    replace an input: status 1."""


class StepFailed(Exception):
    """A build step reported errors (in the program's terms)."""

    def __init__(self, step, message):
        super().__init__(message)
        self.step = step


class Stopped(BaseException):
    """A signal or a closed output ends the run with status."""

    def __init__(self, status):
        super().__init__(status)
        self.status = status
