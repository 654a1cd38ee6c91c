// Run time of a program or a chain, and its display text.
#include "freq/runtime.h"

#include <inttypes.h>
#include <stdio.h>

#include "core/parray.h"
#include "freq/entry.h"
#include "freq/expand.h"
#include "preset/preset.h"

namespace {

const int64_t SECONDS_PER_DAY = 86400;

int has_children(const Preset *preset) { return preset_child_count(preset) > 0; }

}  // namespace

freal compute_program_time(Preset *preset) {
    if (preset == nullptr) return 0;
    if (preset->program_time != 0) return preset->program_time;

    PresetValue *value = preset_find(preset, "Loaded_Frequencies", 1);
    if (value == nullptr) return 0;   // absent: stays "not computed"

    // The pause added between frequencies.
    freal added = preset_get_int(preset, "RunFrequencyBetweenFrequencies", 0) != 0
                      ? preset_get_real(preset, "FreqToAddDwell", 0)
                      : 0;
    // A run time needs the dwells alone: a long program's entries are
    // neither listed nor made for it.
    DwellSums sums;
    if (!value_dwell_sums(value, added, &sums)) return 0;   // not expandable: stays "not computed"
    // With every second frequency on output 2, the odd positions run at the
    // same time as the even ones and add nothing.
    freal sum = preset_get_bool(preset, "Out2_Run_Every_Second_Frequency", 0) ? sums.even : sums.all;

    int32_t sequence = preset_get_int(preset, "Repeat_Sequence", 1);
    freal t = preset_get_real(preset, "Dwell_Multiplier", 1) * sum;
    t = t * static_cast<freal>(preset_get_int(preset, "Repeat_Each_Frequency", 1));
    t = t * static_cast<freal>(preset_get_int(preset, "Repeat_Each_Program", 1));
    // Repeat_Sequence 0 means "forever"; one pass is what the program lasts.
    t = t * static_cast<freal>(sequence == 0 ? 1 : sequence);
    preset->program_time = round10(t);
    return preset->program_time;
}

freal compute_node_time(Preset *preset, int one_pass) {
    if (preset == nullptr) return 0;
    freal hours = preset_get_real(preset, "Schedule_Run_For", 0);
    if (hours > 0) return round10(hours * 3600);
    if (preset_get_int(preset, "Repeat_Sequence", 1) != 0 || one_pass) return compute_program_time(preset);
    return -1;
}

freal compute_total_time(Preset *preset, int one_pass) {
    if (preset == nullptr) return 0;
    if (preset->total_time != 0) return preset->total_time;
    freal total = 0;
    if (has_children(preset)) {
        // Only the direct children run; a child's own children are not timed.
        // Each child counts one pass whatever the caller asked: a child that
        // repeats forever (Repeat_Sequence 0) is one step of the chain, so
        // only a time that really is below 0 makes the chain's total -1.
        int32_t count = preset_child_count(preset);
        for (int32_t i = 0; i < count; ++i) {
            freal t = compute_node_time(preset_child(preset, i), 1);
            if (t < 0) {
                total = -1;
                break;
            }
            total = total + t;
        }
    } else {
        total = compute_node_time(preset, one_pass);
    }
    preset->total_time = total;
    return total;
}

int runtime_children_total(Preset *preset, const int32_t *indices, int32_t count, freal *sum) {
    if (!has_children(preset) || count < 0 || (count > 0 && indices == nullptr)) return 0;
    int32_t children = preset_child_count(preset);
    for (int32_t i = 0; i < count; ++i) {
        if (indices[i] < 0 || indices[i] >= children) return 0;
    }
    freal total = 0;
    for (int32_t i = 0; i < count; ++i) {
        Preset *child = preset_child(preset, indices[i]);
        freal t = compute_total_time(child, 1);
        // A total cached as "forever" by an earlier request still counts as
        // one pass here, not as -1 second.
        if (t < 0) t = compute_node_time(child, 1);
        total = total + t;
    }
    if (sum) *sum = total;
    return 1;
}

char *runtime_text(Preset *preset, freal x, const char *prefix, char *buffer) {
    if (buffer == nullptr) return nullptr;
    if (prefix == nullptr) prefix = "";
    const char *shown = "";
    int scale = 1;
    int single = preset && !has_children(preset);

    // A program that runs forever shows the prefix and the time of one pass.
    if (x < 0 && single) {
        x = compute_program_time(preset);
        shown = prefix;
        scale = 0;
    }
    if (x < 0) {
        snprintf(buffer, RUNTIME_TEXT_SIZE, "0");
        return buffer;
    }

    // The time already holds the program's Repeat_Sequence (its program time
    // counts every pass), so only the chain repeat multiplies it here. A
    // Repeat_Sequence of 0 still marks a program that runs forever: its time
    // (a Schedule_Run_For, or one pass cached by a children's sum) is shown
    // behind the prefix, unscaled.
    int64_t n = compute_repeat_chain(preset);
    if (single && preset_get_int(preset, "Repeat_Sequence", 1) == 0) n = 0;
    if (scale) {
        if (n == 0) {
            shown = prefix;
        } else {
            x = x * static_cast<freal>(n);
        }
    }
    // A negative repeat count would otherwise give negative fields.
    if (x < 0) {
        snprintf(buffer, RUNTIME_TEXT_SIZE, "0");
        return buffer;
    }

    // Whole seconds saturate in 64 bits, so no time is undefined here; days
    // come from the same seconds as the clock part and stay consistent with
    // it when the time saturates.
    int64_t s = sat_int64(x);
    int64_t days = s / SECONDS_PER_DAY;
    int64_t r = s % SECONDS_PER_DAY;
    int hours = static_cast<int>(r / 3600);
    r %= 3600;
    int minutes = static_cast<int>(r / 60);
    int seconds = static_cast<int>(r % 60);
    const char *blank = shown[0] ? " " : "";

    if (days == 1) {
        snprintf(buffer, RUNTIME_TEXT_SIZE, "%s%s%d day %.2d:%.2d:%.2d", shown, blank, 1, hours, minutes, seconds);
    } else if (days == 0) {
        snprintf(buffer, RUNTIME_TEXT_SIZE, "%s%s%.2d:%.2d:%.2d", shown, blank, hours, minutes, seconds);
    } else {
        snprintf(buffer, RUNTIME_TEXT_SIZE, "%s%s%" PRId64 " days %.2d:%.2d:%.2d", shown, blank, days, hours,
                 minutes, seconds);
    }
    return buffer;
}
