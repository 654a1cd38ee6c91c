// Moving whole child presets into a Preset: turning a single preset into a
// container, inserting line lists as children at a position, and keeping the
// container's children and child_lines in step while doing so.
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
// lists over whatever the outcome: on success the container owns them, on
// failure they are released. Returns the number of children added, 0 on
// failure.
int32_t insert_children(Preset *preset, PtrArray *lines, int multi, int32_t position);

// Reads the preset file at path and inserts its presets at position; the
// number added, 0 on failure (reason in the message area).
int32_t import_file_children(Preset *preset, const char *path, int32_t position);

// Moves the children appended after old_count (and their line lists), in
// their order, to start at position; the children that were at position and
// behind follow them. 1, or 0 with "Out of memory" reported.
int rotate_children(Preset *container, int32_t position, int32_t old_count);
