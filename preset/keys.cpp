// Lookups over the key tables of the preset format. The tables themselves are
// constant data (key_tables.cpp); the three hash lookups over them are built
// on first use and kept for the life of the process. Documents on different
// threads share them: the build runs under a lock, once it has succeeded
// (a build that ran out of memory is tried again on the next request), and
// the built table is only ever read.
#include "preset/keys.h"

#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <atomic>
#include <mutex>

#include "core/hash.h"
#include "core/mem.h"
#include "core/msg.h"
#include "core/scope.h"
#include "core/util.h"
#include "preset/objman.h"

namespace {

// The three lookups (known keys, write ranks, legacy names) are one table
// from a name to what is known about it, so that the reader asks once per
// line what it needs of a key.
struct KeyLookups {
    HashTable *info;       // name -> its KeyInfo (names borrowed from the tables)
    KeyInfo *records;      // one per distinct name
    size_t longest_old_name;
};

KeyLookups lookups;
// Set (release) once lookups is complete; a reader that sees it set (acquire)
// sees the whole table.
std::atomic<bool> lookups_built(false);
std::mutex lookups_lock;

void lookups_free(void) {
    hash_free(lookups.info);
    safe_free(lookups.records);
    lookups = KeyLookups();
}

// The record of name, made on first sight; null when memory runs out.
KeyInfo *record_for(const char *name, int32_t *used) {
    KeyInfo *info = (KeyInfo *)hash_get(lookups.info, name);
    if (info) return info;
    info = &lookups.records[(*used)++];
    if (hash_put(lookups.info, name, info) == -1) return nullptr;
    return info;
}

// Builds the whole table or none: a half-built one would answer some keys
// and not others, which is worse than the plain table scans used meanwhile.
int lookups_build(void) {
    const int32_t most = KNOWN_KEY_COUNT + LEGACY_NAME_COUNT;
    lookups.info = hash_new(most);
    lookups.records = (KeyInfo *)safe_calloc((size_t)most, sizeof(KeyInfo));
    auto undo = make_scope_guard(lookups_free);
    if (!lookups.info || !lookups.records) return 0;
    hash_set_own_keys(lookups.info, 0);
    // Asked several times for every line read: the faster hash, as nothing
    // walks this table in an order that shows.
    hash_set_mixed_hash(lookups.info);
    int32_t used = 0;
    for (int32_t i = 0; i < WRITE_ORDER_ROWS; i++) {
        KeyInfo *info = record_for(write_order_table[i], &used);
        if (!info) return 0;
        info->known = 1;
        info->rank = i + 1;
    }
    for (int32_t i = 0; i < KNOWN_KEY_COUNT - WRITE_ORDER_ROWS; i++) {
        KeyInfo *info = record_for(unranked_known_keys[i], &used);
        if (!info) return 0;
        info->known = 1;
    }
    size_t longest = 0;
    // Table order: a name listed twice ends up with its later key.
    for (int32_t i = 0; i < LEGACY_NAME_COUNT; i++) {
        KeyInfo *info = record_for(legacy_name_table[i].old_name, &used);
        if (!info) return 0;
        info->legacy = legacy_name_table[i].key;
        size_t n = strlen(legacy_name_table[i].old_name);
        if (n > longest) longest = n;
    }
    lookups.longest_old_name = longest;
    undo.dismiss();
    return 1;
}

int lookups_ready(void) {
    if (lookups_built.load(std::memory_order_acquire)) return 1;
    std::lock_guard<std::mutex> hold(lookups_lock);
    if (lookups_built.load(std::memory_order_relaxed)) return 1;
    if (!lookups_build()) return 0;
    lookups_built.store(true, std::memory_order_release);
    return 1;
}

// Used only while the lookups cannot be built (memory exhausted): the answers
// about known keys and ranks must not depend on free memory.
int32_t scan_rank(const char *key) {
    for (int32_t i = 0; i < WRITE_ORDER_ROWS; i++)
        if (strcmp(write_order_table[i], key) == 0) return i + 1;
    return 0;
}

int scan_known(const char *key) {
    if (scan_rank(key)) return 1;
    for (int32_t i = 0; i < KNOWN_KEY_COUNT - WRITE_ORDER_ROWS; i++)
        if (strcmp(unranked_known_keys[i], key) == 0) return 1;
    return 0;
}

}  // namespace

const KeyInfo *key_info(const char *key) {
    static const KeyInfo unlisted = {0, 0, nullptr};
    if (!key || !lookups_ready()) return nullptr;
    const KeyInfo *info = (const KeyInfo *)hash_get(lookups.info, key);
    return info ? info : &unlisted;
}

int is_known_key(const char *key) {
    if (!key) return 0;
    if (!lookups_ready()) return scan_known(key);
    return key_info(key)->known;
}

// Copies key into buffer, cut to at most n characters.
static void copy_key(std::string_view key, char *buffer, size_t n) {
    if (key.size() < n) n = key.size();
    memcpy(buffer, key.data(), n);
    buffer[n] = '\0';
}

void line_key(const char *line, char *buffer, size_t limit) {
    if (!buffer || limit == 0) return;
    buffer[0] = '\0';
    if (!line) return;
    std::string_view key = line_key_of(line, 0);
    if (!key.data())
        snprintf(buffer, limit, "%s", NOTES_KEY);
    else
        copy_key(key, buffer, limit - 1);
}

int line_key_is_known(const char *text, char *buffer, size_t size) {
    if (buffer && size > 0) buffer[0] = '\0';
    std::string_view key = line_key_of(text, 1);
    if (!key.data() || !buffer || size < 2) return 0;
    copy_key(key, buffer, size - 2);
    return is_known_key(buffer);
}

int write_rank(const char *key) {
    if (!key) return UNRANKED;
    if (!lookups_ready()) {
        int32_t rank = scan_rank(key);
        return rank ? rank : UNRANKED;
    }
    int32_t rank = key_info(key)->rank;
    return rank ? rank : UNRANKED;
}

// Accumulates the next run of decimal digits at *text (skipping to it),
// saturating at INT32_MAX for absurdly long runs.
static int32_t next_digit_run(const char **text) {
    const char *p = *text;
    while (*p && !ascii_isdigit(*p)) p++;
    int32_t number = 0;
    for (; ascii_isdigit(*p); p++) {
        int32_t digit = *p - '0';
        number = number > (INT32_MAX - digit) / 10 ? INT32_MAX : number * 10 + digit;
    }
    *text = p;
    return number;
}

void key_numbers(const char *key, int32_t *first, int32_t *second) {
    const char *p = key ? key : "";
    *first = next_digit_run(&p);
    *second = next_digit_run(&p);
}

namespace {

// key_record's cache: a record per slot, the slot chosen by a short hash of
// the text's first and last eight bytes. Every line asks for its key (twice
// on an open: the reader, then the new value); a hit compares two words and
// the length, and the bytes between them only for a key of more than 16.
enum { KEY_CACHE_BITS = 8, KEY_CACHE_SLOTS = 1 << KEY_CACHE_BITS };

bool record_is(const KeyRecord *record, const char *key, size_t length, uint64_t head, uint64_t tail) {
    return record && record->length == length && record->head == head && record->tail == tail &&
           (length <= 16 || memcmp(record->key + 8, key + 8, length - 16) == 0);
}

}  // namespace

KeyRecord *key_record(ObjMan *objman, const char *key, size_t length) {
    if (!objman || !key || !lookups_ready()) return nullptr;
    uint64_t head = 0, tail = 0;
    text_words(key, length, &head, &tail);
    KeyRecord **cache = static_cast<KeyRecord **>(objman->key_cache);
    size_t at = text_words_slot(head, tail, length, KEY_CACHE_BITS);
    if (cache && record_is(cache[at], key, length, head, tail)) return cache[at];
    if (!objman->keys) {
        objman->keys = hash_new(0);
        if (!objman->keys) return nullptr;
        hash_set_own_keys(objman->keys, 0);
        hash_set_mixed_hash(objman->keys);
    }
    // The records and the cache are pieces of the ObjMan's arena (taken
    // directly: what cannot be made is no failure to report).
    if (!cache) {
        cache = static_cast<KeyRecord **>(
            arena_alloc(&objman->records, KEY_CACHE_SLOTS * sizeof(KeyRecord *), alignof(KeyRecord *), 1));
        objman->key_cache = cache;
    }
    uint32_t hash = 0;
    HashSlot *slot = hash_slot_n(objman->keys, key, length, &hash);
    if (!slot) return nullptr;
    KeyRecord *record = slot->key ? reinterpret_cast<KeyRecord *>(slot->value) : nullptr;
    if (!record) {
        char *piece = static_cast<char *>(
            arena_alloc(&objman->records, sizeof(KeyRecord) + length + 1, alignof(KeyRecord), 0));
        if (!piece) return nullptr;
        record = reinterpret_cast<KeyRecord *>(piece);
        char *text = piece + sizeof(KeyRecord);
        if (length) memcpy(text, key, length);
        text[length] = '\0';
        const KeyInfo *info = key_info(text);
        if (!info) return nullptr;
        record->key = text;
        record->pooled = nullptr;
        record->info = info;
        record->notes = strcmp(text, NOTES_KEY) == 0;
        record->rank = info->rank ? info->rank : UNRANKED;
        key_numbers(text, &record->first_number, &record->second_number);
        record->string_hash = hash_string(text);
        record->length = length;
        record->head = head;
        record->tail = tail;
        hash_slot_fill(objman->keys, slot, text, record, hash);
    }
    if (cache) cache[at] = record;
    return record;
}

const char *legacy_key(const char *old_name) {
    if (!old_name) return nullptr;
    // Without the lookup no key is replaced; the next call tries again.
    const KeyInfo *info = key_info(old_name);
    return info ? info->legacy : nullptr;
}

const char *rename_and_intern(ObjMan *objman, const char *line) {
    if (!objman || !line) return nullptr;
    if (line[0] != '"') return objman_intern(objman, line);
    std::string_view name = line_key_of(line, 0);
    if (!name.data() || !lookups_ready()) return objman_intern(objman, line);
    size_t name_length = name.size();
    // No old name is longer than the longest one in the table, so a longer
    // key needs no lookup (and no copy of an arbitrarily long key).
    if (name_length == 0 || name_length > lookups.longest_old_name) return objman_intern(objman, line);
    char old_name[128];
    if (name_length >= sizeof old_name) return objman_intern(objman, line);
    copy_key(name, old_name, name_length);
    return rename_and_intern_as(objman, line, legacy_key(old_name));
}

const char *rename_and_intern_as(ObjMan *objman, const char *line, const char *key) {
    if (!objman || !line) return nullptr;
    const char *equals = line[0] == '"' && key ? strchr(line, '=') : nullptr;
    if (!equals) return objman_intern(objman, line);
    // The new line is sized to its content: a legacy line of any length
    // (a long frequency list, say) keeps every byte after its "=".
    const char *rest = equals + 1;
    size_t size = 1 + strlen(key) + 1 + strlen(rest) + 1;
    char *renamed = (char *)safe_malloc(size);
    if (!renamed) {
        msg_out_of_memory(objman_messages(objman));
        return nullptr;
    }
    snprintf(renamed, size, "\"%s=%s", key, rest);
    const char *pooled = objman_intern(objman, renamed);
    safe_free(renamed);
    return pooled;
}
