// BlockSource: blocks from malloc, or cut from a SlabStock's large pages
// while a file is read.
#include "core/blocks.h"

#include "core/mem.h"
#include "core/parray.h"
#include "core/platform.h"

static_assert(static_cast<long>(BLOCK_SLAB_SIZE) == static_cast<long>(PLAT_LARGE_PAGE), "a slab is one large page");

namespace {

// Files memory under list (made on first use); null, with the memory given
// back, when the list cannot grow.
void *keep(PtrArray **list, void *memory) {
    if (!memory) return nullptr;
    if ((!*list && !(*list = parray_new_ptrs(0))) || parray_add(*list, memory) < 0) {
        safe_free(memory);
        return nullptr;
    }
    return memory;
}

// The next block of the stock's slabs, from a new one when the newest is
// used up; null when none can be had (the caller then takes one from
// malloc). A new slab asks the fault seam as any allocation does, so that
// tests reach that fallback; where the system has no slabs it is not asked.
void *from_slab(SlabStock *stock) {
    if (stock->left == 0) {
        char *slab = static_cast<char *>(plat_map_large(BLOCK_SLAB_SIZE));
        if (!slab) return nullptr;
        if (mem_injected_failure(BLOCK_SLAB_SIZE)) {
            plat_unmap_large(slab, BLOCK_SLAB_SIZE);
            return nullptr;
        }
        if ((!stock->slabs && !(stock->slabs = parray_new_ptrs(0))) || parray_add(stock->slabs, slab) < 0) {
            plat_unmap_large(slab, BLOCK_SLAB_SIZE);
            return nullptr;
        }
        stock->at = slab;
        stock->left = BLOCKS_PER_SLAB;
    }
    char *block = stock->at;
    stock->at += BLOCK_SIZE;
    stock->left--;
    return block;
}

}  // namespace

void *blocks_take(BlockSource *source) {
    if (!source) return nullptr;
    SlabStock *stock = source->stock;
    void *block = nullptr;
    if (stock && stock->bulk && stock->taken >= BLOCKS_BEFORE_SLABS) block = from_slab(stock);
    if (!block) block = keep(&source->allocations, safe_malloc(BLOCK_SIZE));
    if (block && stock) stock->taken++;
    return block;
}

void *blocks_own(BlockSource *source, size_t size) {
    if (!source) return nullptr;
    return keep(&source->allocations, safe_malloc(size));
}

void blocks_free(BlockSource *source) {
    if (!source) return;
    for (int32_t i = 0; i < parray_count(source->allocations); i++) safe_free(parray_get(source->allocations, i));
    parray_free(source->allocations);
    source->allocations = nullptr;
}

void slabs_set_bulk(SlabStock *stock, int on) {
    if (!stock) return;
    stock->bulk = on != 0;
    if (!on) {
        // The blocks of the newest slab that were never taken are given back:
        // its large page counted whole, up to 2 MiB of a document that uses
        // none of it (a later read starts a slab of its own).
        plat_discard_large(stock->at, static_cast<size_t>(stock->left) * BLOCK_SIZE);
        stock->at = nullptr;
        stock->left = 0;
    }
}

void slabs_free(SlabStock *stock) {
    if (!stock) return;
    for (int32_t i = 0; i < parray_count(stock->slabs); i++)
        plat_unmap_large(parray_get(stock->slabs, i), BLOCK_SLAB_SIZE);
    parray_free(stock->slabs);
    *stock = SlabStock{};
}
