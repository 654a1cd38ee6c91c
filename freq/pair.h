// Pairing two frequency programs onto the generator's two outputs: both are
// walked step by step, a sweep always goes to Gen 1 (cut into 180-second
// sub-steps) while the other program's step holds Gen 2 as the constant C,
// and the shorter program is filled with a zero step. The combined program
// is written as entry text (a comma-terminated list for Loaded_Frequencies)
// or as List5 lines (one quoted key line of twenty fields per step).
#pragma once
#include <stdint.h>

#include "core/util.h"

struct FreqEntry;
struct MessageArea;
struct PtrArray;
struct GenPairing;

enum { PAIR_STEP_SIZE = 1024 };

// Writes entry e as one step into the step buffer [buffer, end) (the text
// writer) or as a List5 line added to the output list; 1, or 0 after a
// message in e's area.
typedef int (*pair_step_writer)(GenPairing *context, FreqEntry *e, char *buffer, char *end);

struct GenPairing {
    PtrArray *first;            // FreqEntry list for output 1, or null
    PtrArray *second;           // FreqEntry list for output 2, or null
    FreqEntry *zero;            // first frequency "0": stands in for the shorter program's missing steps
    MessageArea *output;        // receives "%s," per step (text runs), or null (List5 runs)
    const char *first_name;     // program names for messages
    const char *second_name;
    int32_t force_dwell;        // passed to freq_entry_format
    pair_step_writer writer;
    PtrArray *list;             // string list receiving List5 lines, or null
    freal multiplier;           // dwell multiplier; 0 means none
    char step[PAIR_STEP_SIZE];  // the step being written
};

// Both return the number of steps written, or -1 after a message in the
// area of the entries involved ("colliding sweeps in %s and %s", "Program
// already using Gen 2", "Out of memory"); what was written before a failure
// stays in the output and the caller discards it. A null zero gives -1
// without a message.
int32_t pair_programs_text(PtrArray *first, PtrArray *second, FreqEntry *zero, MessageArea *output,
                           const char *first_name, const char *second_name, int force_dwell, freal multiplier);
// Force dwell is on and there is no output area.
int32_t pair_programs_list5(PtrArray *first, PtrArray *second, FreqEntry *zero, PtrArray *list,
                            const char *first_name, const char *second_name, freal multiplier);

// The List5 step writer: formats e's line into [buffer, end) and appends it to
// the context's list.
int list5_line(GenPairing *context, FreqEntry *e, char *buffer, char *end);
// Writes e on Gen 1 with p's first frequency on Gen 2 (and factor 0 when e
// starts a stored line); e is as it was afterwards. 1, or 0 with nothing written.
int pair_step(GenPairing *context, FreqEntry *e, FreqEntry *p);
// Cuts sweep s into whole 180-second sub-steps and pairs each with a partner:
// partner when program is null, else program[start + k] while the program
// lasts and the zero step after its end. *last_used (when given) receives the
// index of the program's last step used, start - 1 when none. name1 and name2
// go into the collision message in this order. Steps written, or -1; a
// sweep of more than 2^24 sub-steps is refused with "Too many entries in %s"
// (name1).
int32_t pair_sweep(GenPairing *context, FreqEntry *s, PtrArray *program, int32_t start, FreqEntry *partner,
                   const char *name1, const char *name2, int32_t *last_used);
// The whole run over the context's two programs. Steps written (1 when both
// are empty), or -1.
int32_t pair_programs(GenPairing *context);
// Writes every entry of program unchanged; its entry count, or -1.
int32_t write_single_program(GenPairing *context, PtrArray *program);
