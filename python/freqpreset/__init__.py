"""freqpreset for Python: presets and chains of the two-output frequency
generator, opened, edited with undo, timed and saved by the freqpreset
library, and the merge tool's outputs.

    with freqpreset.Document.open("chain.txt") as doc:
        doc.set("Out1_Amplitude", 4.5, children=[0])
        doc.save()
"""
from ._lib import FreqpresetError
from .document import Child, Document, keys
from . import merge

__all__ = ["Child", "Document", "FreqpresetError", "keys", "merge"]
__version__ = "0.1.0"
