// StringPool: every string a document keeps is stored once and lives until
// the pool is destroyed, so pooled pointers are kept without copying.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include "core/arena.h"

// A reader that learns something of each text it interns (the key of a
// line) can leave it here for the one that goes through the same texts next,
// in the same order (the build of what was read): a note pairs a pooled text
// with a tag.
struct PoolNote {
    const char *text;
    const void *tag;
};

struct PoolSlot {
    const char *text;   // null: empty
    uint32_t hash;      // pool_hash of the text
    uint32_t length;
};

struct StringPool {
    // How many copies the pool has made. Only their count is asked for: a list
    // of them beside the index was a word a text, and a large array grown
    // again and again while a file was read.
    int32_t copy_count;
    // The index of the copies: open addressing with linear probing over a
    // power of two of slots, grown before it would pass three quarters load.
    // A slot keeps the copy, its hash and its length (16 bytes on a 64-bit
    // host, where a HashSlot, with a value that was only the copy again, took
    // 24): a document's lines are most of its texts, and on a chain whose
    // lines differ the index was more than a quarter of the heap after an open.
    PoolSlot *slots;
    uint32_t mask;       // slots - 1
    uint32_t filled;     // slots in use
    // The copies are packed into large blocks, allocated a block at a time:
    // a document holds hundreds of thousands of short lines.
    Arena copies;
    PoolNote *notes;     // null when there are none
    int32_t note_count, note_capacity, note_next;
};

StringPool *pool_new(void);
const char *pool_intern(StringPool *pool, const char *text);
// The same for a text whose length is known (length bytes, no terminator
// needed inside them): one hash, one probe.
const char *pool_intern_n(StringPool *pool, const char *text, size_t length);
// The same in two steps, for a caller that keeps the text's hash (its hash
// in the index) for a table of its own.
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
