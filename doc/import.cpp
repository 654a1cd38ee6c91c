// Import, copy and paste: whole presets move into a Document as children of
// its current preset (read from files or pasted text) and out of it as
// preset file text. Each import and paste is one undoable step.
#include "doc/import.h"

#include <stdint.h>
#include <string.h>

#include "core/mem.h"
#include "core/msg.h"
#include "core/parray.h"
#include "core/pseq.h"
#include "core/scope.h"
#include "core/stream.h"
#include "doc/document.h"
#include "freqpreset.h"
#include "preset/objman.h"
#include "preset/preset.h"
#include "preset/reader.h"
#include "preset/writer.h"

namespace {

const char PASTE_PATH[] = "Paste data";

// Builds one child of container from a line list, as a container builds its
// children: the container's path, variables and base_dir, single.
Preset *new_child(Preset *container, PtrArray *lines) {
    Preset *child = preset_new(lines, container->path, container->variables, 0, container->objman,
                               container->base_dir);
    if (child) child->owner = container;
    return child;
}

// Clears a StatusBuffer to the empty text.
void status_clear(char *status, int status_size) {
    if (status && status_size > 0) status[0] = '\0';
}

}  // namespace

int make_container(Preset *preset, const char *path) {
    if (!preset) return 0;
    preset->total_time = 0;
    if (!preset->children) {
        if (!preset->lines) {
            msg_report(preset->messages, "Internal inconsistency", 0);
            return 0;
        }
        // The line list goes to the child, and with it the ownership of the
        // list (one shared with an older Snapshot stays that Snapshot's).
        // Until the sequence is made the child is only the ObjMan's.
        Preset *child = new_child(preset, preset->lines);
        if (!child) return 0;   // preset_new has reported
        void *items[1] = {child};
        PtrSeq *children = pseq_new(items, 1);
        if (!children) {
            msg_out_of_memory(preset->messages);
            return 0;
        }
        child->owns_lines = preset->owns_lines;
        preset->children = children;
        preset->children_match = 1;
        preset->lines = nullptr;
        preset->owns_lines = 0;
    }
    if (path) {
        const char *pooled = objman_intern(preset->objman, path);
        if (!pooled) return 0;   // "Out of memory" is in the message area
        preset_set_path(preset, pooled);
    }
    return 1;
}

// Puts back a single preset that make_container has just turned into a
// container with one child: the line list goes back from the child to the
// preset, and the sequence goes. Nothing is allocated, so it cannot fail.
static void unmake_container(Preset *preset) {
    Preset *child = preset_child(preset, 0);
    pseq_release(preset->children);
    preset->children = nullptr;
    preset->lines = child->lines;
    preset->owns_lines = child->owns_lines;
    child->owns_lines = 0;   // the child stays with the ObjMan, holding nothing
}

int32_t insert_children(Preset *preset, PtrArray *lines, int multi, int32_t position) {
    if (!preset || !lines) {
        preset_free_lines(lines, multi);
        return 0;
    }
    // The lists given to us are released on every failure below; once the
    // children holding them are in the sequence they are the children's.
    bool handed_over = false;
    FP_DEFER(if (!handed_over) preset_free_lines(lines, multi));

    // A failed insertion leaves the preset's content as it was: a single
    // preset made a container for it is put back, and the children added
    // are taken off again by putting back the sequence it began with.
    const bool was_single = !preset_is_container(preset);
    if (!make_container(preset, nullptr)) return 0;
    PtrSeq *kept = pseq_share(preset->children);
    FP_DEFER(pseq_release(kept));
    auto restore = make_scope_guard([&]() {
        pseq_release(preset->children);
        preset->children = kept;
        kept = nullptr;
        if (was_single) unmake_container(preset);
    });

    int32_t n = preset_child_count(preset);
    if (position < 0 || position > n) position = n;

    // A single line list is taken as a list of one. Each new child goes to
    // its place at once: an insert costs its path in the sequence, whatever
    // the number of children behind it.
    int32_t added = multi ? parray_count(lines) : 1;
    auto list_at = [&](int32_t i) { return multi ? static_cast<PtrArray *>(parray_get(lines, i)) : lines; };
    for (int32_t i = 0; i < added; i++) {
        Preset *child = new_child(preset, list_at(i));
        if (!child) return 0;   // preset_new has reported
        if (!pseq_insert(&preset->children, position + i, child)) {
            msg_out_of_memory(preset->messages);
            return 0;
        }
    }
    handed_over = true;
    restore.dismiss();
    for (int32_t i = 0; i < added; i++) preset_child(preset, position + i)->owns_lines = 1;
    if (multi) parray_free(lines);   // the outer list only; its lists are the children's now
    return added;
}

int32_t import_file_children(Preset *preset, const char *path, int32_t position) {
    if (!preset) return 0;
    int multi = 0;
    // The read of a large file leaves bulk mode on for the children built
    // from it (objman_set_bulk); it ends with them.
    const bool outermost = !objman_bulk(preset->objman);
    auto end_bulk = make_scope_guard([&] {
        if (outermost) objman_set_bulk(preset->objman, 0);
    });
    PtrArray *lines = preset_read_file(path, &multi, preset->objman);
    if (!lines) return 0;
    return insert_children(preset, lines, multi, position);
}

// One file of doc_importfiles: into the current Snapshot when there is one,
// otherwise opened as the Document's first Snapshot, made an untitled
// container. The number of children added, 0 on failure.
static int32_t import_one(Document *doc, const char *path, int32_t position, char *status,
                          int status_size, const int *indices, int32_t count) {
    if (!path) {
        msg_reportf(doc->messages, 0, "Unable to open preset file %s", "");
        status_printf(status, status_size, "%s", msg_text(doc->messages));
        return 0;
    }
    Preset *current = current_snapshot(doc);
    int32_t result = 0;
    if (current) {
        result = import_file_children(current, path, position);
        if (!result) status_printf(status, status_size, "%s", msg_text(doc->messages));
    } else {
        const int32_t edited = doc->edited;
        if (!doc_openfile(doc, path, status, status_size, indices, count)) return 0;
        current = current_snapshot(doc);
        if (!make_container(current, "")) {
            // The Document stays empty: a Snapshot left behind would carry the
            // imported file's path, and a save would overwrite that file.
            parray_resize(doc->snapshots, 0);
            doc->index = -1;
            doc->edited = edited;
            const char *why = msg_text(doc->messages);
            status_printf(status, status_size, "%s", *why ? why : OUT_OF_MEMORY);
            return 0;
        }
        result = preset_child_count(current);
    }
    if (result) doc->edited = 1;
    return result;
}

int doc_importfiles(Document *doc, const char *const *paths, int path_count, int position,
                    char *status, int status_size, const int *indices, int count, int advance,
                    int *imported) {
    if (imported) *imported = 0;
    if (!doc) return 0;
    count = selection_count(indices, count);
    msg_clear(doc->messages);
    status_clear(status, status_size);
    // The step is made before anything is read; a Document without a
    // Snapshot gets its first one from the first file instead. Without the
    // new step the files would go into the current Snapshot, changing a step
    // of the history that undo must be able to return to.
    if (current_snapshot(doc) && !snapshot_for_edit(doc, indices, count)) {
        status_printf(status, status_size, "%s", OUT_OF_MEMORY);
        return 0;
    }
    int32_t total = 0;
    int32_t pos = position;
    for (int i = 0; paths && i < path_count; i++) {
        int32_t result = import_one(doc, paths[i], pos, status, status_size, indices, count);
        if (!result) {
            if (imported) *imported = total;
            return 0;
        }
        total += result;
        // Advancing moves the position past what was just inserted, so the
        // files keep their order. A position below 0 means the end and stays
        // the end: adding the count to it (-1 + 1 = 0) would send the next file
        // to the front and scramble the very order advancing is for. The sum
        // saturates so that it never overflows.
        if (advance && pos >= 0) {
            int64_t next = static_cast<int64_t>(pos) + result;
            pos = next > INT32_MAX ? INT32_MAX : static_cast<int32_t>(next);
        }
    }
    if (imported) *imported = total;
    return 1;
}

int doc_import(Document *doc, const char *path, int position, char *status, int status_size,
               const int *indices, int count, int advance) {
    int imported = 0;
    const char *paths[1] = {path};
    if (!doc_importfiles(doc, paths, 1, position, status, status_size, indices, count, advance,
                         &imported))
        return 0;
    return imported;
}

int doc_paste(Document *doc, const char *text, int position, char *status, int status_size,
              const int *indices, int count) {
    if (!doc) return 0;
    count = selection_count(indices, count);
    msg_clear(doc->messages);

    // The text is read where it is: no second copy of what may be a whole chain.
    const char *pasted = text ? text : "";
    size_t length = strlen(pasted);
    // A large text is read, and its presets built, in bulk mode, as a file
    // is (objman_set_bulk).
    const bool bulk = length >= OBJMAN_BULK_BYTES && !objman_bulk(doc->objman);
    if (bulk) objman_set_bulk(doc->objman, 1);
    FP_DEFER(if (bulk) objman_set_bulk(doc->objman, 0));
    int multi = 0;
    PtrArray *lines = preset_parse_text(pasted, length, PASTE_PATH, doc->messages, &multi, doc->objman);
    if (!lines) {
        status_printf(status, status_size, "%s", msg_text(doc->messages));
        return 0;
    }

    int32_t result = 0;
    if (current_snapshot(doc)) {
        Preset *snapshot = snapshot_for_edit(doc, indices, count);
        if (!snapshot) {
            // Never fall back to the path of an empty Document here: that
            // would replace the whole document by the pasted presets.
            preset_free_lines(lines, multi);
            status_printf(status, status_size, "%s", OUT_OF_MEMORY);
            return 0;
        }
        result = insert_children(snapshot, lines, multi, position);
        if (!result) {
            const char *why = msg_text(doc->messages);
            status_printf(status, status_size, "%s", *why ? why : OUT_OF_MEMORY);
            return 0;
        }
    } else {
        Preset *preset = preset_new(lines, "", nullptr, multi, doc->objman, doc->base_dir);
        if (!preset) {
            // A preset that could not be built leaves its lists with us.
            preset_free_lines(lines, multi);
            status_printf(status, status_size, "%s", msg_text(doc->messages));
            return 0;
        }
        preset_adopt_lines(preset);
        if (!make_container(preset, "") || !snapshot_push(doc, preset, indices, count)) {
            status_printf(status, status_size, "%s", OUT_OF_MEMORY);
            return 0;
        }
        result = 1;
    }
    if (!result) return 0;
    doc->edited = 1;
    return 1;
}

int doc_getcopydata(Document *doc, const int *indices, int count, doc_copy_callback callback,
                    void *user) {
    if (!doc || !callback) return 0;
    Preset *current = current_snapshot(doc);
    if (!current) return 0;
    count = selection_count(indices, count);
    msg_clear(doc->messages);
    // The copy is written into an area of its own: written into the
    // Document's messages it stayed there after the callback, and the next
    // failed call reported the whole copied text as part of its status.
    MessageArea *copy = msg_new();
    if (!copy) {
        msg_out_of_memory(doc->messages);
        return 0;
    }
    FP_DEFER(msg_free(copy));
    CharStream *stream = stream_on_memory(copy);
    if (!stream) {
        msg_out_of_memory(doc->messages);
        return 0;
    }
    FP_DEFER(stream_free(stream));
    int32_t n = preset_child_count(current);
    for (int32_t i = 0; i < count; i++) {
        // Indices outside the children, or other than 0 for a single preset,
        // give no block and are skipped.
        Preset *block = n > 0 ? preset_child(current, indices[i]) : (indices[i] == 0 ? current : nullptr);
        if (block && !preset_write_block(block, stream)) return 0;
    }
    callback(user, msg_text(copy));
    return 1;
}
