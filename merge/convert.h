// Full-preset conversion: a frequency-set file (or two, one per output)
// becomes a preset with one program per day of its day plan, and notes that
// list the programs and the start of every day.
#pragma once
#include <stdint.h>

struct DayPlan;
struct FreqEntry;
struct FreqSetFile;
struct HashTable;
struct MessageArea;
struct ObjMan;
struct Preset;
struct PtrArray;

// The number of day i of a plan whose first day is first_day, in 64 bits: a
// host's first day near the top of the 32-bit range still gives the number
// it means, not a wrapped one.
inline intmax_t day_number(int32_t first_day, int32_t i) { return (intmax_t)first_day + i; }

struct ConvertState {
    MessageArea *builder;     // the line being made
    PtrArray *lines;          // string list: complete preset lines made so far
    PtrArray *counts;         // int32 per day: steps the pairing wrote for it
    PtrArray *sets1;          // the first file's sets
    PtrArray *sets2;          // the second file's, or null
    FreqEntry *filler;        // the first file's filler entry
    const char *label1;       // the files' paths ("" for no second file)
    const char *label2;
    int32_t first_day;
    HashTable *program_notes; // set name -> comment
    PtrArray *day_names;      // string list: per day, the names of its slots
    int32_t total;            // steps written for the days before the current one
};

// A state over file1 (and file2, or null); null after "Out of memory" in area.
ConvertState *convert_state_new(FreqSetFile *file1, FreqSetFile *file2, int32_t first_day,
                                MessageArea *area);
void convert_state_free(ConvertState *state);   // null allowed
// Appends the Preset_Notes line (program table, then day table numbered from
// first_day; with_counts adds each day's start step and the steps in all) to
// the state's lines. 1, or 0 after "Out of memory" in area.
int merge_notes(ConvertState *state, DayPlan *plan1, DayPlan *plan2, int32_t first_day, int with_counts,
                MessageArea *area);
// The converted preset of two built plans (file2 may be null), made in
// manager; null after a message in manager's area.
Preset *convert_build(FreqSetFile *file1, FreqSetFile *file2, int32_t first_day, ObjMan *manager);
