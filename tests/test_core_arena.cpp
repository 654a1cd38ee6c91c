// The arena: pieces of large blocks, aligned as asked, all given back at once.
#include <gtest/gtest.h>
#include <stdint.h>
#include <string.h>

#include <vector>

#include "core/arena.h"
#include "core/mem.h"

namespace {

TEST(CoreArena, PiecesAreAlignedApartAndZeroedOnRequest) {
    Arena arena = {};
    struct Piece {
        unsigned char *at;
        size_t size;
    };
    std::vector<Piece> pieces;
    const size_t sizes[] = {1, 3, 16, 40, 112, 5000, 9000, 70000};   // the last two get their own allocation
    const size_t aligns[] = {1, 8, 16};
    for (int round = 0; round < 30; round++) {
        for (size_t size : sizes) {
            size_t align = aligns[(round + size) % 3];
            unsigned char *at = static_cast<unsigned char *>(arena_alloc(&arena, size, align, 1));
            ASSERT_NE(at, nullptr);
            EXPECT_EQ(reinterpret_cast<uintptr_t>(at) % align, 0u) << size;
            for (size_t i = 0; i < size; i++) ASSERT_EQ(at[i], 0) << size;
            memset(at, static_cast<int>(pieces.size() & 0xff), size);
            pieces.push_back({at, size});
        }
    }
    // Every piece still holds its own pattern: no piece overlaps another.
    for (size_t k = 0; k < pieces.size(); k++)
        for (size_t i = 0; i < pieces[k].size; i++) ASSERT_EQ(pieces[k].at[i], k & 0xff) << k;
    EXPECT_EQ(arena_alloc(&arena, 0, 1, 0), nullptr);
    EXPECT_EQ(arena_alloc(&arena, 8, 0, 0), nullptr);
    arena_free(&arena);
    EXPECT_EQ(arena.blocks, nullptr);
    // Emptied, it serves again.
    EXPECT_NE(arena_alloc(&arena, 10, 1, 0), nullptr);
    arena_free(&arena);
}

// An arena of pieces of one size gives every piece back to a walk, in the
// order handed out, over several blocks (the newest one part used) and
// whatever the size leaves unused at a block's end.
TEST(CoreArena, WalkFindsEveryPieceOfOneSizeInOrder) {
    struct Case { size_t size, align; int count; };
    const Case cases[] = {{96, 8, 2000}, {24, 8, 1}, {48, 16, 5000}, {7, 1, 30000}, {0, 8, 0}};
    for (const Case &c : cases) {
        Arena arena = {};
        std::vector<void *> given;
        for (int i = 0; i < c.count; i++) {
            void *piece = arena_alloc(&arena, c.size, c.align, 0);
            ASSERT_NE(piece, nullptr);
            given.push_back(piece);
        }
        std::vector<void *> walked;
        auto keep = [](void *piece, void *user) { static_cast<std::vector<void *> *>(user)->push_back(piece); };
        arena_walk(&arena, c.size, c.align, keep, &walked);
        EXPECT_EQ(walked, given) << c.size;
        arena_free(&arena);
    }
}

TEST(CoreArena, ExhaustedMemoryGivesNull) {
    for (long n = 0; n < 3; n++) {
        Arena arena = {};
        mem_fail_after(n);
        void *first = arena_alloc(&arena, 100, 8, 0);
        void *big = arena_alloc(&arena, 100000, 8, 0);
        mem_fail_after(-1);
        EXPECT_TRUE(first == nullptr || big == nullptr) << n;
        arena_free(&arena);
    }
}

}  // namespace
