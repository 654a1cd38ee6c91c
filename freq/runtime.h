// Run time of a program or a chain, and its display text.
//
// Times are seconds as extended reals. Each Preset caches program_time and
// total_time with 0 meaning "not computed yet" (so a real 0 is recomputed);
// total_time -1 means the program repeats forever.
#pragma once
#include <stdint.h>
#include "core/util.h"

struct Preset;

// Room for any text runtime_text writes, terminator included.
enum { RUNTIME_TEXT_SIZE = 64 };

// One pass of the preset's own program, with its dwell multiplier and
// repeats; 0 when Loaded_Frequencies is missing or does not expand.
freal compute_program_time(Preset *preset);
// Schedule_Run_For when set, else the program time; -1 for a program that
// repeats forever (Repeat_Sequence 0) unless one_pass is set.
freal compute_node_time(Preset *preset, int one_pass);
// The preset's run time, cached in total_time. A chain sums one pass of each
// child (one_pass does not reach them), -1 as soon as a child's time is
// negative. For a single program the request that computes it decides
// whether one_pass applied; later requests get the cached value.
freal compute_total_time(Preset *preset, int one_pass);
// Sum of the total times of the listed children of a chain, a child that
// runs forever counted as one pass. 0 (sum untouched) when the preset has
// no children or an index is not a child index.
int runtime_children_total(Preset *preset, const int32_t *indices, int32_t count, freal *sum);
// Formats x seconds of the preset for display: "[prefix ]HH:MM:SS" with a
// day count in front from one day on. A program that runs forever (x < 0)
// shows prefix and one pass. Writes at most RUNTIME_TEXT_SIZE bytes
// (terminator included) into buffer, whatever x and prefix are; a null
// prefix is the empty one. Returns buffer.
char *runtime_text(Preset *preset, freal x, const char *prefix, char *buffer);
