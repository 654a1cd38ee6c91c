// Field accessors: four exports per field (current getter, child getter,
// selection getter, setter), stamped out of the field table. Each row binds a
// key, a kind and a default to one getter and one setter over a Preset; the
// shapes below do the rest, so a row cannot get one of its four exports wrong.
#include <math.h>
#include <stdint.h>
#include <string.h>

#include "core/mem.h"
#include "core/msg.h"
#include "core/parray.h"
#include "core/scope.h"
#include "doc/document.h"
#include "preset/preset.h"
#include "preset/writer.h"

namespace {

enum Kind { INT, REAL, BOOL, TEXT };
enum Special { PLAIN, NAME, NOTES, RUN_FROM, RUN_TO, OUT2_AMPLITUDE, RESETS_TIMES };

template <Kind K> struct KindOps;

// Integer and boolean fields share the int type and its sentinels; they
// differ only in how the key is read and written.
struct IntSentinels {
    using T = int;
    static T no_current() { return INT32_MIN; }
    static T no_child() { return -1; }
    static bool same(T a, T b) { return a == b; }
    static bool missing(T) { return false; }
};

template <> struct KindOps<INT> : IntSentinels {
    static T read(Preset *p, const char *key, T def) { return preset_get_int(p, key, def); }
    static int write(Preset *p, const char *key, T v, const int32_t *ix, int32_t n) {
        return preset_apply_int(p, key, v, ix, n);
    }
};

template <> struct KindOps<BOOL> : IntSentinels {
    static T read(Preset *p, const char *key, T def) { return preset_get_bool(p, key, def); }
    static int write(Preset *p, const char *key, T v, const int32_t *ix, int32_t n) {
        return preset_apply_bool(p, key, v, ix, n);
    }
};

template <> struct KindOps<REAL> {
    using T = double;
    static T read(Preset *p, const char *key, T def) { return sat_double(preset_get_real(p, key, def)); }
    static int write(Preset *p, const char *key, T v, const int32_t *ix, int32_t n) {
        return preset_apply_real(p, key, v, ix, n);
    }
    static T no_current() { return NAN; }
    static T no_child() { return -1.0; }
    // A NaN on either side counts as a difference.
    static bool same(T a, T b) { return a == b; }
    static bool missing(T) { return false; }
};

template <> struct KindOps<TEXT> {
    using T = const char *;
    static T read(Preset *p, const char *key, T def) { return preset_get_text(p, key, def); }
    static int write(Preset *p, const char *key, T v, const int32_t *ix, int32_t n) {
        return preset_apply_string(p, key, v, ix, n);
    }
    static T no_current() { return nullptr; }
    static T no_child() { return nullptr; }
    // A null text counts as a difference.
    static bool same(T a, T b) { return a && b && strcmp(a, b) == 0; }
    static bool missing(T v) { return v == nullptr; }
};

// The read and write of a row: the kind's typed access, or a special one.
template <Kind K, Special S> struct FieldOps {
    using T = typename KindOps<K>::T;
    static T get(Preset *p, const char *key, T def) { return KindOps<K>::read(p, key, def); }
    static int set(Preset *p, const char *key, T v, const int32_t *ix, int32_t n) {
        return KindOps<K>::write(p, key, v, ix, n);
    }
};

// The name and the three cached texts have reads and writes of their own
// (the name is derived from the path, the texts are cached in the preset).
template <const char *(*Get)(Preset *), int (*Set)(Preset *, const char *, const int32_t *, int32_t)>
struct OwnTextOps {
    static const char *get(Preset *p, const char *, const char *) { return Get(p); }
    static int set(Preset *p, const char *, const char *v, const int32_t *ix, int32_t n) {
        return Set(p, v, ix, n);
    }
};

template <> struct FieldOps<TEXT, NAME> : OwnTextOps<preset_name, preset_set_name> {};
template <> struct FieldOps<TEXT, NOTES> : OwnTextOps<preset_notes, preset_set_notes> {};
template <> struct FieldOps<TEXT, RUN_FROM> : OwnTextOps<preset_run_from, preset_set_run_from> {};
template <> struct FieldOps<TEXT, RUN_TO> : OwnTextOps<preset_run_to, preset_set_run_to> {};

// Out2_Amplitude falls back to whatever the Out1_Amplitude getter gives.
template <> struct FieldOps<REAL, OUT2_AMPLITUDE> {
    static double get(Preset *p, const char *key, double def) {
        if (preset_find(p, key, 1)) return KindOps<REAL>::read(p, key, def);
        return KindOps<REAL>::read(p, "Out1_Amplitude", 5);
    }
    static int set(Preset *p, const char *key, double v, const int32_t *ix, int32_t n) {
        return KindOps<REAL>::write(p, key, v, ix, n);
    }
};

// The timing keys make the cached run times stale.
template <Kind K> struct FieldOps<K, RESETS_TIMES> {
    using T = typename KindOps<K>::T;
    static T get(Preset *p, const char *key, T def) { return KindOps<K>::read(p, key, def); }
    static int set(Preset *p, const char *key, T v, const int32_t *ix, int32_t n) {
        p->total_time = 0;
        preset_clear_child_times(p);
        return KindOps<K>::write(p, key, v, ix, n);
    }
};

template <Kind K> using Getter = typename KindOps<K>::T (*)(Preset *);
template <Kind K> using Setter = int (*)(Preset *, typename KindOps<K>::T, const int32_t *, int32_t);

template <Kind K> typename KindOps<K>::T shape_current(Document *doc, Getter<K> get) {
    Preset *p = current_snapshot(doc);
    return p ? get(p) : KindOps<K>::no_current();
}

template <Kind K> typename KindOps<K>::T shape_child(Document *doc, int index, Getter<K> get) {
    Preset *p = current_snapshot(doc);
    if (!p) return KindOps<K>::no_child();
    if (!preset_is_container(p)) return get(p);
    Preset *child = preset_child(p, index);
    return child ? get(child) : KindOps<K>::no_child();
}

template <Kind K>
typename KindOps<K>::T shape_selection(Document *doc, const int *indices, int count, Getter<K> get) {
    using Ops = KindOps<K>;
    Preset *p = current_snapshot(doc);
    if (!p || count <= 0 || !indices || !preset_is_container(p)) return Ops::no_current();
    Preset *first_child = preset_child(p, indices[0]);
    if (!first_child) return Ops::no_current();
    typename Ops::T first = get(first_child);
    if (Ops::missing(first)) return Ops::no_current();
    for (int i = 1; i < count; i++) {
        Preset *child = preset_child(p, indices[i]);
        typename Ops::T v = child ? get(child) : Ops::no_child();
        if (!Ops::same(first, v)) return Ops::no_current();
    }
    return first;
}

template <Kind K>
int shape_set(Document *doc, typename KindOps<K>::T value, const int *indices, int count, Setter<K> set,
              int notes) {
    // A null text has no line to become; refuse it before making a step.
    if (KindOps<K>::missing(value) || !doc) return 0;
    char *safe = nullptr;
    FP_DEFER(safe_free(safe));
    if constexpr (K == TEXT) {
        // A text is stored as it reads back after a save, so that it can
        // never end its line and become other settings or block markers:
        // in a one-line field a CR or LF becomes a blank and a double quote
        // an apostrophe; in the notes a quote becomes an apostrophe and a
        // line that would read as a setting gets a blank in front.
        if (notes ? !notes_are_safe(value) : !text_is_one_line(value)) {
            safe = notes ? notes_safe_copy(value) : text_one_line_copy(value);
            if (!safe) return msg_out_of_memory(doc->messages);
            value = safe;
        }
    } else {
        (void)notes;
    }
    count = selection_count(indices, count);
    Preset *copy = snapshot_for_edit(doc, indices, count);
    if (!copy) return 0;
    if (!set(copy, value, indices, count)) return 0;
    doc->edited = 1;
    return 1;
}

}  // namespace

#define FP_FIELD(cur, at, children, setter, key, kind, def, special)                                  \
    static KindOps<kind>::T cur##_get(Preset *p) { return FieldOps<kind, special>::get(p, key, def); } \
    static int cur##_put(Preset *p, KindOps<kind>::T v, const int32_t *ix, int32_t n) {                \
        return FieldOps<kind, special>::set(p, key, v, ix, n);                                         \
    }                                                                                                  \
    extern "C" FP_API KindOps<kind>::T cur(Document *doc) { return shape_current<kind>(doc, cur##_get); } \
    extern "C" FP_API KindOps<kind>::T at(Document *doc, int index) {                                  \
        return shape_child<kind>(doc, index, cur##_get);                                               \
    }                                                                                                  \
    extern "C" FP_API KindOps<kind>::T children(Document *doc, const int *indices, int count) {        \
        return shape_selection<kind>(doc, indices, count, cur##_get);                                  \
    }                                                                                                  \
    extern "C" FP_API int setter(Document *doc, KindOps<kind>::T value, const int *indices, int count) { \
        return shape_set<kind>(doc, value, indices, count, cur##_put, special == NOTES);               \
    }
#include "doc/field_table.def"
#undef FP_FIELD

extern "C" FP_API int doc_repeatchain(Document *doc) {
    Preset *p = current_snapshot(doc);
    return p ? compute_repeat_chain(p) : 0;
}

// Sets the count on the preset itself (not its children); it reaches the file
// at the next save. Unlike the field setters it leaves the edited flag alone.
extern "C" FP_API int doc_setrepeatchain(Document *doc, int count, const int *indices, int n) {
    n = selection_count(indices, n);
    Preset *copy = snapshot_for_edit(doc, indices, n);
    if (!copy) return 0;
    return preset_set_repeat_chain(copy, count);
}
