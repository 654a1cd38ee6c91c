// HashTable: open addressing with linear probing over text (or identity)
// keys, bucket counts 2^k - 1, growth at three quarters load.
#pragma once
#include <stdint.h>
#include "freqpreset.h"   // the four host functions are exported

struct PtrArray;

struct HashSlot {
    const char *key;    // null: empty slot
    intptr_t value;
    uint32_t hash;      // full hash of the key; 0 in identity mode
};

struct HashTable {
    int32_t count;
    int32_t buckets;
    int32_t free_values;
    int32_t borrowed_keys;
    int32_t identity_keys;
    int32_t copy_values;
    HashSlot *slots;
};

typedef int (*hash_visitor)(const char *key, void *value, void *user);

uint32_t hash_string(const char *key);
int32_t hash_capacity(int32_t n);
HashTable *hash_new(int32_t n);
void hash_set_free_values(HashTable *table);
void hash_set_own_keys(HashTable *table, int flag);
void hash_set_identity_keys(HashTable *table);
intptr_t hash_remove(HashTable *table, const char *key);
// Makes room for more new keys: afterwards that many hash_put calls of new
// keys, and any replacing ones, allocate nothing (for a table that neither
// copies values nor owns its keys, they cannot fail). 1, or 0 when memory runs out.
int hash_reserve(HashTable *table, int32_t more);
int hash_foreach(HashTable *table, hash_visitor visitor, void *user);
int hash_foreach_free(HashTable *table, hash_visitor visitor, void *user);
PtrArray *hash_keys(HashTable *table, int owned);
