"""The Document: one preset or chain file with its undo history."""
import ctypes
import datetime
import math
import os

from . import _lib
from ._fields import FIELDS
from ._lib import (FreqpresetError, base_dir_text, int_array, lib, path_bytes, status_buffer, status_text,
                   text_bytes, text_str)

INT_MIN = -2 ** 31
INT_MAX = 2 ** 31 - 1
NOTHING_OPEN = "No preset opened"   # the library's text for a Document with nothing open


class _Field:
    __slots__ = ("key", "kind", "current", "at", "children", "set")

    def __init__(self, key, kind, current, at, children, setter):
        self.key, self.kind = key, kind
        self.current, self.at, self.children, self.set = current, at, children, setter


# Two rows share Enable_Tissue_Factor; both read and write the one key, and
# the first row is the one used (as the command line does).
_FIELDS = {}
for _row in FIELDS:
    _FIELDS.setdefault(_row[0], _Field(*_row))


def keys():
    """Every key get and set accept, in the library's table order."""
    return list(_FIELDS)


def _field(key):
    try:
        return _FIELDS[key]
    except (KeyError, TypeError):
        raise KeyError(key) from None


def _value_out(field, raw, sentinel_int):
    """A getter's result in Python terms; None for the library's 'no value'
    (a text that is missing, or the sentinel of a selection that differs)."""
    if field.kind == "TEXT":
        return text_str(raw)
    if field.kind == "REAL":
        return None if math.isnan(raw) else raw
    if sentinel_int is not None and raw == sentinel_int:
        return None
    return bool(raw) if field.kind == "BOOL" else raw


def _value_in(field, value):
    """value as the setter's C argument, checked against the field's kind."""
    if field.kind == "TEXT":
        return text_bytes(value)
    if field.kind == "BOOL":
        if isinstance(value, bool) or value in (0, 1) and isinstance(value, int):
            return 1 if value else 0
        raise TypeError(f"{field.key} takes a bool, not {value!r}")
    if field.kind == "INT":
        if isinstance(value, bool) or not isinstance(value, int):
            raise TypeError(f"{field.key} takes an int, not {value!r}")
        if not INT_MIN <= value <= INT_MAX:
            raise ValueError(f"{value} for {field.key} is outside the 32-bit range")
        return value
    if isinstance(value, bool) or not isinstance(value, (int, float)):
        raise TypeError(f"{field.key} takes a number, not {value!r}")
    value = float(value)
    if not math.isfinite(value):
        raise ValueError(f"{value} for {field.key} is not a finite number")
    return value


def _seconds(value):
    """The library's seconds as a timedelta; None when it runs forever."""
    return None if value < 0 else datetime.timedelta(seconds=value)


class Child:
    """One child of a chain, by its position when it was taken: a view that
    reads the Document as it is now."""

    def __init__(self, doc, index):
        self._doc, self.index = doc, index

    def __repr__(self):
        return f"<freqpreset.Child {self.index} {self.name!r}>"

    @property
    def name(self):
        return self._doc.get("PresetName", child=self.index)

    def get(self, key):
        return self._doc.get(key, child=self.index)

    @property
    def run_time_text(self):
        buf = ctypes.create_string_buffer(_lib.RUNTIME_TEXT_SIZE)
        return text_str(lib().doc_runtimestr_at(self._doc._handle(), buf, self._doc._check_index(self.index)))

    @property
    def run_time(self):
        """What this child adds to one pass of its chain, as a timedelta:
        the children's run times add up to doc.run_time (a child that
        repeats forever counts one pass, as the chain counts it). The
        library gives a child's time only as text, so the child is copied
        into a scratch Document (with the same base presets), where it is
        the one child of a chain, and timed there."""
        text = self._doc.copy([self.index])
        with Document.new(self._doc._base_dir) as scratch:
            scratch.paste(text)
            return scratch.run_time


class _Children:
    """doc.children: the children of the chain as it is now (empty for a
    single preset)."""

    def __init__(self, doc):
        self._doc = doc

    def __len__(self):
        return lib().doc_childrencount(self._doc._handle())

    def __getitem__(self, index):
        n = len(self)
        if isinstance(index, slice):
            return [Child(self._doc, i) for i in range(*index.indices(n))]
        if index < 0:
            index += n
        if not 0 <= index < n:
            raise IndexError("child index out of range")
        return Child(self._doc, index)

    def __iter__(self):
        return iter([Child(self._doc, i) for i in range(len(self))])

    def __repr__(self):
        return f"<freqpreset children of {len(self)}>"


class Document:
    """A preset or chain file. Use Document.open(path) or Document.new(),
    preferably in a with block, which frees the Document at its end."""

    def __init__(self, _handle, base_dir):
        # Made by open() and new() only.
        self._ptr = _handle
        self._base_dir = base_dir

    # -- life ------------------------------------------------------------

    @classmethod
    def new(cls, base_dir=None):
        """An empty Document: nothing open until paste() or import_files()
        opens it. base_dir: folder of base presets (a separator is added when
        it lacks one), or None for none."""
        base = base_dir_text(base_dir)
        handle = lib().doc_new(None if base is None else path_bytes(base))
        if not handle:
            raise FreqpresetError("Out of memory")
        return cls(handle, base)

    @classmethod
    def open(cls, path, base_dir=None):
        doc = cls.new(base_dir)
        status = status_buffer()
        if not lib().doc_openfile(doc._ptr, path_bytes(path), status, _lib.STATUS_SIZE, None, 0):
            doc.close()
            raise FreqpresetError(status_text(status, NOTHING_OPEN))
        return doc

    def close(self):
        """Frees the Document; every later call raises ValueError."""
        if self._ptr:
            lib().doc_free(self._ptr)
            self._ptr = None

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def __del__(self):
        if getattr(self, "_ptr", None) and _lib._lib is not None:
            self.close()

    def __repr__(self):
        if not self._ptr:
            return "<freqpreset.Document closed>"
        return f"<freqpreset.Document {self.path!r}>"

    def _handle(self):
        if not self._ptr:
            raise ValueError("the Document is closed")
        return self._ptr

    def _opened(self):
        handle = self._handle()
        if lib().doc_filename(handle) is None:
            raise FreqpresetError(NOTHING_OPEN)
        return handle

    def _check_index(self, index):
        # A single preset answers for itself at index 0; a chain for its children.
        n = max(1, lib().doc_childrencount(self._opened()))
        if isinstance(index, bool) or not isinstance(index, int):
            raise TypeError(f"a child index is an int, not {index!r}")
        if not 0 <= index < n:
            raise IndexError(f"child index {index} is out of range (the file holds {n})")
        return index

    def _selection(self, indices):
        """indices checked and in the order the library wants (ascending,
        without repeats), as a C array and count."""
        if isinstance(indices, int):
            indices = [indices]
        checked = sorted({self._check_index(i) for i in indices})
        return int_array(checked)

    def _all(self):
        return list(range(lib().doc_childrencount(self._opened())))

    # -- file --------------------------------------------------------------

    @property
    def path(self):
        """The file's path; None when the Document is untitled or nothing is open."""
        raw = lib().doc_filename(self._handle())
        return os.fsdecode(raw) if raw else None

    @property
    def name(self):
        """The name of a single preset; a chain's is its file's name."""
        return text_str(lib().doc_name(self._opened()))

    @property
    def edited(self):
        edited = ctypes.c_int(0)
        lib().doc_appstate(self._handle(), ctypes.byref(edited), None, None, None)
        return bool(edited.value)

    def save(self):
        status = status_buffer()
        if not lib().doc_save(self._handle(), status, _lib.STATUS_SIZE, None, 0):
            raise FreqpresetError(status_text(status, NOTHING_OPEN))

    def save_as(self, path):
        status = status_buffer()
        if not lib().doc_saveas(self._handle(), path_bytes(path), status, _lib.STATUS_SIZE, None, 0):
            raise FreqpresetError(status_text(status, NOTHING_OPEN))

    # -- run time ------------------------------------------------------------

    @property
    def run_time(self):
        """One pass of the preset or chain (Repeat_Chain not counted) as a
        timedelta; None when it runs forever."""
        return _seconds(lib().doc_runtime(self._opened()))

    @property
    def run_time_text(self):
        """The whole run as the library shows it, e.g. "02:37:00"."""
        buf = ctypes.create_string_buffer(_lib.RUNTIME_TEXT_SIZE)
        return text_str(lib().doc_runtimestr(self._opened(), buf))

    # -- fields --------------------------------------------------------------

    @property
    def children(self):
        return _Children(self)

    def get(self, key, child=None):
        """The value of key: of child (an index) when given; else of a single
        preset itself, or the value all children of a chain share (None when
        they differ). None also for a text the preset does not hold."""
        field = _field(key)
        handle = self._opened()
        L = lib()
        if child is not None:
            index = self._check_index(child)
            return _value_out(field, getattr(L, field.at)(handle, index), None)
        n = L.doc_childrencount(handle)
        if n == 0:
            return _value_out(field, getattr(L, field.current)(handle), INT_MIN)
        arr, count = int_array(range(n))
        return _value_out(field, getattr(L, field.children)(handle, arr, count), INT_MIN)

    def set(self, key, value, children=None):
        """Sets key to value as one undoable step: in the children given (an
        index or indices), or in all children of a chain (children=None), or
        in a single preset itself."""
        field = _field(key)
        raw = _value_in(field, value)
        handle = self._opened()
        arr, count = self._selection(self._all() if children is None else children)
        if not getattr(lib(), field.set)(handle, raw, arr, count):
            raise FreqpresetError(f"Unable to set {key}")

    # -- undo ----------------------------------------------------------------

    @property
    def can_undo(self):
        return bool(lib().doc_canundo(self._handle()))

    @property
    def can_redo(self):
        return bool(lib().doc_canredo(self._handle()))

    def undo(self):
        if not lib().doc_undo(self._handle(), None, 0):
            raise FreqpresetError("Nothing to undo")

    def redo(self):
        if not lib().doc_redo(self._handle()):
            raise FreqpresetError("Nothing to redo")

    # -- chain editing -------------------------------------------------------

    def copy(self, indices):
        """The children at indices as preset file text (CR LF line ends)."""
        handle = self._opened()
        arr, count = self._selection(indices)
        got = []

        @_lib.COPY_CALLBACK
        def keep(_user, text):
            got.append(text)

        if not lib().doc_getcopydata(handle, arr, count, keep, None) or not got:
            raise FreqpresetError("Out of memory")
        return text_str(got[0])

    def _position(self, at):
        if at is None:
            return -1
        limit = max(1, lib().doc_childrencount(self._handle()))
        if isinstance(at, bool) or not isinstance(at, int) or not 0 <= at <= limit:
            raise IndexError(f"position {at!r} is out of range (0 to {limit}, or None for the end)")
        return at

    def paste(self, text, at=None):
        """Inserts the presets of text at position at (None: at the end) as
        one undoable step. With nothing open, the text opens the Document."""
        status = status_buffer()
        if not lib().doc_paste(self._handle(), text_bytes(text), self._position(at), status,
                               _lib.STATUS_SIZE, None, 0):
            raise FreqpresetError(status_text(status, "Unable to paste"))

    def import_files(self, paths, at=None):
        """Imports the files, in their order, at position at (None: at the
        end) as one undoable step; returns the number of presets imported.
        On a failure the files before the failing one stay imported."""
        if isinstance(paths, (str, bytes, os.PathLike)):
            paths = [paths]
        encoded = [path_bytes(p) for p in paths]
        arr = (ctypes.c_char_p * max(1, len(encoded)))(*encoded)
        imported = ctypes.c_int(0)
        status = status_buffer()
        ok = lib().doc_importfiles(self._handle(), arr, len(encoded), self._position(at), status,
                                   _lib.STATUS_SIZE, None, 0, 1, ctypes.byref(imported))
        if not ok:
            raise FreqpresetError(status_text(status, "Unable to import"))
        return imported.value

    def _chain_edit(self, export, indices):
        handle = self._opened()
        if not lib().doc_childrencount(handle):
            raise FreqpresetError("The preset is not a chain")
        arr, count = self._selection(indices)
        if not getattr(lib(), export)(handle, arr, count):
            raise FreqpresetError("Out of memory")

    def delete(self, indices):
        """Deletes the children at indices as one undoable step."""
        self._chain_edit("doc_deletechildren", indices)

    def move_up(self, indices):
        """Moves the children at indices one place up, as one undoable step."""
        self._chain_edit("doc_move_up", indices)

    def move_down(self, indices):
        """Moves the children at indices one place down, as one undoable step."""
        self._chain_edit("doc_move_down", indices)
