"""The merge tool: outputs made from preset, chain and frequency-set files.

Every function takes the input paths and an output path; with output=None it
returns the output as text instead (the library writes it to a scratch file
that is read back and removed). A function writing to output returns None.
variables: template variables for the notes (a dict of str to str).
base_dir: folder of base presets, or None.
"""
import ctypes
import os
import tempfile

from . import _lib
from ._lib import FreqpresetError, base_dir_text, lib, path_bytes, status_buffer, status_text, text_bytes, text_str


def _run(paths, output, operation, append=False, variables=None, base_dir=None):
    if isinstance(paths, (str, bytes, os.PathLike)):
        paths = [paths]
    encoded = [path_bytes(p) for p in paths]
    scratch = None
    if output is None:
        fd, scratch = tempfile.mkstemp(prefix="freqpreset-", suffix=".out")
        os.close(fd)
        target = scratch
    else:
        target = output
    L = lib()
    table = None
    job = None
    # The status buffer and the variables live until merge_free: the job
    # writes to the one and reads the other in every operation.
    status = status_buffer()
    try:
        if variables:
            table = L.hash_new_strvals(len(variables))
            if not table:
                raise FreqpresetError("Out of memory")
            for name, value in variables.items():
                if L.hash_put(table, text_bytes(name), text_bytes(value)) != 0:
                    raise FreqpresetError("Out of memory")
        arr = (ctypes.c_char_p * max(1, len(encoded)))(*encoded)
        base_dir = base_dir_text(base_dir)
        job = L.merge_new(path_bytes(target), len(encoded), arr, 1 if append else 0, table, status,
                          _lib.STATUS_SIZE, None if base_dir is None else path_bytes(base_dir))
        if not job:
            raise FreqpresetError(status_text(status, "Unable to open %s" % target))
        ok = operation(L, job)
        L.merge_free(job)   # flushes and closes the output
        job = None
        # As the command line does: a message in the status is a failure even
        # where the operation went on (a chain's child that failed, say).
        if not ok or status.value:
            raise FreqpresetError(status_text(status, "The merge failed"))
        if scratch is not None:
            with open(scratch, "rb") as f:
                return text_str(f.read())
        return None
    finally:
        if job:
            L.merge_free(job)
        if table:
            L.hash_free(table)
        if scratch is not None:
            os.unlink(scratch)


def csv(paths, output=None, append=False, base_dir=None):
    """One CSV row per program line of each preset (each child of a chain)."""
    return _run(paths, output, lambda L, job: L.merge_makecsv(job), append, None, base_dir)


def freqlist(paths, output=None, append=False, base_dir=None):
    """One line per preset (per child of a chain) with all its frequencies."""
    return _run(paths, output, lambda L, job: L.merge_makefreqlist(job), append, None, base_dir)


def field(key, paths, output=None, append=False, base_dir=None):
    """One line per preset with the value of key (empty where it is absent)."""
    raw = text_bytes(key)
    # It returns a count and never fails by its result: its failures show in
    # the status only.
    return _run(paths, output, lambda L, job: (L.merge_mergeprintfield(job, raw), 1)[1], append, None,
                base_dir)


def twogen(path1, path2, output=None, append=False, base_dir=None):
    """The two presets paired onto the two outputs: one entry list."""
    return _run([path1, path2], output, lambda L, job: L.merge_twogen(job), append, None, base_dir)


def merge(paths, output=None, variables=None, base_dir=None):
    """Every preset merged into the first, written as one preset."""
    return _run(paths, output, lambda L, job: L.merge_mergepresets(job), False, variables, base_dir)


def convert(base, sets, sets2=None, output=None, first_day=1, variables=None, base_dir=None):
    """The frequency-set file sets (and sets2 for output 2) as one preset of
    a program per day, its other settings from the preset base."""
    s1, s2 = path_bytes(sets), None if sets2 is None else path_bytes(sets2)
    return _run([base], output, lambda L, job: L.merge_convert_full_preset(job, s1, s2, int(first_day)),
                False, variables, base_dir)


def chain(base, sets, output=None, first_day=1, prefs=None, variables=None, base_dir=None):
    """The frequency-set file sets as a chain of one preset per day slot,
    each with the settings of base (or of the preset prefs names for its set)."""
    s = path_bytes(sets)
    p = None if prefs is None else path_bytes(prefs)
    return _run([base], output, lambda L, job: L.merge_chain(job, s, int(first_day), p), False, variables,
                base_dir)
