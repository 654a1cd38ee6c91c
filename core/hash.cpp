// HashTable: open addressing with linear probing. Bucket counts are 2^k - 1
// and the table grows before a put would reach three quarters load, so a
// probe always ends at an empty slot.
#include "core/hash.h"

#include <string.h>

#include "core/mem.h"
#include "core/parray.h"
#include "core/util.h"

namespace {

// An identity key hashes by its address (the low bits on a 64-bit host).
uint32_t address_hash(const char *key) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(key)); }

// Eight bytes at a time, each word multiplied in, then a final mix, so that
// texts differing in one digit land far apart. The words are read in the
// machine's byte order: these hashes are never kept beyond the process.
uint32_t mixed_hash_n(const char *key, size_t length) {
    uint64_t h = 0x9e3779b97f4a7c15ull ^ length;
    for (; length >= 8; key += 8, length -= 8) {
        h = (h ^ load_word(key)) * 0xff51afd7ed558ccdull;
        h ^= h >> 29;
    }
    if (length) {
        uint64_t w = load_short_word(key, length);   // the last 1 to 7 bytes
        h = (h ^ w) * 0xc4ceb9fe1a85ec53ull;
    }
    h ^= h >> 32;
    h *= 0xff51afd7ed558ccdull;
    h ^= h >> 29;
    return static_cast<uint32_t>(h);
}

uint32_t hash_string_n(const char *key, size_t length) {
    uint32_t h = 0;
    for (size_t i = 0; i < length; i++) {
        uint32_t c = static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(key[i])));
        uint32_t shift = (c & 15u) + static_cast<uint32_t>(i % 4);
        h = h + (c << shift) - c;
    }
    return ((static_cast<uint32_t>(length) & 127u) << 24) | ((h * h) >> 8);
}

// hash modulo buckets, which are always 2^k - 1: folding the k-bit digits
// together gives the same remainder as a division, without the division
// (two of which stood out in every lookup of a long program).
uint32_t slot_of(uint32_t hash, int32_t buckets) {
    uint32_t n = static_cast<uint32_t>(buckets);
    if ((n & (n + 1)) != 0) return hash % n;   // not of that form: divide
    int k = 32 - __builtin_clz(n);
    uint64_t x = hash;
    while (x > n) x = (x & n) + (x >> k);
    return x == n ? 0 : static_cast<uint32_t>(x);
}

uint32_t key_hash(const HashTable *table, const char *key) {
    if (table->identity_keys) return address_hash(key);
    return table->mixed_hash ? mixed_hash_n(key, strlen(key)) : hash_string(key);
}

// The slot holding key, or the empty slot where it would go; -1 when the
// probe came back to its start without finding either.
int32_t find_slot(const HashSlot *slots, int32_t buckets, int identity, const char *key, uint32_t hash) {
    uint32_t n = static_cast<uint32_t>(buckets);
    uint32_t start = slot_of(hash, buckets), i = start;
    do {
        const HashSlot *slot = &slots[i];
        if (!slot->key || slot->key == key) return static_cast<int32_t>(i);
        if (!identity && slot->hash == hash && strcmp(slot->key, key) == 0) return static_cast<int32_t>(i);
        i = i + 1 == n ? 0 : i + 1;
    } while (i != start);
    return -1;
}

// Places an entry whose key is known to be absent, keeping its key pointer.
void place(HashSlot *slots, int32_t buckets, int identity, const HashSlot &entry) {
    uint32_t hash = identity ? address_hash(entry.key) : entry.hash;   // identity slots keep no hash
    int32_t index = find_slot(slots, buckets, identity, entry.key, hash);
    if (index >= 0) slots[index] = entry;
}

// ---- A table of records: the key is the record's first member.

const char *key_of_record(intptr_t record) {
    const char *key;
    memcpy(&key, reinterpret_cast<const void *>(record), sizeof key);
    return key;
}

// The word before the bytes of a table with HASH_OTHER_ROOM: the one record
// that lies elsewhere, 0 when there is none.
intptr_t *other_room(const HashTable *table) {
    return reinterpret_cast<intptr_t *>(table->indexes) - 1;
}

// The record that a byte of a table of indexes names (a byte that is not 0).
intptr_t record_of_byte(const HashTable *table, uint8_t byte) {
    if (byte == HASH_INDEX_OTHER) return *other_room(table);
    return reinterpret_cast<intptr_t>(table->record_base +
                                      static_cast<size_t>(byte - 1) * static_cast<size_t>(table->record_size));
}

// The record of bucket i of a table of records, of either width; 0 when
// the bucket is empty.
intptr_t record_in(const HashTable *table, uint32_t i) {
    if (table->records) return table->records[i];
    uint8_t byte = table->indexes[i];
    return byte ? record_of_byte(table, byte) : 0;
}

bool of_records(const HashTable *table) { return table->records || table->indexes; }

// The bucket holding the length bytes at key, or the empty bucket where
// they would go; -1 when the probe came back to its start. The probe of
// find_slot, a bucket taken for a slot: without a kept hash, the keys are
// compared at once. record(i) is the record of bucket i, or 0.
template <class Record>
int32_t probe_records(Record record, int32_t buckets, const char *key, size_t length, uint32_t hash) {
    uint32_t n = static_cast<uint32_t>(buckets);
    uint32_t start = slot_of(hash, buckets), i = start;
    do {
        intptr_t at = record(i);
        if (!at) return static_cast<int32_t>(i);
        const char *stored = key_of_record(at);
        if (strncmp(stored, key, length) == 0 && stored[length] == '\0') return static_cast<int32_t>(i);
        i = i + 1 == n ? 0 : i + 1;
    } while (i != start);
    return -1;
}

int32_t find_record(const intptr_t *records, int32_t buckets, const char *key, size_t length, uint32_t hash) {
    return probe_records([records](uint32_t i) { return records[i]; }, buckets, key, length, hash);
}

int32_t find_in_table(const HashTable *table, const char *key, size_t length, uint32_t hash) {
    return probe_records([table](uint32_t i) { return record_in(table, i); }, table->buckets, key, length, hash);
}

// A table of indexes made a table of records, bucket for bucket (the same
// buckets hold the same records). The indexes are placed memory, left to
// their owner. 0, with the table unchanged, when memory runs out.
int widen(HashTable *table) {
    intptr_t *records = static_cast<intptr_t *>(safe_calloc(static_cast<size_t>(table->buckets), sizeof(intptr_t)));
    if (!records) return 0;
    for (int32_t i = 0; i < table->buckets; i++) records[i] = record_in(table, static_cast<uint32_t>(i));
    table->records = records;
    table->indexes = nullptr;
    table->record_base = nullptr;
    table->placed &= ~(HASH_PLACED_RECORDS | HASH_OTHER_ROOM);
    return 1;
}

// The byte that names record in a table of indexes: its place among the
// records side by side, HASH_INDEX_OTHER when it can be the other record
// (none yet, or the one bucket holds it already), 0 when it can be neither.
uint8_t byte_for(HashTable *table, intptr_t record, uint8_t before) {
    if (!table->record_base) table->record_base = reinterpret_cast<const char *>(record);
    ptrdiff_t offset = reinterpret_cast<const char *>(record) - table->record_base;
    if (offset >= 0 && offset % table->record_size == 0 && offset / table->record_size < HASH_INDEX_RECORDS)
        return static_cast<uint8_t>(offset / table->record_size + 1);
    if ((table->placed & HASH_OTHER_ROOM) && (before == HASH_INDEX_OTHER || *other_room(table) == 0))
        return HASH_INDEX_OTHER;
    return 0;
}

// Stores record in bucket of a table of records, of either width (a byte
// when one names it, else the buckets widen first). 0, with the table
// unchanged, when memory runs out.
int store_record(HashTable *table, int32_t bucket, intptr_t record) {
    if (table->indexes) {
        uint8_t before = table->indexes[bucket];
        uint8_t byte = byte_for(table, record, before);
        if (byte) {
            if (byte == HASH_INDEX_OTHER)
                *other_room(table) = record;
            else if (before == HASH_INDEX_OTHER)
                *other_room(table) = 0;
            table->indexes[bucket] = byte;
            return 1;
        }
        if (!widen(table)) return 0;
    }
    table->records[bucket] = record;
    return 1;
}

// Places a byte whose record is known to be absent from a table of indexes.
void place_byte(HashTable *table, uint8_t byte) {
    const char *key = key_of_record(record_of_byte(table, byte));
    int32_t index = find_in_table(table, key, strlen(key), key_hash(table, key));
    if (index >= 0) table->indexes[index] = byte;
}

// Places a record whose key is known to be absent.
void place_record(const HashTable *table, intptr_t *records, int32_t buckets, intptr_t record) {
    const char *key = key_of_record(record);
    int32_t index = find_record(records, buckets, key, strlen(key), key_hash(table, key));
    if (index >= 0) records[index] = record;
}

int grow(HashTable *table) {
    int32_t buckets = hash_capacity(table->buckets);
    if (buckets <= table->buckets) return 0;
    if (table->indexes && !widen(table)) return 0;
    if (table->records) {
        intptr_t *records = static_cast<intptr_t *>(safe_calloc(static_cast<size_t>(buckets), sizeof(intptr_t)));
        if (!records) return 0;
        for (int32_t i = 0; i < table->buckets; i++)
            if (table->records[i]) place_record(table, records, buckets, table->records[i]);
        if (!(table->placed & HASH_PLACED_RECORDS)) safe_free(table->records);
        table->placed &= ~HASH_PLACED_RECORDS;
        table->records = records;
        table->buckets = buckets;
        return 1;
    }
    HashSlot *slots = static_cast<HashSlot *>(safe_calloc(static_cast<size_t>(buckets), sizeof(HashSlot)));
    if (!slots) return 0;
    for (int32_t i = 0; i < table->buckets; i++)
        if (table->slots[i].key) place(slots, buckets, table->identity_keys, table->slots[i]);
    safe_free(table->slots);
    table->slots = slots;
    table->buckets = buckets;
    return 1;
}

// The bucket of key (the key itself, or the empty bucket it would take), in
// either kind of table; -1 when there is none.
int32_t find_index(const HashTable *table, const char *key) {
    uint32_t hash = key_hash(table, key);
    if (of_records(table)) return find_in_table(table, key, strlen(key), hash);
    return find_slot(table->slots, table->buckets, table->identity_keys, key, hash);
}

int occupied(const HashTable *table, int32_t i) {
    return of_records(table) ? record_in(table, static_cast<uint32_t>(i)) != 0 : table->slots[i].key != nullptr;
}

const char *key_at(const HashTable *table, int32_t i) {
    return of_records(table) ? key_of_record(record_in(table, static_cast<uint32_t>(i))) : table->slots[i].key;
}

intptr_t value_at(const HashTable *table, int32_t i) {
    return of_records(table) ? record_in(table, static_cast<uint32_t>(i)) : table->slots[i].value;
}

// One more entry would reach three quarters load: grow first.
int needs_growth(const HashTable *table) {
    return (static_cast<int64_t>(table->count) + 1) >= static_cast<int64_t>(table->buckets) * 3 / 4;
}

// What leaves the table: freed when the table owns values (result 0),
// otherwise handed back to the caller.
intptr_t dispose_value(HashTable *table, intptr_t value) {
    if (!table->free_values) return value;
    safe_free(reinterpret_cast<void *>(value));
    return 0;
}

}  // namespace

uint32_t hash_string(const char *key) { return hash_string_n(key, strlen(key)); }

int32_t hash_capacity(int32_t n) {
    int64_t wanted = static_cast<int64_t>(n) * 2;
    int64_t buckets = 7;
    while (buckets < wanted && buckets < INT32_MAX) buckets = buckets * 2 + 1;
    return static_cast<int32_t>(buckets);
}

namespace {

// The buckets of a new table sized for n entries (a handful when n is none).
int32_t first_buckets(int32_t n) { return hash_capacity(n <= 0 ? 5 : n); }

// A table of records made in room, sized for n records, with borrowed keys;
// its struct and buckets (which follow it) are the caller's.
HashTable *place_table(void *room, int32_t n) {
    static_assert(sizeof(HashTable) % alignof(intptr_t) == 0, "what follows the struct is aligned for a word");
    HashTable *table = static_cast<HashTable *>(room);
    memset(table, 0, sizeof *table);
    table->buckets = first_buckets(n);
    table->borrowed_keys = 1;
    table->placed = HASH_PLACED_STRUCT | HASH_PLACED_RECORDS;
    return table;
}

}  // namespace

HashTable *hash_new(int32_t n) {
    HashTable *table = static_cast<HashTable *>(safe_calloc(1, sizeof(HashTable)));
    if (!table) return nullptr;
    table->buckets = first_buckets(n);
    table->slots = static_cast<HashSlot *>(safe_calloc(static_cast<size_t>(table->buckets), sizeof(HashSlot)));
    if (!table->slots) {
        safe_free(table);
        return nullptr;
    }
    return table;
}

HashTable *hash_new_records(int32_t n) {
    HashTable *table = static_cast<HashTable *>(safe_calloc(1, sizeof(HashTable)));
    if (!table) return nullptr;
    table->buckets = first_buckets(n);
    table->borrowed_keys = 1;
    table->records = static_cast<intptr_t *>(safe_calloc(static_cast<size_t>(table->buckets), sizeof(intptr_t)));
    if (!table->records) {
        safe_free(table);
        return nullptr;
    }
    return table;
}

size_t hash_records_room(int32_t n) {
    return sizeof(HashTable) + static_cast<size_t>(first_buckets(n)) * sizeof(intptr_t);
}

size_t hash_indexes_room(int32_t n) {
    return sizeof(HashTable) + static_cast<size_t>(first_buckets(n)) * sizeof(uint8_t);
}

HashTable *hash_place_indexes(void *room, int32_t n, size_t record_size) {
    if (!room || record_size == 0 || record_size > INT32_MAX) return nullptr;
    HashTable *table = place_table(room, n);
    table->indexes = reinterpret_cast<uint8_t *>(table + 1);
    memset(table->indexes, 0, static_cast<size_t>(table->buckets));
    table->record_size = static_cast<int32_t>(record_size);
    return table;
}

HashTable *hash_new_indexes(int32_t n, size_t record_size, const char *record_base) {
    size_t bytes = hash_indexes_room(n) + sizeof(intptr_t);
    void *block = safe_calloc(1, bytes);
    if (!block) return nullptr;
    // The struct, the word for the other record, then the bytes: all one
    // allocation, zeroed, the table's own (hash_free frees it whole).
    HashTable *table = hash_place_indexes(block, n, record_size);
    if (!table) {
        safe_free(block);
        return nullptr;
    }
    table->indexes = reinterpret_cast<uint8_t *>(reinterpret_cast<intptr_t *>(table + 1) + 1);
    table->record_base = record_base;
    table->placed = HASH_PLACED_RECORDS | HASH_OTHER_ROOM;
    return table;
}

HashTable *hash_place_records(void *room, int32_t n) {
    if (!room) return nullptr;
    HashTable *table = place_table(room, n);
    table->records = reinterpret_cast<intptr_t *>(table + 1);
    memset(table->records, 0, static_cast<size_t>(table->buckets) * sizeof(intptr_t));
    return table;
}

FP_API HashTable *hash_new_strvals(int n) {
    HashTable *table = hash_new(n);
    if (table) {
        table->copy_values = 1;
        table->free_values = 1;
    }
    return table;
}

void hash_set_free_values(HashTable *table) {
    if (table) table->free_values = 1;
}

void hash_set_own_keys(HashTable *table, int flag) {
    // A record keeps its own key.
    if (table && !of_records(table)) table->borrowed_keys = !flag;
}

void hash_set_mixed_hash(HashTable *table) {
    if (table && table->count == 0) table->mixed_hash = 1;
}

namespace {

// The slot of the length bytes at key, or the empty slot where they would go;
// null when the probe came back to its start.
HashSlot *probe_n(HashTable *table, const char *key, size_t length, uint32_t h) {
    uint32_t n = static_cast<uint32_t>(table->buckets);
    uint32_t start = slot_of(h, table->buckets), i = start;
    do {
        HashSlot *slot = &table->slots[i];
        if (!slot->key) return slot;
        if (slot->hash == h && strncmp(slot->key, key, length) == 0 && slot->key[length] == '\0') return slot;
        i = i + 1 == n ? 0 : i + 1;
    } while (i != start);
    return nullptr;
}

}  // namespace

uint32_t hash_mixed_n(const char *key, size_t length) { return mixed_hash_n(key, length); }

uint32_t hash_of_n(const HashTable *table, const char *key, size_t length) {
    return table->mixed_hash ? mixed_hash_n(key, length) : hash_string_n(key, length);
}

void hash_prefetch(const HashTable *table, uint32_t hash) {
#if defined(__GNUC__) || defined(__clang__)
    uint32_t i = slot_of(hash, table->buckets);
    if (table->records)
        __builtin_prefetch(&table->records[i]);
    else if (table->indexes)
        __builtin_prefetch(&table->indexes[i]);
    else
        __builtin_prefetch(&table->slots[i]);
#else
    (void)table;
    (void)hash;
#endif
}

HashSlot *hash_find_n(HashTable *table, const char *key, size_t length, uint32_t hash) {
    if (!table || !key || table->identity_keys || of_records(table)) return nullptr;
    HashSlot *slot = probe_n(table, key, length, hash);
    return slot && slot->key ? slot : nullptr;
}

HashSlot *hash_slot_n(HashTable *table, const char *key, size_t length, uint32_t *hash) {
    if (!table || !key || table->identity_keys || of_records(table)) return nullptr;
    if (needs_growth(table) && !grow(table)) return nullptr;
    *hash = hash_of_n(table, key, length);
    return probe_n(table, key, length, *hash);
}

HashSlot *hash_slot_hashed(HashTable *table, const char *key, size_t length, uint32_t hash) {
    if (!table || !key || table->identity_keys || of_records(table)) return nullptr;
    if (needs_growth(table) && !grow(table)) return nullptr;
    return probe_n(table, key, length, hash);
}

int32_t hash_record_find(HashTable *table, const char *key, size_t length, uint32_t hash) {
    if (!table || !key || !of_records(table)) return -1;
    if (needs_growth(table) && !grow(table)) return -1;
    return find_in_table(table, key, length, hash);
}

void *hash_record_at(const HashTable *table, int32_t bucket) {
    return reinterpret_cast<void *>(record_in(table, static_cast<uint32_t>(bucket)));
}

int hash_record_fill(HashTable *table, int32_t bucket, const void *record) {
    // The first record of a table of indexes fixes where they all lie; a
    // record in its place among them takes a byte.
    if (!store_record(table, bucket, reinterpret_cast<intptr_t>(record))) return 0;
    table->count++;
    return 1;
}

void hash_slot_fill(HashTable *table, HashSlot *slot, const char *key, const void *value, uint32_t hash) {
    slot->key = key;
    slot->value = reinterpret_cast<intptr_t>(value);
    slot->hash = hash;
    table->count++;
}

void hash_set_identity_keys(HashTable *table) {
    if (!table || of_records(table)) return;
    table->identity_keys = 1;
    table->borrowed_keys = 1;
}

int hash_reserve(HashTable *table, int32_t more) {
    if (!table || more < 0) return 0;
    // hash_put grows when count + 1 reaches three quarters of the buckets.
    while (static_cast<int64_t>(table->count) + more + 1 >= static_cast<int64_t>(table->buckets) * 3 / 4)
        if (!grow(table)) return 0;
    return 1;
}

namespace {

// hash_put for a table of records.
intptr_t put_record(HashTable *table, const char *key, const void *value) {
    if (!value || table->copy_values || strcmp(key_of_record(reinterpret_cast<intptr_t>(value)), key) != 0) return -1;
    if (needs_growth(table) && !grow(table)) return -1;
    int32_t index = find_index(table, key);
    if (index < 0) return -1;
    intptr_t stored = reinterpret_cast<intptr_t>(value);
    intptr_t old = record_in(table, static_cast<uint32_t>(index));
    if (!store_record(table, index, stored)) return -1;
    if (!old) {
        table->count++;
        return 0;
    }
    if (old == stored) return 0;
    return dispose_value(table, old);
}

}  // namespace

FP_API intptr_t hash_put(HashTable *table, const char *key, const void *value) {
    if (!table || !key) return -1;
    if (of_records(table)) return put_record(table, key, value);
    if (needs_growth(table) && !grow(table)) return -1;
    uint32_t hash = key_hash(table, key);
    int32_t index = find_slot(table->slots, table->buckets, table->identity_keys, key, hash);
    if (index < 0) return -1;
    HashSlot *slot = &table->slots[index];
    intptr_t stored = reinterpret_cast<intptr_t>(value);
    if (table->copy_values) {
        char *copy = safe_strdup(static_cast<const char *>(value));
        if (!copy) return -1;
        stored = reinterpret_cast<intptr_t>(copy);
    }
    uint32_t slot_hash = table->identity_keys ? 0 : hash;
    if (!slot->key) {
        const char *own = key;
        if (!table->borrowed_keys) {
            own = safe_strdup(key);
            if (!own) {
                if (table->copy_values) safe_free(reinterpret_cast<void *>(stored));
                return -1;
            }
        }
        slot->key = own;
        slot->value = stored;
        slot->hash = slot_hash;
        table->count++;
        return 0;
    }
    intptr_t old = slot->value;
    slot->value = stored;
    slot->hash = slot_hash;
    if (table->borrowed_keys) slot->key = key;
    if (old == stored) return 0;   // the same value again: nothing leaves the table
    return dispose_value(table, old);
}

FP_API void *hash_get(HashTable *table, const char *key) {
    if (!table || !key) return nullptr;
    int32_t index = find_index(table, key);
    if (index < 0 || !occupied(table, index)) return nullptr;
    return reinterpret_cast<void *>(value_at(table, index));
}

namespace {

// Empties bucket index and puts back the rest of its run of occupied buckets
// up to the first empty one: keys after the removed one may have probed past
// it. 0, with the table unchanged, when memory for that runs out. The same
// steps for slots and for records.
template <class Bucket, class Occupied, class Place>
int take_out(Bucket *buckets, int32_t count, int32_t index, Occupied occupied, Place place) {
    int32_t run = 0;
    for (int32_t i = index; occupied(buckets[i]) && run < count; i = (i + 1) % count) run++;
    if (run == 1) {
        buckets[index] = Bucket{};
        return 1;
    }
    Bucket *moved = static_cast<Bucket *>(safe_malloc(static_cast<size_t>(run) * sizeof(Bucket)));
    if (!moved) return 0;
    for (int32_t k = 0, i = index; k < run; k++, i = (i + 1) % count) {
        moved[k] = buckets[i];
        buckets[i] = Bucket{};
    }
    for (int32_t k = 1; k < run; k++) place(moved[k]);
    safe_free(moved);
    return 1;
}

}  // namespace

intptr_t hash_remove(HashTable *table, const char *key) {
    if (!table || !key) return 0;
    int32_t index = find_index(table, key);
    if (index < 0 || !occupied(table, index)) return 0;
    if (table->indexes) {
        intptr_t removed = record_in(table, static_cast<uint32_t>(index));
        bool was_other = table->indexes[index] == HASH_INDEX_OTHER;
        if (!take_out(table->indexes, table->buckets, index, [](uint8_t byte) { return byte != 0; },
                      [table](uint8_t byte) { place_byte(table, byte); }))
            return -1;
        if (was_other) *other_room(table) = 0;
        table->count--;
        return dispose_value(table, removed);
    }
    if (table->records) {
        intptr_t removed = table->records[index];
        if (!take_out(table->records, table->buckets, index, [](intptr_t record) { return record != 0; },
                      [table](intptr_t record) { place_record(table, table->records, table->buckets, record); }))
            return -1;
        table->count--;
        return dispose_value(table, removed);
    }
    HashSlot removed = table->slots[index];
    if (!take_out(table->slots, table->buckets, index, [](const HashSlot &slot) { return slot.key != nullptr; },
                  [table](const HashSlot &slot) { place(table->slots, table->buckets, table->identity_keys, slot); }))
        return -1;
    table->count--;
    if (!table->borrowed_keys) safe_free(const_cast<char *>(removed.key));
    return dispose_value(table, removed.value);
}

int hash_foreach(HashTable *table, hash_visitor visitor, void *user) {
    if (!table) return 0;
    for (int32_t i = 0; i < table->buckets; i++) {
        if (occupied(table, i) && visitor(key_at(table, i), reinterpret_cast<void *>(value_at(table, i)), user))
            return -1;
    }
    return 0;
}

int hash_foreach_free(HashTable *table, hash_visitor visitor, void *user) {
    int result = hash_foreach(table, visitor, user);
    hash_free(table);
    return result;
}

PtrArray *hash_keys(HashTable *table, int owned) {
    PtrArray *keys = owned ? strlist_new(0) : parray_new_ptrs(0);
    if (!keys || !table) return keys;
    for (int32_t i = 0; i < table->buckets; i++) {
        if (occupied(table, i) && parray_add(keys, key_at(table, i)) < 0) {
            parray_free(keys);
            return nullptr;
        }
    }
    return keys;
}

FP_API void hash_free(HashTable *table) {
    if (!table) return;
    if (of_records(table)) {
        if (table->free_values)
            for (int32_t i = 0; i < table->buckets; i++)
                safe_free(reinterpret_cast<void *>(record_in(table, static_cast<uint32_t>(i))));
        if (!(table->placed & HASH_PLACED_RECORDS)) safe_free(table->records);
        if (!(table->placed & HASH_PLACED_STRUCT)) safe_free(table);
        return;
    }
    for (int32_t i = 0; i < table->buckets; i++) {
        HashSlot &slot = table->slots[i];
        if (!slot.key) continue;
        if (table->free_values) safe_free(reinterpret_cast<void *>(slot.value));
        if (!table->borrowed_keys) safe_free(const_cast<char *>(slot.key));
    }
    safe_free(table->slots);
    safe_free(table);
}
