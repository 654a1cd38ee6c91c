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

// Room for value texts: each buffer grows to hold the whole text of the
// line it is given, however long (a program of many thousand entries).
struct TextBuffers {
    struct Buffer {
        char *text;
        size_t size;
    } buffers[3];
    MergeJob *job;
    ~TextBuffers() {
        for (Buffer &b : buffers) safe_free(b.text);
    }
    // Buffer i with room for size bytes; null after "Out of memory".
    char *room(int i, size_t size) {
        Buffer &b = buffers[i];
        if (size <= b.size) return b.text;
        char *grown = static_cast<char *>(safe_realloc(b.text, size));
        if (!grown) {
            merge_report(job, "%s", OUT_OF_MEMORY);
            return nullptr;
        }
        b.text = grown;
        b.size = size;
        return grown;
    }
};

// The value text of a line in buffer i; null after "Out of memory".
char *text_of(PresetValue *value, int32_t line, TextBuffers &b, int i) {
    size_t size = value_text_size(value, line);
    char *buffer = b.room(i, size);
    if (buffer) value_text(value, line, buffer, buffer + size, 0);
    return buffer;
}

// The text of a frequency line without its default-dwell marks, in buffer
// i + 1 (its value text goes into buffer i); null after "Out of memory".
char *frequencies_of(PresetValue *value, int32_t line, TextBuffers &b, int i) {
    char *text = text_of(value, line, b, i);
    if (!text) return nullptr;
    size_t size = strlen(text) + 1;
    char *dropped = b.room(i + 1, size);
    return dropped ? drop_default_dwell(text, dropped, size) : nullptr;
}

// ---- CSV ------------------------------------------------------------------------

int csv_rows(MergeJob *job, Preset *preset, TextBuffers &b) {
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
        const char *label = text_of(programs, i, b, 0);
        const char *list = label ? frequencies_of(frequencies, i, b, 1) : nullptr;
        if (!list || !merge_puts(job, "\"") || !merge_puts(job, label) || !merge_puts(job, "\",CUST,,\"\",\"") ||
            !merge_puts(job, list) || !merge_puts(job, "\",,,180\r\n"))
            return 0;
    }
    return 1;
}

// ---- Frequency lists --------------------------------------------------------------

int freqlist_line(MergeJob *job, Preset *preset, TextBuffers &b) {
    int32_t repeat = 1;
    if (!merge_program_repeat(job, preset, &repeat)) return 0;
    PresetValue *frequencies = preset_find(preset, KEY_FREQUENCIES, 0);
    int32_t lines = frequencies ? parray_count(frequencies->lines) : 0;
    for (int32_t i = 0; i < lines; i++) {
        if (i > 0 && !merge_puts(job, ",")) return 0;
        const char *text = frequencies_of(frequencies, i, b, 0);
        if (!text) return 0;
        for (int32_t k = 0; k < repeat; k++) {
            if (k > 0 && !merge_puts(job, ",")) return 0;
            if (!merge_puts(job, text)) return 0;
        }
    }
    return merge_puts(job, "\r\n");
}

// ---- Field lines ------------------------------------------------------------------

int field_lines(MergeJob *job, Preset *preset, const char *key, TextBuffers &b) {
    if (preset_is_container(preset)) {
        int32_t n = preset_child_count(preset);
        for (int32_t i = 0; i < n; i++)
            if (!field_lines(job, preset_child(preset, i), key, b)) return 0;
        return 1;
    }
    PresetValue *value = key ? preset_find(preset, key, 1) : nullptr;
    int32_t lines = value ? parray_count(value->lines) : 0;
    for (int32_t i = 0; i < lines; i++) {
        const char *text = text_of(value, i, b, 0);
        if (!text || !merge_puts(job, text)) return 0;
    }
    return merge_puts(job, "\r\n");
}

// ---- Two generators ---------------------------------------------------------------

// The preset's own program list, every program repeated as
// Repeat_Each_Program says; null after a message.
PtrArray *twogen_program(MergeJob *job, Preset *preset) {
    int32_t repeat = 1;
    if (!merge_program_repeat(job, preset, &repeat)) return nullptr;
    PresetValue *frequencies = preset_find(preset, KEY_FREQUENCIES, 0);
    PtrArray *list = msg_new_list(job->messages);
    if (!list) return nullptr;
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

namespace {

int make_csv(MergeJob *job) {
    TextBuffers b = {{}, job};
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

int make_freqlist(MergeJob *job) {
    TextBuffers b = {{}, job};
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

int twogen(MergeJob *job) {
    if (merge_preset_count(job) != 2) return merge_failf(job, "Need 2 presets for a 2 generator preset.");
    Preset *one = merge_preset(job, 0), *two = merge_preset(job, 1);
    // A preset with no frequencies of its own (a chain's container, whose
    // programs are its children's) has no program to put on an output:
    // pairing it would put the other preset's program on output 1. Both are
    // looked at before either is expanded, which a value is only once.
    for (Preset *preset : {one, two}) {
        if (!preset_find(preset, KEY_FREQUENCIES, 0))
            return merge_failf(job, "%s missing Loaded_Frequencies entries", preset->path);
    }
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

}  // namespace

extern "C" {

FP_API int merge_makecsv(MergeJob *job) { return job ? merge_finish(job, make_csv(job)) : 0; }

FP_API int merge_makefreqlist(MergeJob *job) { return job ? merge_finish(job, make_freqlist(job)) : 0; }

FP_API int merge_twogen(MergeJob *job) { return job ? merge_finish(job, twogen(job)) : 0; }

// Counts the job's presets whatever is written. Should the output not take
// a line (or memory for the value texts run out), the message still reaches
// the status buffer.
FP_API int merge_mergeprintfield(MergeJob *job, const char *key) {
    if (!job) return 0;
    int32_t n = merge_preset_count(job);
    TextBuffers b = {{}, job};
    int ok = 1;
    for (int32_t i = 0; ok && i < n; i++) ok = field_lines(job, merge_preset(job, i), key, b);
    if (!ok) merge_fail(job);
    merge_finish(job, ok);
    return n;
}

}  // extern "C"
