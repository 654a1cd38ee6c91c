// The object manager: one arena per document. Objects are registered under
// a type tag and destroyed together, each through its type's free hook, when
// the manager goes; edits never free what they replace, so older snapshots
// can keep pointing at it. It owns memory only: what the objects are is
// known to the layers that register them (their hooks).
#include "preset/objman.h"

#include <stdio.h>

#include "core/hash.h"
#include "core/mem.h"
#include "core/msg.h"
#include "core/parray.h"
#include "core/pool.h"

const char OBJMAN_STRING[] = "objman_String";
const char PRESET_PRESET[] = "preset_Preset";
const char PRESET_VALUE[] = "preset_Value";
const char PRESET_MAP[] = "preset_Map";


static void free_nothing(void *) {}

static ObjType *find_type(ObjMan *objman, const char *tag) {
    if (!objman || !objman->types || !tag) return nullptr;
    // The type asked last, by the caller's own tag text: an open registers a
    // value per key of every preset, each with the same tag. A type lives as
    // long as its ObjMan, so the remembered one stays valid.
    if (objman->last_type && objman->last_type->tag == tag) return objman->last_type;
    ObjType *type = static_cast<ObjType *>(hash_get(objman->types, tag));
    if (type) objman->last_type = type;
    return type;
}

ObjMan *objman_new(void) {
    ObjMan *objman = static_cast<ObjMan *>(safe_calloc(1, sizeof(ObjMan)));
    if (!objman) return nullptr;
    objman->types = hash_new(0);
    objman->registered = hash_new(0);
    objman->entries = hash_new(0);
    objman->pool = pool_new();
    objman->messages = msg_new();
    if (!objman->types || !objman->registered || !objman->entries || !objman->pool ||
        !objman->messages) {
        objman_free(objman);
        return nullptr;
    }
    objman->pool->source.stock = &objman->stock;
    objman->records.source.stock = &objman->stock;
    hash_set_identity_keys(objman->registered);
    hash_set_own_keys(objman->entries, 0);
    hash_set_mixed_hash(objman->entries);
    if (!objman_add_type(objman, OBJMAN_STRING, free_nothing)) {
        objman_free(objman);
        return nullptr;
    }
    return objman;
}

static void free_record(void *record, void *user) { static_cast<ObjType *>(user)->free_hook(record); }

static int free_objects_visitor(const char *, void *value, void *) {
    ObjType *type = static_cast<ObjType *>(value);
    if (!type->free_hook) return 0;
    int32_t n = parray_count(type->objects);
    for (int32_t i = 0; i < n; i++) type->free_hook(parray_get(type->objects, i));
    arena_walk(&type->records, type->record_size, type->record_align, free_record, type);
    return 0;
}

static int free_type_visitor(const char *, void *value, void *) {
    ObjType *type = static_cast<ObjType *>(value);
    parray_free(type->objects);
    arena_free(&type->records);
    safe_free(type);
    return 0;
}

static int free_entry_visitor(const char *, void *value, void *user) {
    objman_free_hook hook = reinterpret_cast<ObjMan *>(user)->entry_free;
    if (hook) hook(value);
    return 0;
}

void objman_set_bulk(ObjMan *objman, int on) {
    if (objman) slabs_set_bulk(&objman->stock, on);
}

int objman_bulk(const ObjMan *objman) { return objman && objman->stock.bulk; }

void objman_free(ObjMan *objman) {
    if (!objman) return;
    // The free hooks never report, so the area can go first.
    msg_free(objman->messages);
    objman->messages = nullptr;
    // Every hook runs before any type's records go, so a hook may still
    // read a record of another type.
    hash_foreach(objman->types, free_objects_visitor, nullptr);
    hash_foreach_free(objman->types, free_type_visitor, nullptr);
    hash_free(objman->registered);
    hash_foreach_free(objman->entries, free_entry_visitor, objman);
    if (objman->entry_index_free) objman->entry_index_free(objman->entry_index);
    hash_free(objman->keys);   // its records and their texts are in the arena
    arena_free(&objman->records);
    // Last: every object destroyed above may have pointed into the pool.
    pool_free(objman->pool);
    slabs_free(&objman->stock);
    safe_free(objman);
}

int objman_add_type(ObjMan *objman, const char *tag, objman_free_hook hook) {
    if (!objman || !objman->types || !tag) return 0;
    // A second record for a tag would orphan the first one's objects, whose
    // hooks would then never run; such a request is refused.
    if (hash_get(objman->types, tag)) return 0;
    ObjType *type = static_cast<ObjType *>(safe_calloc(1, sizeof(ObjType)));
    if (!type) return 0;
    type->tag = tag;
    type->free_hook = hook;
    type->records.source.stock = &objman->stock;
    type->objects = parray_new_ptrs(0);
    if (!type->objects) {
        safe_free(type);
        return 0;
    }
    if (hash_put(objman->types, tag, type) == -1) {
        parray_free(type->objects);
        safe_free(type);
        return 0;
    }
    return 1;
}

int objman_add(ObjMan *objman, const char *tag, void *object) {
    if (!objman || !object) return 0;
    ObjType *type = find_type(objman, tag);
    if (hash_get(objman->registered, static_cast<const char *>(object))) {
        static const char twice[] = "Object added twice\r\n";
        fwrite(twice, 1, sizeof twice - 1, stderr);
        fflush(stderr);
        return 0;
    }
    if (!type) return 0;
    if (parray_add(type->objects, object) < 0) return 0;
    if (hash_put(objman->registered, static_cast<const char *>(object), object) == -1) {
        // Take the object back out of the array, so that a 0 result always
        // means "not registered, still the caller's": otherwise the caller
        // would free it and the free hook would free it again.
        parray_remove_at(type->objects, parray_count(type->objects) - 1);
        return 0;
    }
    return 1;
}

int objman_add_record_type(ObjMan *objman, const char *tag, objman_free_hook hook, size_t size, size_t align) {
    // The records are found again by walking their arena, which takes only
    // pieces of one size lying side by side (see arena_walk).
    if (size == 0 || align == 0 || size % align || size > 1024) return 0;
    if (!objman_add_type(objman, tag, hook)) return 0;
    ObjType *type = find_type(objman, tag);
    type->record_size = size;
    type->record_align = align;
    return 1;
}

void *objman_new_record(ObjMan *objman, const char *tag) {
    ObjType *type = find_type(objman, tag);
    if (!type || !type->record_size) return nullptr;
    void *record = arena_alloc(&type->records, type->record_size, type->record_align, 1);
    if (!record) msg_append(objman->messages, OUT_OF_MEMORY);
    return record;
}

int objman_remove(ObjMan *objman, const char *tag, void *object) {
    ObjType *type = find_type(objman, tag);
    if (!type) return 0;
    parray_remove(type->objects, object);
    // The owner frees the object next; once its address is free it may come
    // back for a new object, which must not be refused as a second add.
    hash_remove(objman->registered, static_cast<const char *>(object));
    return 1;
}

void *objman_single(ObjMan *objman, const char *tag) {
    ObjType *type = find_type(objman, tag);
    if (!type || parray_count(type->objects) != 1) return nullptr;
    return parray_get(type->objects, 0);
}

const char *objman_intern(ObjMan *objman, const char *text) {
    if (!objman) return nullptr;
    const char *pooled = pool_intern(objman->pool, text ? text : "");
    if (!pooled) msg_append(objman->messages, OUT_OF_MEMORY);
    return pooled;
}

MessageArea *objman_messages(ObjMan *objman) { return objman ? objman->messages : nullptr; }

StringPool *objman_pool(ObjMan *objman) { return objman ? objman->pool : nullptr; }
