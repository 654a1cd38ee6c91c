// ObjMan: the object manager of one document. It owns every registered
// object (by type tag, each freed through its type's hook), the document's
// string pool, the cache of parsed frequency entries and the message area.
#pragma once
#include "core/arena.h"
#include "core/util.h"

struct HashTable;
struct PtrArray;
struct StringPool;
struct MessageArea;

typedef void (*objman_free_hook)(void *object);

struct ObjType {
    const char *tag;          // the caller's text, not copied
    PtrArray *objects;        // registration order
    objman_free_hook free_hook;
    // A type of records (objman_add_record_type): the ObjMan allocates its
    // objects itself, side by side in an arena of their own, and finds them
    // there when it goes, so that no object costs an entry in objects.
    size_t record_size;       // 0 for a type of registered objects
    size_t record_align;
    Arena records;
};

struct ObjMan {
    HashTable *types;         // tag -> ObjType
    HashTable *registered;    // identity keys: object -> object
    HashTable *entries;       // pooled entry text -> parsed frequency entry (freq/entry.h)
    StringPool *pool;
    MessageArea *messages;
    objman_free_hook entry_free;   // frees one cached entry; set by the cache's filler
    // A second index of the same entries, kept by the cache's filler (the
    // short texts of freq/entry.cpp) and freed with its hook.
    void *entry_index;
    objman_free_hook entry_index_free;
    ObjType *last_type;       // the type find_type gave last
    HashTable *keys;          // key text -> its KeyRecord (preset/keys.h), made on first use
    void *key_cache;          // the records found last, by a short hash of their text (preset/keys.cpp); in the arena
    Arena records;            // memory of small records, given back after every free hook ran
    // The slabs the pool and every arena cut blocks from while a file is
    // read (core/blocks.h); unmapped last.
    SlabStock stock;
};

extern const char OBJMAN_STRING[];   // "objman_String"
extern const char PRESET_PRESET[];   // "preset_Preset"
extern const char PRESET_VALUE[];    // "preset_Value"
extern const char PRESET_MAP[];      // "preset_Map"

ObjMan *objman_new(void);
// objman_new with the preset store's types and its map of base presets
// (defined with the preset store, which knows what they are).
ObjMan *preset_objman_new(void);
void objman_free(ObjMan *objman);    // null allowed
int objman_add_type(ObjMan *objman, const char *tag, objman_free_hook hook);
int objman_add(ObjMan *objman, const char *tag, void *object);
// A type whose objects are records of size bytes aligned to align that the
// ObjMan allocates itself (objman_new_record) and frees through hook when it
// goes: a document's many small objects (a value per key of every preset)
// cost neither an entry in the registry nor one in the type's array.
int objman_add_record_type(ObjMan *objman, const char *tag, objman_free_hook hook, size_t size, size_t align);
// A new zeroed record of such a type, owned by the ObjMan; null on
// exhaustion (or for another type), with "Out of memory" in the message area.
void *objman_new_record(ObjMan *objman, const char *tag);
int objman_remove(ObjMan *objman, const char *tag, void *object);
// Marks the start (on) and the end of the read of a whole file into the
// ObjMan: meanwhile its pool and its arenas may take their blocks from large
// pages (core/blocks.h). preset_read_file starts it for a large file, and
// the load that called it ends it once the presets are built.
// A read of this many bytes or more (a file, a pasted text, a program's
// line) runs in bulk mode; a smaller one would gain less than a slab it
// might leave mostly unused.
enum { OBJMAN_BULK_BYTES = 2 << 20 };
void objman_set_bulk(ObjMan *objman, int on);
int objman_bulk(const ObjMan *objman);   // 1 while such a read is on
void *objman_single(ObjMan *objman, const char *tag);
const char *objman_intern(ObjMan *objman, const char *text);
// The entry cache is filled by objman_entry (freq/entry.h).
MessageArea *objman_messages(ObjMan *objman);
StringPool *objman_pool(ObjMan *objman);
