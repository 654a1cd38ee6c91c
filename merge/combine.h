// Combining presets: the merge of several presets into the first one, and
// the overlay of generated lines onto a base preset.
#pragma once
#include <stdint.h>

struct Preset;
struct PtrArray;

// Merges every preset of list (pointer mode; first is element 0) into
// first: their Loaded_Programs, Loaded_Frequencies and List5 lines, in list
// order, become first's own; their descriptions and notes are gathered into
// one Preset_Notes line; first's PresetName goes and its Program_Description
// (Label17 too, when first uses it) is emptied where first finds it. 1, or 0
// after a message in first's area.
int preset_merge(Preset *first, PtrArray *list);
// Adds every own line of the presets after element 0 of list to base (element
// 0), after any lines base holds; base's PresetName goes. 1, or 0 after a
// message in base's area when memory ran out: a program written without
// the lines it could not take would pass for a whole one.
int preset_overlay(Preset *base, PtrArray *list);
