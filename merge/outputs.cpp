// CSV rows, frequency lists, field lines and the two-generator list. Each
// works on value texts (a line's text after its "=", line breaks as CR LF)
// and writes to the job's output; rows and lines already written stay there
// when a later preset fails.
#include "merge/outputs.h"

#include <string.h>

#include "core/mem.h"
#include "core/msg.h"
#include "core/parray.h"
#include "core/scope.h"
#include "freq/entry.h"
#include "freq/expand.h"
#include "freq/pair.h"
#include "freqpreset.h"
#include "merge/job.h"
#include "preset/objman.h"
#include "preset/preset.h"

namespace {

const char KEY_PROGRAMS[] = "Loaded_Programs";
const char KEY_FREQUENCIES[] = "Loaded_Frequencies";
const char KEY_PROGRAM_REPEAT[] = "Repeat_Each_Program";

// Room for value texts: each buffer holds one text of up to
// VALUE_TEXT_SIZE - 1 characters.
struct TextBuffers {
    char *storage;
    char *at(int i) const { return storage + static_cast<size_t>(i) * VALUE_TEXT_SIZE; }
};

int make_buffers(MergeJob *job, TextBuffers &buffers, int count) {
    buffers.storage = static_cast<char *>(safe_malloc(static_cast<size_t>(count) * VALUE_TEXT_SIZE));
    if (buffers.storage) return 1;
    merge_report(job, "%s", OUT_OF_MEMORY);
    return 0;
}

char *text_of(PresetValue *value, int32_t line, char *buffer) {
    value_text(value, line, buffer, buffer + VALUE_TEXT_SIZE, 0);
    return buffer;
}

// The text of a frequency line without its default-dwell marks.
char *frequencies_of(PresetValue *value, int32_t line, char *text, char *dropped) {
    return drop_default_dwell(text_of(value, line, text), dropped, VALUE_TEXT_SIZE);
}

// ---- CSV ------------------------------------------------------------------------

int csv_rows(MergeJob *job, Preset *preset, const TextBuffers &b) {
    PresetValue *programs = preset_find(preset, KEY_PROGRAMS, 0);
    if (!programs) return 1;
    PresetValue *frequencies = preset_find(preset, KEY_FREQUENCIES, 0);
    if (!frequencies) {
        merge_report(job, "%s missing Loaded_Frequencies entries", preset->path);
        return 0;
    }
    int32_t n = parray_count(programs->lines), m = parray_count(frequencies->lines);
    if (n != m) {
        merge_report(job, "In %s, Loaded_Programs has %d entries, Loaded_Frequencies has %d entries",
                     preset->path, n, m);
        return 0;
    }
    for (int32_t i = 0; i < n; i++) {
        if (!merge_printf(job, "\"%s\",CUST,,\"\",\"%s\",,,180\r\n", text_of(programs, i, b.at(0)),
                          frequencies_of(frequencies, i, b.at(1), b.at(2))))
            return 0;
    }
    return 1;
}

// ---- Frequency lists --------------------------------------------------------------

int freqlist_line(MergeJob *job, Preset *preset, const TextBuffers &b) {
    int32_t repeat = 1;
    if (!merge_program_repeat(job, preset, &repeat)) return 0;
    PresetValue *frequencies = preset_find(preset, KEY_FREQUENCIES, 0);
    int32_t lines = frequencies ? parray_count(frequencies->lines) : 0;
    for (int32_t i = 0; i < lines; i++) {
        if (i > 0 && !merge_puts(job, ",")) return 0;
        const char *text = frequencies_of(frequencies, i, b.at(0), b.at(1));
        for (int32_t k = 0; k < repeat; k++) {
            if (k > 0 && !merge_puts(job, ",")) return 0;
            if (!merge_puts(job, text)) return 0;
        }
    }
    return merge_puts(job, "\r\n");
}

// ---- Field lines ------------------------------------------------------------------

int field_lines(MergeJob *job, Preset *preset, const char *key, const TextBuffers &b) {
    if (preset_is_container(preset)) {
        int32_t n = preset_child_count(preset);
        for (int32_t i = 0; i < n; i++)
            if (!field_lines(job, preset_child(preset, i), key, b)) return 0;
        return 1;
    }
    PresetValue *value = key ? preset_find(preset, key, 1) : nullptr;
    int32_t lines = value ? parray_count(value->lines) : 0;
    for (int32_t i = 0; i < lines; i++)
        if (!merge_puts(job, text_of(value, i, b.at(0)))) return 0;
    return merge_puts(job, "\r\n");
}

// ---- Two generators ---------------------------------------------------------------

// The preset's own program list, every program repeated as
// Repeat_Each_Program says; null after a message.
PtrArray *twogen_program(MergeJob *job, Preset *preset) {
    int32_t repeat = 1;
    if (!merge_program_repeat(job, preset, &repeat)) return nullptr;
    PtrArray *list = msg_new_list(job->messages);
    if (!list) return nullptr;
    PresetValue *frequencies = preset_find(preset, KEY_FREQUENCIES, 0);
    if (!frequencies) return list;
    // A value is expanded once: its entries were taken by an earlier use in
    // this job, and the expansion would refuse without a word. The caller is
    // told rather than handed an empty program.
    if (value_frequencies(frequencies)) {
        merge_report(job, "Loaded_Frequencies of %s already expanded in this job", preset->path);
        parray_free(list);
        return nullptr;
    }
    if (!value_getfreqs(frequencies, repeat, list)) {
        parray_free(list);
        return nullptr;
    }
    return list;
}

}  // namespace

int merge_program_repeat(MergeJob *job, Preset *preset, int32_t *repeat) {
    PresetValue *value = preset_find(preset, KEY_PROGRAM_REPEAT, 1);
    if (value && value_int(value) == INT64_MIN) {
        merge_report(job, "Invalid program repeat in %s", preset->path);
        return 0;
    }
    // The count is the number's low 32 bits, as every integer key is read.
    *repeat = preset_get_int(preset, KEY_PROGRAM_REPEAT, 1);
    return 1;
}

extern "C" {

FP_API int merge_makecsv(MergeJob *job) {
    if (!job) return 0;
    TextBuffers b;
    if (!make_buffers(job, b, 3)) return merge_fail(job);
    FP_DEFER(safe_free(b.storage));
    int32_t n = merge_preset_count(job);
    for (int32_t i = 0; i < n; i++) {
        Preset *preset = merge_preset(job, i);
        if (preset_is_container(preset)) {
            // A child that fails ends the container's rows but not the call.
            int32_t children = preset_child_count(preset);
            for (int32_t c = 0; c < children && csv_rows(job, preset_child(preset, c), b); c++) {
            }
        }
        if (!csv_rows(job, preset, b)) return merge_fail(job);
    }
    return 1;
}

FP_API int merge_makefreqlist(MergeJob *job) {
    if (!job) return 0;
    TextBuffers b;
    if (!make_buffers(job, b, 2)) return merge_fail(job);
    FP_DEFER(safe_free(b.storage));
    int32_t n = merge_preset_count(job);
    for (int32_t i = 0; i < n; i++) {
        Preset *preset = merge_preset(job, i);
        if (!preset_is_container(preset)) {
            if (!freqlist_line(job, preset, b)) return merge_fail(job);
            continue;
        }
        // Each child gets its line; one that fails leaves the others theirs.
        int32_t children = preset_child_count(preset);
        for (int32_t c = 0; c < children; c++) freqlist_line(job, preset_child(preset, c), b);
    }
    return 1;
}

// Counts the job's presets whatever is written. Should the output not take
// a line (or memory for the value texts run out), the message still reaches
// the status buffer.
FP_API int merge_mergeprintfield(MergeJob *job, const char *key) {
    if (!job) return 0;
    int32_t n = merge_preset_count(job);
    TextBuffers b;
    if (!make_buffers(job, b, 1)) {
        merge_fail(job);
        return n;
    }
    FP_DEFER(safe_free(b.storage));
    for (int32_t i = 0; i < n; i++) {
        if (!field_lines(job, merge_preset(job, i), key, b)) {
            merge_fail(job);
            break;
        }
    }
    return n;
}

FP_API int merge_twogen(MergeJob *job) {
    if (!job) return 0;
    if (merge_preset_count(job) != 2) return merge_failf(job, "Need 2 presets for a 2 generator preset.");
    Preset *one = merge_preset(job, 0), *two = merge_preset(job, 1);
    PtrArray *first = twogen_program(job, one);
    if (!first) return merge_fail(job);
    FP_DEFER(parray_free(first));
    PtrArray *second = twogen_program(job, two);
    if (!second) return merge_fail(job);
    FP_DEFER(parray_free(second));

    FreqEntry *zero = objman_entry(one->objman, "0", 180);
    if (!zero) return merge_fail(job);
    MessageArea *text = msg_new();
    if (!text) return merge_failf(job, "%s", OUT_OF_MEMORY);
    FP_DEFER(msg_free(text));
    if (pair_programs_text(first, second, zero, text, one->path, two->path, 0, 0) < 0) return merge_fail(job);
    if (!merge_write(job, msg_text(text), static_cast<size_t>(text->length))) return merge_fail(job);
    return 1;
}

}  // extern "C"
