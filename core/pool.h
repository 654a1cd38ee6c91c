// StringPool: every string a document keeps is stored once and lives until
// the pool is destroyed, so pooled pointers are kept without copying.
#pragma once
#include <stddef.h>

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
void pool_free(StringPool *pool);
