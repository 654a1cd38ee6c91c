// Full-preset conversion and the notes text it shares with the chain output.
#include "merge/convert.h"

#include <inttypes.h>
#include <string.h>

#include "core/hash.h"
#include "core/mem.h"
#include "core/msg.h"
#include "core/parray.h"
#include "core/scope.h"
#include "freq/pair.h"
#include "freqpreset.h"
#include "merge/dayplan.h"
#include "merge/freqset.h"
#include "merge/job.h"
#include "preset/objman.h"
#include "preset/preset.h"
#include "preset/template.h"
#include "preset/writer.h"

namespace {

// The names of the slots of day1 and day2 side by side, first file first,
// separated by ", "; appended to builder.
int append_day_names(MessageArea *builder, Day *day1, Day *day2) {
    // A null day has no slots, so a day that exists in one plan only still gives its names. With
    // slots A and B in day1 and X in day2 the text is "A, X, B".
    int32_t n1 = day_slot_count(day1), n2 = day_slot_count(day2);
    // Counts the names written, not the values of k, so a comma comes only between two names even
    // where one day has run out of slots. A failure returns 0 without a message; the callers
    // report it.
    int written = 0;
    for (int32_t k = 0; k < n1 || k < n2; k++) {
        for (Day *day : {day1, day2}) {
            Slot *slot = day_slot(day, k);
            if (!slot) continue;
            // The name is the file's text, written inside a quoted line.
            if ((written++ && msg_append(builder, ", ") < 0) || text_append_one_line(builder, slot->set->name) < 0)
                return 0;
        }
    }
    return 1;
}

int32_t larger(int32_t a, int32_t b) { return a > b ? a : b; }

// Takes the builder's text as it stands, so the caller must have finished the line, its CR LF
// included, before calling.
int add_line(ConvertState *state, MessageArea *area) {
    if (parray_add(state->lines, msg_text(state->builder)) < 0) return msg_out_of_memory(area);
    return 1;
}

// Keyed by name, so sets that share a name take one row in the program table. Returns 0 without a
// message; merge_notes reports it. The list is null when there is no second file.
int add_program_notes(ConvertState *state, PtrArray *sets) {
    for (int32_t i = 0; i < parray_count(sets); i++) {
        FreqSet *set = static_cast<FreqSet *>(parray_get(sets, i));
        if (hash_put(state->program_notes, set->name, set->comment) == -1) return 0;
    }
    return 1;
}

// The day lines of the notes' day table.
int append_day_lines(ConvertState *state, int32_t first_day, int with_counts) {
    MessageArea *b = state->builder;
    int32_t days = parray_count(state->day_names);
    // The total appears on each day's line, so it is summed before the first one is written, in 64
    // bits because the counts are 32-bit.
    int64_t total_steps = 0;
    for (int32_t i = 0; i < parray_count(state->counts); i++)
        total_steps += *static_cast<int32_t *>(parray_get(state->counts, i));
    // Steps are numbered from 1. Counts of 10 and 5 give "(1/15)" for the first day and "(11/15)"
    // for the second, the same start numbers convert_day puts in the Loaded_Programs lines.
    int64_t start = 1;
    for (int32_t i = 0; i < days; i++) {
        const char *names = static_cast<const char *>(parray_get(state->day_names, i));
        if (msg_printf(b, "%jd: ", day_number(first_day, i)) < 0 || msg_append(b, names ? names : "") < 0)
            return 0;
        if (!with_counts) {
            if (msg_append(b, "\r\n") < 0) return 0;
            continue;
        }
        if (msg_printf(b, " (%jd/%jd)\r\n", (intmax_t)start, (intmax_t)total_steps) < 0) return 0;
        // The start moves on only after the day's line is written, so each line shows the steps
        // before that day plus one. A day without a count leaves it where it is.
        if (i < parray_count(state->counts)) start += *static_cast<int32_t *>(parray_get(state->counts, i));
    }
    return 1;
}

// One day of the conversion: its Loaded_Frequencies line, its List5 lines
// and its Loaded_Programs line. 0 after a message (the pairing's, or "Out of memory").
int convert_day(ConvertState *state, Day *day1, Day *day2, int32_t i, MessageArea *area) {
    MessageArea *b = state->builder;
    // One plan may be shorter than the other; its list is then null and the pairing gets the
    // filler entry along with it.
    PtrArray *first = day1 ? day1->entries : nullptr;
    PtrArray *second = day2 ? day2->entries : nullptr;
    msg_clear(b);
    if (msg_append(b, "\"Loaded_Frequencies=") < 0) return msg_out_of_memory(area);
    // The pairing writes the value straight into the builder, between the opening text and the
    // closing quote, and returns the number of steps; a negative result means failure.
    int32_t steps = pair_programs_text(first, second, state->filler, b, state->label1, state->label2, 1, 0);
    if (steps < 0) return 0;
    // Exactly one count is added per day, in day order, because append_day_lines looks the counts
    // up by day index.
    if (msg_append(b, "\"\r\n") < 0 || parray_add(state->counts, &steps) < 0 || !add_line(state, area))
        return msg_out_of_memory(area);
    // These lines go directly into the state's list, not through the builder, so they land between
    // the day's Loaded_Frequencies and Loaded_Programs lines.
    if (pair_programs_list5(first, second, state->filler, state->lines, state->label1, state->label2, 0) < 0)
        return 0;
    msg_clear(b);
    if (msg_printf(b, "\"Loaded_Programs=%jd. (%jd) ", day_number(state->first_day, i),
                   (intmax_t)state->total + 1) < 0 ||
        !append_day_names(b, day1, day2) || msg_append(b, "\"\r\n") < 0 || !add_line(state, area))
        return msg_out_of_memory(area);
    // Added only after the Loaded_Programs line is made, since that line needs the steps of the
    // earlier days alone: with 10 steps on the first day, the second day's line shows (11).
    state->total += steps;
    return 1;
}

}  // namespace

ConvertState *convert_state_new(FreqSetFile *file1, FreqSetFile *file2, int32_t first_day,
                                MessageArea *area) {
    // Zeroed memory lets convert_state_free run on a half-built state, starts total at 0 and
    // leaves day_names null until merge_notes makes it.
    ConvertState *state = static_cast<ConvertState *>(safe_calloc(1, sizeof *state));
    if (!state) {
        msg_out_of_memory(area);
        return nullptr;
    }
    state->builder = msg_new();
    state->lines = strlist_new(0);
    state->counts = parray_new(sizeof(int32_t), 0);
    state->program_notes = hash_new(0);
    if (!state->builder || !state->lines || !state->counts || !state->program_notes) {
        convert_state_free(state);
        msg_out_of_memory(area);
        return nullptr;
    }
    // The sets, filler and paths are borrowed from the files, so both files must outlive the
    // state.
    state->sets1 = file1->sets;
    state->sets2 = file2 ? file2->sets : nullptr;
    state->filler = file1->filler;
    state->label1 = file1->path;
    state->label2 = file2 ? file2->path : "";
    state->first_day = first_day;
    return state;
}

// Frees the containers the state made itself, and lines only while the state still holds it:
// convert_build clears that pointer once the preset has taken the list over.
void convert_state_free(ConvertState *state) {
    if (!state) return;
    msg_free(state->builder);
    parray_free(state->lines);
    parray_free(state->counts);
    hash_free(state->program_notes);
    parray_free(state->day_names);
    safe_free(state);
}

// With with_counts, the steps of each day must already be in state->counts, so this comes after
// the convert_day calls.
int merge_notes(ConvertState *state, DayPlan *plan1, DayPlan *plan2, int32_t first_day, int with_counts,
                MessageArea *area) {
    MessageArea *b = state->builder;
    // The day names are made first because they use the same builder as the notes line, which is
    // started only once they are all stored. A list left by an earlier call is dropped.
    parray_free(state->day_names);
    state->day_names = strlist_new(0);
    if (!state->day_names) return msg_out_of_memory(area);
    int32_t days = larger(dayplan_day_count(plan1), dayplan_day_count(plan2));
    for (int32_t i = 0; i < days; i++) {
        msg_clear(b);
        if (!append_day_names(b, dayplan_day(plan1, i), dayplan_day(plan2, i)) ||
            parray_add(state->day_names, msg_text(b)) < 0)
            return msg_out_of_memory(area);
    }
    // A later set of the same name gives the comment.
    if (!add_program_notes(state, state->sets1) || !add_program_notes(state, state->sets2))
        return msg_out_of_memory(area);
    PtrArray *names = hash_keys(state->program_notes, 0);
    if (!names) return msg_out_of_memory(area);
    FP_DEFER(parray_free(names));
    // Sorting gives the program table an order by name instead of whatever order the map yields.
    parray_sort_strings(names, 1, 1);

    msg_clear(b);
    // The quote opened here is closed only after the day table, so the whole text, inner line
    // breaks included, is a single element of the lines list.
    if (msg_append(b, "\"Preset_Notes=This preset has the following programs:\r\n\r\n") < 0)
        return msg_out_of_memory(area);
    for (int32_t i = 0; i < parray_count(names); i++) {
        const char *name = static_cast<const char *>(parray_get(names, i));
        const char *comment = static_cast<const char *>(hash_get(state->program_notes, name));
        if (text_append_one_line(b, name) < 0 || msg_append(b, ": ") < 0 || text_append_one_line(b, comment) < 0 ||
            msg_append(b, "\r\n\r\n") < 0)
            return msg_out_of_memory(area);
    }
    if (msg_append(b, "Here is a table to find the beginning of each day in this preset:\r\n") < 0 ||
        !append_day_lines(state, first_day, with_counts) || msg_append(b, "\r\n\"\r\n") < 0)
        return msg_out_of_memory(area);
    return add_line(state, area);
}

// Expects plans already built by dayplan_build; a null plan counts as having no days. The loop
// runs to the longer plan's end, and the notes follow it because they need every day's step count.
Preset *convert_build(FreqSetFile *file1, FreqSetFile *file2, int32_t first_day, ObjMan *manager) {
    MessageArea *area = objman_messages(manager);
    ConvertState *state = convert_state_new(file1, file2, first_day, area);
    if (!state) return nullptr;
    FP_DEFER(convert_state_free(state));
    DayPlan *plan1 = file1->plan;
    DayPlan *plan2 = file2 ? file2->plan : nullptr;
    int32_t days = larger(dayplan_day_count(plan1), dayplan_day_count(plan2));
    for (int32_t i = 0; i < days; i++)
        if (!convert_day(state, dayplan_day(plan1, i), dayplan_day(plan2, i), i, area)) return nullptr;
    if (!merge_notes(state, plan1, plan2, first_day, 1, area)) return nullptr;

    Preset *preset = preset_new(state->lines, "", nullptr, 0, manager, nullptr);
    if (!preset) return nullptr;   // the lines are still the state's
    preset_adopt_lines(preset);
    // The list now belongs to the preset; without this the deferred convert_state_free would free
    // it under the preset.
    state->lines = nullptr;
    return preset;
}

namespace {

// A loaded file with its day plan, or null after the reader's or the plan's message.
FreqSetFile *load_planned(const char *path, int split, ObjMan *manager) {
    // The plan is stored in the file, so the caller receives both through one pointer and frees
    // only the file.
    FreqSetFile *file = freqset_load(path, split, manager);
    if (file && !dayplan_build(file)) {
        freqset_free(file);
        return nullptr;
    }
    return file;
}

// With a variable "start", the variable "end" becomes the number of the
// last day: start plus the longer file's day count, less one.
int set_end_variable(Preset *preset, FreqSetFile *file1, FreqSetFile *file2) {
    const char *start = preset->variables ? static_cast<const char *>(hash_get(preset->variables, "start")) : nullptr;
    if (!start) return 1;
    // Keeps the low 32 bits of the parsed number, so 4294967297 is read as 1.
    int32_t first = (int32_t)(uint32_t)(uint64_t)parse_int64(start, nullptr);
    int32_t days = larger(freqset_day_count(file1), file2 ? freqset_day_count(file2) : 0);
    char end[32];
    // A start of 5 and 3 days give 7. The sum is made in intmax_t, so a start near the 32-bit
    // limit does not wrap.
    snprintf(end, sizeof end, "%jd", (intmax_t)first + days - 1);
    return template_set_variable(preset, "end", end);
}

}  // namespace

extern "C" {

FP_API int merge_convert_full_preset(MergeJob *job, const char *path1, const char *path2, int first_day) {
    if (!job) return 0;
    if (merge_preset_count(job) != 1) return merge_failf(job, "Need 1 preset for full preset convert.");
    Preset *preset = merge_preset(job, 0);
    // Both files are loaded with split set when there is a second path; a single file is loaded
    // without it.
    FreqSetFile *file1 = load_planned(path1, path2 != nullptr, job->manager);
    if (!file1) return merge_fail(job);
    FP_DEFER(freqset_free(file1));
    FreqSetFile *file2 = nullptr;
    if (path2 && !(file2 = load_planned(path2, 1, job->manager))) return merge_fail(job);
    FP_DEFER(freqset_free(file2));
    // Must come before the merge, which also writes the output block.
    if (!set_end_variable(preset, file1, file2)) return merge_fail(job);
    Preset *converted = convert_build(file1, file2, first_day, job->manager);
    // The converted preset becomes the job's second one. The merge then collects the program lines
    // of both into the first, the job's own preset, whose lines therefore come ahead of the
    // converted ones.
    if (!converted || !merge_add_preset(job, converted)) return merge_fail(job);
    return merge_mergepresets(job);
}

}  // extern "C"
