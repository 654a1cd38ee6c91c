// Arena: memory handed out in pieces from large blocks and given back all at
// once, for the many small records a document keeps until it is freed.
#pragma once
#include <stddef.h>

struct PtrArray;

struct Arena {
    PtrArray *blocks;   // every block (and every piece too large for one)
    char *free_at;      // the unused end of the newest block
    size_t room;        // bytes left there
};

// size bytes aligned to align (a power of two, at most 16, that of any
// record: 1 packs texts), zeroed when zero is set; null when memory runs out. A
// piece larger than an eighth of a block gets an allocation of its own, so
// the block it would start is not left mostly empty.
void *arena_alloc(Arena *arena, size_t size, size_t align, int zero);
// Frees every block; the arena is then empty and may be used again.
void arena_free(Arena *arena);
