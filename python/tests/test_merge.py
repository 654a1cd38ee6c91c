import pytest

from freqpreset import FreqpresetError, merge

from conftest import preset_lines

SETS = "\n".join([
    "Preset Name:Two day plan", "Count:2", "Pause:0",
    "Set:7.83,10=300", "Name:Calm", "Dwell:240", "Duration:24", "Comment:Slow steps.", "Wave:0",
    "Set:528", "Name:Hold", "Dwell:600", "Duration:24", "Comment:One long hold.", "Wave:0",
]) + "\n"


@pytest.fixture
def files(tmp_path, chain_path, program_path):
    second = tmp_path / "second.txt"
    second.write_bytes(preset_lines("PresetName=Second", "Loaded_Programs=Second",
                                    "Loaded_Frequencies=1.5,3=300", "Out2_Amplitude=3").encode())
    sweep = tmp_path / "sweep.txt"
    sweep.write_bytes(preset_lines("PresetName=Sweep", "Loaded_Frequencies=20-30=240").encode())
    sets = tmp_path / "sets.txt"
    sets.write_text(SETS)
    return {"chain": chain_path, "program": program_path, "second": second, "sweep": sweep, "sets": sets}


# Each output with what it must hold; called once returning text, once
# writing a file, which must get the same bytes.
CASES = [
    ("csv", lambda f, **o: merge.csv([f["chain"]], **o), '"Main",CUST,,"","72=600",,,180\r\n'),
    ("freqlist", lambda f, **o: merge.freqlist([f["chain"], f["program"]], **o), "7.83,10=300\r\n72=600\r\n"),
    ("field", lambda f, **o: merge.field("Out1_Amplitude", [f["chain"], f["program"]], **o), "3\r\n6\r\n6\r\n4.5\r\n"),
    ("twogen", lambda f, **o: merge.twogen(f["program"], f["second"], **o), "7.83 F0 C1.5,10=300 C3,"),
    ("merge", lambda f, **o: merge.merge([f["program"], f["second"]], **o), "Preset_Notes=Two steps."),
    ("convert", lambda f, **o: merge.convert(f["program"], f["sets"], variables={"start": "1"}, **o),
     '"Loaded_Programs=1. (1) Calm"'),
    ("chain", lambda f, **o: merge.chain(f["program"], f["sets"], first_day=4, **o), '"PresetName=5. Hold"'),
]


@pytest.mark.parametrize("name, run, expected", CASES, ids=[c[0] for c in CASES])
def test_outputs_as_text_and_as_file(files, tmp_path, name, run, expected):
    text = run(files)
    assert expected in text
    out = tmp_path / f"{name}.out"
    assert run(files, output=out) is None
    assert out.read_bytes() == text.encode()


def test_append_adds_to_the_output(files, tmp_path):
    out = tmp_path / "list.txt"
    merge.freqlist([files["program"]], output=out)
    merge.freqlist([files["program"]], output=out, append=True)
    assert out.read_bytes() == b"7.83,10=300\r\n" * 2


def test_failures_raise_the_jobs_messages(files, tmp_path):
    missing = tmp_path / "missing.txt"
    with pytest.raises(FreqpresetError) as err:
        merge.csv([files["chain"], missing])
    assert str(err.value) == f"Unable to open preset file {missing}: No such file or directory"
    with pytest.raises(FreqpresetError) as err:
        merge.csv([])
    assert str(err.value) == "No preset files specified"
    with pytest.raises(FreqpresetError) as err:
        merge.chain(files["chain"], files["sets"])
    assert str(err.value) == (f"Chain base {files['chain']} holds several presets; "
                              "only a single preset can be a base")
    with pytest.raises(FreqpresetError) as err:
        merge.twogen(files["sweep"], files["sweep"])
    assert "colliding sweeps" in str(err.value)
    # An output that cannot be opened, and an existing one left as it was
    # when a preset does not load.
    with pytest.raises(FreqpresetError) as err:
        merge.csv([files["chain"]], output=tmp_path / "no-such-dir" / "out.csv")
    assert str(err.value).startswith("Unable to open ")
    kept = tmp_path / "kept.csv"
    kept.write_bytes(b"before")
    with pytest.raises(FreqpresetError):
        merge.csv([missing], output=kept)
    assert kept.read_bytes() == b"before"
