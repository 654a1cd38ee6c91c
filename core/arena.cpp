// Arena: pieces of large blocks, all given back together.
#include "core/arena.h"

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "core/parray.h"

namespace {

enum { ARENA_BLOCK = BLOCK_SIZE, ARENA_OWN_ALLOCATION = ARENA_BLOCK / 8 };
// The largest alignment a piece may ask: that of any record on every
// platform the library builds for.
const size_t ARENA_MAX_ALIGN = 16;

// A new block, listed for arena_walk; null when memory runs out (a block
// taken but not listed stays the source's, freed with it).
char *new_block(Arena *arena) {
    char *block = static_cast<char *>(blocks_take(&arena->source));
    if (!block || parray_add(arena->blocks, block) < 0) return nullptr;
    return block;
}

// Bytes from at to the next multiple of align (a power of two).
size_t padding(const void *at, size_t align) {
    size_t off = static_cast<size_t>(reinterpret_cast<uintptr_t>(at) & (align - 1));
    return off ? align - off : 0;
}

}  // namespace

void *arena_alloc(Arena *arena, size_t size, size_t align, int zero) {
    if (!arena || size == 0 || align == 0 || align > ARENA_MAX_ALIGN || (align & (align - 1))) return nullptr;
    if (!arena->blocks && !(arena->blocks = parray_new_ptrs(0))) return nullptr;
    // malloc aligns for the platform's own types only (8 bytes on 32-bit
    // Windows, where max_align_t asks less than 16 too): a piece, and the
    // first piece of a block, starts at the next multiple of its alignment.
    if (size > ARENA_OWN_ALLOCATION) {
        char *own = static_cast<char *>(blocks_own(&arena->source, size + align - 1));
        if (!own) return nullptr;
        char *at = own + padding(own, align);
        if (zero) memset(at, 0, size);
        return at;
    }
    size_t skip = padding(arena->free_at, align);
    if (arena->room < skip + size) {
        char *block = new_block(arena);
        if (!block) return nullptr;
        skip = padding(block, align);
        arena->free_at = block;
        arena->room = ARENA_BLOCK;
    }
    arena->free_at += skip;
    arena->room -= skip;
    char *at = arena->free_at;
    arena->free_at += size;
    arena->room -= size;
    if (zero) memset(at, 0, size);
    return at;
}

void arena_walk(const Arena *arena, size_t size, size_t align, void (*visit)(void *piece, void *user), void *user) {
    if (!arena || size == 0 || size > ARENA_OWN_ALLOCATION || align == 0 || size % align) return;
    int32_t n = parray_count(arena->blocks);
    for (int32_t i = 0; i < n; i++) {
        char *block = static_cast<char *>(parray_get(arena->blocks, i));
        // A block was left for the next one when a piece no longer fitted;
        // the newest one is used up to free_at.
        char *end = i == n - 1 ? arena->free_at : block + ARENA_BLOCK;
        const ptrdiff_t piece = static_cast<ptrdiff_t>(size);
        for (char *at = block + padding(block, align); end - at >= piece; at += size) visit(at, user);
    }
}

void arena_free(Arena *arena) {
    if (!arena) return;
    SlabStock *stock = arena->source.stock;
    blocks_free(&arena->source);
    parray_free(arena->blocks);
    *arena = Arena{};
    arena->source.stock = stock;
}
