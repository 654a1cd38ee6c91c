// StringPool: every string a document keeps is stored once and lives until
// the pool is destroyed, so pooled pointers are kept without copying.
#pragma once

struct PtrArray;
struct HashTable;

struct StringPool {
    PtrArray *strings;   // string list of the copies, made on first intern
    HashTable *index;    // text -> its pooled copy (borrowed keys)
};

StringPool *pool_new(void);
const char *pool_intern(StringPool *pool, const char *text);
void pool_free(StringPool *pool);
