// Expansion of a stored frequency list (the value of Loaded_Frequencies)
// into its ordered entries, with the carried dwell and the "=180" rule.
#pragma once
#include <stddef.h>
#include <stdint.h>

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
// Copies source without its "=180" marks into destination (size bytes,
// always terminated when size > 0; longer text is cut), which may be source
// itself. Returns destination.
char *drop_default_dwell(const char *source, char *destination, size_t size);
// Nonzero when the piece is all blanks up to its end or its first '#'.
int is_blank_or_comment(const char *piece);
