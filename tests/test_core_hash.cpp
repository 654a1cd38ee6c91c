#include <string.h>

#include <gtest/gtest.h>

#include <functional>

#include <string>
#include <vector>

#include "core/hash.h"
#include "core/mem.h"
#include "core/parray.h"
#include "core/pool.h"

namespace {

// Keys whose hash falls on the same bucket of a table of the given size.
std::vector<std::string> keys_on_bucket(uint32_t bucket, int32_t buckets, size_t n) {
    std::vector<std::string> keys;
    for (int i = 0; keys.size() < n; i++) {
        std::string key = "k" + std::to_string(i);
        if (hash_string(key.c_str()) % static_cast<uint32_t>(buckets) == bucket) keys.push_back(key);
    }
    return keys;
}

void *value_of(int i) { return reinterpret_cast<void *>(static_cast<intptr_t>(i + 1)); }

}  // namespace

TEST(CoreHash, StringHashValues) {
    struct Case {
        const char *key;
        uint32_t hash;
    };
    const Case cases[] = {{"", 0}, {"a", 16777252u}, {"abc", 50389608u}};
    for (const Case &c : cases) EXPECT_EQ(hash_string(c.key), c.hash) << c.key;
    EXPECT_EQ(hash_string("a") % 15, 7u);
    // Bytes above 127 count as negative values and must not disturb the
    // length in the top bits.
    EXPECT_EQ(hash_string("\xff\x80") >> 24, 2u);
    EXPECT_NE(hash_string("Ab"), hash_string("ab"));
}

TEST(CoreHash, BucketCounts) {
    struct Case {
        int32_t n, buckets;
    };
    const Case cases[] = {{0, 15}, {1, 7}, {3, 7}, {4, 15}, {8, 31}, {100, 255}};
    for (const Case &c : cases) {
        HashTable *table = hash_new(c.n);
        ASSERT_NE(table, nullptr);
        EXPECT_EQ(table->buckets, c.buckets) << c.n;
        hash_free(table);
    }
    EXPECT_EQ(hash_capacity(15), 31);
}

TEST(CoreHash, GrowsBeforeTheEleventhKeyOfFifteenBuckets) {
    HashTable *table = hash_new(0);
    ASSERT_NE(table, nullptr);
    for (int i = 0; i < 10; i++) ASSERT_EQ(hash_put(table, ("key" + std::to_string(i)).c_str(), value_of(i)), 0);
    EXPECT_EQ(table->buckets, 15);
    EXPECT_EQ(hash_put(table, "key10", value_of(10)), 0);
    EXPECT_EQ(table->buckets, 31);
    EXPECT_EQ(table->count, 11);
    for (int i = 0; i <= 10; i++) EXPECT_EQ(hash_get(table, ("key" + std::to_string(i)).c_str()), value_of(i));
    hash_free(table);
}

TEST(CoreHash, ReplacingPutAlsoGrowsFirst) {
    HashTable *table = hash_new(0);
    ASSERT_NE(table, nullptr);
    for (int i = 0; i < 10; i++) ASSERT_EQ(hash_put(table, ("key" + std::to_string(i)).c_str(), value_of(i)), 0);
    ASSERT_EQ(table->buckets, 15);
    EXPECT_EQ(hash_put(table, "key3", value_of(30)), reinterpret_cast<intptr_t>(value_of(3)));
    EXPECT_EQ(table->buckets, 31);
    EXPECT_EQ(table->count, 10);
    EXPECT_EQ(hash_get(table, "key3"), value_of(30));
    hash_free(table);
}

TEST(CoreHash, ReplaceKeepsOrTakesTheKeyPointer) {
    for (bool borrowed : {true, false}) {
        SCOPED_TRACE(borrowed ? "borrowed keys" : "owned keys");
        HashTable *table = hash_new(0);
        ASSERT_NE(table, nullptr);
        hash_set_own_keys(table, !borrowed);
        char first[] = "Gain", second[] = "Gain";
        EXPECT_EQ(hash_put(table, first, value_of(1)), 0);
        PtrArray *before = hash_keys(table, 0);
        ASSERT_EQ(parray_count(before), 1);
        EXPECT_EQ(hash_put(table, second, value_of(2)), reinterpret_cast<intptr_t>(value_of(1)));
        PtrArray *after = hash_keys(table, 0);
        ASSERT_EQ(parray_count(after), 1);
        if (borrowed) {
            EXPECT_EQ(parray_get(before, 0), static_cast<void *>(first));
            EXPECT_EQ(parray_get(after, 0), static_cast<void *>(second));
        } else {
            EXPECT_NE(parray_get(before, 0), static_cast<void *>(first));
            EXPECT_EQ(parray_get(after, 0), parray_get(before, 0));   // the table's own copy stays
        }
        EXPECT_EQ(table->count, 1);
        EXPECT_EQ(hash_get(table, "Gain"), value_of(2));
        parray_free(before);
        parray_free(after);
        hash_free(table);
    }
}

TEST(CoreHash, PutReplacesAndKeysAreCaseSensitive) {
    HashTable *table = hash_new(0);
    ASSERT_NE(table, nullptr);
    char key[] = "Amplitude";
    EXPECT_EQ(hash_put(table, key, value_of(1)), 0);
    key[0] = 'X';   // the table keeps its own copy of the key
    EXPECT_EQ(hash_get(table, "Amplitude"), value_of(1));
    EXPECT_EQ(hash_get(table, "amplitude"), nullptr);
    EXPECT_EQ(hash_put(table, "amplitude", value_of(2)), 0);
    EXPECT_EQ(hash_put(table, "Amplitude", value_of(3)), reinterpret_cast<intptr_t>(value_of(1)));
    EXPECT_EQ(table->count, 2);
    EXPECT_EQ(hash_get(table, "Amplitude"), value_of(3));
    EXPECT_EQ(hash_remove(table, "absent"), 0);
    EXPECT_EQ(table->count, 2);
    EXPECT_EQ(hash_remove(table, "amplitude"), reinterpret_cast<intptr_t>(value_of(2)));
    EXPECT_EQ(table->count, 1);
    hash_free(table);
}

TEST(CoreHash, RemovingFromACollidingRunKeepsTheRestReachable) {
    // A key of bucket 5 goes in first; six keys of bucket 3 then fill 3, 4,
    // 6, 7, ... around it, so the run mixes home buckets.
    std::vector<std::string> keys = keys_on_bucket(5, 15, 1);
    for (const std::string &k : keys_on_bucket(3, 15, 6)) keys.push_back(k);
    for (size_t removed = 0; removed < keys.size(); removed++) {
        HashTable *table = hash_new(0);
        ASSERT_NE(table, nullptr);
        for (size_t i = 0; i < keys.size(); i++) hash_put(table, keys[i].c_str(), value_of(static_cast<int>(i)));
        ASSERT_EQ(table->buckets, 15);
        EXPECT_EQ(hash_remove(table, keys[removed].c_str()), reinterpret_cast<intptr_t>(value_of(static_cast<int>(removed))));
        EXPECT_EQ(table->count, static_cast<int32_t>(keys.size() - 1));
        for (size_t i = 0; i < keys.size(); i++)
            EXPECT_EQ(hash_get(table, keys[i].c_str()), i == removed ? nullptr : value_of(static_cast<int>(i)))
                << "removed " << keys[removed] << ", looking up " << keys[i];
        hash_free(table);
    }
}

TEST(CoreHash, IdentityKeysCompareAddresses) {
    HashTable *table = hash_new(0);
    ASSERT_NE(table, nullptr);
    hash_set_identity_keys(table);
    char first[] = "same", second[] = "same";
    hash_put(table, first, value_of(1));
    hash_put(table, second, value_of(2));
    EXPECT_EQ(table->count, 2);
    EXPECT_EQ(hash_get(table, first), value_of(1));
    EXPECT_EQ(hash_get(table, second), value_of(2));
    EXPECT_EQ(hash_get(table, "same"), nullptr);
    hash_free(table);
}

TEST(CoreHash, StringValuesAreCopiedAndOwned) {
    HashTable *table = hash_new_strvals(4);
    ASSERT_NE(table, nullptr);
    char value[] = "1.5";
    EXPECT_EQ(hash_put(table, "Gain", value), 0);
    value[0] = '9';
    EXPECT_STREQ(static_cast<const char *>(hash_get(table, "Gain")), "1.5");
    EXPECT_EQ(hash_put(table, "Gain", "2"), 0);   // the old copy is freed, nothing handed back
    EXPECT_STREQ(static_cast<const char *>(hash_get(table, "Gain")), "2");
    EXPECT_EQ(hash_remove(table, "Gain"), 0);
    hash_put(table, "Left", "x");
    hash_free(table);   // frees the remaining copy (leak sanitizer)

    // Hosts may pass a null table.
    EXPECT_EQ(hash_put(nullptr, "k", "v"), -1);
    EXPECT_EQ(hash_get(nullptr, "k"), nullptr);
    hash_free(nullptr);
}

namespace {

int collect(const char *key, void *, void *user) {
    std::string *seen = static_cast<std::string *>(user);
    *seen += key;
    return *seen == "stop";
}

}  // namespace

TEST(CoreHash, KeysAndWalksFollowSlotOrder) {
    HashTable *table = hash_new(0);
    ASSERT_NE(table, nullptr);
    const char *names[] = {"b", "a", "c"};
    for (const char *n : names) hash_put(table, n, n);

    PtrArray *owned = hash_keys(table, 1);
    PtrArray *borrowed = hash_keys(table, 0);
    ASSERT_EQ(parray_count(owned), 3);
    ASSERT_EQ(parray_count(borrowed), 3);
    std::string order;
    for (int32_t i = 0; i < 3; i++) {
        EXPECT_NE(parray_get(owned, i), parray_get(borrowed, i));
        EXPECT_STREQ(static_cast<char *>(parray_get(owned, i)), static_cast<char *>(parray_get(borrowed, i)));
        order += static_cast<char *>(parray_get(owned, i));
    }
    std::string seen;
    EXPECT_EQ(hash_foreach(table, collect, &seen), 0);
    EXPECT_EQ(seen, order);
    parray_free(borrowed);

    HashTable *stopper = hash_new(0);
    hash_put(stopper, "stop", table);
    seen.clear();
    EXPECT_EQ(hash_foreach_free(stopper, collect, &seen), -1);
    hash_free(table);
    // The owned copies outlive the table.
    parray_sort_strings(owned, 1, 0);
    EXPECT_STREQ(static_cast<char *>(parray_get(owned, 0)), "a");
    parray_free(owned);
}

// A slot asked with the hash kept from hash_of_n is the one hash_slot_n
// gives, in a plain and in a mixed table, and the table still grows first.
TEST(CoreHash, SlotOfAKeptHashIsTheSlotOfTheText) {
    for (int mixed = 0; mixed < 2; mixed++) {
        HashTable *table = hash_new(0);
        ASSERT_NE(table, nullptr);
        hash_set_own_keys(table, 0);
        if (mixed) hash_set_mixed_hash(table);
        // Each key is looked up inside a longer text, kept whole in its slot.
        std::vector<std::string> keys, texts;
        for (int i = 0; i < 40; i++) {
            keys.push_back("Key_" + std::to_string(i));
            texts.push_back(keys.back() + "=tail");
        }
        for (size_t i = 0; i < keys.size(); i++) {
            size_t length = keys[i].size();
            uint32_t kept = hash_of_n(table, texts[i].data(), length);
            HashSlot *slot = hash_slot_hashed(table, texts[i].data(), length, kept);
            ASSERT_NE(slot, nullptr);
            ASSERT_EQ(slot->key, nullptr) << keys[i];
            hash_slot_fill(table, slot, keys[i].c_str(), value_of(static_cast<int>(i)), kept);
            EXPECT_EQ(hash_find_n(table, texts[i].data(), length, kept), slot) << keys[i];
        }
        EXPECT_GT(table->buckets, 40 * 4 / 3);
        for (size_t i = 0; i < keys.size(); i++) {
            size_t length = keys[i].size();
            uint32_t kept = hash_of_n(table, texts[i].data(), length);
            HashSlot *slot = hash_slot_hashed(table, texts[i].data(), length, kept);
            ASSERT_NE(slot, nullptr);
            EXPECT_EQ(slot->value, reinterpret_cast<intptr_t>(value_of(static_cast<int>(i))));
        }
        hash_free(table);
    }
}

namespace {

// A record as a table of records takes it: its key comes first.
struct KeyedRecord {
    const char *key;
    int number;
};

std::string key_order(HashTable *table) {
    std::string order;
    PtrArray *keys = hash_keys(table, 0);
    for (int32_t i = 0; i < parray_count(keys); i++)
        order += std::string(static_cast<char *>(parray_get(keys, i))) + " ";
    parray_free(keys);
    return order;
}

}  // namespace

// The same puts, replacements and removals (out of a colliding run, across
// growth) leave a table of records and a plain table with borrowed keys with
// every key in the same bucket: the order of a walk is part of what a
// document writes.
TEST(CoreHash, TableOfRecordsFilesKeysAsAPlainTable) {
    std::vector<std::string> keys = keys_on_bucket(5, 15, 1);
    for (const std::string &k : keys_on_bucket(3, 15, 6)) keys.push_back(k);
    for (int i = 0; i < 30; i++) keys.push_back("Key_" + std::to_string(i));
    std::vector<KeyedRecord> records, replacements;
    for (size_t i = 0; i < keys.size(); i++) {
        records.push_back({keys[i].c_str(), static_cast<int>(i)});
        replacements.push_back({keys[i].c_str(), -static_cast<int>(i)});
    }
    HashTable *plain = hash_new(0), *table = hash_new_records(0);
    ASSERT_NE(plain, nullptr);
    ASSERT_NE(table, nullptr);
    hash_set_own_keys(plain, 0);
    // A table placed in its caller's memory files them the same way, and
    // growing leaves that memory to its caller (hash_free frees none of it).
    std::vector<intptr_t> room(hash_records_room(0) / sizeof(intptr_t) + 1, -1);
    HashTable *placed = hash_place_records(room.data(), 0);
    ASSERT_EQ(placed, reinterpret_cast<HashTable *>(room.data()));
    const intptr_t *first_buckets = placed->records;
    for (size_t i = 0; i < keys.size(); i++) {
        ASSERT_EQ(hash_put(plain, keys[i].c_str(), &records[i]), 0);
        ASSERT_EQ(hash_put(table, keys[i].c_str(), &records[i]), 0);
        ASSERT_EQ(hash_put(placed, keys[i].c_str(), &records[i]), 0);
        if (i == 6) {
            EXPECT_EQ(key_order(table), key_order(plain)) << "in the first fifteen buckets";
            EXPECT_EQ(key_order(placed), key_order(plain)) << "in the first fifteen buckets";
            EXPECT_EQ(placed->records, first_buckets);
        }
    }
    EXPECT_EQ(table->buckets, plain->buckets);
    EXPECT_EQ(key_order(table), key_order(plain));
    EXPECT_EQ(key_order(placed), key_order(plain));
    EXPECT_NE(placed->records, first_buckets);
    EXPECT_EQ(placed->placed, HASH_PLACED_STRUCT);
    hash_free(placed);
    for (size_t i : {size_t{2}, size_t{0}, size_t{9}}) {
        EXPECT_EQ(hash_remove(table, keys[i].c_str()), hash_remove(plain, keys[i].c_str()));
        EXPECT_EQ(hash_get(table, keys[i].c_str()), nullptr);
    }
    for (size_t i : {size_t{3}, size_t{20}}) {
        EXPECT_EQ(hash_put(table, keys[i].c_str(), &replacements[i]), reinterpret_cast<intptr_t>(&records[i]));
        hash_put(plain, keys[i].c_str(), &replacements[i]);
    }
    EXPECT_EQ(table->count, plain->count);
    EXPECT_EQ(key_order(table), key_order(plain));
    for (size_t i = 0; i < keys.size(); i++)
        EXPECT_EQ(hash_get(table, keys[i].c_str()), hash_get(plain, keys[i].c_str()));

    // A key inside a longer text finds its record's bucket, or the empty one
    // a new record fills.
    auto bucket_of = [table](const std::string &key) {
        std::string text = key + "=tail";
        return hash_record_find(table, text.data(), key.size(), hash_of_n(table, text.data(), key.size()));
    };
    int32_t bucket = bucket_of(keys[4]);
    ASSERT_GE(bucket, 0);
    EXPECT_EQ(hash_record_at(table, bucket), &records[4]);
    bucket = bucket_of(keys[0]);
    ASSERT_GE(bucket, 0);
    EXPECT_EQ(hash_record_at(table, bucket), nullptr);
    EXPECT_EQ(hash_record_fill(table, bucket, &records[0]), 1);
    hash_put(plain, keys[0].c_str(), &records[0]);
    EXPECT_EQ(hash_get(table, keys[0].c_str()), &records[0]);
    EXPECT_EQ(key_order(table), key_order(plain));

    // What such a table cannot hold is refused: no record, a record filed
    // under another key; and it has no slots to hand out.
    KeyedRecord stranger = {"stranger", 0};
    EXPECT_EQ(hash_put(table, "other", &stranger), -1);
    EXPECT_EQ(hash_put(table, "other", nullptr), -1);
    uint32_t hash = 0;
    EXPECT_EQ(hash_slot_n(table, "other", 5, &hash), nullptr);
    EXPECT_EQ(hash_record_find(plain, "other", 5, 0), -1);
    hash_free(plain);
    hash_free(table);
}

// A table of indexes files records that lie side by side by their place,
// bucket for bucket as a table of records does: removals keep its bytes, and
// a record that lies elsewhere or growth widen it to addresses first, each
// keeping every bucket.
TEST(CoreHash, TableOfIndexesIsATableOfRecordsInBytes) {
    std::vector<std::string> keys = keys_on_bucket(5, 15, 1);
    for (const std::string &k : keys_on_bucket(3, 15, 6)) keys.push_back(k);
    std::vector<KeyedRecord> side_by_side;
    for (const std::string &k : keys) side_by_side.push_back({k.c_str(), 0});
    KeyedRecord elsewhere[3] = {{"elsewhere", 0}, {"elsewhere2", 0}, {"elsewhere3", 0}};
    auto file = [](HashTable *table, const KeyedRecord &record) {
        size_t length = strlen(record.key);
        int32_t bucket = hash_record_find(table, record.key, length, hash_of_n(table, record.key, length));
        return bucket >= 0 && !hash_record_at(table, bucket) && hash_record_fill(table, bucket, &record);
    };
    // A placed table, and a plain one filed the same way.
    struct Pair {
        std::vector<uint64_t> room;
        HashTable *table, *plain;
        explicit Pair(const std::vector<KeyedRecord> &records, const std::function<bool(HashTable *, const KeyedRecord &)> &file)
            : room(hash_indexes_room(7) / sizeof(uint64_t) + 1),
              table(hash_place_indexes(room.data(), 7, sizeof(KeyedRecord))),
              plain(hash_new_records(7)) {
            for (const KeyedRecord &record : records) {
                EXPECT_TRUE(file(table, record));
                EXPECT_TRUE(file(plain, record));
            }
        }
        ~Pair() {
            hash_free(table);   // the struct and the bytes were the caller's: ASan sees no bad free
            hash_free(plain);
        }
    };
    {
        Pair p(side_by_side, file);
        ASSERT_EQ(p.table->buckets, p.plain->buckets);
        EXPECT_NE(p.table->indexes, nullptr) << "records side by side take a byte each";
        EXPECT_EQ(p.table->records, nullptr);
        EXPECT_EQ(key_order(p.table), key_order(p.plain));
        for (const KeyedRecord &record : side_by_side) EXPECT_EQ(hash_get(p.table, record.key), &record);
    }
    // Each removal keeps the bytes and the plain table's order; one that must
    // move a run and finds no memory changes nothing.
    for (size_t removed = 0; removed < keys.size(); removed++) {
        SCOPED_TRACE(keys[removed]);
        Pair p(side_by_side, file);
        std::string before = key_order(p.table);
        mem_fail_after(0);
        intptr_t result = hash_remove(p.table, keys[removed].c_str());
        mem_fail_after(-1);
        if (result == -1) {
            EXPECT_EQ(key_order(p.table), before);
            result = hash_remove(p.table, keys[removed].c_str());
        }
        EXPECT_EQ(result, reinterpret_cast<intptr_t>(&side_by_side[removed]));
        hash_remove(p.plain, keys[removed].c_str());
        EXPECT_NE(p.table->indexes, nullptr);
        EXPECT_EQ(key_order(p.table), key_order(p.plain));
        EXPECT_EQ(hash_get(p.table, keys[removed].c_str()), nullptr);
    }
    // A record elsewhere and growth widen a placed table, after a first try
    // that finds no memory and changes nothing.
    for (int ending = 0; ending < 3; ending++) {
        SCOPED_TRACE(ending);
        Pair p(side_by_side, file);
        std::string before = key_order(p.table);
        auto widen = [&](const std::function<bool()> &step) {
            mem_fail_after(0);
            EXPECT_FALSE(step());
            mem_fail_after(-1);
            EXPECT_EQ(key_order(p.table), before);
            EXPECT_NE(p.table->indexes, nullptr);
            EXPECT_TRUE(step());
        };
        if (ending == 0) widen([&] { return file(p.table, elsewhere[0]) && file(p.plain, elsewhere[0]); });
        if (ending == 1) widen([&] { return hash_put(p.table, elsewhere[0].key, &elsewhere[0]) == 0; });
        if (ending == 1) hash_put(p.plain, elsewhere[0].key, &elsewhere[0]);
        if (ending == 2) widen([&] { return hash_reserve(p.table, 20) == 1; });
        if (ending == 2) hash_reserve(p.plain, 20);
        EXPECT_EQ(p.table->indexes, nullptr);
        EXPECT_NE(p.table->records, nullptr);
        EXPECT_EQ(p.table->buckets, p.plain->buckets);
        EXPECT_EQ(key_order(p.table), key_order(p.plain));
    }
    // A table of its own keeps one record that lies elsewhere in a byte too;
    // a second one widens it.
    HashTable *table = hash_new_indexes(7, sizeof(KeyedRecord), reinterpret_cast<const char *>(side_by_side.data()));
    HashTable *plain = hash_new_records(7);
    ASSERT_TRUE(table && plain);
    for (const KeyedRecord &record : side_by_side) {
        ASSERT_EQ(hash_put(table, record.key, &record), 0);
        ASSERT_EQ(hash_put(plain, record.key, &record), 0);
    }
    auto same = [&] {
        EXPECT_EQ(key_order(table), key_order(plain));
        for (const KeyedRecord &record : side_by_side) EXPECT_EQ(hash_get(table, record.key), hash_get(plain, record.key));
        for (const KeyedRecord &record : elsewhere) EXPECT_EQ(hash_get(table, record.key), hash_get(plain, record.key));
    };
    for (HashTable *t : {table, plain}) ASSERT_EQ(hash_put(t, elsewhere[0].key, &elsewhere[0]), 0);
    EXPECT_NE(table->indexes, nullptr);
    same();
    for (HashTable *t : {table, plain})
        EXPECT_EQ(hash_remove(t, elsewhere[0].key), reinterpret_cast<intptr_t>(&elsewhere[0]));
    EXPECT_NE(table->indexes, nullptr);
    same();
    for (HashTable *t : {table, plain}) ASSERT_EQ(hash_put(t, elsewhere[1].key, &elsewhere[1]), 0);
    EXPECT_NE(table->indexes, nullptr) << "the room the removal left";
    same();
    for (HashTable *t : {table, plain}) ASSERT_EQ(hash_put(t, elsewhere[2].key, &elsewhere[2]), 0);
    EXPECT_EQ(table->indexes, nullptr) << "a second record elsewhere";
    same();
    hash_free(table);
    hash_free(plain);
}

// Growth that finds no memory leaves a table of records as it was.
TEST(CoreHash, TableOfRecordsThatCannotGrowIsUnchanged) {
    std::vector<std::string> keys;
    for (int i = 0; i < 11; i++) keys.push_back("key" + std::to_string(i));
    std::vector<KeyedRecord> records;
    for (const std::string &k : keys) records.push_back({k.c_str(), 0});
    HashTable *table = hash_new_records(0);
    ASSERT_NE(table, nullptr);
    for (int i = 0; i < 10; i++) ASSERT_EQ(hash_put(table, keys[i].c_str(), &records[i]), 0);
    std::string before = key_order(table);
    mem_fail_after(0);
    EXPECT_EQ(hash_put(table, keys[10].c_str(), &records[10]), -1);
    mem_fail_after(0);
    const std::string &key = keys[10];
    EXPECT_EQ(hash_record_find(table, key.c_str(), key.size(), hash_of_n(table, key.c_str(), key.size())), -1);
    mem_fail_after(-1);
    EXPECT_EQ(table->buckets, 15);
    EXPECT_EQ(table->count, 10);
    EXPECT_EQ(key_order(table), before);
    EXPECT_EQ(hash_get(table, keys[10].c_str()), nullptr);
    EXPECT_EQ(hash_put(table, keys[10].c_str(), &records[10]), 0);
    EXPECT_EQ(table->buckets, 31);
    hash_free(table);
}

TEST(CoreHash, FreeValuesTableFreesReplacedValues) {
    HashTable *table = hash_new(0);
    ASSERT_NE(table, nullptr);
    hash_set_free_values(table);
    EXPECT_EQ(hash_put(table, "k", safe_strdup("one")), 0);
    char *two = safe_strdup("two");
    EXPECT_EQ(hash_put(table, "k", two), 0);
    // The value already stored, put again, must not be freed under the table.
    EXPECT_EQ(hash_put(table, "k", two), 0);
    EXPECT_STREQ(static_cast<const char *>(hash_get(table, "k")), "two");
    EXPECT_EQ(hash_put(table, "j", safe_strdup("three")), 0);
    EXPECT_EQ(hash_remove(table, "j"), 0);
    hash_free(table);   // nothing may leak or be freed twice (sanitizers)
}

TEST(CorePool, InternGivesOneCopyPerText) {
    StringPool *pool = pool_new();
    ASSERT_NE(pool, nullptr);
    char text[] = "abc";
    const char *first = pool_intern(pool, text);
    ASSERT_NE(first, nullptr);
    EXPECT_NE(first, static_cast<const char *>(text));
    text[2] = 'd';
    EXPECT_STREQ(first, "abc");
    EXPECT_EQ(pool_intern(pool, "abc"), first);
    // A text given by its length is the text of that length, not one it
    // begins, nor one that begins it.
    EXPECT_EQ(pool_intern_n(pool, "abcd", 3), first);
    EXPECT_STREQ(pool_intern_n(pool, "ab", 2), "ab");
    const char *other = pool_intern(pool, text);
    EXPECT_NE(other, first);
    EXPECT_STREQ(other, "abd");
    const char *empty = pool_intern(pool, "");
    ASSERT_NE(empty, nullptr);
    EXPECT_STREQ(empty, "");
    EXPECT_EQ(pool_intern(pool, ""), empty);
    EXPECT_EQ(pool_count(pool), 4);

    // Many texts force the index to grow; every one keeps its identity.
    std::vector<const char *> kept;
    for (int i = 0; i < 200; i++) kept.push_back(pool_intern(pool, ("line " + std::to_string(i)).c_str()));
    for (int i = 0; i < 200; i++) EXPECT_EQ(pool_intern(pool, ("line " + std::to_string(i)).c_str()), kept[i]);
    EXPECT_EQ(pool_intern(pool, "abc"), first);
    pool_free(pool);
    pool_free(nullptr);
}

// The copies fill many blocks, the long ones a block each, and a text found
// again by its hash is compared with its copy, never read past the copy's
// end: every text keeps one copy wherever it lies, texts that share a prefix
// (with their hashes colliding or not) stay apart, and a NUL byte ends a text
// given by its length as it ends the copy.
TEST(CorePool, CopiesInManyBlocksKeepTheirIdentity) {
    StringPool *pool = pool_new();
    ASSERT_NE(pool, nullptr);
    std::vector<std::string> texts;
    for (int i = 0; i < 6000; i++) texts.push_back("\"Out1_Amplitude=" + std::to_string(i) + "\"\r\n");
    for (int i = 0; i < 40; i++) texts.push_back(std::string(9000 + i, static_cast<char>('a' + i % 26)));
    for (int i = 0; i < 40; i++) texts.push_back(texts[6000 + i] + "b" + std::to_string(i));
    std::vector<const char *> kept;
    for (const std::string &text : texts) kept.push_back(pool_intern_n(pool, text.data(), text.size()));
    for (size_t i = 0; i < texts.size(); i++) {
        ASSERT_NE(kept[i], nullptr);
        EXPECT_EQ(kept[i], texts[i]) << i;
        EXPECT_EQ(pool_intern_n(pool, texts[i].data(), texts[i].size()), kept[i]) << i;
    }
    EXPECT_EQ(pool_count(pool), static_cast<int32_t>(texts.size()));
    // A longer text that a copy begins, and a shorter one, are other texts.
    const std::string &last = texts.back();
    EXPECT_EQ(pool_intern_n(pool, last.data(), last.size() - 1), texts[6039] + "b3");
    EXPECT_NE(pool_intern(pool, (last + "x").c_str()), kept.back());
    const char with_nul[] = "\"Out1_Amplitude=7\"\r\n\0tail";
    EXPECT_EQ(pool_intern_n(pool, with_nul, sizeof with_nul - 1), kept[7]);
    pool_free(pool);
}

// A note gives its tag only for the very text it was noted with, in order;
// a text out of turn gets nothing and leaves the notes where they were.
TEST(CorePool, NotesServeOnlyTheirOwnTextsInOrder) {
    StringPool *pool = pool_new();
    ASSERT_NE(pool, nullptr);
    const char *a = pool_intern(pool, "a"), *b = pool_intern(pool, "b"), *c = pool_intern(pool, "c");
    int tags[3];
    pool_note(pool, a, &tags[0]);
    pool_note(pool, b, &tags[1]);
    pool_note(pool, c, &tags[2]);
    pool_notes_cut(pool, 2);   // c's note goes, as a dropped block's do
    EXPECT_EQ(pool_note_count(pool), 2);
    EXPECT_EQ(pool_next_note(pool, b), nullptr);   // out of turn
    char copy_of_a[] = "a";
    EXPECT_EQ(pool_next_note(pool, copy_of_a), nullptr);   // the same text elsewhere is not it
    EXPECT_EQ(pool_next_note(pool, a), &tags[0]);
    EXPECT_EQ(pool_next_note(pool, b), &tags[1]);
    EXPECT_EQ(pool_note_count(pool), 0);   // the last one taken lets them all go
    EXPECT_EQ(pool_next_note(pool, c), nullptr);
    pool_note(pool, c, &tags[2]);
    pool_notes_clear(pool);
    EXPECT_EQ(pool_next_note(pool, c), nullptr);
    pool_note(pool, c, &tags[2]);   // left for pool_free
    pool_free(pool);
}
