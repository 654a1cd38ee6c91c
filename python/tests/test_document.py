import datetime
import runpy

import pytest

import freqpreset
from freqpreset import Document, FreqpresetError, _lib
from freqpreset._fields import FIELDS

from conftest import ROOT, preset_lines


def names(doc):
    return [c.name for c in doc.children]


def test_field_table_is_the_librarys():
    # The Python table is generated from the library's own; a row added,
    # renamed or retyped there must reach it.
    table = ROOT / "doc" / "field_table.def"
    gen = ROOT / "tools" / "gen_python_fields.py"
    if not table.exists():
        pytest.skip("not run from the repository")
    generator = runpy.run_path(str(gen))
    assert tuple(generator["rows"](table.read_text())) == FIELDS
    assert freqpreset.keys() == list(dict.fromkeys(row[0] for row in FIELDS))


def test_an_explicit_library_path_is_the_only_one_tried(monkeypatch, tmp_path):
    # A wrong FREQPRESET_LIBRARY must not fall back to another copy.
    monkeypatch.setenv("FREQPRESET_LIBRARY", str(tmp_path / "nolib.so"))
    monkeypatch.setattr(_lib, "_lib", None)
    with pytest.raises(FreqpresetError) as err:
        Document.new()
    assert str(err.value).startswith("Unable to load the freqpreset library")
    assert "nolib.so" in str(err.value)


def test_open_reads_the_chain(chain_path):
    with Document.open(chain_path) as doc:
        assert doc.path == str(chain_path)
        assert doc.name == "chain"
        assert not doc.edited and not doc.can_undo and not doc.can_redo
        assert len(doc.children) == 3
        assert names(doc) == ["Warm", "Main", "Cool"]
        assert doc.children[-1].name == "Cool"
        assert [c.name for c in doc.children[1:]] == ["Main", "Cool"]
        with pytest.raises(IndexError):
            doc.children[3]


def test_open_failure_is_the_librarys_message(tmp_path):
    missing = tmp_path / "missing.txt"
    with pytest.raises(FreqpresetError) as err:
        Document.open(missing)
    assert str(err.value) == f"Unable to open preset file {missing}: No such file or directory"


@pytest.mark.parametrize("key, child, expected", [
    ("Out1_Amplitude", 0, 3.0),
    ("Out1_Amplitude", None, None),       # the children differ
    ("Duty_Cycle", None, 50.0),           # the default, which all share
    ("Repeat_Sequence", 2, 1),
    ("Gate_Hz_Option", 0, True),
    ("Gate_Hz_Option", 1, False),
    ("PresetName", 1, "Main"),
    ("Out1_Frequency_Limit_Harmonic_Type", 0, None),   # a text the preset does not hold
])
def test_get_gives_python_types(chain_path, key, child, expected):
    with Document.open(chain_path) as doc:
        value = doc.get(key, child=child)
        assert value == expected and type(value) is type(expected)
        if child is not None:
            assert doc.children[child].get(key) == expected


def _other_value(kind, current):
    if kind == "BOOL":
        return not current
    if kind == "INT":
        return (current or 0) + 3
    if kind == "REAL":
        return (current or 0) + 2.25
    return "Set from Python"


def test_every_field_round_trips_through_a_save(program_path, tmp_path):
    # Each field's value goes through its setter, getter and the file: a
    # prototype with the wrong C type would give garbage here.
    saved = tmp_path / "saved.txt"
    wanted = {}
    with Document.open(program_path) as doc:
        for key, kind, *_ in FIELDS:
            value = _other_value(kind, doc.get(key))
            doc.set(key, value)
            wanted[key] = value
            assert doc.get(key) == value, key
        doc.save_as(saved)
    with Document.open(saved) as doc:
        for key, value in wanted.items():
            assert doc.get(key) == value, key


def test_set_all_children_some_and_undo(chain_path):
    with Document.open(chain_path) as doc:
        doc.set("Out1_Amplitude", 9)        # children=None: all of them
        assert [c.get("Out1_Amplitude") for c in doc.children] == [9.0, 9.0, 9.0]
        assert doc.get("Out1_Amplitude") == 9.0
        doc.set("Out1_Amplitude", 1.5, children=[2, 0])
        doc.set("Gate_Hz_Option", True, children=1)
        assert [c.get("Out1_Amplitude") for c in doc.children] == [1.5, 9.0, 1.5]
        assert doc.edited and doc.can_undo
        doc.undo()
        doc.undo()
        assert [c.get("Out1_Amplitude") for c in doc.children] == [9.0, 9.0, 9.0]
        doc.undo()
        assert [c.get("Out1_Amplitude") for c in doc.children] == [3.0, 6.0, 6.0]
        assert not doc.can_undo and doc.can_redo
        with pytest.raises(FreqpresetError):
            doc.undo()
        doc.redo()
        assert doc.get("Out1_Amplitude") == 9.0


@pytest.mark.parametrize("key, value, error", [
    ("No_Such_Key", 1, KeyError),
    ("Out1_Amplitude", "loud", TypeError),
    ("Out1_Amplitude", float("nan"), ValueError),
    ("Repeat_Sequence", 1.5, TypeError),
    ("Repeat_Sequence", 2 ** 31, ValueError),
    ("Gate_Hz_Option", 2, TypeError),
    ("PresetName", 7, TypeError),
    ("PresetName", "a\0b", ValueError),
])
def test_set_refuses_what_the_field_cannot_hold(chain_path, key, value, error):
    with Document.open(chain_path) as doc:
        with pytest.raises(error):
            doc.set(key, value)
        assert not doc.can_undo and not doc.edited


def test_bad_keys_and_indices(chain_path, program_path):
    with Document.open(chain_path) as doc:
        with pytest.raises(KeyError):
            doc.get("No_Such_Key")
        for bad in (3, -1):
            with pytest.raises(IndexError):
                doc.get("Out1_Amplitude", child=bad)
            with pytest.raises(IndexError):
                doc.set("Out1_Amplitude", 2, children=[0, bad])
        assert not doc.can_undo
    with Document.open(program_path) as doc:
        # A single preset answers at index 0 only.
        assert doc.get("Out1_Amplitude", child=0) == 4.5
        with pytest.raises(IndexError):
            doc.get("Out1_Amplitude", child=1)


def test_save_and_a_failed_save(chain_path, tmp_path):
    with Document.open(chain_path) as doc:
        doc.set("Out1_Amplitude", 4, children=[0])
        doc.save()
        assert not doc.edited
        doc.set("Out1_Amplitude", 5, children=[0])
        with pytest.raises(FreqpresetError) as err:
            doc.save_as(tmp_path / "no-such-dir" / "x.txt")
        assert str(err.value).startswith("Unable to ")
        assert doc.path == str(chain_path) and doc.edited
    with Document.open(chain_path) as doc:
        assert doc.children[0].get("Out1_Amplitude") == 4.0


def test_run_times(chain_path, program_path):
    with Document.open(program_path) as doc:
        assert doc.run_time == datetime.timedelta(seconds=480)
        assert doc.run_time_text == "00:08:00"
        doc.set("Repeat_Sequence", 0)          # runs forever
        assert doc.run_time is None
        assert doc.run_time_text == "forever  00:08:00"
    with Document.open(chain_path) as doc:
        # One pass of the three; the text counts Repeat_Chain=2.
        assert doc.run_time == datetime.timedelta(seconds=1140)
        assert doc.run_time_text == "00:38:00"
        assert doc.children[2].run_time_text == "00:01:00"
        # A child that repeats forever adds one pass, and the children add
        # up to the chain.
        doc.set("Repeat_Sequence", 0, children=[2])
        assert [c.run_time.total_seconds() for c in doc.children] == [480, 600, 60]
        assert sum((c.run_time for c in doc.children), datetime.timedelta()) == doc.run_time


def test_chain_editing(chain_path, program_path, tmp_path):
    with Document.open(chain_path) as doc:
        text = doc.copy([0])
        assert '"PresetName=Warm"\r\n' in text and "Main" not in text
        doc.paste(text, at=1)
        assert names(doc) == ["Warm", "Warm", "Main", "Cool"]
        doc.delete([0, 1])
        assert names(doc) == ["Main", "Cool"]
        doc.move_down([0])
        assert names(doc) == ["Cool", "Main"]
        doc.move_up([1])
        assert names(doc) == ["Main", "Cool"]
        assert doc.import_files([program_path], at=1) == 1
        assert doc.import_files([program_path, program_path]) == 2
        assert names(doc) == ["Main", "Solo", "Cool", "Solo", "Solo"]
        doc.undo()
        assert names(doc) == ["Main", "Solo", "Cool"]
        doc.paste(doc.copy([1, 2]))
        assert names(doc) == ["Main", "Solo", "Cool", "Solo", "Cool"]
        missing = tmp_path / "missing.txt"
        with pytest.raises(FreqpresetError) as err:
            doc.import_files([missing])
        assert str(err.value) == f"Unable to open preset file {missing}: No such file or directory"
        with pytest.raises(FreqpresetError):
            doc.paste("no preset here")
        with pytest.raises(IndexError):
            doc.paste(text, at=6)
        assert len(doc.children) == 5
    with Document.open(program_path) as doc:
        with pytest.raises(FreqpresetError):
            doc.delete([0])
        # A single preset copies as itself; pasted, it makes a chain of two.
        text = doc.copy([0])
        assert '"PresetName=Solo"\r\n' in text
        doc.paste(text)
        assert names(doc) == ["Solo", "Solo"]


def test_new_document(chain_path):
    with Document.open(chain_path) as source:
        text = source.copy([1])
    with Document.new() as doc:
        assert doc.path is None and not doc.can_undo
        with pytest.raises(FreqpresetError) as err:
            doc.get("Out1_Amplitude")
        assert str(err.value) == "No preset opened"
        with pytest.raises(FreqpresetError) as err:
            doc.save()
        assert str(err.value) == "No preset opened"
        doc.paste(text)                      # opens the Document
        assert doc.get("Out1_Amplitude", child=0) == 6.0
        assert doc.run_time == datetime.timedelta(seconds=600)


def test_a_closed_document_refuses_calls(chain_path):
    with Document.open(chain_path) as doc:
        pass
    with pytest.raises(ValueError):
        doc.get("Out1_Amplitude")
    with pytest.raises(ValueError):
        len(doc.children)
    doc.close()   # twice is harmless


def test_bytes_that_are_not_utf8_survive(tmp_path):
    # A preset written in a single-byte code page keeps its bytes through a
    # read, an edit of another field and a save.
    path = tmp_path / "latin.txt"
    path.write_bytes(preset_lines("PresetName=Caf\xe9", "Out1_Amplitude=2").encode("latin-1"))
    with Document.open(path) as doc:
        assert doc.name == "Caf\udce9"
        doc.set("Preset_Notes", doc.name + " \u00e9")
        doc.save()
    data = path.read_bytes()
    assert b'"PresetName=Caf\xe9"' in data and b'"Preset_Notes=Caf\xe9 \xc3\xa9"' in data


def test_base_presets_from_base_dir(tmp_path):
    # base_dir without its trailing separator is taken as the folder; a
    # child's run time, timed apart, keeps the base presets.
    base = tmp_path / "bases"
    base.mkdir()
    (base / "Slow.txt").write_bytes(preset_lines("PresetName=Slow", "Out2_Amplitude=7",
                                                 "Dwell_Multiplier=2").encode())
    path = tmp_path / "uses-base.txt"
    path.write_bytes(preset_lines("[Preset]", "PresetName=A", "Base_Preset=Slow", "Loaded_Frequencies=10=300",
                                  "[/Preset]", "[Preset]", "PresetName=B", "Loaded_Frequencies=10=300",
                                  "[/Preset]").encode())
    with Document.open(path, base_dir=str(base)) as doc:
        assert [c.get("Out2_Amplitude") for c in doc.children] == [7.0, 5.0]
        assert [c.run_time.total_seconds() for c in doc.children] == [600, 300]
    with Document.open(path) as doc:
        assert doc.children[0].get("Out2_Amplitude") == 5.0
