// StringPool: each text a document keeps is stored once; the index maps a
// text to its copy, and the copy serves as its own key. Copies are packed
// into blocks, so a pooled string costs its bytes and a slot of the index.
#include "core/pool.h"

#include <assert.h>
#include <stdint.h>
#include <string.h>

#include "core/hash.h"
#include "core/mem.h"
#include "core/platform.h"

enum { POOL_FIRST_SLOTS = 64, POOL_OWN_BLOCK = POOL_BLOCK / 8, POOL_FIRST_BLOCKS = 16 };
// The blocks a handle can name: its bits above the offset.
const uint32_t POOL_NAMED_BLOCKS = UINT32_C(1) << (32 - POOL_OFFSET_BITS);
const uint32_t POOL_MOST_BLOCKS = UINT32_C(1) << 24;

StringPool *pool_new(void) {
    StringPool *pool = static_cast<StringPool *>(safe_calloc(1, sizeof(StringPool)));
    if (!pool) return nullptr;
    pool->slots = static_cast<PoolSlot *>(safe_calloc(POOL_FIRST_SLOTS, sizeof(PoolSlot)));
    if (!pool->slots) {
        safe_free(pool);
        return nullptr;
    }
    pool->mask = POOL_FIRST_SLOTS - 1;
    pool->block_count = 1;   // blocks[0] stays unused: no handle is 0
    return pool;
}

namespace {

const char *copy_of(const StringPool *pool, uint32_t handle) {
    return pool->blocks[handle >> POOL_OFFSET_BITS] + (handle & (POOL_BLOCK - 1));
}

// Whether the terminated copy is the length bytes at text, which hold no NUL
// byte: strncmp stops at the copy's terminator, so a shorter copy is never
// read past its end, and one that matches them all has its terminator at
// copy[length] or later.
bool copy_is(const char *copy, const char *text, size_t length) {
    return strncmp(copy, text, length) == 0 && copy[length] == '\0';
}

PoolSlot *probe(const StringPool *pool, PoolSlot *slots, uint32_t mask, const char *text, size_t length,
                uint32_t hash) {
    for (uint32_t i = hash & mask;; i = (i + 1) & mask) {
        PoolSlot *slot = &slots[i];
        if (!slot->handle) return slot;
        if (slot->hash == hash && text && copy_is(copy_of(pool, slot->handle), text, length)) return slot;
    }
}

// Gives back the index's slots, as they were allocated.
void free_slots(StringPool *pool) {
    if (pool->slots_large) {
        safe_free_large(pool->slots, static_cast<size_t>(pool->mask) + 1, sizeof(PoolSlot));
    } else {
        safe_free(pool->slots);
    }
}

// Room for one more text: the index doubles before it would pass seven
// eighths load. 0 when it cannot grow (it stays as it was).
int room_for_one(StringPool *pool) {
    uint64_t slots = static_cast<uint64_t>(pool->mask) + 1;
    if ((static_cast<uint64_t>(pool->filled) + 1) * 8 < slots * 7) return 1;
    if (slots > (UINT32_MAX >> 1) || slots * 2 > SIZE_MAX / sizeof(PoolSlot)) return 0;
    // Filled in random order: while a file is read, a large one is asked
    // from large pages, as the blocks are.
    size_t count = static_cast<size_t>(slots * 2);
    const bool large = pool->source.stock && pool->source.stock->bulk;
    PoolSlot *grown = static_cast<PoolSlot *>(large ? safe_calloc_large(count, sizeof(PoolSlot))
                                                    : safe_calloc(count, sizeof(PoolSlot)));
    if (!grown) return 0;
    uint32_t mask = static_cast<uint32_t>(slots * 2 - 1);
    // The texts are all different: each old slot goes to the first empty one
    // from its hash, with no text compared.
    for (uint64_t i = 0; i < slots; i++) {
        const PoolSlot &old = pool->slots[i];
        if (old.handle) *probe(pool, grown, mask, nullptr, 0, old.hash) = old;
    }
    free_slots(pool);
    pool->slots = grown;
    pool->slots_large = large;
    pool->mask = mask;
    return 1;
}

// The slot of the length bytes at text: its handle is 0 when they are not
// pooled yet. Null when the index could not grow.
PoolSlot *slot_of(StringPool *pool, const char *text, size_t length, uint32_t hash) {
    if (!room_for_one(pool)) return nullptr;
    return probe(pool, pool->slots, pool->mask, text, length, hash);
}

// A new block kept in the list; its index, or 0 when memory runs out.
uint32_t add_block(StringPool *pool, size_t size) {
    if (pool->block_count >= pool->block_capacity) {
        // A block holds 8 KiB or more: far fewer than this many fit any
        // address space, and the list's bytes fit a size_t on every host.
        if (pool->block_capacity >= POOL_MOST_BLOCKS) return 0;
        uint32_t grown = pool->block_capacity ? pool->block_capacity * 2 : static_cast<uint32_t>(POOL_FIRST_BLOCKS);
        char **bigger = static_cast<char **>(safe_realloc(pool->blocks, sizeof(char *) * grown));
        if (!bigger) return 0;
        pool->blocks = bigger;
        pool->block_capacity = grown;
    }
    char *block = static_cast<char *>(size == POOL_BLOCK ? blocks_take(&pool->source)
                                                         : blocks_own(&pool->source, size));
    if (!block) return 0;
    pool->blocks[pool->block_count] = block;
    return pool->block_count++;
}

// Room for a copy of size bytes and its handle (0 when its block is past
// what a handle names); null when memory runs out.
char *copy_room(StringPool *pool, size_t size, uint32_t *handle) {
    if (size > POOL_OWN_BLOCK) {
        uint32_t own = add_block(pool, size);
        if (!own) return nullptr;
        *handle = own < POOL_NAMED_BLOCKS ? own << POOL_OFFSET_BITS : 0;
        return pool->blocks[own];
    }
    if (!pool->current || POOL_BLOCK - pool->used < size) {
        uint32_t block = add_block(pool, POOL_BLOCK);
        if (!block) return nullptr;
        pool->current = block;
        pool->used = 0;
    }
    *handle = pool->current < POOL_NAMED_BLOCKS ? (pool->current << POOL_OFFSET_BITS) | pool->used : 0;
    char *at = pool->blocks[pool->current] + pool->used;
    pool->used += static_cast<uint32_t>(size);
    return at;
}

// The copy of text at the slot the index gave (null when it could not
// grow): the pooled one when the slot holds it, otherwise a new one.
const char *intern_at(StringPool *pool, PoolSlot *slot, const char *text, size_t length, uint32_t hash) {
    if (slot && slot->handle) return copy_of(pool, slot->handle);
    if (pool->copy_count == INT32_MAX || length == SIZE_MAX) return nullptr;   // the count says every copy
    uint32_t handle = 0;
    char *copy = copy_room(pool, length + 1, &handle);
    if (!copy) return nullptr;
    memcpy(copy, text, length);
    copy[length] = '\0';
    pool->copy_count++;
    // Without a slot (the index could not grow, or no handle names the
    // copy's block) the copy is still valid; it only goes unshared, and a
    // later intern of the same text makes another.
    if (slot && handle) {
        *slot = PoolSlot{hash, handle};
        pool->filled++;
    }
    return copy;
}

}  // namespace

const char *pool_intern_n(StringPool *pool, const char *text, size_t length) {
    if (!pool || !text) return nullptr;
    // The copy's reader sees the text up to a NUL byte: so does the index.
    if (const void *nul = memchr(text, '\0', length)) length = static_cast<size_t>(static_cast<const char *>(nul) - text);
    uint32_t hash = hash_mixed_n(text, length);
    return intern_at(pool, slot_of(pool, text, length, hash), text, length, hash);
}

uint32_t pool_hash(const StringPool *pool, const char *text, size_t length) {
    return pool && text ? hash_mixed_n(text, length) : 0;
}

int32_t pool_count(const StringPool *pool) { return pool ? pool->copy_count : 0; }

const char *pool_intern_hashed(StringPool *pool, const char *text, size_t length, uint32_t hash) {
    if (!pool || !text) return nullptr;
    // A copy is compared as far as its terminator: a NUL byte in the text
    // would let a shorter copy be read past its end (the reader cuts its
    // lines at one before it hashes them).
    assert(!memchr(text, '\0', length));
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
        if (grown > 0 && static_cast<size_t>(grown) <= SIZE_MAX / sizeof(PoolNote)) {
            size_t bytes = static_cast<size_t>(grown) * sizeof(PoolNote);
            // The notes of a large file's read, a word pair a line, are
            // written once each in order: from large pages, as the blocks.
            if (pool->source.stock && pool->source.stock->bulk && bytes >= PLAT_LARGE_PAGE) {
                bigger = static_cast<PoolNote *>(safe_malloc_large(bytes));
                if (bigger && pool->note_count) memcpy(bigger, pool->notes, sizeof(PoolNote) * pool->note_count);
                if (bigger) safe_free(pool->notes);
            } else {
                bigger = static_cast<PoolNote *>(safe_realloc(pool->notes, bytes));
            }
        }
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
    free_slots(pool);
    blocks_free(&pool->source);
    safe_free(pool->blocks);
    safe_free(pool);
}
