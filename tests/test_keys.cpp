// Key vocabulary: write ranks, known keys, legacy names and the renaming of
// legacy lines as they are read.
#include <gtest/gtest.h>

#include <string.h>

#include <set>
#include <string>
#include <vector>

#include "core/hash.h"
#include "core/mem.h"
#include "core/msg.h"
#include "preset/keys.h"
#include "preset/objman.h"

namespace {

struct ObjManHolder {
    ObjMan *objman = objman_new();
    ~ObjManHolder() { objman_free(objman); }
};

TEST(KeysTables, AnchorsOfWriteRankAndKnownKeys) {
    struct Case { const char *key; int rank; int known; };
    const Case cases[] = {
        {"Base_Preset", 1, 1},
        {"PresetName", 2, 1},
        {"Preset_Notes", 80, 1},
        {"Notify_When_Program_Advances", 236, 1},
        {"Loaded_Frequencies", 239, 1},
        {"Label17", UNRANKED, 1},
        {"FreqToAdd", UNRANKED, 1},
        {"Program_Description", UNRANKED, 1},
        {"Always_Overwrite_Channels", UNRANKED, 0},   // a legacy target, not a known key
        {"out1_amplitude", UNRANKED, 0},              // keys are case-sensitive
        {"Made_Up_Key", UNRANKED, 0},
        {"", UNRANKED, 0},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(write_rank(c.key), c.rank) << c.key;
        EXPECT_EQ(is_known_key(c.key), c.known) << c.key;
    }
    EXPECT_EQ(write_rank(nullptr), UNRANKED);
    EXPECT_EQ(is_known_key(nullptr), 0);
}

// A document's record of a key says what the tables and the key's digits
// say, is made once per text (a key cut shorter is another text), and is
// taken from the bytes given, without a terminator.
TEST(KeysRecord, SaysWhatTheTablesSayOnceForEachText) {
    ObjManHolder holder;
    struct Case { const char *key; int notes; };
    const Case cases[] = {{"Preset_Notes", 1}, {"PresetName", 0}, {"Text20", 0}, {"A12B034C5", 0},
                          {"N99999999999999", 0}, {"", 0}};
    for (const Case &c : cases) {
        std::string padded = std::string(c.key) + "=value";
        KeyRecord *record = key_record(holder.objman, padded.data(), strlen(c.key));
        ASSERT_NE(record, nullptr) << c.key;
        EXPECT_STREQ(record->key, c.key);
        EXPECT_EQ(record->info, key_info(c.key)) << c.key;
        EXPECT_EQ(record->notes, c.notes) << c.key;
        EXPECT_EQ(record->rank, write_rank(c.key)) << c.key;
        int32_t first = -1, second = -1;
        key_numbers(c.key, &first, &second);
        EXPECT_EQ(record->first_number, first) << c.key;
        EXPECT_EQ(record->second_number, second) << c.key;
        EXPECT_EQ(record->string_hash, hash_string(c.key)) << c.key;
        EXPECT_EQ(key_record(holder.objman, c.key, strlen(c.key)), record) << c.key;
    }
    EXPECT_NE(key_record(holder.objman, "PresetName", 6), key_record(holder.objman, "PresetName", 10));
    // Keys alike in their first and last eight bytes and their length are
    // still told apart by the bytes between.
    const char *alike[] = {"Ramp_Amplitude_Up_Rate", "Ramp_AmplitudeXUp_Rate", "Ramp_Amplitude_Up_Rate"};
    KeyRecord *first = key_record(holder.objman, alike[0], strlen(alike[0]));
    KeyRecord *second = key_record(holder.objman, alike[1], strlen(alike[1]));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    EXPECT_STREQ(second->key, alike[1]);
    EXPECT_EQ(key_record(holder.objman, alike[2], strlen(alike[2])), first);
    EXPECT_EQ(key_record(holder.objman, alike[1], strlen(alike[1])), second);
    // More keys than the records kept at hand: each still finds its own.
    std::vector<KeyRecord *> made;
    for (int i = 0; i < 1000; i++) {
        std::string key = "Key" + std::to_string(i * 7919);
        made.push_back(key_record(holder.objman, key.data(), key.size()));
        ASSERT_NE(made.back(), nullptr);
    }
    for (int i = 999; i >= 0; i--) {
        std::string key = "Key" + std::to_string(i * 7919);
        EXPECT_EQ(key_record(holder.objman, key.data(), key.size()), made[i]) << key;
        EXPECT_EQ(made[i]->key, key);
    }
    EXPECT_EQ(key_record(nullptr, "PresetName", 10), nullptr);
}

TEST(KeysTables, EveryRowHasItsOwnRankAndTheKnownKeysAreDistinct) {
    // A duplicated row would give the earlier position the later rank.
    std::set<std::string> known;
    for (int i = 0; i < WRITE_ORDER_ROWS; i++) {
        EXPECT_EQ(write_rank(write_order_table[i]), i + 1) << write_order_table[i];
        EXPECT_EQ(is_known_key(write_order_table[i]), 1) << write_order_table[i];
        known.insert(write_order_table[i]);
    }
    for (const char *key : unranked_known_keys) {
        EXPECT_EQ(write_rank(key), UNRANKED) << key;
        EXPECT_EQ(is_known_key(key), 1) << key;
        known.insert(key);
    }
    EXPECT_EQ(known.size(), (size_t)KNOWN_KEY_COUNT);
}

TEST(KeysLegacy, NamesMapToTheirKeyAndTheLaterPairWins) {
    struct Case { const char *old_name; const char *key; };
    const Case cases[] = {
        {"Text7(23)", "Square_Spike_Ratio"},     // listed twice: the later pair counts
        {"Text7(26)", "Triangle_Spike_Ratio"},
        {"Text22(7)", "Schedule_Run_For"},
        {"BFB, Threshold", "BFB_Threshold"},
        {"AlwaysOverwriteChannels", "Always_Overwrite_Channels"},
        {"Text44(3)", "Gating_mS_Off"},           // the last row of the table
    };
    for (const Case &c : cases) {
        const char *key = legacy_key(c.old_name);
        ASSERT_NE(key, nullptr) << c.old_name;
        EXPECT_STREQ(key, c.key) << c.old_name;
    }
    for (const char *absent : {"Text7", "text20", "Out1_Amplitude", ""}) EXPECT_EQ(legacy_key(absent), nullptr) << absent;
    EXPECT_EQ(legacy_key(nullptr), nullptr);

    // Every old name resolves to the key of its last row.
    for (int i = 0; i < LEGACY_NAME_COUNT; i++) {
        const char *expected = legacy_name_table[i].key;
        for (int j = i + 1; j < LEGACY_NAME_COUNT; j++)
            if (std::string(legacy_name_table[j].old_name) == legacy_name_table[i].old_name)
                expected = legacy_name_table[j].key;
        EXPECT_STREQ(legacy_key(legacy_name_table[i].old_name), expected) << legacy_name_table[i].old_name;
    }
}

TEST(KeysLineKey, TakesTheKeyOfALine) {
    struct Case { const char *text; size_t size; int known; const char *key; };
    const Case cases[] = {
        {"\"Out1_Amplitude=5\"\r\n", 100, 1, "Out1_Amplitude"},
        {"'Out1_Amplitude=5", 100, 1, "Out1_Amplitude"},   // a quote inside notes reads as an apostrophe
        {"Out1_Amplitude==5", 100, 1, "Out1_Amplitude"},
        {"\"\"Out1_Amplitude=5", 100, 0, "\"Out1_Amplitude"},   // only one quote is skipped
        {" Out1_Amplitude=5", 100, 0, " Out1_Amplitude"},
        {"\"Foo=1\"", 100, 0, "Foo"},
        {"Padlock=1", 9, 1, "Padlock"},    // size - 2 = 7 characters fit
        {"Padlock=1", 8, 0, "Padloc"},     // cut, so no longer the key
        {"\"Out1_Amplitude\"\r\n", 100, 0, ""},   // no "="
    };
    for (const Case &c : cases) {
        char buffer[100];
        memset(buffer, 'x', sizeof buffer);
        EXPECT_EQ(line_key_is_known(c.text, buffer, c.size), c.known) << c.text;
        EXPECT_STREQ(buffer, c.key) << c.text;
    }
}

TEST(KeysRename, ReplacesALegacyKeyOnlyInAQuotedLine) {
    ObjManHolder holder;
    ASSERT_NE(holder.objman, nullptr);
    struct Case { const char *line; const char *expected; };
    const Case cases[] = {
        {"\"Text22(7)=2\"\r\n", "\"Schedule_Run_For=2\"\r\n"},
        {"Text22(7)=2\"\r\n", "Text22(7)=2\"\r\n"},          // no opening quote: key kept
        {"\"Text20=a=b\"\r\n", "\"Out1_Amplitude=a=b\"\r\n"},  // everything after the first "=" kept
        {"\"Text7(23)=\"", "\"Square_Spike_Ratio=\""},
        {"\"Text20\"\r\n", "\"Text20\"\r\n"},                // no "="
        {"\"Out1_Amplitude=1\"\r\n", "\"Out1_Amplitude=1\"\r\n"},
        {"\"=1\"\r\n", "\"=1\"\r\n"},
    };
    for (const Case &c : cases) {
        const char *renamed = rename_and_intern(holder.objman, c.line);
        ASSERT_NE(renamed, nullptr) << c.line;
        EXPECT_STREQ(renamed, c.expected) << c.line;
        // Interned: the same text gives the same pooled copy.
        EXPECT_EQ(objman_intern(holder.objman, c.expected), renamed) << c.line;
    }
}

TEST(KeysRename, KeepsEveryByteOfALongLegacyLine) {
    ObjManHolder holder;
    ASSERT_NE(holder.objman, nullptr);
    std::string items;
    while (items.size() < 150000) items += "12.5=180,";
    const std::string line = "\"List4=" + items + "\"\r\n";
    ASSERT_GT(line.size(), (size_t)MSG_PRINTF_LIMIT);
    const char *renamed = rename_and_intern(holder.objman, line.c_str());
    ASSERT_NE(renamed, nullptr);
    EXPECT_EQ(std::string(renamed), "\"Loaded_Frequencies=" + items + "\"\r\n");
}

TEST(KeysRename, ExhaustedMemoryFailsWithAMessage) {
    ASSERT_NE(legacy_key("Text20"), nullptr);   // the lookups exist before memory runs out
    // A fresh ObjMan per run makes every run allocate alike; the first run
    // (no failure) counts the allocations.
    long clean_calls = -1;
    int failures = 0;
    for (long n = -1; n < clean_calls || n < 0; n++) {
        ObjManHolder holder;
        ASSERT_NE(holder.objman, nullptr);
        long before = mem_alloc_calls();
        mem_fail_after(n);
        const char *renamed = rename_and_intern(holder.objman, "\"Text20=7\"\r\n");
        mem_fail_after(-1);
        if (n < 0) clean_calls = mem_alloc_calls() - before;
        if (renamed) {
            EXPECT_STREQ(renamed, "\"Out1_Amplitude=7\"\r\n");
        } else {
            failures++;
            EXPECT_STREQ(msg_text(objman_messages(holder.objman)), "Out of memory") << n;
        }
    }
    EXPECT_GT(failures, 0);
}

}  // namespace
