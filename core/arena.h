// Arena: memory handed out in pieces from large blocks and given back all at
// once, for the many small records a document keeps until it is freed.
#pragma once
#include <stddef.h>
#include "core/blocks.h"

struct PtrArray;

struct Arena {
    PtrArray *blocks;   // every block in the order made (pieces too large for one are the source's alone)
    char *free_at;      // the unused end of the newest block
    size_t room;        // bytes left there
    BlockSource source; // where the blocks and the large pieces come from (its stock set by the owner)
};

// size bytes aligned to align (a power of two, at most 16, that of any
// record: 1 packs texts), zeroed when zero is set; null when memory runs out. A
// piece larger than an eighth of a block gets an allocation of its own, so
// the block it would start is not left mostly empty.
void *arena_alloc(Arena *arena, size_t size, size_t align, int zero);
// Calls visit with every piece of an arena whose pieces all have this size
// and alignment (size a multiple of align and not above an eighth of a
// block, so that they lie side by side in the blocks), in the order they were
// handed out.
void arena_walk(const Arena *arena, size_t size, size_t align, void (*visit)(void *piece, void *user), void *user);
// Frees every block; the arena is then empty and may be used again.
void arena_free(Arena *arena);
