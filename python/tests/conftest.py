import os
import pathlib

import pytest

ROOT = pathlib.Path(__file__).resolve().parents[2]   # the repository, when run from it

# Without FREQPRESET_LIBRARY the tests use the library of the default build
# tree, where there is one, rather than whatever the system's loader finds.
if "FREQPRESET_LIBRARY" not in os.environ:
    for built in ("build/libfreqpreset.so.0", "build/bin/freqpreset.dll"):
        if (ROOT / built).exists():
            os.environ["FREQPRESET_LIBRARY"] = str(ROOT / built)
            break


def preset_lines(*lines):
    """Preset file text from Key=Value lines, quoted and CR LF ended as the
    library writes them."""
    return "".join(f'"{line}"\r\n' for line in lines)


CHAIN = preset_lines(
    "[Preset]", "PresetName=Warm", "Loaded_Programs=Warm", "Loaded_Frequencies=7.83,10=300", "Out1_Amplitude=3", "Repeat_Chain=2",
    "[/Preset]",
    "[Preset]", "PresetName=Main", "Loaded_Programs=Main", "Loaded_Frequencies=72=600", "Out1_Amplitude=6", "Gate_Hz_Option=False",
    "[/Preset]",
    "[Preset]", "PresetName=Cool", "Loaded_Programs=Cool", "Loaded_Frequencies=4=60", "Out1_Amplitude=6", "[/Preset]")

PROGRAM = preset_lines("PresetName=Solo", "Loaded_Frequencies=7.83,10=300", "Out1_Amplitude=4.5",
                       "Preset_Notes=Two steps.")


@pytest.fixture
def chain_path(tmp_path):
    """A chain of three children, Warm (480 s), Main (600 s) and Cool (60 s),
    run twice (Repeat_Chain=2)."""
    p = tmp_path / "chain.txt"
    p.write_bytes(CHAIN.encode())
    return p


@pytest.fixture
def program_path(tmp_path):
    """A single preset of 480 s."""
    p = tmp_path / "solo.txt"
    p.write_bytes(PROGRAM.encode())
    return p
