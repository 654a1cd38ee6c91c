// StringPool: each text a document keeps is stored once; the index maps a
// text to its copy, and the copy serves as its own key.
#include "core/pool.h"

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
    return pool;
}

const char *pool_intern(StringPool *pool, const char *text) {
    if (!pool || !text) return nullptr;
    const char *found = static_cast<const char *>(hash_get(pool->index, text));
    if (found) return found;
    if (!pool->strings) {
        pool->strings = strlist_new(0);
        if (!pool->strings) return nullptr;
    }
    if (parray_add(pool->strings, text) < 0) return nullptr;
    const char *copy = static_cast<const char *>(parray_get(pool->strings, parray_count(pool->strings) - 1));
    // A failed index insertion only costs sharing: the copy is still valid
    // and a later intern of the same text makes another one.
    hash_put(pool->index, copy, copy);
    return copy;
}

void pool_free(StringPool *pool) {
    if (!pool) return;
    hash_free(pool->index);
    parray_free(pool->strings);
    safe_free(pool);
}
