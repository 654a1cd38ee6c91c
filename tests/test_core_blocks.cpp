// Blocks and slabs: while a large file is read, blocks are cut from shared
// slabs of large pages, never overlapping and all given back; outside a read,
// and where no slab can be had, they come from malloc as before.
#include <gtest/gtest.h>
#include <errno.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "core/arena.h"
#include "core/blocks.h"
#include "core/hash.h"
#include "core/mem.h"
#include "core/parray.h"
#include "core/platform.h"
#include "core/pool.h"
#include "doc/document.h"
#include "freqpreset.h"
#include "preset/objman.h"
#include "preset/preset.h"
#include "test_support.h"

namespace {

// Whether the system gives slabs at all (Linux); elsewhere every block comes
// from malloc and the tests check that alone.
bool slabs_available() {
    void *probe = plat_map_large(PLAT_LARGE_PAGE);
    if (!probe) return false;
    plat_unmap_large(probe, PLAT_LARGE_PAGE);
    return true;
}

bool in_a_slab(const SlabStock &stock, const void *block) {
    uintptr_t at = reinterpret_cast<uintptr_t>(block);
    for (int32_t i = 0; i < parray_count(stock.slabs); i++) {
        uintptr_t slab = reinterpret_cast<uintptr_t>(parray_get(stock.slabs, i));
        if (at >= slab && at < slab + BLOCK_SLAB_SIZE) return true;
    }
    return false;
}

// Blocks of two sources of one stock: each block is whole and apart from
// every other (a pattern written into all of them survives), the first
// BLOCKS_BEFORE_SLABS and every block outside bulk mode come from malloc,
// the rest of a read from slabs.
TEST(CoreBlocks, BulkBlocksComeFromSharedSlabsAndNeverOverlap) {
    const bool slabs = slabs_available();
    SlabStock stock = {};
    BlockSource a = {nullptr, &stock}, b = {nullptr, &stock};
    std::vector<unsigned char *> taken;
    slabs_set_bulk(&stock, 1);
    const int count = BLOCKS_BEFORE_SLABS + 3 * BLOCKS_PER_SLAB + 5;
    for (int i = 0; i < count; i++) {
        unsigned char *block = static_cast<unsigned char *>(blocks_take(i % 3 ? &a : &b));
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(in_a_slab(stock, block), slabs && i >= BLOCKS_BEFORE_SLABS) << i;
        memset(block, i & 0xff, BLOCK_SIZE);
        taken.push_back(block);
    }
    if (slabs) {
        EXPECT_EQ(parray_count(stock.slabs), 4);
    }
    for (size_t k = 0; k < taken.size(); k++) {
        ASSERT_EQ(taken[k][0], k & 0xff);
        ASSERT_EQ(taken[k][BLOCK_SIZE - 1], k & 0xff);
    }
    // The read ends: the rest of the newest slab is left, and blocks come
    // from malloc again.
    slabs_set_bulk(&stock, 0);
    void *after = blocks_take(&a);
    ASSERT_NE(after, nullptr);
    EXPECT_FALSE(in_a_slab(stock, after));
    EXPECT_NE(blocks_own(&b, 100000), nullptr);
    blocks_free(&a);
    blocks_free(&b);
    EXPECT_EQ(a.allocations, nullptr);
    slabs_free(&stock);
    EXPECT_EQ(stock.slabs, nullptr);
}

// A slab that cannot be had, or a list that cannot grow, gives a block from
// malloc or null; nothing is lost (the sanitizer builds check the leaks).
TEST(CoreBlocks, EveryFailedRequestGivesABlockOrNullAndLeaksNothing) {
    for (long n = 0; n < 12; n++) {
        SlabStock stock = {};
        BlockSource source = {nullptr, &stock};
        slabs_set_bulk(&stock, 1);
        stock.taken = BLOCKS_BEFORE_SLABS;   // as after a read's first blocks
        mem_fail_after(n);
        int given = 0;
        for (int i = 0; i < BLOCKS_PER_SLAB + 2; i++)
            if (blocks_take(&source)) given++;
        mem_fail_after(-1);
        EXPECT_GE(given, BLOCKS_PER_SLAB) << n;   // at most one request failed
        blocks_free(&source);
        slabs_free(&stock);
    }
}

// An arena and a pool whose blocks pass into slabs keep every piece and
// every text where they were: the walk meets each piece in order, and each
// text interned again gives the same copy.
TEST(CoreBlocks, ArenaAndPoolAcrossSlabsKeepTheirPieces) {
    SlabStock stock = {};
    slabs_set_bulk(&stock, 1);
    Arena arena = {};
    arena.source.stock = &stock;
    std::vector<void *> given;
    for (int i = 0; i < 100000; i++) {   // 4.8 MB: past the first blocks into slabs
        void *piece = arena_alloc(&arena, 48, 16, 1);
        ASSERT_NE(piece, nullptr);
        given.push_back(piece);
    }
    std::vector<void *> walked;
    arena_walk(&arena, 48, 16, [](void *piece, void *user) { static_cast<std::vector<void *> *>(user)->push_back(piece); },
               &walked);
    EXPECT_EQ(walked, given);

    StringPool *pool = pool_new();
    ASSERT_NE(pool, nullptr);
    pool->source.stock = &stock;
    std::vector<const char *> copies;
    char text[64];
    for (int i = 0; i < 120000; i++) {
        snprintf(text, sizeof text, "\"Out1_Amplitude=%d.%d\"\r\n", i, i * 7);
        const char *copy = pool_intern(pool, text);
        ASSERT_NE(copy, nullptr);
        copies.push_back(copy);
    }
    for (int i = 0; i < 120000; i += 7) {
        snprintf(text, sizeof text, "\"Out1_Amplitude=%d.%d\"\r\n", i, i * 7);
        ASSERT_EQ(pool_intern(pool, text), copies[i]) << i;
        ASSERT_STREQ(copies[i], text);
    }
    if (slabs_available()) {
        EXPECT_GT(parray_count(stock.slabs), 1);
    }
    slabs_set_bulk(&stock, 0);
    arena_free(&arena);
    pool_free(pool);
    slabs_free(&stock);
}

// A chain file of a few megabytes, each line its own (in the order a save
// writes): opened through the library it reads in bulk mode, which has ended
// when the open returns, and it saves back byte for byte what it read.
TEST(CoreBlocks, ALargeFileOpensInBulkModeAndSavesAsRead) {
    TempDir dir;
    std::string text;
    char block[256];
    for (int i = 0; text.size() < (static_cast<size_t>(5) << 20); i++) {
        snprintf(block, sizeof block,
                 "\"[Preset]\"\r\n\"PresetName=P%d\"\r\n\"Repeat_Chain=1\"\r\n\"Duty_Cycle=%d\"\r\n"
                 "\"Out1_Amplitude=%d.%03d\"\r\n\"Out2_Offset=%d\"\r\n\"[/Preset]\"\r\n",
                 i, 1 + i % 99, i % 10, i % 997, i);
        text += block;
    }
    std::string path = dir.write("large.txt", text);
    Document *doc = doc_new(nullptr);
    char status[256] = "";
    ASSERT_TRUE(doc_openfile(doc, path.c_str(), status, sizeof status, nullptr, 0)) << status;
    EXPECT_FALSE(objman_bulk(doc->objman));
    if (slabs_available()) {
        EXPECT_GT(parray_count(doc->objman->stock.slabs), 0);
    }
    int children = doc_childrencount(doc);
    ASSERT_GT(children, 40000);
    // Its presets' line lists and tables of values were placed in the
    // document's records, with room for what they hold.
    Preset *child = preset_child(current_snapshot(doc), 1);
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(child->lines->embedded & PARRAY_STORAGE_EMBEDDED, PARRAY_STORAGE_EMBEDDED);
    EXPECT_EQ(child->lines->capacity, child->lines->count);
    EXPECT_EQ(child->values->placed, HASH_PLACED_STRUCT | HASH_PLACED_RECORDS);
    // Its values hold their lines in the list's own slots, and its table
    // files them by their place among the values, a byte a bucket.
    EXPECT_NE(child->values->indexes, nullptr);
    for (int32_t i = 0; i < parray_count(child->lines); i++) {
        const char *line = static_cast<const char *>(parray_get(child->lines, i));
        std::string key = std::string(line).substr(1, strcspn(line, "=") - 1);
        PresetValue *value = preset_find(child, key.c_str(), 0);
        ASSERT_NE(value, nullptr) << key;
        EXPECT_EQ(parray_data(value->lines), static_cast<void **>(parray_data(child->lines)) + i) << key;
    }
    std::string saved = dir.file("saved.txt");
    ASSERT_TRUE(doc_saveas(doc, saved.c_str(), status, sizeof status, nullptr, 0)) << status;
    // Compared whole, without a printed difference of megabytes.
    EXPECT_TRUE(read_file(saved) == text);
    // Its presets' tables of values lie in the document's records: a child
    // given keys it lacked, and the document freed, lose nothing and leak
    // nothing.
    const int first[1] = {0};
    ASSERT_TRUE(doc_setcomment(doc, "a comment", first, 1));
    ASSERT_TRUE(doc_setlock(doc, 1, first, 1));
    ASSERT_TRUE(doc_setamplitude2(doc, 2.5, first, 1));
    std::string edited = dir.file("edited.txt");
    ASSERT_TRUE(doc_saveas(doc, edited.c_str(), status, sizeof status, nullptr, 0)) << status;
    // The edits changed no line that the snapshot before them still holds
    // (a save is a step of its own: three edits and the save are undone).
    for (int i = 0; i < 4; i++) ASSERT_TRUE(doc_undo(doc, first, 1));
    std::string undone = dir.file("undone.txt");
    ASSERT_TRUE(doc_saveas(doc, undone.c_str(), status, sizeof status, nullptr, 0)) << status;
    EXPECT_TRUE(read_file(undone) == text);
    doc_free(doc);
    doc = doc_new(nullptr);
    ASSERT_TRUE(doc_openfile(doc, edited.c_str(), status, sizeof status, nullptr, 0)) << status;
    EXPECT_EQ(doc_childrencount(doc), children);
    std::string reread = read_file(edited);
    EXPECT_NE(reread.find("a comment"), std::string::npos);
    doc_free(doc);

    // A read that fails half way ends bulk mode as well.
    ObjMan *objman = preset_objman_new();
    ASSERT_NE(objman, nullptr);
    plat_fault_inject(PLAT_FAULT_READ, 0, EIO);
    EXPECT_EQ(preset_load(path.c_str(), nullptr, objman, nullptr), nullptr);
    plat_fault_inject(PLAT_FAULT_READ, -1, 0);
    EXPECT_FALSE(objman_bulk(objman));
    objman_free(objman);
}

}  // namespace
