// Children operations on the current preset (count, delete, move one place
// up or down, each deletion or move one undoable step) and the enumeration of
// preset names the host fills its list from.
#include <stdint.h>

#include "core/mem.h"
#include "core/msg.h"
#include "core/pseq.h"
#include "core/scope.h"
#include "doc/document.h"
#include "freqpreset.h"
#include "preset/preset.h"

// Opaque to hosts. The names handed out are pooled in the Document; the
// enumerator owns nothing but itself.
struct NameEnumerator {
    Document *document;       // the Document that was asked; not used after creation
    int32_t position;         // next child to name
    int32_t has_children;     // the enumerated preset is a container
    const char *pending_name; // a single preset's name until it is handed out
    Preset *preset;           // the Snapshot current when the enumeration began
};

namespace {

// Moves the selected children of a container with n > 0 children one place;
// 0 when memory runs out for an exchange.
typedef int (*MoveStep)(Preset *container, const int *indices, int32_t count, int32_t n);

int move_up_step(Preset *container, const int *indices, int32_t count, int32_t n) {
    for (int32_t i = 0; i < count; i++) {
        int32_t v = indices[i];
        // v <= i exactly when entries 0..i are the positions 0..i: a block
        // already at the top stays there.
        if (v <= i || v >= n) continue;
        if (!pseq_swap(&container->children, v - 1, v)) return 0;
    }
    return 1;
}

int move_down_step(Preset *container, const int *indices, int32_t count, int32_t n) {
    // k counts the entries seen from the back, so a block already at the
    // bottom stays there.
    int32_t k = 0;
    for (int32_t i = count - 1; i >= 0; i--, k++) {
        int32_t v = indices[i];
        if (v >= 0 && v < n - k - 1 && !pseq_swap(&container->children, v, v + 1)) return 0;
    }
    return 1;
}

// A step that changes the children one by one keeps the sequence it began
// with (holding it once more costs nothing until the step changes it), and
// when memory runs out halfway puts it back: the step is taken back whole.
void children_put_back(Preset *container, PtrSeq **kept) {
    pseq_release(container->children);
    container->children = *kept;
    *kept = nullptr;
}

// The frame of both moves: a new Snapshot, nothing to move in without
// children (the Snapshot stays), the edited flag once the step has run.
int move_children(Document *doc, const int *indices, int count, MoveStep step) {
    count = selection_count(indices, count);
    Preset *copy = snapshot_for_edit(doc, indices, count);
    int32_t n = preset_child_count(copy);   // 0 without a Snapshot and for a single preset
    if (n == 0) return 0;
    PtrSeq *kept = pseq_share(copy->children);
    FP_DEFER(pseq_release(kept));
    if (!step(copy, indices, count, n)) {
        children_put_back(copy, &kept);
        msg_out_of_memory(doc->messages);
        return 0;
    }
    doc->edited = 1;
    return 1;
}

}  // namespace

int doc_childrencount(Document *doc) {
    return preset_child_count(current_snapshot(doc));
}

int doc_deletechildren(Document *doc, const int *indices, int count) {
    count = selection_count(indices, count);
    Preset *copy = snapshot_for_edit(doc, indices, count);
    if (!copy) return 0;
    copy->total_time = 0;
    if (!preset_is_container(copy)) return 0;
    int32_t n = preset_child_count(copy);
    PtrSeq *kept = pseq_share(copy->children);
    FP_DEFER(pseq_release(kept));
    // From the back, so the smaller positions of an ascending selection stay
    // valid while the list closes up behind each removal. A removed child
    // keeps its line list: it is the ObjMan's, and older Snapshots hold it.
    for (int32_t i = count - 1; i >= 0; i--) {
        int32_t v = indices[i];
        if (v < 0 || v >= n) return 0;   // the deletions made before stay
        if (!pseq_remove(&copy->children, v)) {
            children_put_back(copy, &kept);
            msg_out_of_memory(doc->messages);
            return 0;
        }
    }
    copy->changed = 1;
    doc->edited = 1;
    return 1;
}

int doc_move_up(Document *doc, const int *indices, int count) {
    return move_children(doc, indices, count, move_up_step);
}

int doc_move_down(Document *doc, const int *indices, int count) {
    return move_children(doc, indices, count, move_down_step);
}

NameEnumerator *doc_enum_names(Document *doc) {
    NameEnumerator *e = static_cast<NameEnumerator *>(safe_calloc(1, sizeof(NameEnumerator)));
    if (!e) return nullptr;
    e->document = doc;
    e->preset = current_snapshot(doc);
    if (e->preset) {
        e->has_children = preset_is_container(e->preset);
        if (!e->has_children) e->pending_name = preset_name(e->preset);
    }
    return e;
}

const char *enum_next(NameEnumerator *e) {
    if (!e || !e->preset) return nullptr;
    if (!e->has_children) {
        const char *name = e->pending_name;
        e->pending_name = nullptr;
        return name;
    }
    if (e->position >= preset_child_count(e->preset)) return nullptr;
    Preset *child = preset_child(e->preset, e->position);
    if (!child) return nullptr;
    e->position++;
    return preset_name(child);
}

void enum_free(NameEnumerator *e) {
    safe_free(e);
}
