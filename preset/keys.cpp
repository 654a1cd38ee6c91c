// Lookups over the key tables of the preset format. The tables themselves are
// constant data (key_tables.cpp); the three hash lookups over them are built
// on first use and kept for the life of the process. The library is called
// from one thread at a time, so the lazy build needs no lock.
#include "preset/keys.h"

#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "core/hash.h"
#include "core/mem.h"
#include "core/msg.h"
#include "core/scope.h"
#include "preset/objman.h"

namespace {

struct KeyLookups {
    HashTable *known;    // known key -> 1 (keys borrowed from the tables)
    HashTable *rank;     // ranked key -> its 1-based write rank (keys borrowed)
    HashTable *legacy;   // old name -> current key (values copied and owned)
    size_t longest_old_name;
};

KeyLookups lookups;

void lookups_free(void) {
    hash_free(lookups.known);
    hash_free(lookups.rank);
    hash_free(lookups.legacy);
    lookups = KeyLookups();
}

// Builds all three tables or none: a half-built set would answer some keys
// and not others, which is worse than the plain table scans used meanwhile.
int lookups_build(void) {
    HashTable *known = hash_new(KNOWN_KEY_COUNT);
    HashTable *rank = hash_new(WRITE_ORDER_ROWS);
    HashTable *legacy = hash_new_strvals(LEGACY_NAME_COUNT);
    lookups.known = known;
    lookups.rank = rank;
    lookups.legacy = legacy;
    auto undo = make_scope_guard(lookups_free);
    if (!known || !rank || !legacy) return 0;
    hash_set_own_keys(known, 0);
    hash_set_own_keys(rank, 0);
    hash_set_own_keys(legacy, 0);
    for (int32_t i = 0; i < WRITE_ORDER_ROWS; i++) {
        if (hash_put(known, write_order_table[i], (const void *)(intptr_t)1) == -1 ||
            hash_put(rank, write_order_table[i], (const void *)(intptr_t)(i + 1)) == -1)
            return 0;
    }
    for (int32_t i = 0; i < KNOWN_KEY_COUNT - WRITE_ORDER_ROWS; i++) {
        if (hash_put(known, unranked_known_keys[i], (const void *)(intptr_t)1) == -1) return 0;
    }
    size_t longest = 0;
    // Table order: a name listed twice ends up with its later key, because
    // the table frees the replaced copy and keeps the new one.
    for (int32_t i = 0; i < LEGACY_NAME_COUNT; i++) {
        if (hash_put(legacy, legacy_name_table[i].old_name, legacy_name_table[i].key) == -1) return 0;
        size_t n = strlen(legacy_name_table[i].old_name);
        if (n > longest) longest = n;
    }
    lookups.longest_old_name = longest;
    undo.dismiss();
    return 1;
}

int lookups_ready(void) {
    if (lookups.known) return 1;
    return lookups_build();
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

int is_known_key(const char *key) {
    if (!key) return 0;
    if (!lookups_ready()) return scan_known(key);
    return hash_get(lookups.known, key) != nullptr;
}

std::string_view line_key_of(const char *line, int also_apostrophe) {
    if (!line) return std::string_view();
    const char *start = line;
    if (*start == '"' || (also_apostrophe && *start == '\'')) start++;
    const char *equals = strchr(start, '=');
    if (!equals) return std::string_view();
    return std::string_view(start, (size_t)(equals - start));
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
        snprintf(buffer, limit, "%s", "Preset_Notes");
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
    intptr_t rank = (intptr_t)hash_get(lookups.rank, key);
    return rank ? (int)rank : UNRANKED;
}

const char *legacy_key(const char *old_name) {
    if (!old_name) return nullptr;
    // Without the lookup no key is replaced; the next call tries again.
    if (!lookups_ready()) return nullptr;
    return (const char *)hash_get(lookups.legacy, old_name);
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
    const char *key = legacy_key(old_name);
    if (!key) return objman_intern(objman, line);

    // The new line is sized to its content: a legacy line of any length
    // (a long frequency list, say) keeps every byte after its "=".
    const char *rest = name.data() + name_length + 1;
    size_t size = 1 + strlen(key) + 1 + strlen(rest) + 1;
    char *renamed = (char *)safe_malloc(size);
    if (!renamed) {
        msg_report(objman_messages(objman), "Out of memory", 0);
        return nullptr;
    }
    snprintf(renamed, size, "\"%s=%s", key, rest);
    const char *pooled = objman_intern(objman, renamed);
    safe_free(renamed);
    return pooled;
}
