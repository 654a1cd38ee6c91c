// The merge tool's text outputs about the job's presets: CSV rows of
// programs, frequency lists, one key's value per preset, and the frequency
// list of a two-generator program made from two presets. The exports are
// declared in the public header; this is what other merge operations share.
#pragma once
#include <stdint.h>

struct MergeJob;
struct Preset;

// The preset's Repeat_Each_Program (inherited from its base; 1 when absent)
// as a 32-bit count. 0 after "Invalid program repeat in %s" in the job's
// area when the text holds no number.
int merge_program_repeat(MergeJob *job, Preset *preset, int32_t *repeat);
