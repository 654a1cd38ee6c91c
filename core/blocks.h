// BlockSource: the memory of an allocator that gives everything back at once
// (Arena, StringPool): blocks of BLOCK_SIZE bytes, and pieces of their own
// for what is too large to share a block.
//
// SlabStock: the slabs of large pages that the sources of one document share.
// While a whole file is read (slabs_set_bulk), and once the sources of a
// stock have handed out BLOCKS_BEFORE_SLABS blocks, the next blocks are cut
// from slabs (plat_map_large): on a fresh heap, the 4 KiB page faults of a
// large document were most of what its first open cost. The sources share
// the stock so that a document leaves at most one slab part unused. Outside
// a read every block comes from malloc, so an edit's memory is the
// allocator's to count, block by block. A slab is only a way to the same
// blocks: where the system has none, or none can be had, the block comes
// from malloc.
#pragma once
#include <stddef.h>
#include <stdint.h>

struct PtrArray;

enum {
    BLOCK_SIZE = 65536,
    BLOCK_SLAB_SIZE = 2 << 20,
    BLOCKS_PER_SLAB = BLOCK_SLAB_SIZE / BLOCK_SIZE,
    // A smaller document never has a slab: one that is mostly empty would
    // cost more than the faults it saves.
    BLOCKS_BEFORE_SLABS = 32
};
static_assert(BLOCK_SLAB_SIZE % BLOCK_SIZE == 0, "a slab holds whole blocks");

struct SlabStock {
    PtrArray *slabs;         // every slab, of BLOCK_SLAB_SIZE bytes
    char *at;                // the next block of the newest slab
    int32_t left;            // blocks left there
    int32_t taken;           // blocks its sources handed out so far
    int32_t bulk;            // a whole file is being read
};

struct BlockSource {
    PtrArray *allocations;   // every block and piece from malloc, freed with the source
    SlabStock *stock;        // borrowed, outlives the source; null: blocks from malloc only
};

// One block of BLOCK_SIZE bytes, aligned as malloc aligns (not zeroed); null
// when memory runs out. A block cut from a slab stays the stock's.
void *blocks_take(BlockSource *source);
// size bytes of their own (malloc's alignment, not zeroed), freed with the
// source; null when memory runs out.
void *blocks_own(BlockSource *source, size_t size);
// Gives back what the source took from malloc; the source is then empty.
void blocks_free(BlockSource *source);

// Marks the start (on) and the end of a read of a whole file. At its end the
// rest of the newest slab is left unused, and given back to the system
// (plat_discard_large): a block cut from it later would be memory that no
// count of the allocator's shows.
void slabs_set_bulk(SlabStock *stock, int on);
// Unmaps every slab, once no source of the stock uses its blocks.
void slabs_free(SlabStock *stock);
