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
// Nonzero when the piece is all blanks up to its end or its first '#'.
int is_blank_or_comment(const char *piece);
