// Day plan: the sets of a frequency-set file laid out over 24-hour days,
// each piece of a set expanded into the entries that fill its time.
#pragma once
#include <stdint.h>
#include "core/util.h"

struct FreqSet;
struct FreqSetFile;
struct PtrArray;

struct Slot {
    FreqSet *set;          // borrowed from the file
    freal hours;
    freal dwell_scale;     // multiplier for every dwell of the slot; 0: unscaled
    PtrArray *entries;     // pointer mode; the entries belong to the file
};

struct Day {
    PtrArray *slots;       // pointer mode, Slot records owned by the day
    PtrArray *entries;     // the slots' lists one after the other
};

struct DayPlan {
    PtrArray *days;        // pointer mode, Day records owned by the plan
};

// Builds the file's plan and keeps it in file->plan (freed with the file).
// Null after a message in the file's area: out of memory, a set whose
// Duration is not a number of hours from 0 up to what 32 bits of seconds
// hold, a set whose dwells add up to no time, or a plan past the entry limit.
DayPlan *dayplan_build(FreqSetFile *file);
void dayplan_free(DayPlan *plan);   // null allowed; the entries stay with the file
int32_t dayplan_day_count(const DayPlan *plan);
Day *dayplan_day(const DayPlan *plan, int32_t index);   // null when out of range
int32_t day_slot_count(const Day *day);
Slot *day_slot(const Day *day, int32_t index);          // null when out of range
