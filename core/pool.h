// StringPool: every string a document keeps is stored once and lives until
// the pool is destroyed, so pooled pointers are kept without copying.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include "core/blocks.h"

// A reader that learns something of each text it interns (the key of a
// line) can leave it here for the one that goes through the same texts next,
// in the same order (the build of what was read): a note pairs a pooled text
// with a tag.
struct PoolNote {
    const char *text;
    const void *tag;
};

// A slot of the index: the text's hash and where its copy lies, 8 bytes on
// any host. The copy is named by its block and its offset there (handle:
// block << POOL_OFFSET_BITS | offset, blocks counted from 1, 0 for an empty
// slot) instead of by its address, which took a word on a 64-bit host, and its
// length is not kept: a slot whose hash matches compares the copy itself,
// which ends with its terminator and holds no NUL byte before it.
struct PoolSlot {
    uint32_t hash;      // pool_hash of the text
    uint32_t handle;
};

enum { POOL_OFFSET_BITS = 16, POOL_BLOCK = 1 << POOL_OFFSET_BITS };
static_assert(static_cast<int>(POOL_BLOCK) == static_cast<int>(BLOCK_SIZE), "a pool block is a block of its source");

struct StringPool {
    // How many copies the pool has made. Only their count is asked for: a list
    // of them beside the index was a word a text, and a large array grown
    // again and again while a file was read.
    int32_t copy_count;
    // The index of the copies: open addressing with linear probing over a
    // power of two of slots, grown before it would pass seven eighths load.
    // A document's lines are most of its texts, and on a chain whose lines
    // differ the index was more than a quarter of the heap after an open
    // with slots of 16 bytes (a pointer, the hash and the length). A slot
    // that matches compares the hash before the copy, and a probe runs over
    // 8-byte slots side by side, so the longer runs of the higher load cost
    // no more cache lines than three quarters did: the open measured the
    // same or faster, with a smaller index.
    PoolSlot *slots;
    uint32_t mask;       // slots - 1
    uint32_t filled;     // slots in use
    int32_t slots_large; // slots came from safe_calloc_large (and go back with safe_free_large)
    // The copies are packed into blocks of POOL_BLOCK bytes (a copy longer
    // than an eighth of one has a block of its own, at offset 0): a document
    // holds hundreds of thousands of short lines. blocks[0] is unused, so
    // that no handle is 0; a block past what a handle can name holds copies
    // that have no slot (they are valid, only never shared).
    char **blocks;
    uint32_t block_count, block_capacity;
    uint32_t current;    // the block short copies are cut from, 0 before the first
    uint32_t used;       // bytes of it handed out
    PoolNote *notes;     // null when there are none
    int32_t note_count, note_capacity, note_next;
    // The blocks, and the copies too long for one. While its stock (set by
    // the pool's owner) is in bulk mode, a growing index is asked from large
    // pages as well.
    BlockSource source;
};

StringPool *pool_new(void);
const char *pool_intern(StringPool *pool, const char *text);
// The same for a text whose length is known (length bytes, no terminator
// needed inside them; a NUL byte among them ends the text there, as it ends
// the copy for its reader): one hash, one probe.
const char *pool_intern_n(StringPool *pool, const char *text, size_t length);
// The same in two steps, for a caller that keeps the text's hash (its hash
// in the index) for a table of its own; the length bytes hold no NUL byte.
uint32_t pool_hash(const StringPool *pool, const char *text, size_t length);
const char *pool_intern_hashed(StringPool *pool, const char *text, size_t length, uint32_t hash);
// Asks the memory for the index slot of a text of that hash, for an intern
// of it a little later (inline: it is one instruction, asked for each line).
inline void pool_prefetch(const StringPool *pool, uint32_t hash) {
#if defined(__GNUC__) || defined(__clang__)
    if (pool) __builtin_prefetch(&pool->slots[hash & pool->mask]);
#else
    (void)pool;
    (void)hash;
#endif
}
// How many copies the pool has made (a text interned anew makes one).
int32_t pool_count(const StringPool *pool);
// Notes: pool_note appends one (when memory runs out, every note goes:
// notes only save work, so nothing is reported); pool_notes_cut keeps the
// first count; pool_next_note gives the tag of the next note when its text
// is text (the same pooled pointer) and moves past it, otherwise null. A tag
// is only ever taken for the very text it was noted with, so notes left over
// or skipped cost a comparison, never a wrong answer. The last note taken,
// pool_notes_clear and pool_free let them all go.
void pool_note(StringPool *pool, const char *text, const void *tag);
int32_t pool_note_count(const StringPool *pool);
void pool_notes_cut(StringPool *pool, int32_t count);
const void *pool_next_note(StringPool *pool, const char *text);
void pool_notes_clear(StringPool *pool);
void pool_free(StringPool *pool);
