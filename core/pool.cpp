// StringPool: each text a document keeps is stored once; the index maps a
// text to its copy, and the copy serves as its own key. Copies are packed
// into blocks, so a pooled string costs its bytes and a slot of the index.
#include "core/pool.h"

#include <string.h>

#include "core/hash.h"
#include "core/mem.h"
#include "core/parray.h"

namespace {

enum { POOL_BLOCK = 65536, POOL_OWN_ALLOCATION = POOL_BLOCK / 8 };

// Room for size bytes that live as long as the pool; null when memory runs out.
char *pool_room(StringPool *pool, size_t size) {
    if (!pool->blocks && !(pool->blocks = parray_new_ptrs(0))) return nullptr;
    if (size > POOL_OWN_ALLOCATION) {
        // A long text (a frequency list, notes) gets an allocation of its own,
        // so the block it would have started is not left mostly empty.
        char *own = static_cast<char *>(safe_malloc(size));
        if (!own) return nullptr;
        if (parray_add(pool->blocks, own) < 0) {
            safe_free(own);
            return nullptr;
        }
        return own;
    }
    if (pool->room < size) {
        char *block = static_cast<char *>(safe_malloc(POOL_BLOCK));
        if (!block) return nullptr;
        if (parray_add(pool->blocks, block) < 0) {
            safe_free(block);
            return nullptr;
        }
        pool->free_at = block;
        pool->room = POOL_BLOCK;
    }
    char *at = pool->free_at;
    pool->free_at += size;
    pool->room -= size;
    return at;
}

}  // namespace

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

const char *pool_intern_n(StringPool *pool, const char *text, size_t length) {
    if (!pool || !text) return nullptr;
    uint32_t hash = 0;
    HashSlot *slot = hash_slot_n(pool->index, text, length, &hash);
    if (slot && slot->key) return slot->key;
    if (!pool->strings && !(pool->strings = parray_new_ptrs(0))) return nullptr;
    char *copy = pool_room(pool, length + 1);
    if (!copy) return nullptr;
    memcpy(copy, text, length);
    copy[length] = '\0';
    if (parray_add(pool->strings, copy) < 0) return nullptr;   // the room stays unused
    // Without a slot (the index could not grow) the copy is still valid; it
    // only goes unshared, and a later intern of the same text makes another.
    if (slot) hash_slot_fill(pool->index, slot, copy, copy, hash);
    return copy;
}

const char *pool_intern(StringPool *pool, const char *text) {
    return text ? pool_intern_n(pool, text, strlen(text)) : nullptr;
}

void pool_free(StringPool *pool) {
    if (!pool) return;
    hash_free(pool->index);
    parray_free(pool->strings);
    for (int32_t i = 0; i < parray_count(pool->blocks); i++) safe_free(parray_get(pool->blocks, i));
    parray_free(pool->blocks);
    safe_free(pool);
}
