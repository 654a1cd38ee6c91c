// Every foundation operation must survive the failure of any one allocation:
// either it succeeds fully, or it shows the failure and leaves its inputs as
// they were. Leaks and double frees show up under the sanitizers.
#include <string.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/hash.h"
#include "core/mem.h"
#include "core/msg.h"
#include "core/parray.h"
#include "core/pool.h"
#include "core/stream.h"
#include "core/util.h"
#include "fault_support.h"

namespace {

// The returned string is a temporary, so a pointer from key(i).c_str() lasts only to the end of
// its statement; whatever a table or pool keeps must be its own copy.
std::string key(int i) { return "key" + std::to_string(i); }

}  // namespace

// The body returns true only when every step succeeded, and false as soon as or wherever one
// reported a failure.
TEST(CoreFaults, MessageAreaAppendAndPrintf) {
    for_each_failure([] {
        MessageArea *area = msg_new();
        if (!area) return false;
        int32_t a = msg_append(area, "abc");
        int32_t b = msg_append(area, "0123456789");
        int32_t c = msg_printf(area, "%s-%d", "printf", 42);
        mem_fail_after(-1);
        // Each append is all or nothing. If only the second one fails, the area must read
        // "abcprintf-42" with a length of 12, so a failed call leaves no partial text and does not
        // stop later ones.
        std::string expected = std::string(a < 0 ? "" : "abc") + (b < 0 ? "" : "0123456789") + (c < 0 ? "" : "printf-42");
        EXPECT_EQ(std::string(msg_text(area)), expected);
        EXPECT_EQ(area->length, static_cast<int32_t>(expected.size()));
        msg_free(area);
        return a >= 0 && b >= 0 && c >= 0;
    });
    MessageArea *area = msg_new();
    msg_append(area, "ab");
    // The next allocation, the one for the list, fails. The injected failure is then used up, so
    // the area can still grow from "ab" to hold the error text.
    mem_fail_after(0);
    EXPECT_EQ(msg_new_list(area), nullptr);
    EXPECT_STREQ(msg_text(area), "abOut of memory");
    mem_fail_after(-1);
    msg_free(area);
}

TEST(CoreFaults, SplitAndJoin) {
    for_each_failure([] {
        PtrArray *pieces = strlist_split("alpha,beta,,delta,e,f,g,h,i,j,k,l", ',');
        if (!pieces) return false;
        char *joined = strlist_join(pieces, "+");
        mem_fail_after(-1);
        // A split that returns a list must return all twelve pieces, counting the empty one
        // between the two commas. This is checked even when the join failed, since that must leave
        // its input alone.
        EXPECT_EQ(parray_count(pieces), 12);
        if (joined) {
            EXPECT_STREQ(joined, "alpha+beta++delta+e+f+g+h+i+j+k+l");
        }
        safe_free(joined);
        parray_free(pieces);
        return joined != nullptr;
    });
}

TEST(CoreFaults, HashPutWithGrowth) {
    for_each_failure([] {
        HashTable *table = hash_new_strvals(0);
        if (!table) return false;
        bool ok = true;
        // The eleventh key makes the table grow.
        for (int i = 0; i < 11; i++) {
            // The table copies its string values and hands no old one back, so a put gives only 0
            // or -1. After -1 the key must be wholly absent, not half stored.
            intptr_t put = hash_put(table, key(i).c_str(), key(i).c_str());
            EXPECT_TRUE(put == 0 || put == -1);
            if (put < 0) {
                ok = false;
                EXPECT_EQ(hash_get(table, key(i).c_str()), nullptr);
            }
        }
        if (hash_put(table, key(0).c_str(), "replaced") < 0) ok = false;
        PtrArray *keys = hash_keys(table, 1);
        mem_fail_after(-1);
        if (!keys) ok = false;
        for (int i = 0; i < 11; i++) {
            const char *v = static_cast<const char *>(hash_get(table, key(i).c_str()));
            // Key 0 is left out because its value depends on whether the replacing put went
            // through: it may be "key0" or "replaced".
            if (v && i > 0) {
                EXPECT_EQ(std::string(v), key(i));
            }
        }
        // A failed listing is null, which counts as 0. Otherwise the list must hold as many keys
        // as the table says it has, however many puts failed.
        EXPECT_EQ(parray_count(keys), keys ? table->count : 0);
        parray_free(keys);
        hash_free(table);
        return ok;
    });
}

TEST(CoreFaults, HashRemoveInsideARun) {
    std::vector<std::string> run;
    // A new table has 15 buckets, so these six keys share home bucket 2 and pile up in one run.
    // Six keys also stay below the count at which the table grows.
    for (int i = 0; run.size() < 6; i++)
        if (hash_string(key(i).c_str()) % 15 == 2) run.push_back(key(i));
    static const char value[] = "v";
    HashTable *table = hash_new(0);
    for (const std::string &k : run) hash_put(table, k.c_str(), value);
    // Only a removal from a run allocates; its failure leaves the table whole.
    for (int attempt = 0; attempt < 2; attempt++) {
        mem_fail_after(attempt == 0 ? 0 : -1);
        // Both attempts remove the same key from the same table: the first fails for want of
        // memory, the second succeeds. As the second key of the run, it has others filed behind it
        // that must stay reachable.
        intptr_t removed = hash_remove(table, run[1].c_str());
        mem_fail_after(-1);
        // Values are borrowed, so a successful removal hands the value back.
        EXPECT_EQ(removed, attempt == 0 ? -1 : reinterpret_cast<intptr_t>(value));
        EXPECT_EQ(table->count, attempt == 0 ? 6 : 5);
        for (size_t i = 0; i < run.size(); i++)
            EXPECT_EQ(hash_get(table, run[i].c_str()) != nullptr, i != 1 || attempt == 0) << run[i];
    }
    hash_free(table);
}

TEST(CoreFaults, PoolIntern) {
    for_each_failure([] {
        StringPool *pool = pool_new();
        if (!pool) return false;
        std::vector<const char *> got;
        for (int i = 0; i < 12; i++) got.push_back(pool_intern(pool, key(i).c_str()));
        mem_fail_after(-1);
        // A failure shows as a null result or as a text that lost its sharing.
        bool ok = true;
        for (int i = 0; i < 12; i++) {
            const char *again = pool_intern(pool, key(i).c_str());
            EXPECT_STREQ(again, key(i).c_str());
            if (got[i]) {
                EXPECT_STREQ(got[i], key(i).c_str());
            }
            // Pointers are compared, not texts: after a failure the pool may hand out a correct
            // copy that it cannot find again, and the second intern then gives another address.
            if (!got[i] || again != got[i]) ok = false;
        }
        pool_free(pool);
        return ok;
    });
}

TEST(CoreFaults, StreamsAndStringLists) {
    for_each_failure([] {
        MessageArea *area = msg_new();
        CharStream *stream = stream_on_memory(area);
        bool ok = false;
        if (stream) {
            long written = stream_write("0123456789abcdef", 16, stream);
            // A write is all or nothing too: either all 16 bytes are taken or the area stays
            // empty.
            EXPECT_TRUE(written == 16 || (written == -1 && area->length == 0));
            ok = written == 16;
        }
        stream_free(stream);
        msg_free(area);
        return ok;
    });
    for_each_failure([] {
        PtrArray *list = strlist_new(0);
        if (!list) return false;
        bool ok = true;
        for (int i = 0; i < 12; i++)
            if (parray_add(list, "x") < 0) ok = false;
        int32_t before = parray_count(list);
        // Inserting into an empty list is refused by design, so that case is counted as a failure
        // without a call.
        int32_t inserted = before > 0 ? parray_insert(list, "first", 0) : -1;
        mem_fail_after(-1);
        if (inserted < 0) {
            ok = false;
            EXPECT_EQ(parray_count(list), before);
        } else {
            EXPECT_STREQ(static_cast<char *>(parray_get(list, 0)), "first");
        }
        // A successful insert moved every "x" up by one, so the check starts behind "first"; after
        // a failed one it starts at 0.
        for (int32_t i = inserted < 0 ? 0 : 1; i < parray_count(list); i++)
            EXPECT_STREQ(static_cast<char *>(parray_get(list, i)), "x");
        parray_free(list);
        return ok;
    });
}

TEST(CoreFaults, AllocatorContract) {
    EXPECT_EQ(safe_calloc(SIZE_MAX / 2, 4), nullptr);   // count * size overflows
    EXPECT_EQ(safe_strdup(nullptr), nullptr);
    // One allocation passes and the next fails: the malloc succeeds, the first realloc does not.
    // That failed realloc must leave the old block valid, which is why it can be passed to realloc
    // again. After the second call only p is freed, as it has replaced the old block.
    mem_fail_after(1);
    void *first = safe_malloc(8);
    EXPECT_NE(first, nullptr);
    EXPECT_EQ(safe_realloc(first, 16), nullptr);
    void *p = safe_realloc(first, 16);   // an injected failure happens once only
    EXPECT_NE(p, nullptr);
    safe_free(p);
    safe_free(nullptr);
}
