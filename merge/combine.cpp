// Combining presets for the merge tool, and the merge_mergepresets entry point.
#include "merge/combine.h"

#include <string.h>

#include "core/hash.h"
#include "core/mem.h"
#include "core/msg.h"
#include "core/parray.h"
#include "core/scope.h"
#include "core/stream.h"
#include "freqpreset.h"
#include "merge/job.h"
#include "preset/keys.h"
#include "preset/objman.h"
#include "preset/preset.h"
#include "preset/writer.h"

namespace {

const char NOTES_LINE_START[] = "\"Preset_Notes=";
const char LINE_END[] = "\"\r\n";

int out_of_memory(Preset *preset) { return msg_out_of_memory(preset->messages); }

// Gives preset an own value of key holding exactly lines. The value is a new
// one: the old value (shared, may be, with what was built before) is left alone.
int set_value_lines(Preset *preset, const char *key, PtrArray *lines) {
    const char *pooled = objman_intern(preset->objman, key);
    if (!pooled) return 0;
    PresetValue *value = value_new(pooled, preset);
    if (!value) return 0;
    if (parray_append_all(value->lines, lines) < 0) return out_of_memory(preset);
    if (hash_put(preset->values, pooled, value) == -1) return out_of_memory(preset);
    return 1;
}

const char *description_key(Preset *preset) { return preset->uses_label17 ? "Label17" : "Program_Description"; }

// The value texts of one preset's own descriptions and notes, each ended by
// CR LF, appended at *at without passing end.
void gather_notes(Preset *preset, char **at, char *end) {
    *at = value_texts(preset_find(preset, description_key(preset), 0), *at, end, 1);
    *at = value_texts(preset_find(preset, NOTES_KEY, 0), *at, end, 1);
}

// The room gather_notes takes for preset.
size_t notes_size(Preset *preset) {
    return value_texts_size(preset_find(preset, description_key(preset), 0)) +
           value_texts_size(preset_find(preset, NOTES_KEY, 0));
}

// Calls visit for each preset of the list, or each child of a container in it.
template <typename Visit>
void each_single(PtrArray *list, Visit visit) {
    int32_t n = parray_count(list);
    for (int32_t i = 0; i < n; i++) {
        Preset *preset = static_cast<Preset *>(parray_get(list, i));
        if (!preset_is_container(preset)) {
            visit(preset);
            continue;
        }
        for (int32_t c = 0; c < preset_child_count(preset); c++) visit(preset_child(preset, c));
    }
}

// One Preset_Notes line from the descriptions and notes of every preset of
// the list (every child of a container), whole however long they are.
const char *merged_notes_line(Preset *first, PtrArray *list) {
    size_t size = sizeof NOTES_LINE_START + sizeof LINE_END;
    each_single(list, [&](Preset *preset) { size += notes_size(preset); });
    char *line = static_cast<char *>(safe_malloc(size));
    if (!line) {
        out_of_memory(first);
        return nullptr;
    }
    FP_DEFER(safe_free(line));
    char *at = line + snprintf(line, size, "%s", NOTES_LINE_START);
    char *end = line + size - (sizeof LINE_END - 1);
    each_single(list, [&](Preset *preset) { gather_notes(preset, &at, end); });
    memcpy(at, LINE_END, sizeof LINE_END);
    return objman_intern(first->objman, line);
}

// The value key names in first, or in the base first inherits it from,
// becomes one line with an empty value.
int empty_description(Preset *first, const char *key) {
    PresetValue *value = preset_find(first, key, 1);
    if (!value) return 1;
    char line[KEY_LIMIT + 8];
    snprintf(line, sizeof line, "\"%s=\"\r\n", value->key);
    const char *pooled = objman_intern(first->objman, line);
    if (!pooled) return 0;
    parray_resize(value->lines, 0);
    if (parray_add(value->lines, pooled) < 0) return out_of_memory(first);
    return 1;
}

}  // namespace

int preset_merge(Preset *first, PtrArray *list) {
    first->name_cache = nullptr;
    if (!preset_remove_key(first, "PresetName")) return 0;
    for (const char *key : {"Loaded_Programs", "Loaded_Frequencies", "List5"}) {
        PtrArray *lines = parray_new_ptrs(0);
        if (!lines) return out_of_memory(first);
        FP_DEFER(parray_free(lines));
        int32_t n = parray_count(list);
        for (int32_t i = 0; i < n; i++)
            if (!preset_collect_lines(static_cast<Preset *>(parray_get(list, i)), key, lines)) return 0;
        if (!set_value_lines(first, key, lines)) return 0;
    }

    const char *notes = merged_notes_line(first, list);
    if (!notes) return 0;
    PtrArray *one = parray_new_ptrs(0);
    if (!one || parray_add(one, notes) < 0) {
        parray_free(one);
        return out_of_memory(first);
    }
    FP_DEFER(parray_free(one));
    if (!set_value_lines(first, NOTES_KEY, one)) return 0;

    if (!empty_description(first, "Program_Description")) return 0;
    if (first->uses_label17 && !empty_description(first, "Label17")) return 0;
    return 1;
}

int preset_overlay(Preset *base, PtrArray *list) {
    base->name_cache = nullptr;
    if (!preset_remove_key(base, "PresetName")) return 0;
    int32_t n = parray_count(list);
    for (int32_t i = 1; i < n; i++) {
        Preset *preset = static_cast<Preset *>(parray_get(list, i));
        PtrArray *values = preset_all_values(preset);
        if (!values) return 0;
        FP_DEFER(parray_free(values));
        for (int32_t v = 0; v < parray_count(values); v++) {
            PresetValue *value = static_cast<PresetValue *>(parray_get(values, v));
            for (int32_t l = 0; l < parray_count(value->lines); l++)
                if (!preset_add_line(base, static_cast<const char *>(parray_get(value->lines, l)))) return 0;
        }
    }
    return 1;
}

extern "C" {

FP_API int merge_mergepresets(MergeJob *job) {
    if (!job) return 0;
    if (merge_preset_count(job) == 0) return merge_failf(job, "No presets specified");
    Preset *first = merge_preset(job, 0);
    const char *path = job->variables ? static_cast<const char *>(hash_get(job->variables, "template")) : nullptr;
    if (path && *path) {
        first->template_path = objman_intern(job->manager, path);
        if (!first->template_path) return merge_fail(job);
    }
    if (!preset_merge(first, job->presets)) return merge_fail(job);
    // The block is made whole in memory and then written: the job's output
    // reports its own failures, and a block that could not be made writes
    // nothing.
    MessageArea *block = msg_new();
    FP_DEFER(msg_free(block));
    CharStream *stream = block ? stream_on_memory(block) : nullptr;
    FP_DEFER(stream_free(stream));
    if (!stream) return merge_failf(job, "%s", OUT_OF_MEMORY);
    if (!preset_write_block(first, stream)) return merge_fail(job);
    int written = merge_write(job, msg_text(block), static_cast<size_t>(block->length));
    return merge_finish(job, written ? 1 : merge_fail(job));
}

}  // extern "C"
