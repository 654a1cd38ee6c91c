// Moving whole child presets into a Preset: turning a single preset into a
// container, and inserting line lists as children at a position.
#pragma once
#include <stdint.h>

struct Preset;
struct PtrArray;

// Turns a single preset into a container whose only child is built from its
// lines (a container stays what it is); sets the path when one is given.
// Always clears the cached total_time. 1 or 0 (reason in the message area).
int make_container(Preset *preset, const char *path);

// Adds lines (a line list when multi is 0, a list of line lists when multi is
// 1) as children at position (below 0 or past the end: the end). Takes the
// lists over whatever the outcome: on success the new children own them, on
// failure they are released and the preset is as it was. Returns the number
// of children added, 0 on failure.
int32_t insert_children(Preset *preset, PtrArray *lines, int multi, int32_t position);

// Reads the preset file at path and inserts its presets at position; the
// number added, 0 on failure (reason in the message area).
int32_t import_file_children(Preset *preset, const char *path, int32_t position);
