// Arena: pieces of large blocks, all given back together.
#include "core/arena.h"

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "core/mem.h"
#include "core/parray.h"

namespace {

enum { ARENA_BLOCK = 65536, ARENA_OWN_ALLOCATION = ARENA_BLOCK / 8 };

void *keep(Arena *arena, void *block) {
    if (!block) return nullptr;
    if (parray_add(arena->blocks, block) < 0) {
        safe_free(block);
        return nullptr;
    }
    return block;
}

}  // namespace

void *arena_alloc(Arena *arena, size_t size, size_t align, int zero) {
    if (!arena || size == 0 || align == 0 || align > alignof(max_align_t)) return nullptr;
    if (!arena->blocks && !(arena->blocks = parray_new_ptrs(0))) return nullptr;
    if (size > ARENA_OWN_ALLOCATION) return keep(arena, zero ? safe_calloc(1, size) : safe_malloc(size));
    // Blocks start aligned for any record; a piece starts at the next multiple
    // of its alignment.
    size_t skip = static_cast<size_t>(reinterpret_cast<uintptr_t>(arena->free_at) & (align - 1));
    skip = skip ? align - skip : 0;
    if (arena->room < skip + size) {
        char *block = static_cast<char *>(keep(arena, safe_malloc(ARENA_BLOCK)));
        if (!block) return nullptr;
        arena->free_at = block;
        arena->room = ARENA_BLOCK;
    } else {
        arena->free_at += skip;
        arena->room -= skip;
    }
    char *at = arena->free_at;
    arena->free_at += size;
    arena->room -= size;
    if (zero) memset(at, 0, size);
    return at;
}

void arena_free(Arena *arena) {
    if (!arena) return;
    for (int32_t i = 0; i < parray_count(arena->blocks); i++) safe_free(parray_get(arena->blocks, i));
    parray_free(arena->blocks);
    *arena = Arena{};
}
