// StringPool: every string a document keeps is stored once and lives until
// the pool is destroyed, so pooled pointers are kept without copying.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include "core/arena.h"

struct PtrArray;
struct HashTable;

struct StringPool {
    PtrArray *strings;   // the pooled copies in the order first interned, made on first intern
    HashTable *index;    // text -> its pooled copy (borrowed keys)
    // The copies are packed into large blocks, allocated a block at a time:
    // a document holds hundreds of thousands of short lines.
    Arena copies;
};

StringPool *pool_new(void);
const char *pool_intern(StringPool *pool, const char *text);
// The same for a text whose length is known (length bytes, no terminator
// needed inside them): one hash, one probe.
const char *pool_intern_n(StringPool *pool, const char *text, size_t length);
// The same in two steps, for a caller that reads many texts in a row: the
// hash of a text, so that the memory can be asked for its slot of the index
// (pool_prefetch) a few texts before pool_intern_hashed takes it.
uint32_t pool_hash(const StringPool *pool, const char *text, size_t length);
void pool_prefetch(const StringPool *pool, uint32_t hash);
const char *pool_intern_hashed(StringPool *pool, const char *text, size_t length, uint32_t hash);
void pool_free(StringPool *pool);
