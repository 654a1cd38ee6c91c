// MergeJob: the merge tool's handle. It holds the presets loaded from the
// caller's files, one output stream that every operation appends to in call
// order, the caller's template variables and StatusBuffer, and one ObjMan
// that owns everything the job makes. Its MessageArea is never cleared: a
// failing operation hands the whole text, oldest message first, to the
// caller's StatusBuffer and leaves the job usable for the next call.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include "core/msg.h"

struct HashTable;
struct MessageArea;
struct ObjMan;
struct Preset;
struct PtrArray;

struct MergeJob {
    PtrArray *presets;        // pointer mode; the presets belong to manager
    char *output_path;        // owned copy, or null for standard output
    FILE *output;             // opened from output_path, or stdout
    HashTable *variables;     // the caller's template variables (borrowed), or null
    char *status;             // the caller's StatusBuffer, fixed for the job's life
    int32_t status_size;
    MessageArea *messages;    // manager's area
    ObjMan *manager;
    int32_t stdout_mode;      // standard output's mode before the job made it binary; -1: not changed
    // Set by a write that failed, cleared by merge_finish: a failed write
    // fails the operation also where the operation goes on past it (the
    // other children of a chain).
    int32_t write_error;
};

// The status step that ends every failing operation: the job's whole message
// text into the caller's StatusBuffer. Returns 0, the operation's result.
int merge_fail(MergeJob *job);
// Records a message in the job's area (no separator is added), then does
// the status step. Returns 0.
int merge_failf(MergeJob *job, const char *format, ...) FP_PRINTF(2, 3);
// Records a message in the job's area only.
void merge_report(MergeJob *job, const char *format, ...) FP_PRINTF(2, 3);

// The job's presets, in the order of the caller's paths.
int32_t merge_preset_count(const MergeJob *job);
Preset *merge_preset(MergeJob *job, int32_t index);   // null when out of range
// Appends a preset the job's manager owns (a converted preset); 1, or 0
// after "Out of memory" in the job's area.
int merge_add_preset(MergeJob *job, Preset *preset);

// Output: bytes go to the job's stream as given (callers write CR LF line
// ends themselves). Each returns 1, or 0 after "Unable to write %s: %s" (the
// output path, or "standard output", and the system's text) in the job's
// area; the caller then ends with merge_fail.
int merge_write(MergeJob *job, const void *bytes, size_t n);
int merge_puts(MergeJob *job, const char *text);
// The last step of every operation that writes: what it wrote is handed to
// the system, so a full disk shows in the operation's own result and not
// only at merge_free. ok, the operation's result, or 0 after the message
// and the status step when the flush failed.
int merge_finish(MergeJob *job, int ok);
