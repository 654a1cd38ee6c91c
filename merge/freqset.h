// Frequency-set files: a long run described as sets of frequency entries,
// each with a name, a duration in hours and a comment, one "key:value" item
// a line. The merge tool turns them into presets; the library only reads them.
#pragma once
#include <stdint.h>
#include "core/util.h"

struct DayPlan;
struct FreqEntry;
struct HashTable;
struct MessageArea;
struct ObjMan;
struct PtrArray;
struct StringPool;

struct FreqSet {
    const char *name;       // pooled; "" when the file gives none
    freal duration;         // hours
    const char *comment;    // pooled; "" when the file gives none
    int32_t wave;
    PtrArray *entries;      // pointer mode; the entries belong to the file's entry_cache
};

struct FreqSetFile {
    const char *path;         // the caller's text, borrowed
    PtrArray *sets;           // FreqSet pointers, in the order of their Set lines
    freal pause;
    FreqEntry *filler;        // "0" at 180 seconds: pauses and the rest of a slot
    int32_t split;
    HashTable *entry_cache;   // entry text -> entry; owns every entry of the file
    MessageArea *messages;    // the job's
    StringPool *pool;         // the job's
    DayPlan *plan;            // made by dayplan_build, freed with the file
    // How the plan goes: set with it by dayplan_build, so that the reader
    // of the file needs nothing of the day plan built over it.
    void (*free_plan)(DayPlan *plan);
    int64_t dwell_lines_scanned;   // lines the search for the sets' Dwell lines looked at (work done by the load)
};

enum {
    FREQSET_LINE_SIZE = 102400,
    FREQSET_DEFAULT_DWELL = 180,
    // No set list and no day plan grows past this many entries (in a plan a
    // sweep counts one per 180 seconds, the steps it is written as): a
    // duration or a dwell far beyond any real run would otherwise ask for
    // gigabytes (or overflow the 32-bit count of a list) before it ever
    // reached a preset.
    FREQSET_ENTRY_LIMIT = 1 << 24,
};

// Reads the file at path (kept by pointer: it must outlive the result).
// split cuts every entry into 180-second units (a sweep's dwell is rounded
// up to a multiple of 180 instead). Null after the reason was recorded in the
// manager's message area; nothing of a failed load is left.
FreqSetFile *freqset_load(const char *path, int split, ObjMan *manager);
void freqset_free(FreqSetFile *file);   // null allowed; frees the day plan too
// Appends entry count times; 1, or 0 after a message (no entry, a count
// below 1, or a list that would pass the entry limit).
int appendtofreqlist(FreqSetFile *file, FreqEntry *entry, int32_t count, PtrArray *list);
// The ceiling of the sum of all durations over 24, as a 32-bit count.
int32_t freqset_day_count(const FreqSetFile *file);
// Test and fuzzing hook: the limit on entries (FREQSET_ENTRY_LIMIT unless
// set); a value below 1 restores the default. Returns the previous limit.
int32_t freqset_set_entry_limit(int32_t limit);
int32_t freqset_entry_limit(void);
