// Run time of a program or a chain, and its display text.
#pragma once
#include "core/util.h"

struct Preset;

enum { RUNTIME_TEXT_SIZE = 64 };

freal compute_program_time(Preset *preset);
freal compute_node_time(Preset *preset, int one_pass);
freal compute_total_time(Preset *preset, int one_pass);
// Writes at most RUNTIME_TEXT_SIZE bytes (terminator included) into buffer.
char *runtime_text(Preset *preset, freal x, const char *prefix, char *buffer);
