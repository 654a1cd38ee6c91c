// StringPool: each text a document keeps is stored once; the index maps a
// text to its copy, and the copy serves as its own key. Copies are packed
// into blocks, so a pooled string costs its bytes and a slot of the index.
#include "core/pool.h"

#include <stdint.h>
#include <string.h>

#include "core/hash.h"
#include "core/mem.h"

StringPool *pool_new(void) {
    StringPool *pool = static_cast<StringPool *>(safe_calloc(1, sizeof(StringPool)));
    if (!pool) return nullptr;
    pool->index = hash_new(0);
    if (!pool->index) {
        safe_free(pool);
        return nullptr;
    }
    hash_set_own_keys(pool->index, 0);
    hash_set_mixed_hash(pool->index);
    return pool;
}

namespace {

// The copy of text at the slot the index gave (null when it could not
// grow): the pooled one when the slot holds it, otherwise a new one.
const char *intern_at(StringPool *pool, HashSlot *slot, const char *text, size_t length, uint32_t hash) {
    if (slot && slot->key) return slot->key;
    if (pool->copy_count == INT32_MAX) return nullptr;   // the count says every copy
    char *copy = static_cast<char *>(arena_alloc(&pool->copies, length + 1, 1, 0));
    if (!copy) return nullptr;
    memcpy(copy, text, length);
    copy[length] = '\0';
    pool->copy_count++;
    // Without a slot (the index could not grow) the copy is still valid; it
    // only goes unshared, and a later intern of the same text makes another.
    if (slot) hash_slot_fill(pool->index, slot, copy, copy, hash);
    return copy;
}

}  // namespace

const char *pool_intern_n(StringPool *pool, const char *text, size_t length) {
    if (!pool || !text) return nullptr;
    uint32_t hash = 0;
    HashSlot *slot = hash_slot_n(pool->index, text, length, &hash);
    return intern_at(pool, slot, text, length, hash);
}

uint32_t pool_hash(const StringPool *pool, const char *text, size_t length) {
    return pool && text ? hash_of_n(pool->index, text, length) : 0;
}

int32_t pool_count(const StringPool *pool) { return pool ? pool->copy_count : 0; }

const char *pool_intern_hashed(StringPool *pool, const char *text, size_t length, uint32_t hash) {
    if (!pool || !text) return nullptr;
    return intern_at(pool, hash_slot_hashed(pool->index, text, length, hash), text, length, hash);
}

const char *pool_intern(StringPool *pool, const char *text) {
    return text ? pool_intern_n(pool, text, strlen(text)) : nullptr;
}

void pool_note(StringPool *pool, const char *text, const void *tag) {
    if (!pool || !text) return;
    if (pool->note_count == pool->note_capacity) {
        PoolNote *bigger = nullptr;
        int32_t grown = pool->note_capacity <= INT32_MAX / 2 ? (pool->note_capacity ? pool->note_capacity * 2 : 1024) : 0;
        if (grown > 0 && static_cast<size_t>(grown) <= SIZE_MAX / sizeof(PoolNote))
            bigger = static_cast<PoolNote *>(safe_realloc(pool->notes, static_cast<size_t>(grown) * sizeof(PoolNote)));
        if (!bigger) {
            pool_notes_clear(pool);
            return;
        }
        pool->notes = bigger;
        pool->note_capacity = grown;
    }
    pool->notes[pool->note_count++] = PoolNote{text, tag};
}

int32_t pool_note_count(const StringPool *pool) { return pool ? pool->note_count : 0; }

void pool_notes_cut(StringPool *pool, int32_t count) {
    if (pool && count >= 0 && count < pool->note_count) {
        pool->note_count = count;
        if (pool->note_next > count) pool->note_next = count;
    }
}

const void *pool_next_note(StringPool *pool, const char *text) {
    if (!pool || pool->note_next >= pool->note_count || pool->notes[pool->note_next].text != text) return nullptr;
    const void *tag = pool->notes[pool->note_next++].tag;
    if (pool->note_next == pool->note_count) pool_notes_clear(pool);
    return tag;
}

void pool_notes_clear(StringPool *pool) {
    if (!pool) return;
    safe_free(pool->notes);
    pool->notes = nullptr;
    pool->note_count = pool->note_capacity = pool->note_next = 0;
}

void pool_free(StringPool *pool) {
    if (!pool) return;
    safe_free(pool->notes);
    hash_free(pool->index);
    arena_free(&pool->copies);
    safe_free(pool);
}
