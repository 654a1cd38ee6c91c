// Key-level access: reads follow Base_Preset the way preset_find does, so
// what is shown as inherited is what every typed read would take; writes go
// through the same snapshot step as the field setters.
#include "doc/doc_keys.h"

#include <string.h>

#include <algorithm>

#include "core/hash.h"
#include "core/mem.h"
#include "core/msg.h"
#include "core/parray.h"
#include "core/pool.h"
#include "core/scope.h"
#include "doc/document.h"
#include "freq/entry.h"
#include "freq/expand.h"
#include "preset/preset.h"

namespace {

const char KEY_BASE[] = "Base_Preset";
const char KEY_PROGRAM[] = "Loaded_Frequencies";
const char KEY_REPEAT_CHAIN[] = "Repeat_Chain";

// Base presets are few; a chain of them longer than this is a loop that the
// library's own search would also stop in.
enum { BASE_DEPTH_LIMIT = 64 };

// The presets a key search passes through, each with the Base_Preset text
// that led to it ("" for the target itself). Stops at a base already seen.
struct BaseWalk {
    Preset *preset[BASE_DEPTH_LIMIT + 1];
    const char *name[BASE_DEPTH_LIMIT + 1];
    int count = 0;
};

void walk_bases(Preset *target, BaseWalk &walk) {
    walk.preset[0] = target;
    walk.name[0] = "";
    walk.count = 1;
    // Without a base directory no base is ever looked up (preset_find).
    if (!target->base_dir) return;
    Preset *at = target;
    while (walk.count <= BASE_DEPTH_LIMIT) {
        const char *name = preset_get_string(at, KEY_BASE, 0);
        Preset *base = name ? preset_base(at) : nullptr;
        if (!base) return;
        for (int i = 0; i < walk.count; i++)
            if (walk.preset[i] == base) return;
        walk.preset[walk.count] = base;
        walk.name[walk.count] = name;
        walk.count++;
        at = base;
    }
}

int status_fail(char *status, int status_size, const char *text) {
    status_printf(status, status_size, "%s", text);
    return 0;
}

bool has_line_breaker(const char *text) { return strpbrk(text, "\"\r\n") != nullptr; }

// A change is made on a copy of the current Snapshot that becomes a step
// only once the change is whole (push_step): pushing a step cuts the steps
// that could be redone, which a change that then fails must not lose. A
// copy left unpushed stays in the ObjMan until doc_free, as a cut step does.
Preset *edit_copy(Document *doc) {
    Preset *copy = snapshot_copy(current_snapshot(doc));
    if (!copy) msg_out_of_memory(doc->messages);
    return copy;
}

int push_step(Document *doc, Preset *copy, const int *indices, int count) {
    if (snapshot_push(doc, copy, indices, count)) return 1;
    msg_out_of_memory(doc->messages);
    return 0;
}

bool selection_in_range(Preset *current, const int *indices, int count) {
    if (!preset_is_container(current)) return true;
    int32_t n = preset_child_count(current);
    for (int i = 0; i < count; i++)
        if (indices[i] < 0 || indices[i] >= n) return false;
    return true;
}

// The chain count is cached on the presets; after its key changes the stored
// lines decide again (stored_repeat_chain).
void forget_repeat_chain(Preset *copy, const int *indices, int count) {
    copy->repeat_chain = -1;
    for (int i = 0; i < count && preset_is_container(copy); i++) {
        Preset *child = preset_child(copy, indices[i]);
        if (child) child->repeat_chain = -1;
    }
}

void forget_times(Preset *copy) {
    copy->total_time = 0;
    copy->program_time = 0;
    preset_clear_child_times(copy);
}

Preset *doc_key_target(Document *doc, int index) {
    Preset *current = current_snapshot(doc);
    if (!current || !preset_is_container(current) || index < 0) return current;
    return preset_child(current, index);
}

}  // namespace

int doc_key_lookup(Document *doc, int index, const char *key, int inherit, KeyValue *out) {
    *out = KeyValue{key, nullptr, KEY_ABSENT, nullptr};
    Preset *target = doc_key_target(doc, index);
    if (!target || !key) return 0;
    BaseWalk walk;
    walk.preset[0] = target;
    walk.name[0] = "";
    walk.count = 1;
    // A base's own Base_Preset only steers the search; it is never inherited.
    if (inherit && strcmp(key, KEY_BASE) != 0) walk_bases(target, walk);
    for (int i = 0; i < walk.count; i++) {
        const char *text = preset_get_string(walk.preset[i], key, 0);
        if (!text) continue;
        *out = KeyValue{key, text, i == 0 ? KEY_OWN : KEY_INHERITED, i == 0 ? nullptr : walk.name[i]};
        return 1;
    }
    return 0;
}

int doc_key_values(Document *doc, int index, key_value_visitor visit, void *user) {
    Preset *target = doc_key_target(doc, index);
    if (!target) return 0;
    BaseWalk walk;
    walk_bases(target, walk);
    HashTable *seen = hash_new(0);
    PtrArray *values = parray_new_ptrs(0);
    PtrArray *origin = parray_new_ptrs(0);   // index into walk, parallel to values
    auto release = make_scope_guard([&] {
        hash_free(seen);
        parray_free(values);
        parray_free(origin);
    });
    if (!seen || !values || !origin) return msg_out_of_memory(doc->messages);
    for (int i = 0; i < walk.count; i++) {
        PtrArray *own = preset_sorted_values(walk.preset[i]);
        if (!own) return msg_out_of_memory(doc->messages);
        for (int32_t j = 0; j < parray_count(own); j++) {
            PresetValue *value = static_cast<PresetValue *>(parray_get(own, j));
            if (i > 0 && strcmp(value->key, KEY_BASE) == 0) continue;
            if (hash_get(seen, value->key)) continue;
            if (hash_put(seen, value->key, value) == -1 || parray_add(values, value) < 0 ||
                parray_add(origin, reinterpret_cast<void *>(static_cast<intptr_t>(i))) < 0)
                return msg_out_of_memory(doc->messages);
        }
    }
    // Sorted by position, so that equal ranks keep their order.
    int32_t n = parray_count(values);
    PtrArray *order = parray_new_ptrs(n);
    if (!order) return msg_out_of_memory(doc->messages);
    auto release_order = make_scope_guard([&] { parray_free(order); });
    // parray_new_ptrs(n) holds n slots already.
    void **slots = static_cast<void **>(parray_data(order));
    for (int32_t j = 0; j < n; j++) slots[j] = reinterpret_cast<void *>(static_cast<intptr_t>(j));
    std::stable_sort(slots, slots + n, [&](void *a, void *b) {
        const PresetValue *va = static_cast<PresetValue *>(parray_get(values, (int32_t)(intptr_t)a));
        const PresetValue *vb = static_cast<PresetValue *>(parray_get(values, (int32_t)(intptr_t)b));
        return value_compare(va, vb) < 0;
    });
    for (int32_t j = 0; j < n; j++) {
        int32_t at = (int32_t)(intptr_t)slots[j];
        PresetValue *value = static_cast<PresetValue *>(parray_get(values, at));
        int i = (int)(intptr_t)parray_get(origin, at);
        const char *text = preset_get_string(walk.preset[i], value->key, 0);
        if (!text) return msg_out_of_memory(doc->messages);
        KeyValue kv{value->key, text, i == 0 ? KEY_OWN : KEY_INHERITED, i == 0 ? nullptr : walk.name[i]};
        visit(user, &kv);
    }
    return 1;
}

int doc_key_lines(Document *doc, int index, key_line_visitor visit, void *user) {
    Preset *target = doc_key_target(doc, index);
    if (!target) return 0;
    PtrArray *own = preset_sorted_values(target);
    if (!own) return msg_out_of_memory(doc->messages);
    for (int32_t j = 0; j < parray_count(own); j++) {
        PresetValue *value = static_cast<PresetValue *>(parray_get(own, j));
        for (int32_t i = 0; i < parray_count(value->lines); i++) {
            const char *line = static_cast<const char *>(parray_get(value->lines, i));
            // Every lone CR or LF may grow to two bytes.
            size_t size = 2 * (line ? strlen(line) : 0) + 1;
            char *text = static_cast<char *>(safe_malloc(size));
            if (!text) return msg_out_of_memory(doc->messages);
            value_text(value, i, text, text + size, 0);
            visit(user, value->key, text);
            safe_free(text);
        }
    }
    return 1;
}

int doc_key_check(const char *key, const char *text, char *status, int status_size) {
    if (!key || !*key || strchr(key, '=') || has_line_breaker(key))
        return status_fail(status, status_size, "A key must be non-empty, without '=', '\"', CR or LF");
    if (!text || has_line_breaker(text)) {
        status_printf(status, status_size, "The value of %s cannot hold '\"', CR or LF", key);
        return 0;
    }
    if (strcmp(key, KEY_PROGRAM) != 0) return 1;
    // Each piece is parsed as the expansion parses it: blank pieces and
    // comments left out, the "=180" mark dropped. Only whether it parses is
    // asked here, so the dwell it carries does not matter.
    size_t length = strlen(text);
    char *piece = static_cast<char *>(safe_malloc(length + 1));
    char *kept = static_cast<char *>(safe_malloc(length + 1));
    StringPool *pool = pool_new();
    MessageArea *area = msg_new();
    auto release = make_scope_guard([&] {
        safe_free(piece);
        safe_free(kept);
        pool_free(pool);
        msg_free(area);
    });
    if (!piece || !kept || !pool || !area) return status_fail(status, status_size, OUT_OF_MEMORY);
    int position = 0;
    for (const char *at = text;; ) {
        const char *comma = strchr(at, ',');
        size_t n = comma ? (size_t)(comma - at) : strlen(at);
        memcpy(piece, at, n);
        piece[n] = 0;
        position++;
        if (!is_blank_or_comment(piece)) {
            drop_default_dwell(piece, kept, length + 1);
            msg_clear(area);
            FreqEntry *entry = freq_entry_parse(kept, 180, pool, area);
            if (!entry) {
                char *reason = msg_text(area);
                size_t r = reason ? strlen(reason) : 0;
                while (r > 0 && (reason[r - 1] == '\n' || reason[r - 1] == '\r')) reason[--r] = 0;
                status_printf(status, status_size, "Entry %d \"%s\" of %s does not parse: %s", position, piece,
                              KEY_PROGRAM, r ? reason : "not an entry");
                return 0;
            }
            freq_entry_free(entry);
        }
        if (!comma) break;
        at = comma + 1;
    }
    return 1;
}

int doc_key_set(Document *doc, const char *key, const char *text, const int *indices, int count,
                char *status, int status_size) {
    if (!doc_key_check(key, text, status, status_size)) return 0;
    count = selection_count(indices, count);
    Preset *current = current_snapshot(doc);
    if (!current) return status_fail(status, status_size, "No preset");
    if (!selection_in_range(current, indices, count)) return status_fail(status, status_size, "No such child");
    Preset *copy = edit_copy(doc);
    if (!copy || !preset_apply_string(copy, key, text, indices, count))
        return status_fail(status, status_size, OUT_OF_MEMORY);
    forget_times(copy);
    if (strcmp(key, KEY_REPEAT_CHAIN) == 0) forget_repeat_chain(copy, indices, count);
    if (!push_step(doc, copy, indices, count)) return status_fail(status, status_size, OUT_OF_MEMORY);
    doc->edited = 1;
    return 1;
}

int doc_key_remove(Document *doc, const char *const *keys, int key_count, const int *indices, int count,
                   char *status, int status_size) {
    count = selection_count(indices, count);
    Preset *current = current_snapshot(doc);
    if (!current) return status_fail(status, status_size, "No preset");
    if (!keys || key_count <= 0) return 1;
    if (!selection_in_range(current, indices, count)) return status_fail(status, status_size, "No such child");
    Preset *copy = edit_copy(doc);
    if (!copy) return status_fail(status, status_size, OUT_OF_MEMORY);
    const int container = preset_is_container(copy);
    const int targets = container ? count : 1;
    for (int t = 0; t < targets; t++) {
        // A child shared with older Snapshots is copied before it changes.
        Preset *p = container ? preset_child_for_edit(copy, indices[t]) : copy;
        for (int k = 0; p && k < key_count; k++)
            if (keys[k] && !preset_remove_key(p, keys[k])) p = nullptr;
        if (!p) return status_fail(status, status_size, OUT_OF_MEMORY);
        // The cached texts of a preset are taken from its values on next use.
        p->name_cache = p->notes_cache = p->run_from_cache = p->run_to_cache = nullptr;
    }
    copy->changed = 1;
    forget_times(copy);
    for (int k = 0; k < key_count; k++)
        if (keys[k] && strcmp(keys[k], KEY_REPEAT_CHAIN) == 0) forget_repeat_chain(copy, indices, count);
    if (!push_step(doc, copy, indices, count)) return status_fail(status, status_size, OUT_OF_MEMORY);
    doc->edited = 1;
    return 1;
}
