// The day plan: layout of a file's sets over days, then the expansion of
// every slot into passes of its set and filler entries.
#include "merge/dayplan.h"

#include <math.h>

#include "core/mem.h"
#include "core/msg.h"
#include "core/parray.h"
#include "core/scope.h"
#include "freq/entry.h"
#include "merge/freqset.h"

namespace {

constexpr freal DAY_HOURS = 24;

struct Builder {
    FreqSetFile *file;
    DayPlan *plan;
    int packed;
    int64_t total;   // entries in the slots' lists so far
};

int out_of_memory(Builder &b) { return msg_out_of_memory(b.file->messages); }

void free_day(Day *day) {
    if (!day) return;
    int32_t n = parray_count(day->slots);
    for (int32_t i = 0; i < n; i++) {
        Slot *slot = static_cast<Slot *>(parray_get(day->slots, i));
        parray_free(slot->entries);
        safe_free(slot);
    }
    parray_free(day->slots);
    parray_free(day->entries);
    safe_free(day);
}

Day *start_day(Builder &b) {
    Day *day = static_cast<Day *>(safe_calloc(1, sizeof *day));
    if (day) {
        day->slots = parray_new_ptrs(0);
        day->entries = parray_new_ptrs(0);
    }
    if (!day || !day->slots || !day->entries || parray_add(b.plan->days, day) < 0) {
        free_day(day);
        out_of_memory(b);
        return nullptr;
    }
    return day;
}

Day *last_day(Builder &b) {
    return dayplan_day(b.plan, dayplan_day_count(b.plan) - 1);
}

int add_slot(Builder &b, Day *day, FreqSet *set, freal hours) {
    if (!day) return 0;
    Slot *slot = static_cast<Slot *>(safe_calloc(1, sizeof *slot));
    if (slot) {
        slot->set = set;
        slot->hours = hours;
        slot->entries = parray_new_ptrs(0);
    }
    if (!slot || !slot->entries || parray_add(day->slots, slot) < 0) {
        if (slot) parray_free(slot->entries);
        safe_free(slot);
        return out_of_memory(b);
    }
    return 1;
}

// x hours as whole days of 24 hours and one day for what is left; b (the
// hours filled in the last day) becomes what is left, rounded.
int whole_days(Builder &b, FreqSet *set, freal x, freal *filled) {
    freal days = floorl(x / DAY_HOURS);
    for (freal d = 0; d < days; d++)
        if (!add_slot(b, start_day(b), set, DAY_HOURS)) return 0;
    *filled = round10(x - days * DAY_HOURS);
    if (*filled != 0 && !add_slot(b, start_day(b), set, *filled)) return 0;
    return 1;
}

int lay_out(Builder &b) {
    PtrArray *sets = b.file->sets;
    int32_t n = parray_count(sets);
    freal filled = 0;
    for (int32_t i = 0; i < n; i++) {
        FreqSet *set = static_cast<FreqSet *>(parray_get(sets, i));
        freal d = set->duration;
        if (!b.packed) {
            if (!add_slot(b, start_day(b), set, d)) return 0;
        } else if (filled != 0 && filled + d <= DAY_HOURS) {
            if (!add_slot(b, last_day(b), set, d)) return 0;
            filled = filled + d == DAY_HOURS ? 0 : filled + d;
        } else if (filled != 0) {
            if (!add_slot(b, last_day(b), set, DAY_HOURS - filled)) return 0;
            if (!whole_days(b, set, d - (DAY_HOURS - filled), &filled)) return 0;
        } else if (!whole_days(b, set, d, &filled)) {
            return 0;
        }
    }
    return 1;
}

// A slot's length must be a count of seconds the 32-bit arithmetic of the
// expansion can hold; a NaN, negative or larger Duration is refused before
// anything is laid out, rather than read as some other length.
int check_durations(Builder &b) {
    int32_t n = parray_count(b.file->sets);
    for (int32_t i = 0; i < n; i++) {
        freal hours = static_cast<FreqSet *>(parray_get(b.file->sets, i))->duration;
        if (isnan(hours) || hours < 0 || round10(hours * 3600) > INT32_MAX) {
            char shown[64];
            format_general(shown, sizeof shown, 6, hours);
            msg_printf(b.file->messages, "Invalid Duration %s for set %d in %s", shown, i + 1, b.file->path);
            return 0;
        }
    }
    return 1;
}

int set_number(Builder &b, const FreqSet *set) {
    int32_t n = parray_count(b.file->sets);
    for (int32_t i = 0; i < n; i++)
        if (parray_get(b.file->sets, i) == set) return i + 1;
    return 0;
}

int append_times(Builder &b, PtrArray *list, PtrArray *entries, int64_t times) {
    for (int64_t t = 0; t < times; t++)
        if (parray_append_all(list, entries) < 0) return out_of_memory(b);
    return 1;
}

int append_filler(Builder &b, PtrArray *list, int64_t times) {
    for (int64_t t = 0; t < times; t++)
        if (parray_add(list, b.file->filler) < 0) return out_of_memory(b);
    return 1;
}

// The steps one pass writes: a sweep is written as one step per 180 seconds
// of its dwell, so it counts as that many against the entry limit (a
// sweep of some thousand years would otherwise be cut into billions of
// steps when the plan is written). Anything past limit counts as limit + 1.
int64_t pass_steps(PtrArray *entries, int64_t limit) {
    int64_t steps = 0;
    for (int32_t i = 0; i < parray_count(entries) && steps <= limit; i++) {
        const FreqEntry *e = static_cast<const FreqEntry *>(parray_get(entries, i));
        freal units = freq_entry_is_sweep(e) ? e->dwell / 180 : 1;
        if (units > limit) return limit + 1;
        steps += units >= 1 ? (int64_t)units : 1;
    }
    return steps;
}

int expand_slot(Builder &b, Slot *slot) {
    PtrArray *entries = slot->set->entries;
    int32_t k = parray_count(entries);
    int32_t pass = 0;
    for (int32_t i = 0; i < k; i++)
        pass = sat_int32((freal)pass + static_cast<FreqEntry *>(parray_get(entries, i))->dwell);
    // A pass that takes no time (or less than none) can neither be counted
    // into the slot nor stretched to fill it.
    if (pass <= 0) {
        msg_printf(b.file->messages, "Invalid pass length %d for set %d in %s", pass,
                   set_number(b, slot->set), b.file->path);
        return 0;
    }
    int32_t seconds = sat_int32(round10(slot->hours * 3600));
    int32_t n = seconds / pass;
    int32_t rest = seconds % pass;
    int64_t fillers = b.packed ? 0 : 1;
    if (n == 0) {
        slot->dwell_scale = (freal)seconds / pass;
        n = 1;
        rest = 0;
    } else if (!b.packed && rest >= 180) {
        slot->dwell_scale = (freal)seconds / ((freal)pass * n);
        rest = 0;
    }
    fillers += rest / 180;

    int64_t limit = freqset_entry_limit();
    int64_t needed = (int64_t)n * pass_steps(entries, limit) + fillers;
    if (b.total + needed > limit) {
        msg_printf(b.file->messages, "Too many entries in %s", b.file->path);
        return 0;
    }
    b.total += needed;
    return append_times(b, slot->entries, entries, n) && append_filler(b, slot->entries, fillers);
}

int expand(Builder &b) {
    int32_t days = dayplan_day_count(b.plan);
    for (int32_t i = 0; i < days; i++) {
        Day *day = dayplan_day(b.plan, i);
        int32_t slots = day_slot_count(day);
        for (int32_t j = 0; j < slots; j++) {
            Slot *slot = day_slot(day, j);
            if (!expand_slot(b, slot)) return 0;
            if (parray_append_all(day->entries, slot->entries) < 0) return out_of_memory(b);
        }
    }
    return 1;
}

}  // namespace

DayPlan *dayplan_build(FreqSetFile *file) {
    DayPlan *plan = static_cast<DayPlan *>(safe_calloc(1, sizeof *plan));
    Builder b = {file, plan, file->pause == 0, 0};
    if (!plan || !(plan->days = parray_new_ptrs(0))) {
        safe_free(plan);
        out_of_memory(b);
        return nullptr;
    }
    if (!check_durations(b) || !lay_out(b) || !expand(b)) {
        dayplan_free(plan);
        return nullptr;
    }
    dayplan_free(file->plan);
    file->plan = plan;
    file->free_plan = dayplan_free;
    return plan;
}

void dayplan_free(DayPlan *plan) {
    if (!plan) return;
    int32_t n = parray_count(plan->days);
    for (int32_t i = 0; i < n; i++) free_day(static_cast<Day *>(parray_get(plan->days, i)));
    parray_free(plan->days);
    safe_free(plan);
}

int32_t dayplan_day_count(const DayPlan *plan) { return plan ? parray_count(plan->days) : 0; }

Day *dayplan_day(const DayPlan *plan, int32_t index) {
    if (index < 0 || index >= dayplan_day_count(plan)) return nullptr;
    return static_cast<Day *>(parray_get(plan->days, index));
}

int32_t day_slot_count(const Day *day) { return day ? parray_count(day->slots) : 0; }

Slot *day_slot(const Day *day, int32_t index) {
    if (index < 0 || index >= day_slot_count(day)) return nullptr;
    return static_cast<Slot *>(parray_get(day->slots, index));
}
