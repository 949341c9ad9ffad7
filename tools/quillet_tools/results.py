"""The files a run writes for the user, and the rules that keep the user's
files safe: results are named after the compiler's cut of the program's
name, written beside and renamed into place, and never over an input."""

import os
import re
import tempfile

from .errors import SetupError

NAME_LENGTH = 8           # the compiler cuts the base name to 8 bytes
SAFE_STEM = re.compile(r'[A-Za-z0-9_]+')
WORK_STEM = 'program'     # the work copy's name when the user's is not plain
KEPT_SUFFIXES = ('.s', '.s.lst', '.sym', '.map')
# The work files of kept results named otherwise: the assembler's listing
# takes STEM.s.lst, as STEM.lst is the listing by BASIC line.
WORK_SUFFIX = {'.s.lst': '.lst'}


def shown(name):
    """A name as messages show it: control characters escaped, so that a
    message stays one line and no terminal control reaches the screen."""
    text = os.fsdecode(name) if isinstance(name, bytes) else name
    text = text.encode('utf-8', 'surrogateescape').decode('utf-8', 'backslashreplace')
    out = []
    for character in text:
        if character == '\\' or ord(character) >= 32 and ord(character) != 127:
            out.append(character)
        else:
            out.append({'\n': '\\n', '\r': '\\r', '\t': '\\t'}.get(
                character, '\\x%02x' % ord(character)))
    return ''.join(out)


def compiled_stem(program):
    """The base name the compiler gives the files of program: its file part
    (after the last '/' or '\\'), leading blanks dropped, up to the last '.',
    cut to 8 bytes. Raises SetupError when that gives no usable name."""
    raw = os.fsencode(program)
    part = re.split(rb'[/\\]', raw)[-1].lstrip(b' ')
    stem = part.rsplit(b'.', 1)[0] if b'.' in part else part
    cut = stem[:NAME_LENGTH]
    if not cut:
        raise SetupError('%s: the name has no base name before its extension for the '
                         'compiler to name the files after: rename it' % shown(program))
    if splits_a_character(stem, cut):
        whole = stem.decode('utf-8')
        raise SetupError('%s: the compiler cuts the name to its first 8 bytes, which splits '
                         'the character %s: rename the file (8 bytes before the extension '
                         'at most, or a cut that ends between characters)'
                         % (shown(program), shown(whole[len(cut.decode('utf-8', 'ignore'))])))
    return os.fsdecode(cut)


def splits_a_character(stem, cut):
    """Whether cutting the UTF-8 name stem to cut breaks a character (a
    name that is not UTF-8 keeps its bytes as they are)."""
    try:
        stem.decode('utf-8')
    except UnicodeDecodeError:
        return False
    try:
        cut.decode('utf-8')
    except UnicodeDecodeError:
        return True
    return False


def work_stem(stem):
    """The name of the work copy: the user's when it is plain (so that the
    .asm file's header names the program), else a fixed one."""
    return stem if SAFE_STEM.fullmatch(stem) else WORK_STEM


class Results:
    """The files a run may write in folder, named after stem."""

    def __init__(self, folder, stem, settings):
        self.folder = folder
        self.stem = stem
        suffixes = (['.asm', '.ihx'] + (['.hex'] if settings.hex else [])
                    + (['.lst'] if settings.listing else []))
        if settings.keep:
            suffixes += list(KEPT_SUFFIXES)
        self.paths = {suffix: os.path.join(folder, stem + suffix) for suffix in suffixes}

    def path(self, suffix):
        return self.paths[suffix]

    def refuse_clashes(self, inputs):
        """Stop before anything is written when a result would replace an
        input of the run. inputs: (path, the compiler's wording) pairs."""
        for suffix, result in self.paths.items():
            if os.path.isdir(result):
                raise SetupError('%s is a folder: the result %s cannot be written'
                                 % (shown(result), shown(self.stem + suffix)))
            for path, wording in inputs:
                if same_file(result, path):
                    raise SetupError('%s: %s.' % (wording, shown(path)))

    def refuse_unwritable(self):
        """The folder must exist (or be creatable) and take new files."""
        existing = self.folder or '.'
        while not os.path.exists(existing):
            parent = os.path.dirname(existing.rstrip(os.sep)) or '.'
            if parent == existing:
                break
            existing = parent
        if not os.path.isdir(existing):
            raise SetupError('%s is not a folder: the results cannot be written there'
                             % shown(existing))
        try:
            handle, probe = tempfile.mkstemp(prefix='.quillet-run.', dir=existing)
        except OSError as error:
            raise SetupError('cannot write in %s: %s' % (shown(existing), error.strerror))
        os.close(handle)
        os.remove(probe)


def write_result(path, data, mode):
    """Data made by the run (not a work file) as the result path."""
    try:
        write_atomically(path, data, mode)
    except OSError as error:
        raise SetupError('cannot write %s: %s' % (shown(path), error.strerror or error))


def same_file(a, b):
    """Whether a and b name one file: the same file on disk (the file system
    decides, letter case folded where it folds case), else the same path."""
    try:
        if os.path.exists(a) and os.path.exists(b):
            return os.path.samefile(a, b)
    except OSError:
        pass
    return os.path.realpath(a) == os.path.realpath(b)


def write_atomically(path, data, mode):
    """Write data as path: into a new file beside it, then renamed over it,
    so that a reader sees the old file or the whole new one."""
    folder = os.path.dirname(path) or '.'
    os.makedirs(folder, exist_ok=True)
    handle, temporary = tempfile.mkstemp(prefix='.quillet-run.', dir=folder)
    try:
        with os.fdopen(handle, 'wb') as stream:
            stream.write(data)
        os.chmod(temporary, mode)
        os.replace(temporary, path)
    except BaseException:
        try:
            os.remove(temporary)
        except OSError:
            pass
        raise


def copy_out(source, target, mode):
    """A result from the work folder to the user's (SetupError when it
    cannot be written: a full disk, a folder that went away)."""
    with open(source, 'rb') as stream:
        data = stream.read()
    write_result(target, data, mode)
