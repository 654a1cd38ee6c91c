// HashTable: open addressing with linear probing over text (or identity)
// keys, bucket counts 2^k - 1, growth at three quarters load. A table of
// records (hash_new_records) keeps one word per bucket: the record, whose
// first member is its key.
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
    HashSlot *slots;      // null in a table of records
    int32_t mixed_hash;   // keys hashed by a well-mixed hash (see hash_set_mixed_hash)
    // A table of records placed in its caller's memory (hash_place_records):
    // the struct and its first buckets are not the table's to free. Growing
    // moves the buckets to memory of the table's own.
    int32_t placed;       // HASH_PLACED_* flags
    intptr_t *records;    // a table of records: the record of each bucket, 0 when empty
    // A table of records that lie side by side, each record_size bytes from
    // the one before (hash_place_indexes): a bucket is then a byte, the
    // record's place among them counted from 1 (0: empty), and records is
    // null. record_base is the first one, null until a record is filed. A
    // table made by hash_new_indexes (HASH_OTHER_ROOM) also has a word just
    // before its bytes for one record that lies elsewhere, which the byte
    // HASH_INDEX_OTHER names. A record that lies elsewhere (when that word is
    // taken, or there is none) and growth first widen the buckets to records
    // (the table is then as hash_place_records made it), bucket for bucket.
    uint8_t *indexes;
    const char *record_base;
    int32_t record_size;
};
enum { HASH_INDEX_RECORDS = 254, HASH_INDEX_OTHER = 255 };   // the records a byte can place; the other one
enum { HASH_PLACED_STRUCT = 1, HASH_PLACED_RECORDS = 2, HASH_OTHER_ROOM = 4 };

typedef int (*hash_visitor)(const char *key, void *value, void *user);

uint32_t hash_string(const char *key);
int32_t hash_capacity(int32_t n);
HashTable *hash_new(int32_t n);
// A table whose values are records, each a struct beginning with the key it
// is filed under (a const char *, borrowed, as long as the record is in the
// table): a bucket holds the record's address alone, no copy of the key and
// no hash, so that the table costs a word per bucket. It has the bucket
// counts, hashes and probing of hash_new's table with borrowed keys, so the
// same puts and removals leave every key in the same bucket and a walk meets
// them in the same order. hash_put takes a non-null record whose key equals
// the key given; the HashSlot functions below answer null for it: it has
// hash_record_find instead.
HashTable *hash_new_records(int32_t n);
// The bytes hash_place_records needs for a table sized for n records, and
// that table made in room (aligned for a pointer, of at least those bytes,
// which the caller keeps as long as the table lives: an arena's, say): a
// document's thousands of small tables then cost no allocation each.
size_t hash_records_room(int32_t n);
HashTable *hash_place_records(void *room, int32_t n);
// The same for a table whose records are made one after another, record_size
// bytes apart (an arena's records of one size, cut in turn): a bucket costs
// a byte instead of a word while they are. Walks, lookups and growth are
// those of hash_place_records's table, bucket for bucket.
size_t hash_indexes_room(int32_t n);
HashTable *hash_place_indexes(void *room, int32_t n, size_t record_size);
// A table of indexes of its own (hash_free frees it) for records that lie
// side by side from record_base, with room for one other: a copy of such a
// table and a change of one of its records (a new record is made elsewhere)
// keep a byte a bucket. Null when memory runs out.
HashTable *hash_new_indexes(int32_t n, size_t record_size, const char *record_base);
void hash_set_free_values(HashTable *table);
void hash_set_own_keys(HashTable *table, int flag);
void hash_set_identity_keys(HashTable *table);
// For a table the library keeps for itself and never walks in an order that
// shows (the string pool's index, the entry cache): its keys are hashed by a
// well-mixed hash instead of hash_string, whose values cluster for the many
// short, similar texts of a long program. Only while the table is empty.
void hash_set_mixed_hash(HashTable *table);
// The slot of the length bytes at key (a text without a terminator inside
// them), found with one hash and one probe: its key is null when the text is
// absent. Grows the table first when one more entry would need it. Null when
// the table cannot grow; *hash receives the text's hash for hash_slot_fill.
HashSlot *hash_slot_n(HashTable *table, const char *key, size_t length, uint32_t *hash);
// The hash a table gives the length bytes at key, so that a caller can look
// several keys up in turn: hash_prefetch asks the memory for each one's slot
// first, hash_find_n then finds the key (null when absent) without growing.
uint32_t hash_of_n(const HashTable *table, const char *key, size_t length);
// The well-mixed hash itself (hash_set_mixed_hash), for an index of texts
// kept apart from any HashTable (the string pool's).
uint32_t hash_mixed_n(const char *key, size_t length);
void hash_prefetch(const HashTable *table, uint32_t hash);
HashSlot *hash_find_n(HashTable *table, const char *key, size_t length, uint32_t hash);
// hash_slot_n for a caller that kept the text's hash (hash_of_n for this
// table) from an earlier look-up: the same slot, without hashing again.
HashSlot *hash_slot_hashed(HashTable *table, const char *key, size_t length, uint32_t hash);
// Fills the empty slot that hash_slot_n gave (no other change in between).
void hash_slot_fill(HashTable *table, HashSlot *slot, const char *key, const void *value, uint32_t hash);
// For a table of records, what hash_slot_hashed is for another: the bucket of
// the length bytes at key under their hash (hash_of_n), grown first when one
// more record would need it. hash_record_at gives the record filed there, or
// null where a new one goes (hash_record_fill, no other change in between).
// -1 when the table cannot grow, or is not a table of records.
int32_t hash_record_find(HashTable *table, const char *key, size_t length, uint32_t hash);
void *hash_record_at(const HashTable *table, int32_t bucket);
// 1, or 0 when memory runs out (a table of indexes given a record that lies
// elsewhere, whose buckets could not widen; the table is then unchanged).
int hash_record_fill(HashTable *table, int32_t bucket, const void *record);
intptr_t hash_remove(HashTable *table, const char *key);
// Makes room for more new keys: afterwards that many hash_put calls of new
// keys, and any replacing ones, allocate nothing (for a table that neither
// copies values nor owns its keys, they cannot fail). 1, or 0 when memory runs out.
int hash_reserve(HashTable *table, int32_t more);
int hash_foreach(HashTable *table, hash_visitor visitor, void *user);
int hash_foreach_free(HashTable *table, hash_visitor visitor, void *user);
PtrArray *hash_keys(HashTable *table, int owned);
