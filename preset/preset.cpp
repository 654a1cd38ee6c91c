// The preset store: a preset keeps the lines of its file verbatim and files
// each under its key; values are read from the last line of a key on demand.
// A set never edits a line: it drops the key's value and adds one new line
// in canonical form, so older snapshots that share the old value stay valid.
#include "preset/preset.h"

#include <float.h>
#include <math.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>

#include "core/hash.h"
#include "core/mem.h"
#include "core/msg.h"
#include "core/parray.h"
#include "core/pool.h"
#include "core/scope.h"
#include "core/pseq.h"
#include "preset/keys.h"
#include "preset/objman.h"
#include "preset/reader.h"

const char MISSING_PRESET[] = "Missing preset";

static const char KEY_BASE[] = "Base_Preset";
static const char KEY_NAME[] = "PresetName";

// Lines of set operations up to this size are formatted on the stack; longer
// ones (a notes text, say) get a heap buffer of their exact size, so no line
// is ever cut.
enum { SET_LINE_STACK = 1024 };

static int out_of_memory(Preset *preset) {
    msg_append(preset->messages, OUT_OF_MEMORY);
    return 0;
}

// The low 32 bits of a 64-bit number as a signed 32-bit number, computed
// without relying on an out-of-range narrowing.
static int32_t low_32_bits(int64_t x) {
    uint32_t u = static_cast<uint32_t>(static_cast<uint64_t>(x) & 0xFFFFFFFFu);
    if (u <= static_cast<uint32_t>(INT32_MAX)) return static_cast<int32_t>(u);
    return -static_cast<int32_t>(UINT32_MAX - u) - 1;
}

static void drop_sorted_values(Preset *preset) {
    parray_free(preset->sorted_values);
    preset->sorted_values = nullptr;
}

// A child that container did not build belongs to an older Snapshot as well.
static int child_is_shared(const Preset *container, const Preset *child) {
    return child->owner && child->owner != container;
}

// ---- Lines and keys -------------------------------------------------------

// The last line of a value and the text after its first "=", or null.
static const char *last_value_text(PresetValue *value) {
    if (!value) return nullptr;
    int32_t n = parray_count(value->lines);
    if (n == 0) return nullptr;
    const char *line = static_cast<const char *>(parray_get(value->lines, n - 1));
    if (!line) return nullptr;
    const char *equals = strchr(line, '=');
    return equals ? equals + 1 : nullptr;
}

// The values table reads a value's key as the record's first member.
static_assert(offsetof(PresetValue, key) == 0, "a value begins with its key");

// A new value of key (pooled) in preset. Nearly every key of a preset has
// one line. A value read from a large file holds it in the line's own slot
// of the preset's list (shared_line): on a chain whose lines all differ, a
// value a line, a room of its own was a word a line. Any other value gets
// room for its first line beside the ObjMan's small records.
static PresetValue *value_make(const char *key, Preset *preset, void *const *shared_line) {
    void **room = nullptr;
    if (!shared_line) {
        room = static_cast<void **>(arena_alloc(&preset->objman->records, sizeof(void *), alignof(void *), 0));
        if (!room) {
            msg_append(preset->messages, OUT_OF_MEMORY);
            return nullptr;
        }
    }
    // The record is the ObjMan's (it reports its own failure); the free hook
    // gives back only what the lists allocated.
    PresetValue *value = static_cast<PresetValue *>(objman_new_record(preset->objman, PRESET_VALUE));
    if (!value) return nullptr;
    if (shared_line)
        parray_init_shared(value->lines, shared_line);
    else
        parray_init_embedded(value->lines, room, 1);
    value->key = key;
    value->preset = preset;
    return value;
}

PresetValue *value_new(const char *key, Preset *preset) {
    if (!key || !preset) return nullptr;
    return value_make(key, preset, nullptr);
}

void value_free(PresetValue *value) {
    if (!value) return;
    parray_free(value->lines);   // what the list allocated; it lives in the value's record
    // The record itself is the ObjMan's memory and goes with it; the
    // expanded entries are its preset's.
}

// A value's address keys its entries: value records come from the ObjMan's
// arena, which never hands an address out twice, so a value freed and one
// made later never meet in the table.
PtrArray *value_frequencies(const PresetValue *value) {
    const Preset *preset = value ? value->preset : nullptr;
    if (!preset) return nullptr;
    if (preset->expanded_value == value) return preset->expanded_entries;
    if (!preset->expansions) return nullptr;
    return static_cast<PtrArray *>(hash_get(preset->expansions, reinterpret_cast<const char *>(value)));
}

int value_keep_frequencies(PresetValue *value, PtrArray *entries) {
    Preset *preset = value ? value->preset : nullptr;
    if (!preset || !entries) return 0;
    // Nearly every preset expands one list: it costs no allocation.
    if (!preset->expanded_value) {
        preset->expanded_value = value;
        preset->expanded_entries = entries;
        return 1;
    }
    if (!preset->expansions) {
        preset->expansions = hash_new(0);
        if (!preset->expansions) return 0;
        hash_set_identity_keys(preset->expansions);
    }
    return hash_put(preset->expansions, reinterpret_cast<const char *>(value), entries) != -1;
}

// preset_add_line with the record of the line's key when the caller has it
// (known, as the reader noted it): the line's text is then not looked at.
// slot: the line's slot in a list that a new value may share (value_make),
// or null.
static int add_line(Preset *preset, const char *line, KeyRecord *known, void *const *slot) {
    if (!preset || !line || !preset->values) return 0;
    const char *key;
    size_t length;
    KeyRecord *record;
    // A record's hash is the values' own only in a table that is not mixed,
    // and its record is this document's only when the pool is the ObjMan's.
    if (known && (preset->pool != objman_pool(preset->objman) || preset->values->mixed_hash)) known = nullptr;
    if (known) {
        record = known;
        key = known->key;
        length = known->length;
    } else {
        // The key as line_key gives it: the text up to the first "=" (a
        // continuation line of the notes has none), cut to KEY_LIMIT - 1.
        std::string_view name = line_key_of(line, 0);
        if (!name.data()) name = NOTES_KEY;
        length = name.size() < KEY_LIMIT - 1 ? name.size() : KEY_LIMIT - 1;
        key = name.data();
        // The document's record of the key gives what orders a new value and
        // the key's hash in the values (whose table is never mixed); one probe
        // then finds the key's value or the bucket a new one takes. The key is
        // interned (the pool is another table) only for a new value.
        record = preset->pool == objman_pool(preset->objman) && !preset->values->mixed_hash
                     ? key_record(preset->objman, key, length)
                     : nullptr;
    }
    uint32_t hash = record ? record->string_hash : hash_of_n(preset->values, key, length);
    int32_t bucket = hash_record_find(preset->values, key, length, hash);
    if (bucket < 0) return out_of_memory(preset);
    PresetValue *value = static_cast<PresetValue *>(hash_record_at(preset->values, bucket));
    if (!value) {
        const char *pooled = record ? record->pooled : nullptr;
        if (!pooled) {
            pooled = pool_intern_n(preset->pool, key, length);
            if (!pooled) return out_of_memory(preset);
            if (record) record->pooled = pooled;
        }
        value = value_make(pooled, preset, slot);
        if (!value) return 0;
        if (!hash_record_fill(preset->values, bucket, value)) return out_of_memory(preset);
        drop_sorted_values(preset);
        if (slot) return 1;   // it holds the line already
    }
    if (parray_add(value->lines, line) < 0) return out_of_memory(preset);
    return 1;
}

int preset_add_line(Preset *preset, const char *line) { return add_line(preset, line, nullptr, nullptr); }

// ---- Building and destroying ---------------------------------------------

static void free_preset_hook(void *object) { preset_free(static_cast<Preset *>(object)); }

static void free_value_hook(void *object) { value_free(static_cast<PresetValue *>(object)); }

static void free_map_hook(void *object) { hash_free(static_cast<HashTable *>(object)); }

ObjMan *preset_objman_new(void) {
    ObjMan *objman = objman_new();
    if (!objman) return nullptr;
    if (!objman_add_type(objman, PRESET_PRESET, free_preset_hook) ||
        !objman_add_record_type(objman, PRESET_VALUE, free_value_hook, sizeof(PresetValue), alignof(PresetValue)) ||
        !objman_add_type(objman, PRESET_MAP, free_map_hook)) {
        objman_free(objman);
        return nullptr;
    }
    HashTable *map = hash_new(0);
    if (!map) {
        objman_free(objman);
        return nullptr;
    }
    if (!objman_add(objman, PRESET_MAP, map)) {
        // A refused registration leaves the map with us (see objman_add).
        hash_free(map);
        objman_free(objman);
        return nullptr;
    }
    return objman;
}

Preset *preset_new(PtrArray *lines, const char *path, HashTable *variables, int is_container,
                   ObjMan *objman, const char *base_dir) {
    if (!objman) return nullptr;
    MessageArea *messages = objman_messages(objman);
    Preset *preset = static_cast<Preset *>(safe_calloc(1, sizeof(Preset)));
    if (!preset) {
        msg_append(messages, OUT_OF_MEMORY);
        return nullptr;
    }
    preset->objman = objman;
    preset->messages = messages;
    preset->pool = objman_pool(objman);
    // objman_intern reports its own failure.
    preset->path = objman_intern(objman, path ? path : "");
    if (!preset->path || (base_dir && !(preset->base_dir = objman_intern(objman, base_dir)))) {
        safe_free(preset);
        return nullptr;
    }
    preset->repeat_chain = -1;
    if (!objman_add(objman, PRESET_PRESET, preset)) {
        safe_free(preset);
        msg_append(messages, OUT_OF_MEMORY);
        return nullptr;
    }
    // From here on a half-built preset stays registered and goes with the
    // ObjMan. It lets go of the lists it was given before returning null, so
    // that they are the caller's to free whatever step failed.
    auto fail = [preset]() -> Preset * {
        preset->lines = nullptr;
        return nullptr;
    };
    preset->variables = variables;
    // Sized for one key per line at most three quarters full: no growth while
    // the lines are filed, and half the table a size of twice the lines gave.
    // The values are filed by the key each keeps (a table of records): a
    // bucket is a pointer, not a slot with a key and a hash besides.
    int32_t sized = is_container ? 0 : (parray_count(lines) * 2 + 2) / 3;
    // While a large file is read, the table lives in the ObjMan's records,
    // cut from the slabs of large pages: a chain of 20,000 presets made as
    // many small tables, each touching fresh heap, and their page faults
    // were two fifths of a first open's. A table that grows later moves its
    // buckets to memory of its own; the room goes with the ObjMan.
    // Its values are then made one after another in the arena of values
    // records, and a table of a few hundred at most files each by its place
    // among them, in a byte instead of a word (hash_place_indexes): on a
    // chain whose lines all differ, a bucket a line. A value made elsewhere
    // later, a removal or growth widens it to addresses.
    if (objman_bulk(objman)) {
        if (parray_count(lines) <= HASH_INDEX_RECORDS && !is_container)
            preset->values = hash_place_indexes(arena_alloc(&objman->records, hash_indexes_room(sized), 8, 0), sized,
                                                sizeof(PresetValue));
        else
            preset->values =
                hash_place_records(arena_alloc(&objman->records, hash_records_room(sized), 8, 0), sized);
    }
    if (!preset->values) preset->values = hash_new_records(sized);
    if (!preset->values) {
        out_of_memory(preset);
        return nullptr;
    }
    if (!is_container) {
        preset->lines = lines;
        int32_t n = parray_count(lines);
        // A list a large read placed in the ObjMan's records (the reader's
        // settle_list) lives as long as the ObjMan and, as every preset's
        // list, is never changed: its slots can be the values' own.
        void *const *slots = objman_bulk(objman) && n > 0 && (lines->embedded & PARRAY_STRUCT_EMBEDDED)
                                 ? static_cast<void *const *>(parray_data(lines))
                                 : nullptr;
        for (int32_t i = 0; i < n; i++) {
            const char *line = static_cast<const char *>(parray_get(lines, i));
            // The reader's note of the line's key, when it read this line
            // last (the pool is the ObjMan's, whose records the notes hold).
            const void *noted = pool_next_note(preset->pool, line);
            if (!add_line(preset, line, static_cast<KeyRecord *>(const_cast<void *>(noted)), slots ? slots + i : nullptr))
                return fail();
        }
        preset->uses_label17 = hash_get(preset->values, "Label17") != nullptr;
        return preset;
    }
    // The children are built into the outer list's own slots, each in place
    // of its line list, and the sequence is made from them in one go. On a
    // failure the slots get their lists back: they stay the caller's.
    int32_t n = parray_count(lines);
    void **slots = n > 0 ? static_cast<void **>(parray_data(lines)) : nullptr;
    int32_t built = 0;
    auto give_back = [&]() -> Preset * {
        for (int32_t i = 0; i < built; i++) slots[i] = static_cast<Preset *>(slots[i])->lines;
        return nullptr;
    };
    for (; built < n; built++) {
        Preset *child = preset_new(static_cast<PtrArray *>(slots[built]), preset->path, variables, 0, objman,
                                   preset->base_dir);
        if (!child) return give_back();
        child->owner = preset;
        slots[built] = child;
    }
    preset->children = pseq_new(slots, n);
    if (!preset->children) {
        out_of_memory(preset);
        return give_back();
    }
    preset->children_match = 1;
    parray_free(lines);   // the outer list only: each child holds its list
    return preset;
}

static int adopt_visitor(void *, void *child, int32_t) {
    static_cast<Preset *>(child)->owns_lines = 1;
    return 0;
}

void preset_adopt_lines(Preset *preset) {
    if (!preset) return;
    if (preset->children)
        pseq_foreach(preset->children, adopt_visitor, nullptr);
    else
        preset->owns_lines = 1;
}

void preset_set_path(Preset *preset, const char *path) {
    if (!preset || preset->path == path) return;
    preset->path = path;
    preset->children_match = 0;
}

static int free_entries_visitor(const char *, void *entries, void *) {
    parray_free(static_cast<PtrArray *>(entries));
    return 0;
}

void preset_free(Preset *preset) {
    if (!preset) return;
    // The PresetValues, the children and the strings are registered or
    // pooled and go with the ObjMan, not here. The expanded entries only
    // point into the ObjMan's entry cache.
    parray_free(preset->expanded_entries);
    hash_foreach_free(preset->expansions, free_entries_visitor, nullptr);
    hash_free(preset->values);
    parray_free(preset->sorted_values);
    if (preset->owns_lines) parray_free(preset->lines);
    pseq_release(preset->children);   // the nodes no other Snapshot holds
    if (preset->owns_objman) {
        ObjMan *objman = preset->objman;
        objman_remove(objman, PRESET_PRESET, preset);
        objman_free(objman);
    }
    safe_free(preset);
}

// ---- Lookup and typed reads ------------------------------------------------

// The base preset a search continues in, loading it on first use; null when
// there is none, it could not be loaded, or it is not a single preset.
Preset *preset_base(Preset *preset) {
    HashTable *map = static_cast<HashTable *>(objman_single(preset->objman, PRESET_MAP));
    if (!map) return nullptr;
    const char *name = preset_get_string(preset, KEY_BASE, 0);
    if (!name) return nullptr;
    void *entry = hash_get(map, name);
    if (entry == static_cast<const void *>(MISSING_PRESET)) return nullptr;
    Preset *base = entry ? static_cast<Preset *>(entry) : preset_load_base(preset, name, map);
    // A file of several presets loads as a container, which has no keys of
    // its own to offer (see preset_load_base).
    if (!base || preset_is_container(base)) return nullptr;
    return base;
}

PresetValue *preset_find(Preset *preset, const char *key, int inherit) {
    if (!preset || !key || !preset->values) return nullptr;
    PresetValue *own = static_cast<PresetValue *>(hash_get(preset->values, key));
    if (own || !inherit || !preset->base_dir) return own;
    // Each preset names its own base; a base's Base_Preset only steers the
    // search while it passes through that base.
    if (strcmp(key, KEY_BASE) == 0) return nullptr;
    // A chain that comes back to a preset the search already passed through
    // (a preset naming itself, A -> B -> A, ...) ends as a missing key. Every
    // base name is loaded once into the map, so the walk is finite.
    if (preset->resolving) return nullptr;
    Preset *base = preset_base(preset);
    if (!base) return nullptr;
    preset->resolving = 1;
    PresetValue *found = preset_find(base, key, 1);
    preset->resolving = 0;
    return found;
}

char *value_string(PresetValue *value, char *buffer, size_t size) {
    if (!buffer || size == 0) return nullptr;
    const char *text = last_value_text(value);
    if (!text) return nullptr;
    size_t n = 0;
    while (n < size - 1 && text[n]) n++;
    memcpy(buffer, text, n);
    buffer[n] = 0;
    char *cut = strrchr(buffer, '"');
    if (!cut) cut = strrchr(buffer, '\r');
    if (!cut) cut = strrchr(buffer, '\n');
    if (cut) *cut = 0;
    return buffer;
}

// value_string of the whole text, interned: however long a value is, a
// getter gives all of it. The common short value costs neither a large stack
// frame nor an allocation.
static const char *value_intern(Preset *preset, PresetValue *value) {
    const char *text = last_value_text(value);
    if (!text) return nullptr;
    size_t n = strlen(text);
    char small[256];
    char *buffer = small;
    if (n + 1 > sizeof small) {
        buffer = static_cast<char *>(safe_malloc(n + 1));
        if (!buffer) {
            out_of_memory(preset);
            return nullptr;
        }
    }
    value_string(value, buffer, n + 1);
    const char *pooled = objman_intern(preset->objman, buffer);
    if (buffer != small) safe_free(buffer);
    return pooled;
}

const char *preset_get_string(Preset *preset, const char *key, int inherit) {
    PresetValue *value = preset_find(preset, key, inherit);
    return value ? value_intern(preset, value) : nullptr;
}

const char *preset_get_text(Preset *preset, const char *key, const char *default_text) {
    const char *text = preset_get_string(preset, key, 1);
    return text ? text : default_text;
}

int preset_get_bool(Preset *preset, const char *key, int default_flag) {
    const char *text = preset_get_text(preset, key, default_flag ? "True" : "False");
    return text && strcmp(text, "True") == 0;
}

int32_t preset_get_int(Preset *preset, const char *key, int32_t default_value) {
    PresetValue *value = preset_find(preset, key, 1);
    // INT64_MIN (no digits) has zero low bits, so such a value reads as 0.
    return value ? low_32_bits(value_int(value)) : default_value;
}

freal preset_get_real(Preset *preset, const char *key, freal default_value) {
    PresetValue *value = preset_find(preset, key, 1);
    return value ? value_real(value) : default_value;
}

int64_t value_int(PresetValue *value) {
    const char *text = last_value_text(value);
    return text ? parse_int64(text, nullptr) : INT64_MIN;
}

freal value_real(PresetValue *value) {
    const char *text = last_value_text(value);
    return text ? parse_real(text) : static_cast<freal>(NAN);
}

char *value_text(PresetValue *value, int32_t index, char *destination, char *end,
                 int add_line_end) {
    if (!destination || !end || destination >= end) return destination;
    char *out = destination;
    char *last = end - 1;   // the terminator's place once the output is full
    *out = 0;
    if (!value || index < 0 || index >= parray_count(value->lines)) return out;
    const char *line = static_cast<const char *>(parray_get(value->lines, index));
    const char *equals = line ? strchr(line, '=') : nullptr;
    if (!equals) return out;
    // Runs without a quote or a line end are copied whole: a long program's
    // line is tens of kilobytes, once looked at byte by byte.
    const char *s = equals + 1;
    while (out < last) {
        size_t run = strcspn(s, "\"\r\n");
        size_t room = static_cast<size_t>(last - out);
        if (run > room) run = room;
        memcpy(out, s, run);
        out += run;
        s += run;
        char c = *s;
        if (!c) {
            // A line without its closing quote (an unquoted file's) runs to
            // its own line end, which ends the line and is no part of the
            // value; line ends before it (notes over several lines) are.
            if (out - destination >= 2 && out[-2] == '\r' && out[-1] == '\n') out -= 2;
            break;
        }
        if (c == '"' || out >= last) break;
        int lone_lf = c == '\n' && (out == destination || out[-1] != '\r');
        int lone_cr = c == '\r' && s[1] != '\n';
        // A lone LF or a lone CR both become CR LF.
        if (lone_lf || lone_cr) {
            *out++ = '\r';
            if (out < last) *out++ = '\n';
        } else {
            *out++ = c;
        }
        s++;
    }
    *out = 0;
    if (add_line_end && !(out > destination && out[-1] == '\n') && end - out >= 3) {
        *out++ = '\r';
        *out++ = '\n';
        *out = 0;
    }
    return out;
}

size_t value_text_size(PresetValue *value, int32_t index) {
    if (!value || index < 0 || index >= parray_count(value->lines)) return 1;
    const char *line = static_cast<const char *>(parray_get(value->lines, index));
    const char *equals = line ? strchr(line, '=') : nullptr;
    // Each byte is copied at most once, a lone CR or LF becomes two; then
    // the line end that may be added and the terminator.
    return equals ? 2 * strlen(equals + 1) + 3 : 1;
}

size_t value_texts_size(PresetValue *value) {
    size_t size = 1;
    int32_t n = value ? parray_count(value->lines) : 0;
    for (int32_t i = 0; i < n; i++) size += value_text_size(value, i) - 1;
    return size;
}

char *value_texts(PresetValue *value, char *destination, char *end, int add_line_end) {
    if (!destination || !end || destination >= end) return destination;
    *destination = 0;
    int32_t n = value ? parray_count(value->lines) : 0;
    for (int32_t i = 0; i < n; i++) destination = value_text(value, i, destination, end, add_line_end);
    return destination;
}

ValueOrder value_order(const PresetValue *value) {
    ValueOrder order = {UNRANKED, 0, 0};
    if (!value || !value->key) return order;
    // The document's record of the key has it (found through a small cache
    // by the key's first and last bytes); without one the tables are asked.
    ObjMan *objman = value->preset ? value->preset->objman : nullptr;
    if (KeyRecord *record = objman ? key_record(objman, value->key, strlen(value->key)) : nullptr)
        return ValueOrder{record->rank, record->first_number, record->second_number};
    order.rank = write_rank(value->key);
    key_numbers(value->key, &order.first_number, &order.second_number);
    return order;
}

static int order_compare(const ValueOrder &a, const ValueOrder &b) {
    if (a.rank != b.rank) return a.rank < b.rank ? -1 : 1;
    if (a.first_number != b.first_number) return a.first_number < b.first_number ? -1 : 1;
    if (a.second_number != b.second_number) return a.second_number < b.second_number ? -1 : 1;
    return 0;
}

int value_compare(const PresetValue *a, const PresetValue *b) {
    int by_order = order_compare(value_order(a), value_order(b));
    return by_order ? by_order : strcmp(a->key, b->key);
}

// ---- Typed writes -----------------------------------------------------------

// Formats a line and interns it. Short lines use a stack buffer; a longer
// one is measured and formatted into a heap buffer of its exact size.
static const char *intern_line(Preset *preset, const char *format, ...) FP_PRINTF(2, 3);
static const char *intern_line(Preset *preset, const char *format, ...) {
    char small[SET_LINE_STACK];
    va_list args;
    va_start(args, format);
    int n = vsnprintf(small, sizeof small, format, args);
    va_end(args);
    if (n < 0) {
        out_of_memory(preset);
        return nullptr;
    }
    if (static_cast<size_t>(n) < sizeof small) return objman_intern(preset->objman, small);
    size_t size = static_cast<size_t>(n) + 1;
    char *big = static_cast<char *>(safe_malloc(size));
    if (!big) {
        out_of_memory(preset);
        return nullptr;
    }
    va_start(args, format);
    vsnprintf(big, size, format, args);
    va_end(args);
    const char *pooled = objman_intern(preset->objman, big);
    safe_free(big);
    return pooled;
}

// A set replaces the key's value by a new one holding only the new line. All
// that can fail (the line, the key, the value, room in the table) comes
// first, in prepare_set; commit_set then allocates nothing and cannot fail,
// so a set either happens whole or leaves the preset as it was.
struct PendingSet {
    Preset *preset;
    const char *key;       // pooled
    PresetValue *value;    // holds the new line
};

static int prepare_set(Preset *preset, const char *line, PendingSet *pending) {
    if (!preset || !line || !preset->values) return 0;
    char key[KEY_LIMIT];
    line_key(line, key, sizeof key);
    const char *pooled = pool_intern(preset->pool, key);
    if (!pooled) return out_of_memory(preset);
    PresetValue *value = value_new(pooled, preset);   // registered: on failure it goes with the ObjMan
    if (!value) return 0;
    if (parray_add(value->lines, line) < 0 || !hash_reserve(preset->values, 1)) return out_of_memory(preset);
    *pending = PendingSet{preset, pooled, value};
    return 1;
}

// The old value stays registered: older snapshots may share it.
static void commit_set(const PendingSet &pending) {
    hash_put(pending.preset->values, pending.key, pending.value);
    drop_sorted_values(pending.preset);   // it holds the old value
    pending.preset->changed = 1;
}

static int replace_key(Preset *preset, const char *line) {
    PendingSet pending;
    if (!prepare_set(preset, line, &pending)) return 0;
    commit_set(pending);
    return 1;
}

static const char *int_line(Preset *preset, const char *key, int32_t value) {
    return intern_line(preset, "\"%s=%d\"\r\n", key, static_cast<int>(value));
}

static const char *real_line(Preset *preset, const char *key, freal value) {
    // Ten significant digits ("%0.10g"), with "." in every locale.
    char number[48];
    format_real(number, sizeof number, 10, sat_double(round10(value)));
    return intern_line(preset, "\"%s=%s\"\r\n", key, number);
}

static const char *string_line(Preset *preset, const char *key, const char *text) {
    return intern_line(preset, "\"%s=%s\"\r\n", key, text ? text : "");
}

int preset_set_int(Preset *preset, const char *key, int32_t value) {
    if (!preset || !key) return 0;
    return replace_key(preset, int_line(preset, key, value));
}

int preset_set_real(Preset *preset, const char *key, freal value) {
    if (!preset || !key) return 0;
    return replace_key(preset, real_line(preset, key, value));
}

int preset_set_string(Preset *preset, const char *key, const char *text) {
    if (!preset || !key) return 0;
    return replace_key(preset, string_line(preset, key, text));
}

int preset_remove_key(Preset *preset, const char *key) {
    if (!preset || !key || !preset->values) return 0;
    if (hash_get(preset->values, key)) {
        // The value itself stays registered: older snapshots may share it.
        if (hash_remove(preset->values, key) == -1) return out_of_memory(preset);
        drop_sorted_values(preset);
        preset->changed = 1;
    }
    return 1;
}

// ---- Writes on a preset or its selected children -----------------------------

struct SetArgument {
    int32_t int_value;
    freal real_value;
    const char *text;
};

// The line a set writes: the same for every preset of a selection.
typedef const char *(*line_maker)(Preset *preset, const char *key, const SetArgument *argument);

static const char *make_int_line(Preset *preset, const char *key, const SetArgument *argument) {
    return int_line(preset, key, argument->int_value);
}

static const char *make_real_line(Preset *preset, const char *key, const SetArgument *argument) {
    return real_line(preset, key, argument->real_value);
}

static const char *make_string_line(Preset *preset, const char *key, const SetArgument *argument) {
    return string_line(preset, key, argument->text);
}

// Children set before a bad index keep their new value, as they always
// have; but a lack of memory sets none of them: every selected child is
// prepared before the first is changed.
static int apply_to_selection(Preset *preset, const char *key, line_maker make,
                              const SetArgument *argument, const int32_t *indices,
                              int32_t count) {
    if (!preset || !key) return 0;
    preset->changed = 1;
    const int container = preset_is_container(preset);
    if (container && count > 0 && !indices) return 0;
    const char *line = make(preset, key, argument);
    if (!line) return 0;
    if (!container) return replace_key(preset, line);
    if (count <= 0) return 1;
    PendingSet *pending = static_cast<PendingSet *>(safe_malloc(sizeof(PendingSet) * static_cast<size_t>(count)));
    if (!pending) return out_of_memory(preset);
    int32_t n = preset_child_count(preset);
    int32_t ready = 0;
    int ok = 1;
    for (; ready < count; ready++) {
        if (indices[ready] < 0 || indices[ready] >= n) break;
        // A child shared with older Snapshots is copied first (same content).
        Preset *child = preset_child_for_edit(preset, indices[ready]);
        if (!child || !prepare_set(child, line, &pending[ready])) {
            ok = 0;
            ready = 0;   // nothing is changed
            break;
        }
    }
    for (int32_t i = 0; i < ready; i++) commit_set(pending[i]);
    safe_free(pending);
    return ok && ready == count;
}

int preset_apply_int(Preset *preset, const char *key, int32_t value, const int32_t *indices,
                     int32_t count) {
    SetArgument argument = {value, 0, nullptr};
    return apply_to_selection(preset, key, make_int_line, &argument, indices, count);
}

int preset_apply_real(Preset *preset, const char *key, freal value, const int32_t *indices,
                      int32_t count) {
    SetArgument argument = {0, value, nullptr};
    return apply_to_selection(preset, key, make_real_line, &argument, indices, count);
}

int preset_apply_string(Preset *preset, const char *key, const char *text, const int32_t *indices,
                        int32_t count) {
    SetArgument argument = {0, 0, text};
    return apply_to_selection(preset, key, make_string_line, &argument, indices, count);
}

int preset_apply_bool(Preset *preset, const char *key, int flag, const int32_t *indices,
                      int32_t count) {
    return preset_apply_string(preset, key, flag ? "True" : "False", indices, count);
}

// ---- Cached fields, names and children ----------------------------------------

const char *preset_name(Preset *preset) {
    if (!preset) return nullptr;
    if (preset->name_cache) return preset->name_cache;
    preset->name_cache = preset_get_string(preset, KEY_NAME, 0);
    if (preset->name_cache) return preset->name_cache;
    const char *name = name_from_path(preset->path, preset->objman);
    if (!name) return nullptr;
    // A single preset keeps the derived name as a line of its own; a
    // container has no lines to keep it in.
    if (!preset_is_container(preset) && !preset_set_name(preset, name, nullptr, 0)) return nullptr;
    preset->name_cache = name;
    return name;
}

static const char *cached_string(Preset *preset, const char *key, const char **cache) {
    if (!*cache) *cache = preset_get_string(preset, key, 1);
    return *cache;
}

const char *preset_notes(Preset *preset) {
    return preset ? cached_string(preset, NOTES_KEY, &preset->notes_cache) : nullptr;
}

const char *preset_run_from(Preset *preset) {
    return preset ? cached_string(preset, "Schedule_Run_From", &preset->run_from_cache) : nullptr;
}

const char *preset_run_to(Preset *preset) {
    return preset ? cached_string(preset, "Schedule_Run_To", &preset->run_to_cache) : nullptr;
}

int preset_set_notes(Preset *preset, const char *text, const int32_t *indices, int32_t count) {
    return preset_apply_string(preset, NOTES_KEY, text, indices, count);
}

int preset_set_run_from(Preset *preset, const char *text, const int32_t *indices, int32_t count) {
    return preset_apply_string(preset, "Schedule_Run_From", text, indices, count);
}

int preset_set_run_to(Preset *preset, const char *text, const int32_t *indices, int32_t count) {
    return preset_apply_string(preset, "Schedule_Run_To", text, indices, count);
}

int preset_set_name(Preset *preset, const char *text, const int32_t *indices, int32_t count) {
    return preset_apply_string(preset, KEY_NAME, text, indices, count);
}

int preset_is_container(const Preset *preset) { return preset && preset->children != nullptr; }

int32_t preset_child_count(const Preset *preset) {
    return preset ? pseq_count(preset->children) : 0;
}

Preset *preset_child(Preset *preset, int32_t index) {
    if (index < 0 || index >= preset_child_count(preset)) return nullptr;
    return static_cast<Preset *>(pseq_get(preset->children, index));
}

static int add_value_visitor(const char *, void *value, void *user) {
    return parray_add(static_cast<PtrArray *>(user), value) < 0;
}

PtrArray *preset_all_values(Preset *preset) {
    if (!preset || !preset->values) return nullptr;
    PtrArray *list = msg_new_list(preset->messages);
    if (!list) return nullptr;
    if (hash_foreach(preset->values, add_value_visitor, list) != 0) {
        parray_free(list);
        out_of_memory(preset);
        return nullptr;
    }
    return list;
}

PtrArray *preset_sorted_values(Preset *preset) {
    if (!preset) return nullptr;
    if (!preset->sorted_values) {
        PtrArray *list = preset_all_values(preset);
        if (!list) return nullptr;
        PresetValue **values = static_cast<PresetValue **>(parray_data(list));
        int32_t n = parray_count(list);
        // Each value's order is asked once, beside it, and the pairs are
        // sorted: value_compare would ask it twice for every comparison.
        struct Ordered {
            ValueOrder order;
            PresetValue *value;
        };
        // A preset's values fit the room on the stack nearly always.
        enum { ORDERED_ON_STACK = 64 };
        Ordered on_stack[ORDERED_ON_STACK];
        Ordered *ordered = n <= 1                  ? nullptr
                           : n <= ORDERED_ON_STACK ? on_stack
                                                   : static_cast<Ordered *>(safe_malloc(sizeof(Ordered) * static_cast<size_t>(n)));
        if (ordered) {
            for (int32_t i = 0; i < n; i++) ordered[i] = Ordered{value_order(values[i]), values[i]};
            std::sort(ordered, ordered + n, [](const Ordered &a, const Ordered &b) {
                int by_order = order_compare(a.order, b.order);
                return (by_order ? by_order : strcmp(a.value->key, b.value->key)) < 0;
            });
            for (int32_t i = 0; i < n; i++) values[i] = ordered[i].value;
            if (ordered != on_stack) safe_free(ordered);
        } else {
            // One value, or no memory for the pairs: the same order, asked
            // as it is compared.
            std::sort(values, values + n,
                      [](const PresetValue *a, const PresetValue *b) { return value_compare(a, b) < 0; });
        }
        preset->sorted_values = list;
    }
    return preset->sorted_values;
}

PtrArray *preset_values_sorted(Preset *preset) {
    PtrArray *sorted = preset_sorted_values(preset);
    if (!sorted) return nullptr;
    PtrArray *copy = line_list_copy(sorted);
    if (!copy) out_of_memory(preset);
    return copy;
}

static int append_lines(PtrArray *list, PresetValue *value) {
    return parray_append_all(list, value->lines) == 0;
}

static int append_value_lines_visitor(const char *, void *value, void *user) {
    return !append_lines(static_cast<PtrArray *>(user), static_cast<PresetValue *>(value));
}

int preset_all_lines(Preset *preset, PtrArray *list) {
    if (!preset || !list || !preset->values) return 0;
    if (hash_foreach(preset->values, append_value_lines_visitor, list) != 0)
        return out_of_memory(preset);
    return 1;
}

static int collect_own_lines(Preset *preset, const char *key, PtrArray *list) {
    PresetValue *value = preset_find(preset, key, 0);
    if (value && !append_lines(list, value)) return out_of_memory(preset);
    return 1;
}

int preset_collect_lines(Preset *preset, const char *key, PtrArray *list) {
    if (!preset || !key || !list) return 0;
    if (!preset_is_container(preset)) return collect_own_lines(preset, key, list);
    int32_t n = preset_child_count(preset);
    for (int32_t i = 0; i < n; i++) {
        if (!collect_own_lines(preset_child(preset, i), key, list)) return 0;
    }
    return 1;
}

int preset_set_variables(Preset *preset, HashTable *variables) {
    if (!preset) return 0;
    if (preset->variables != variables) preset->children_match = 0;
    preset->variables = variables;
    const char *path = variables ? static_cast<const char *>(hash_get(variables, "template")) : nullptr;
    if (!path) return 0;
    // Pooled, so the path stays valid whatever later happens to the table.
    const char *pooled = objman_intern(preset->objman, path);
    if (!pooled) return 0;
    preset->template_path = pooled;
    return 1;
}

int preset_set_repeat_chain(Preset *preset, int32_t count) {
    if (!preset) return 0;
    preset->total_time = 0;
    preset_clear_child_times(preset);
    preset->repeat_chain = count;
    preset->changed = 1;
    return 1;
}

int32_t stored_repeat_chain(Preset *preset) {
    if (preset_child_count(preset) > 0) return compute_repeat_chain(preset_child(preset, 0));
    return preset_get_int(preset, "Repeat_Chain", 1);
}

int32_t compute_repeat_chain(Preset *preset) {
    if (!preset) return 1;
    if (preset->repeat_chain < 0) preset->repeat_chain = stored_repeat_chain(preset);
    return preset->repeat_chain;
}

static int clear_time_visitor(void *container, void *item, int32_t) {
    Preset *child = static_cast<Preset *>(item);
    if (!child_is_shared(static_cast<Preset *>(container), child)) child->program_time = 0;
    return 0;
}

// A child shared with an older Snapshot is left alone: nothing of it changed,
// so its time still holds, and that Snapshot is not to be touched.
void preset_clear_child_times(Preset *preset) {
    if (preset && preset->children) pseq_foreach(preset->children, clear_time_visitor, preset);
}

// ---- Children shared between Snapshots ------------------------------------------

PtrArray *line_list_copy(PtrArray *list) {
    int32_t n = parray_count(list);
    PtrArray *copy = parray_new_ptrs(n);
    if (!copy) return nullptr;
    if (n > 0) memcpy(parray_data(copy), parray_data(list), sizeof(void *) * static_cast<size_t>(n));
    return copy;
}

PtrArray *preset_current_lines(Preset *preset) {
    if (!preset) return nullptr;
    if (!preset->changed) return line_list_copy(preset->lines);
    PtrArray *lines = parray_new_ptrs(0);
    if (lines && !preset_all_lines(preset, lines)) {
        parray_free(lines);
        return nullptr;
    }
    return lines;
}

Preset *preset_copy(Preset *preset, const Preset *like) {
    if (!preset || !like) return nullptr;
    PtrArray *lines = preset_current_lines(preset);
    if (!lines) {
        out_of_memory(preset);
        return nullptr;
    }
    Preset *copy = preset_new(lines, like->path, like->variables, 0, like->objman, like->base_dir);
    if (!copy) {
        // A half-built preset lets go of the list; it is ours to free.
        parray_free(lines);
        return nullptr;
    }
    preset_adopt_lines(copy);
    return copy;
}

static int file_value_visitor(const char *key, void *value, void *table) {
    return hash_put(static_cast<HashTable *>(table), key, value) == -1;
}

// A copy of child for container, which may change it: the child's content
// with the container's path, variables and base_dir, and fresh caches. The
// copy files the child's own PresetValues in a table of its own and reads
// the child's line list: a value never changes once filed (a set or a
// removal files a new one or takes one out of the table, and lines are
// added only while a preset is built), and the list stays with the child
// until doc_free. So the copy costs its record and its table, not its
// content; a value's expanded entries stay with the preset that made the
// value, where its copies find them.
static Preset *own_copy_of_child(Preset *container, Preset *child) {
    // A child without a line list of its own (taken by a delete) cannot be
    // copied unchanged.
    if (!child->changed && !child->lines) {
        msg_report(container->messages, "Internal inconsistency", 0);
        return nullptr;
    }
    Preset *copy = preset_new(nullptr, container->path, container->variables, 0, container->objman,
                              container->base_dir);
    if (!copy) return nullptr;
    // Sized as a build of as many lines would size it, then filled without
    // growing: nothing below can fail once the table is there. The values of
    // a child read from a large file lie side by side, and the copy files
    // them a byte each as well, with room for the one value a change of a
    // field makes elsewhere: a one-child edit of a long chain then costs a
    // table of bytes, not one of words.
    int32_t count = child->values ? child->values->count : 0;
    const HashTable *own = child->values;
    HashTable *values = own && own->indexes && own->record_base
                            ? hash_new_indexes((count * 2 + 2) / 3, static_cast<size_t>(own->record_size),
                                               own->record_base)
                            : hash_new_records((count * 2 + 2) / 3);
    if (!values) {
        out_of_memory(container);
        return nullptr;
    }
    hash_free(copy->values);
    copy->values = values;
    if (count > 0 && hash_foreach(child->values, file_value_visitor, values) != 0) {
        out_of_memory(container);
        return nullptr;
    }
    copy->lines = child->lines;
    copy->owns_lines = 0;
    copy->changed = child->changed;
    copy->uses_label17 = hash_get(values, "Label17") != nullptr;
    copy->owner = container;
    return copy;
}

Preset *preset_child_for_edit(Preset *container, int32_t index) {
    Preset *child = preset_child(container, index);
    if (!child || !child_is_shared(container, child)) return child;
    Preset *copy = own_copy_of_child(container, child);
    if (!copy) return nullptr;
    // The copy, like every preset, is the ObjMan's whatever happens here.
    if (!pseq_set(&container->children, index, copy)) {
        out_of_memory(container);
        return nullptr;
    }
    return copy;
}

int preset_share_children(Preset *container, Preset *source) {
    if (!container || !source || !container->children || !source->children || preset_child_count(container))
        return 0;
    if (source->children_match && container->path == source->path && container->variables == source->variables &&
        container->base_dir == source->base_dir) {
        pseq_release(container->children);
        container->children = pseq_share(source->children);
        container->children_match = 1;
        return 1;
    }
    // The children no longer all match: every one is looked at, once (the
    // copy then matches its children, and its own copies share them).
    int32_t n = preset_child_count(source);
    void **entries = static_cast<void **>(safe_malloc(sizeof(void *) * static_cast<size_t>(n > 0 ? n : 1)));
    if (!entries) return out_of_memory(container);
    for (int32_t i = 0; i < n; i++) {
        Preset *child = preset_child(source, i);
        // A child built outside any container is claimed by the one it is in.
        if (!child->owner) child->owner = source;
        // A child of another path (the container was saved under a new one
        // since) that would take its name from the path is given the
        // container's, as a rebuilt child would be; one with a PresetName of
        // its own is the same child under either path.
        int same = child->base_dir == container->base_dir && child->variables == container->variables &&
                   (child->path == container->path || hash_get(child->values, "PresetName"));
        Preset *entry = same ? child : own_copy_of_child(container, child);
        if (!entry) {
            safe_free(entries);
            return 0;
        }
        entries[i] = entry;
    }
    PtrSeq *children = pseq_new(entries, n);
    safe_free(entries);
    if (!children) return out_of_memory(container);
    pseq_release(container->children);
    container->children = children;
    container->children_match = 1;
    return 1;
}

// ---- Base presets ------------------------------------------------------------

char *base_preset_path(const char *directory, const char *name, char *buffer, size_t size) {
    if (!buffer || size == 0) return nullptr;
    if (!directory) directory = "";
    if (!name) name = "";
    size_t length = strlen(name);
    int has_extension = length >= 4 && strcmp(name + length - 4, ".txt") == 0;
    int n = snprintf(buffer, size, has_extension ? "%s%s" : "%s%s.txt", directory, name);
    // A cut path would name some other file: refuse it instead.
    if (n < 0 || static_cast<size_t>(n) >= size) return nullptr;
    if (!strchr(directory, '\\')) path_to_slashes(buffer);
    return buffer;
}

// A base file holding several [Preset] blocks loads as a container. Such a
// file cannot serve as a base: there is no single preset whose keys a child
// could inherit, and picking one of its blocks would be a guess. It stays
// loaded and recorded in the map, so it is read and reported once, and
// preset_find treats it as having no keys.
Preset *preset_load_base(Preset *preset, const char *name, HashTable *map) {
    if (!preset || !preset->base_dir || !name || !map) return nullptr;
    char path[BASE_PATH_SIZE];
    Preset *base = nullptr;
    if (!base_preset_path(preset->base_dir, name, path, sizeof path)) {
        msg_printf(preset->messages, "Base preset path too long: %s", name);
    } else {
        base = preset_load(path, preset->variables, preset->objman, preset->base_dir);
        if (base && preset_is_container(base))
            msg_printf(preset->messages,
                       "Base preset %s holds several presets; only a single preset can be a base",
                       path);
    }
    // Remembered either way, so a missing file is not looked for again.
    const void *entry = base ? static_cast<const void *>(base) : static_cast<const void *>(MISSING_PRESET);
    if (hash_put(map, name, entry) == -1) out_of_memory(preset);
    return base;
}

// ---- Loading a file ------------------------------------------------------------

Preset *preset_load(const char *path, HashTable *variables, ObjMan *objman, const char *base_dir) {
    if (!objman) return nullptr;
    // The read of a large file leaves the ObjMan in bulk mode for the build
    // of its presets; it ends here. A base preset read during another
    // load leaves that load's mode as it found it.
    const bool outermost = !objman_bulk(objman);
    auto end_bulk = make_scope_guard([&] {
        if (outermost) objman_set_bulk(objman, 0);
    });
    int multi = 0;
    PtrArray *lines = preset_read_file(path, &multi, objman);
    if (!lines) return nullptr;
    Preset *preset = preset_new(lines, path, variables, multi, objman, base_dir);
    if (!preset) {
        // A failed build lets go of the lists it was given.
        preset_free_lines(lines, multi);
        return nullptr;
    }
    preset_adopt_lines(preset);
    // A single preset is named once here; when memory runs out while the name
    // is stored, the load fails (with "Out of memory") rather than hand back a
    // preset without a name.
    if (!multi && !preset_name(preset)) return nullptr;
    return preset;
}

Preset *preset_open(const char *path, char *status, int status_size, ObjMan *objman,
                    const char *base_dir) {
    Preset *preset = preset_load(path, nullptr, objman, base_dir);
    if (!preset) status_printf(status, status_size, "%s", objman ? msg_text(objman_messages(objman)) : OUT_OF_MEMORY);
    return preset;
}
