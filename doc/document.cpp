// The Document handle: open, save, undo and redo over a stack of Snapshots.
// Editing is copy on write: every editing export copies the current Snapshot,
// records the host's selection as the AppState of the one being left, and
// changes only the copy, so undo and redo are a move of the index.
#include "doc/document.h"

#include <string.h>

#include "core/hash.h"
#include "core/mem.h"
#include "core/msg.h"
#include "core/parray.h"
#include "preset/objman.h"
#include "preset/preset.h"
#include "preset/reader.h"
#include "preset/writer.h"

static const char NO_PRESET[] = "No preset opened";

Preset *current_snapshot(Document *doc) {
    if (!doc || !doc->snapshots || doc->index < 0 || doc->index >= parray_count(doc->snapshots))
        return nullptr;
    return (Preset *)parray_get(doc->snapshots, doc->index);
}

int intern_path(Document *doc, const char **path, char *status, int status_size) {
    const char *pooled = *path ? objman_intern(doc->objman, *path) : nullptr;
    if (!pooled) {
        status_printf(status, status_size, "%s", OUT_OF_MEMORY);
        return 0;
    }
    *path = pooled;
    return 1;
}

int appstate_record(Document *doc, const int32_t *indices, int32_t count) {
    Preset *snapshot = current_snapshot(doc);
    if (!snapshot) return 1;
    count = selection_count(indices, count);
    size_t size = sizeof(AppState) + (size_t)(count > 0 ? count - 1 : 0) * sizeof(int32_t);
    AppState *state = (AppState *)safe_malloc(size);
    if (!state) return 0;
    state->snapshot = snapshot;
    state->edited = doc->edited;
    state->count = count;
    if (count > 0) memcpy(state->indices, indices, (size_t)count * sizeof(int32_t));
    // The table frees the record it replaces (free values is on).
    if (hash_put(doc->appstates, (const char *)snapshot, state) < 0) {
        safe_free(state);
        return 0;
    }
    return 1;
}

int discard_redo(Document *doc) {
    int32_t n = parray_count(doc->snapshots);
    if (doc->index >= n - 1) return 1;
    for (int32_t i = doc->index + 1; i < n; i++) {
        Preset *cut = (Preset *)parray_get(doc->snapshots, i);
        if (cut && hash_remove(doc->appstates, (const char *)cut) < 0) return 0;
    }
    // The cut Snapshots stay registered in the ObjMan until doc_free.
    return parray_resize(doc->snapshots, doc->index + 1) < 0 ? 0 : 1;
}

int snapshot_push(Document *doc, Preset *preset, const int32_t *indices, int32_t count) {
    if (!appstate_record(doc, indices, count)) return 0;
    if (!discard_redo(doc)) return 0;
    if (parray_add(doc->snapshots, preset) < 0) return 0;
    doc->index++;
    return 1;
}

// A container is copied by sharing its children: a Snapshot never changes
// once made, so an unchanged child, its values and its caches serve every
// Snapshot that holds it. The copy holds the same sequence of children
// (core/pseq.h); a change of the copy copies only the nodes of the sequence
// it passes through, and the first change of a child makes a copy of that
// one child (preset_child_for_edit). So a step costs what it changes.
static Preset *copy_container(Preset *preset) {
    Preset *copy = preset_new(nullptr, preset->path, preset->variables, 1, preset->objman, preset->base_dir);
    if (!copy) return nullptr;
    if (!preset_share_children(copy, preset)) return nullptr;
    return copy;
}

Preset *snapshot_copy(Preset *preset) {
    if (!preset) return nullptr;
    // A single preset is copied from its current lines: a copy of its line
    // list while it is unchanged, else rebuilt from its values.
    Preset *copy = preset_is_container(preset) ? copy_container(preset) : preset_copy(preset, preset);
    if (!copy) return nullptr;
    // Caches start empty; only the repeat chain count carries over.
    copy->repeat_chain = preset->repeat_chain;
    return copy;
}

Preset *snapshot_for_edit(Document *doc, const int32_t *indices, int32_t count) {
    Preset *current = current_snapshot(doc);
    if (!current) return nullptr;
    Preset *copy = snapshot_copy(current);
    // Either can only fail for lack of memory; the reason goes where the
    // callers without a StatusBuffer leave theirs.
    if (!copy || !snapshot_push(doc, copy, indices, count)) {
        msg_report(doc->messages, OUT_OF_MEMORY, 0);
        return nullptr;
    }
    return copy;
}

static AppState *current_appstate(Document *doc) {
    Preset *snapshot = current_snapshot(doc);
    return snapshot ? (AppState *)hash_get(doc->appstates, (const char *)snapshot) : nullptr;
}

extern "C" {

FP_API void doc_free(Document *doc) {
    if (!doc) return;
    objman_free(doc->objman);
    parray_free(doc->snapshots);
    hash_free(doc->appstates);   // frees every AppState record
    safe_free(doc);
}

FP_API Document *doc_new(const char *base_dir) {
    Document *doc = (Document *)safe_calloc(1, sizeof(Document));
    if (!doc) return nullptr;
    doc->index = -1;
    doc->objman = preset_objman_new();
    if (!doc->objman) {
        doc_free(doc);
        return nullptr;
    }
    // A base directory that cannot be kept only switches base presets off.
    if (base_dir) doc->base_dir = objman_intern(doc->objman, base_dir);
    doc->snapshots = parray_new_ptrs(0);
    doc->appstates = hash_new(0);
    if (!doc->snapshots || !doc->appstates) {
        doc_free(doc);
        return nullptr;
    }
    hash_set_identity_keys(doc->appstates);
    hash_set_free_values(doc->appstates);
    doc->messages = objman_messages(doc->objman);
    return doc;
}

FP_API int doc_openfile(Document *doc, const char *path, char *status, int status_size,
                        const int *indices, int count) {
    if (!doc) return 0;
    if (!path) {
        status_printf(status, status_size, "%s", NO_PRESET);
        return 0;
    }
    if (!intern_path(doc, &path, status, status_size)) return 0;
    Preset *preset = preset_open(path, status, status_size, doc->objman, doc->base_dir);
    if (!preset) return 0;
    doc->edited = 0;
    if (!snapshot_push(doc, preset, indices, count)) {
        status_printf(status, status_size, "%s", OUT_OF_MEMORY);
        return 0;
    }
    return 1;
}

FP_API const char *doc_filename(Document *doc) {
    Preset *current = current_snapshot(doc);
    return current ? current->path : nullptr;
}

FP_API int doc_saveas(Document *doc, const char *path, char *status, int status_size,
                      const int *indices, int count) {
    if (!doc) return 0;
    Preset *snapshot = snapshot_for_edit(doc, indices, count);
    if (!snapshot) {
        // With a current Snapshot the copy could only fail for lack of memory.
        status_printf(status, status_size, "%s", current_snapshot(doc) ? OUT_OF_MEMORY : NO_PRESET);
        return 0;
    }
    if (!path) path = snapshot->path;
    if (!intern_path(doc, &path, status, status_size)) return 0;
    int ok = preset_save(snapshot, path);
    if (ok)
        doc->edited = 0;
    else
        status_printf(status, status_size, "%s", msg_text(snapshot->messages));
    return ok;
}

FP_API int doc_save(Document *doc, char *status, int status_size, const int *indices, int count) {
    Preset *current = current_snapshot(doc);
    if (!current) {
        status_printf(status, status_size, "%s", NO_PRESET);
        return 0;
    }
    const char *path = current->path;
    if (!intern_path(doc, &path, status, status_size)) return 0;
    return doc_saveas(doc, path, status, status_size, indices, count);
}

FP_API const int *doc_appstate(Document *doc, int *edited, int *selcount, int *index,
                               int *redo_count) {
    int32_t n = doc ? parray_count(doc->snapshots) : 0;
    int32_t at = doc ? doc->index : -1;
    AppState *state = current_appstate(doc);
    if (index) *index = at;
    if (redo_count) *redo_count = n - at - 1;
    if (state) {
        if (edited) *edited = state->edited;
        if (selcount) *selcount = state->count;
        return state->indices;
    }
    if (edited) *edited = doc ? doc->edited : 0;
    if (selcount) *selcount = 0;
    return nullptr;
}

// "%d, ..., %d, %d" for more than three indices, else the indices joined by ", ".
static void appstate_list_text(const AppState *state, char *buffer, size_t size) {
    size_t used = 0;
    buffer[0] = 0;
    auto add = [&](const char *format, int32_t v) {
        if (used >= size) return;
        int n = snprintf(buffer + used, size - used, format, v);
        if (n > 0) used += (size_t)n;
    };
    if (state->count > 3) {
        add("%d, ...", state->indices[0]);
        add(", %d", state->indices[state->count - 2]);
        add(", %d", state->indices[state->count - 1]);
    } else {
        for (int32_t i = 0; i < state->count; i++) add(i ? ", %d" : "%d", state->indices[i]);
    }
}

FP_API int doc_print_appstate(Document *doc, FILE *file) {
    if (!doc || !file) return 0;
    int32_t n = parray_count(doc->snapshots);
    for (int32_t i = 0; i < n; i++) {
        Preset *snapshot = (Preset *)parray_get(doc->snapshots, i);
        if (!snapshot) {
            fprintf(file, "  %d: Missing state\r\n", i + 1);
            continue;
        }
        const char *marker = i == doc->index ? "*" : "";
        AppState *state = (AppState *)hash_get(doc->appstates, (const char *)snapshot);
        if (state) {
            char list[1024];
            appstate_list_text(state, list, sizeof list);
            fprintf(file, "  %s%d: edited: %d, selcount:%d, list:%s\r\n", marker, i + 1, state->edited,
                    state->count, list);
        } else {
            fprintf(file, "  %s%d: edited: 0, selcount:0, list:NULL\r\n", marker, i + 1);
        }
    }
    return n;
}

FP_API int doc_canundo(Document *doc) { return doc && doc->index > 0; }

FP_API int doc_canredo(Document *doc) {
    return doc && doc->index < parray_count(doc->snapshots) - 1;
}

FP_API int doc_undo(Document *doc, const int *indices, int count) {
    if (!doc_canundo(doc)) return 0;
    // Leaving the newest Snapshot: remember the selection so redo can restore it.
    if (doc->index == parray_count(doc->snapshots) - 1) appstate_record(doc, indices, count);
    doc->index--;
    return 1;
}

FP_API int doc_redo(Document *doc) {
    if (!doc_canredo(doc)) return 0;
    doc->index++;
    return 1;
}

}  // extern "C"
