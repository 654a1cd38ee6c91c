// StringPool: each text a document keeps is stored once; the index maps a
// text to its copy, and the copy serves as its own key. Copies are packed
// into blocks, so a pooled string costs its bytes and a slot of the index.
#include "core/pool.h"

#include <stdint.h>
#include <string.h>

#include "core/hash.h"
#include "core/mem.h"

enum { POOL_FIRST_SLOTS = 64 };

StringPool *pool_new(void) {
    StringPool *pool = static_cast<StringPool *>(safe_calloc(1, sizeof(StringPool)));
    if (!pool) return nullptr;
    pool->slots = static_cast<PoolSlot *>(safe_calloc(POOL_FIRST_SLOTS, sizeof(PoolSlot)));
    if (!pool->slots) {
        safe_free(pool);
        return nullptr;
    }
    pool->mask = POOL_FIRST_SLOTS - 1;
    return pool;
}

namespace {

PoolSlot *probe(PoolSlot *slots, uint32_t mask, const char *text, size_t length, uint32_t hash) {
    for (uint32_t i = hash & mask;; i = (i + 1) & mask) {
        PoolSlot *slot = &slots[i];
        if (!slot->text) return slot;
        if (slot->hash == hash && slot->length == length && memcmp(slot->text, text, length) == 0) return slot;
    }
}

// Room for one more text: the index doubles before it would pass three
// quarters load. 0 when it cannot grow (it stays as it was).
int room_for_one(StringPool *pool) {
    uint64_t slots = static_cast<uint64_t>(pool->mask) + 1;
    if ((static_cast<uint64_t>(pool->filled) + 1) * 4 < slots * 3) return 1;
    if (slots > (UINT32_MAX >> 1) || slots * 2 > SIZE_MAX / sizeof(PoolSlot)) return 0;
    PoolSlot *grown = static_cast<PoolSlot *>(safe_calloc(static_cast<size_t>(slots * 2), sizeof(PoolSlot)));
    if (!grown) return 0;
    uint32_t mask = static_cast<uint32_t>(slots * 2 - 1);
    for (uint64_t i = 0; i < slots; i++) {
        const PoolSlot &old = pool->slots[i];
        if (old.text) *probe(grown, mask, old.text, old.length, old.hash) = old;
    }
    safe_free(pool->slots);
    pool->slots = grown;
    pool->mask = mask;
    return 1;
}

// The slot of the length bytes at text: its text is null when they are not
// pooled yet. Null when the index could not grow, or the text is longer
// than a slot records (it is then copied, unshared).
PoolSlot *slot_of(StringPool *pool, const char *text, size_t length, uint32_t hash) {
    if (length > UINT32_MAX || !room_for_one(pool)) return nullptr;
    return probe(pool->slots, pool->mask, text, length, hash);
}

// The copy of text at the slot the index gave (null when it could not
// grow): the pooled one when the slot holds it, otherwise a new one.
const char *intern_at(StringPool *pool, PoolSlot *slot, const char *text, size_t length, uint32_t hash) {
    if (slot && slot->text) return slot->text;
    if (pool->copy_count == INT32_MAX) return nullptr;   // the count says every copy
    char *copy = static_cast<char *>(arena_alloc(&pool->copies, length + 1, 1, 0));
    if (!copy) return nullptr;
    memcpy(copy, text, length);
    copy[length] = '\0';
    pool->copy_count++;
    // Without a slot (the index could not grow) the copy is still valid; it
    // only goes unshared, and a later intern of the same text makes another.
    if (slot) {
        *slot = PoolSlot{copy, hash, static_cast<uint32_t>(length)};
        pool->filled++;
    }
    return copy;
}

}  // namespace

const char *pool_intern_n(StringPool *pool, const char *text, size_t length) {
    if (!pool || !text) return nullptr;
    uint32_t hash = hash_mixed_n(text, length);
    return intern_at(pool, slot_of(pool, text, length, hash), text, length, hash);
}

uint32_t pool_hash(const StringPool *pool, const char *text, size_t length) {
    return pool && text ? hash_mixed_n(text, length) : 0;
}

int32_t pool_count(const StringPool *pool) { return pool ? pool->copy_count : 0; }

const char *pool_intern_hashed(StringPool *pool, const char *text, size_t length, uint32_t hash) {
    if (!pool || !text) return nullptr;
    return intern_at(pool, slot_of(pool, text, length, hash), text, length, hash);
}

const char *pool_intern(StringPool *pool, const char *text) {
    return text ? pool_intern_n(pool, text, strlen(text)) : nullptr;
}

void pool_note(StringPool *pool, const char *text, const void *tag) {
    if (!pool || !text) return;
    if (pool->note_count == pool->note_capacity) {
        PoolNote *bigger = nullptr;
        int32_t grown = pool->note_capacity <= INT32_MAX / 2 ? (pool->note_capacity ? pool->note_capacity * 2 : 1024) : 0;
        if (grown > 0 && static_cast<size_t>(grown) <= SIZE_MAX / sizeof(PoolNote))
            bigger = static_cast<PoolNote *>(safe_realloc(pool->notes, static_cast<size_t>(grown) * sizeof(PoolNote)));
        if (!bigger) {
            pool_notes_clear(pool);
            return;
        }
        pool->notes = bigger;
        pool->note_capacity = grown;
    }
    pool->notes[pool->note_count++] = PoolNote{text, tag};
}

int32_t pool_note_count(const StringPool *pool) { return pool ? pool->note_count : 0; }

void pool_notes_cut(StringPool *pool, int32_t count) {
    if (pool && count >= 0 && count < pool->note_count) {
        pool->note_count = count;
        if (pool->note_next > count) pool->note_next = count;
    }
}

const void *pool_next_note(StringPool *pool, const char *text) {
    if (!pool || pool->note_next >= pool->note_count || pool->notes[pool->note_next].text != text) return nullptr;
    const void *tag = pool->notes[pool->note_next++].tag;
    if (pool->note_next == pool->note_count) pool_notes_clear(pool);
    return tag;
}

void pool_notes_clear(StringPool *pool) {
    if (!pool) return;
    safe_free(pool->notes);
    pool->notes = nullptr;
    pool->note_count = pool->note_capacity = pool->note_next = 0;
}

void pool_free(StringPool *pool) {
    if (!pool) return;
    safe_free(pool->notes);
    safe_free(pool->slots);
    arena_free(&pool->copies);
    safe_free(pool);
}
