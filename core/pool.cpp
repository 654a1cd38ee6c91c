// StringPool: each text a document keeps is stored once; the index maps a
// text to its copy, and the copy serves as its own key. Copies are packed
// into blocks, so a pooled string costs its bytes and a slot of the index.
#include "core/pool.h"

#include <string.h>

#include "core/hash.h"
#include "core/mem.h"
#include "core/parray.h"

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
    if (!pool->strings && !(pool->strings = parray_new_ptrs(0))) return nullptr;
    char *copy = static_cast<char *>(arena_alloc(&pool->copies, length + 1, 1, 0));
    if (!copy) return nullptr;
    memcpy(copy, text, length);
    copy[length] = '\0';
    if (parray_add(pool->strings, copy) < 0) return nullptr;   // the room stays unused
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

void pool_prefetch(const StringPool *pool, uint32_t hash) {
    if (pool) hash_prefetch(pool->index, hash);
}

const char *pool_intern_hashed(StringPool *pool, const char *text, size_t length, uint32_t hash) {
    if (!pool || !text) return nullptr;
    HashSlot *slot = hash_slot_hashed(pool->index, text, length, hash);
    return intern_at(pool, slot, text, length, hash);
}

const char *pool_intern(StringPool *pool, const char *text) {
    return text ? pool_intern_n(pool, text, strlen(text)) : nullptr;
}

void pool_free(StringPool *pool) {
    if (!pool) return;
    hash_free(pool->index);
    parray_free(pool->strings);
    arena_free(&pool->copies);
    safe_free(pool);
}
