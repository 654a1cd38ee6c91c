// Expansion of a stored frequency list (the value of Loaded_Frequencies)
// into its ordered entries, with the carried dwell and the "=180" rule.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include "core/util.h"

struct PresetValue;
struct PtrArray;

// Expands every stored line of the value into value_frequencies(value) (each line
// once) and, when output is given, into output with each line's entries
// repeated `repeat` times in all. 0 when the value is already expanded (no
// message) or on failure (message in the preset's area; the value keeps no
// list and output gets back its former count).
int value_getfreqs(PresetValue *value, int32_t repeat, PtrArray *output);
// The value's entry list, expanded on first use; null when that fails.
PtrArray *value_freqs(PresetValue *value);
// The dwells of a program summed in its order as a run time takes them
// (sum = (dwell + added) + sum, from 0): of every entry, and of the entries
// at even positions.
struct DwellSums {
    freal all;
    freal even;
};
// The value's sums: from its list when it holds one, else from a pass over
// its text that decides the entries of its new texts as value_freqs would
// (the first parse of a text decides its entry) but keeps no list, so that
// a later expansion still makes one. 0 when the value does not expand
// (message in the preset's area).
int value_dwell_sums(PresetValue *value, freal added, DwellSums *sums);
// Copies source without its "=180" marks into destination (size bytes,
// always terminated when size > 0; longer text is cut), which may be source
// itself. Returns destination.
char *drop_default_dwell(const char *source, char *destination, size_t size);
// What value_text (with no line end added) and then drop_default_dwell make
// of a line's text (the length bytes after its first '='), in one pass:
// the value's text up to its closing quote, line ends made CR LF and a last
// one dropped, then without its "=180" marks. A program's line is
// megabytes, and its three passes (the copy, the search for the marks, the
// moves) were a tenth of the time its run time took.
//
// The text is made a part at a time, so that a long line is expanded from a
// buffer that stays in the cache: each part but the last ends just after a
// comma (where no mark, quote or line end is split), and last is set for
// the part that runs to the end of the line's text (a whole line is one
// such part). The state carries what the parts before left; once ended is
// set (the closing quote was met) the rest of the line is no part of the
// value. destination has room for 2 * length + 1 bytes (value_text_size's
// bound); the part's text is terminated and its length returned.
struct ProgramText {
    int dropping = 1;        // marks are dropped until one is followed by a digit
    // What value_text made last was a line end's CR or LF: only then may the
    // text end with a line end to drop (one that ends once a mark after it
    // is dropped was none of value_text's own).
    int line_end_last = 0;
    int ended = 0;
};
size_t program_text_part(ProgramText *state, const char *text, size_t length, int last, char *destination);
// How many bytes of a line's text an expansion takes at a time (a part may
// be longer, to reach a comma); 0 gives back the library's own size. For
// the tests, which show that the size of the parts changes nothing.
void expand_set_part_bytes(size_t bytes);
// Nonzero when the piece is all blanks up to its end or its first '#'.
int is_blank_or_comment(const char *piece);
