"""Loads the freqpreset shared library and declares the prototypes of the
exports the package calls, with the exact C types of include/freqpreset.h
(int is 32 bits, pointers and intptr_t follow the platform), so the same code
drives the 64-bit .so and the 32-bit Windows DLL. Every export is cdecl, the
convention ctypes.CDLL calls with."""
import ctypes
import ctypes.util
import os
import sys

from ._fields import FIELDS

STATUS_SIZE = 4096   # enough for any message the library writes
RUNTIME_TEXT_SIZE = 64

c_int_p = ctypes.POINTER(ctypes.c_int)
COPY_CALLBACK = ctypes.CFUNCTYPE(None, ctypes.c_void_p, ctypes.c_char_p)


class FreqpresetError(Exception):
    """A call of the library failed; the message is the library's own text."""


def _candidates():
    """Where the library is looked for, in order: FREQPRESET_LIBRARY, the
    package's own folder, then the system's loader."""
    env = os.environ.get("FREQPRESET_LIBRARY")
    if env:
        # An explicit path is the only candidate: a wrong one must not fall
        # back silently to some other copy of the library.
        return [env]
    here = os.path.dirname(os.path.abspath(__file__))
    if sys.platform == "win32":
        names = ["freqpreset.dll"]
    elif sys.platform == "darwin":
        names = ["libfreqpreset.dylib", "libfreqpreset.0.dylib"]
    else:
        names = ["libfreqpreset.so.0", "libfreqpreset.so"]
    found = [os.path.join(here, n) for n in names if os.path.exists(os.path.join(here, n))]
    found += names
    system = ctypes.util.find_library("freqpreset")
    if system:
        found.append(system)
    return found


_TYPES = {
    "INT": ctypes.c_int,
    "BOOL": ctypes.c_int,
    "REAL": ctypes.c_double,
    "TEXT": ctypes.c_char_p,
}


def _declare(lib):
    i, d, s, v = ctypes.c_int, ctypes.c_double, ctypes.c_char_p, ctypes.c_void_p
    P = ctypes.c_void_p   # Document *, MergeJob *, HashTable *, NameEnumerator *
    protos = {
        "doc_new": (P, [s]),
        "doc_free": (None, [P]),
        "doc_openfile": (i, [P, s, s, i, c_int_p, i]),
        "doc_filename": (s, [P]),
        "doc_save": (i, [P, s, i, c_int_p, i]),
        "doc_saveas": (i, [P, s, s, i, c_int_p, i]),
        "doc_appstate": (c_int_p, [P, c_int_p, c_int_p, c_int_p, c_int_p]),
        "doc_canundo": (i, [P]),
        "doc_undo": (i, [P, c_int_p, i]),
        "doc_canredo": (i, [P]),
        "doc_redo": (i, [P]),
        "doc_runtime": (d, [P]),
        "doc_runtimestr": (s, [P, ctypes.c_char_p]),
        "doc_runtimestr_at": (s, [P, ctypes.c_char_p, i]),
        "doc_time": (s, [P]),
        "doc_timeat": (s, [P, i]),
        "doc_repeatchain": (i, [P]),
        "doc_importfiles": (i, [P, ctypes.POINTER(ctypes.c_char_p), i, i, s, i, c_int_p, i, i, c_int_p]),
        "doc_paste": (i, [P, s, i, s, i, c_int_p, i]),
        "doc_getcopydata": (i, [P, c_int_p, i, COPY_CALLBACK, v]),
        "doc_childrencount": (i, [P]),
        "doc_deletechildren": (i, [P, c_int_p, i]),
        "doc_move_up": (i, [P, c_int_p, i]),
        "doc_move_down": (i, [P, c_int_p, i]),
        "merge_new": (P, [s, i, ctypes.POINTER(ctypes.c_char_p), i, P, s, i, s]),
        "merge_free": (None, [P]),
        "merge_makecsv": (i, [P]),
        "merge_makefreqlist": (i, [P]),
        "merge_mergeprintfield": (i, [P, s]),
        "merge_twogen": (i, [P]),
        "merge_mergepresets": (i, [P]),
        "merge_convert_full_preset": (i, [P, s, s, i]),
        "merge_chain": (i, [P, s, i, s]),
        "hash_new_strvals": (P, [i]),
        # intptr_t: as wide as a pointer, which ssize_t is on every platform
        # the library builds for.
        "hash_put": (ctypes.c_ssize_t, [P, s, s]),
        "hash_free": (None, [P]),
    }
    for _key, kind, cur, at, children, setter in FIELDS:
        t = _TYPES[kind]
        protos[cur] = (t, [P])
        protos[at] = (t, [P, i])
        protos[children] = (t, [P, c_int_p, i])
        protos[setter] = (i, [P, t, c_int_p, i])
    for name, (res, args) in protos.items():
        fn = getattr(lib, name)
        fn.restype = res
        fn.argtypes = args


_lib = None


def lib():
    """The loaded library, its prototypes declared (loaded on first use, so
    that importing the package never fails on its own)."""
    global _lib
    if _lib is not None:
        return _lib
    errors = []
    for candidate in _candidates():
        try:
            loaded = ctypes.CDLL(candidate)
        except OSError as e:
            errors.append(f"{candidate}: {e}")
            continue
        try:
            _declare(loaded)
        except AttributeError as e:
            errors.append(f"{candidate}: {e}")
            continue
        _lib = loaded
        return _lib
    raise FreqpresetError("Unable to load the freqpreset library (set FREQPRESET_LIBRARY to its path): "
                          + "; ".join(errors))


# Paths go to the C runtime's narrow fopen: on Windows that is the ANSI code
# page, elsewhere the file system's bytes.
def path_bytes(path):
    path = os.fspath(path)
    if isinstance(path, bytes):
        return path
    if sys.platform == "win32":
        return path.encode("mbcs")
    return os.fsencode(path)


def base_dir_text(base_dir):
    """A folder of base presets as the library wants it, ending with its
    separator (one is added when it lacks one); None stays None."""
    if base_dir is None:
        return None
    base = os.fspath(base_dir)
    if isinstance(base, bytes):
        base = os.fsdecode(base)
    if not base.endswith(os.sep) and not base.endswith("/"):
        base += os.sep
    return base


# Texts inside presets are bytes; UTF-8 with surrogateescape gives back,
# byte for byte, what a file in another encoding held.
def text_bytes(text):
    if not isinstance(text, str):
        raise TypeError(f"expected a str, not {type(text).__name__}")
    if "\0" in text:
        raise ValueError("a text cannot hold a NUL character")
    return text.encode("utf-8", "surrogateescape")


def text_str(raw):
    return None if raw is None else raw.decode("utf-8", "surrogateescape")


def int_array(indices):
    """A C array of the indices and its count; (None, 0) for none."""
    indices = list(indices)
    if not indices:
        return None, 0
    return (ctypes.c_int * len(indices))(*indices), len(indices)


def status_buffer():
    return ctypes.create_string_buffer(STATUS_SIZE)


def status_text(buf, fallback):
    text = text_str(buf.value)
    return text if text else fallback
