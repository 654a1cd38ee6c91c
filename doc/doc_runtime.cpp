// Run-time exports: the total time of the current preset, of one child or of
// a selection, as a number of seconds or as display text.
#include "doc/document.h"
#include "freq/runtime.h"
#include "preset/objman.h"
#include "preset/preset.h"

// The preset a child-indexed export works on: the child of a preset with
// children, or a preset without children (also a container whose children
// were all deleted) itself whatever the index.
static Preset *runtime_target(Document *doc, int index) {
    Preset *p = current_snapshot(doc);
    if (!p || preset_child_count(p) == 0) return p;
    return preset_child(p, index);
}

static char *runtime_into(Preset *p, char *buffer, const char *prefix) {
    if (!p || !buffer) return nullptr;
    return runtime_text(p, compute_total_time(p, 0), prefix, buffer);
}

// The display text of t seconds of p, pooled in the Document.
static const char *time_pooled(Document *doc, Preset *p, freal t) {
    char buffer[RUNTIME_TEXT_SIZE];
    return objman_intern(doc->objman, runtime_text(p, t, "", buffer));
}

static const char *runtime_pooled(Document *doc, Preset *p) {
    return p ? time_pooled(doc, p, compute_total_time(p, 0)) : nullptr;
}

extern "C" {

FP_API double doc_runtime(Document *doc) {
    Preset *p = current_snapshot(doc);
    return p ? sat_double(compute_total_time(p, 0)) : -1;
}

FP_API char *doc_runtimestr(Document *doc, char *buffer) {
    return runtime_into(current_snapshot(doc), buffer, "forever ");
}

FP_API char *doc_runtimestr_at(Document *doc, char *buffer, int index) {
    return runtime_into(runtime_target(doc, index), buffer, "forever ");
}

FP_API const char *doc_time(Document *doc) {
    return runtime_pooled(doc, current_snapshot(doc));
}

FP_API const char *doc_timeat(Document *doc, int index) {
    return runtime_pooled(doc, runtime_target(doc, index));
}

FP_API const char *doc_timechildren(Document *doc, const int *indices, int count) {
    Preset *p = current_snapshot(doc);
    freal sum = 0;
    if (!p || count < 0 || (count > 0 && !indices)) return nullptr;
    if (!runtime_children_total(p, indices, count, &sum)) return nullptr;
    return time_pooled(doc, p, sum);
}

}  // extern "C"
