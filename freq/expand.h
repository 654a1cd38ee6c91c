// Expansion of a stored frequency list (the value of Loaded_Frequencies)
// into its ordered entries, with the carried dwell and the "=180" rule.
#pragma once
#include <stddef.h>
#include <stdint.h>

struct PresetValue;
struct PtrArray;

int value_getfreqs(PresetValue *value, int32_t repeat, PtrArray *output);
PtrArray *value_freqs(PresetValue *value);
char *drop_default_dwell(const char *source, char *destination, size_t size);
int is_blank_or_comment(const char *piece);
