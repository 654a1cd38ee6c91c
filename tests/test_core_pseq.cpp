// The shared sequence: every change against a plain vector, with every
// version made along the way still holding what it held; the cost of a
// change on a long sequence; and every allocation of a change failed in turn.
#include <stdint.h>

#include <gtest/gtest.h>

#include <vector>

#include "alloc_faults.h"
#include "core/pseq.h"
#include "test_support.h"

namespace {

void *item(intptr_t v) { return reinterpret_cast<void *>(v); }

std::vector<intptr_t> contents(const PtrSeq *seq) {
    std::vector<intptr_t> out;
    pseq_foreach(
        seq,
        [](void *user, void *element, int32_t index) {
            auto *v = static_cast<std::vector<intptr_t> *>(user);
            EXPECT_EQ(index, static_cast<int32_t>(v->size()));
            v->push_back(reinterpret_cast<intptr_t>(element));
            return 0;
        },
        &out);
    // Every item also by its index, the way a container is read.
    for (int32_t i = 0; i < pseq_count(seq) && i < static_cast<int32_t>(out.size()); i++)
        EXPECT_EQ(reinterpret_cast<intptr_t>(pseq_get(seq, i)), out[i]) << i;
    return out;
}

PtrSeq *sequence_of(const std::vector<intptr_t> &values) {
    std::vector<void *> items;
    for (intptr_t v : values) items.push_back(item(v));
    return pseq_new(items.data(), static_cast<int32_t>(items.size()));
}

std::vector<intptr_t> numbers(intptr_t n) {
    std::vector<intptr_t> v;
    for (intptr_t i = 0; i < n; i++) v.push_back(i + 1);
    return v;
}

// One random change, on the sequence and on its model alike.
bool random_change(TestRng &rng, PtrSeq **seq, std::vector<intptr_t> *model, intptr_t *next, int grow_bias) {
    int32_t n = static_cast<int32_t>(model->size());
    uint32_t what = rng.below(10);
    if (n == 0 || what < static_cast<uint32_t>(grow_bias)) {
        int32_t at = static_cast<int32_t>(rng.below(static_cast<uint32_t>(n) + 1));
        model->insert(model->begin() + at, *next);
        return pseq_insert(seq, at, item((*next)++)) == 1;
    }
    int32_t a = static_cast<int32_t>(rng.below(static_cast<uint32_t>(n)));
    if (what < 7) {
        model->erase(model->begin() + a);
        return pseq_remove(seq, a) == 1;
    }
    if (what < 8) {
        (*model)[a] = *next;
        return pseq_set(seq, a, item((*next)++)) == 1;
    }
    int32_t b = what == 8 && a + 1 < n ? a + 1 : static_cast<int32_t>(rng.below(static_cast<uint32_t>(n)));
    std::swap((*model)[a], (*model)[b]);
    return pseq_swap(seq, a, b) == 1;
}

}  // namespace

TEST(CorePseq, BuiltWholeAtEveryLengthAroundANode) {
    for (intptr_t n : {0, 1, 31, 32, 33, 1023, 1024, 1025, 40000}) {
        SCOPED_TRACE(n);
        PtrSeq *seq = sequence_of(numbers(n));
        ASSERT_NE(seq, nullptr);
        EXPECT_EQ(pseq_count(seq), n);
        EXPECT_EQ(contents(seq), numbers(n));
        pseq_release(seq);
    }
    EXPECT_EQ(pseq_count(nullptr), 0);
    pseq_release(nullptr);
    // A visit that answers nonzero stops the walk and gives its answer.
    PtrSeq *seq = sequence_of(numbers(100));
    int visited = 0;
    EXPECT_EQ(pseq_foreach(
                  seq, [](void *user, void *, int32_t index) { return ++*static_cast<int *>(user), index == 40 ? 7 : 0; },
                  &visited),
              7);
    EXPECT_EQ(visited, 41);
    pseq_release(seq);
}

TEST(CorePseq, IndexesOutOfRangeChangeNothing) {
    PtrSeq *seq = sequence_of(numbers(3));
    EXPECT_EQ(pseq_insert(&seq, -1, item(9)), 0);
    EXPECT_EQ(pseq_insert(&seq, 4, item(9)), 0);
    EXPECT_EQ(pseq_remove(&seq, 3), 0);
    EXPECT_EQ(pseq_set(&seq, -1, item(9)), 0);
    EXPECT_EQ(pseq_swap(&seq, 0, 3), 0);
    EXPECT_EQ(contents(seq), numbers(3));
    EXPECT_EQ(pseq_insert(&seq, 3, item(4)), 1);   // the end is a place to insert
    EXPECT_EQ(contents(seq), numbers(4));
    pseq_release(seq);
}

// Growing from nothing to thousands and shrinking back to nothing, every
// step keeping a version: each version must still read as it was made,
// whichever later versions were changed in place or copied from it.
TEST(CorePseq, EveryVersionKeepsItsContentThroughRandomChanges) {
    for (int grow_bias : {6, 5}) {
        SCOPED_TRACE(grow_bias);
        TestRng rng{static_cast<uint32_t>(grow_bias)};
        PtrSeq *seq = pseq_new(nullptr, 0);
        std::vector<intptr_t> model;
        std::vector<PtrSeq *> versions;
        std::vector<std::vector<intptr_t>> models;
        intptr_t next = 1;
        for (int step = 0; step < 6000; step++) {
            // Bursts of changes on one version (nodes held once are then
            // changed in place), a kept version between bursts.
            if (step % 7 == 0) {
                versions.push_back(pseq_share(seq));
                models.push_back(model);
            }
            ASSERT_TRUE(random_change(rng, &seq, &model, &next, step < 4000 ? grow_bias : 1)) << step;
            ASSERT_EQ(pseq_count(seq), static_cast<int32_t>(model.size())) << step;
            if (step % 500 == 0) {
                ASSERT_EQ(contents(seq), model) << step;
            }
        }
        while (!model.empty()) {
            int32_t at = static_cast<int32_t>(rng.below(static_cast<uint32_t>(model.size())));
            model.erase(model.begin() + at);
            ASSERT_TRUE(pseq_remove(&seq, at));
        }
        EXPECT_EQ(pseq_count(seq), 0);
        EXPECT_EQ(pseq_insert(&seq, 0, item(5)), 1);   // an emptied sequence takes items again
        EXPECT_EQ(contents(seq), std::vector<intptr_t>{5});
        for (size_t i = 0; i < versions.size(); i++) {
            ASSERT_EQ(contents(versions[i]), models[i]) << "version " << i;
            pseq_release(versions[i]);
        }
        pseq_release(seq);   // the sanitizers' leak check sees every node go
    }
}

// A change of a version shared with another costs its path: the same few
// allocations on a sequence ten times as long (one level more at most).
TEST(CorePseq, AChangeOfASharedVersionCostsItsPath) {
    auto cost = [](intptr_t n, int which) {
        PtrSeq *old = sequence_of(numbers(n));
        PtrSeq *seq = pseq_share(old);
        int32_t middle = static_cast<int32_t>(n / 2);
        long calls = alloc_calls();
        uint64_t bytes = alloc_bytes();
        int ok = which == 0   ? pseq_set(&seq, middle, item(0))
                 : which == 1 ? pseq_remove(&seq, middle)
                 : which == 2 ? pseq_insert(&seq, middle, item(0))
                              : pseq_swap(&seq, static_cast<int32_t>(n - 1), 0);
        calls = alloc_calls() - calls;
        bytes = alloc_bytes() - bytes;
        EXPECT_EQ(ok, 1);
        EXPECT_EQ(contents(old), numbers(n));
        pseq_release(seq);
        pseq_release(old);
        return std::make_pair(calls, bytes);
    };
    for (int which = 0; which < 4; which++) {
        SCOPED_TRACE(which);
        auto small = cost(2000, which), large = cost(20000, which);
        EXPECT_LE(large.first, 8);
        EXPECT_LE(large.second, small.second + sizeof(void *) * PSEQ_WIDTH * 2 + 256);
    }
}

// Every allocation of every kind of change failed in turn, on a version
// shared with another and on one held once: a failed change answers 0 and
// leaves both versions as they were; the first run that meets no failure
// does the change.
TEST(CorePseq, EveryFailedAllocationLeavesEveryVersionAsItWas) {
    const std::vector<intptr_t> start = numbers(5000);
    for (int which = 0; which < 5; which++) {
        for (int shared = 0; shared < 2; shared++) {
            SCOPED_TRACE(testing::Message() << "change " << which << (shared ? ", shared" : ", held once"));
            bool done = false;
            for (long fail = 0; !done; fail++) {
                ASSERT_LT(fail, 100);
                PtrSeq *seq = sequence_of(start);
                // Remove from a leaf about to be joined with its neighbour,
                // insert into a full one that must split, and so on.
                for (int i = 0; i < 20; i++) ASSERT_TRUE(pseq_remove(&seq, 40));
                std::vector<intptr_t> model = contents(seq);
                PtrSeq *other = shared ? pseq_share(seq) : nullptr;
                std::vector<intptr_t> expected = model;
                switch (which) {
                case 0: expected[2500] = -1; break;
                case 1: expected.erase(expected.begin() + 40); break;
                case 2: expected.insert(expected.begin() + 100, -1); break;
                case 3: expected.insert(expected.begin() + 4980, -1); break;
                default: std::swap(expected[0], expected[4979]); break;
                }
                // Armed around the change alone: the test's own vectors
                // allocate too.
                alloc_fail_after(fail);
                int ok = which == 0   ? pseq_set(&seq, 2500, item(-1))
                         : which == 1 ? pseq_remove(&seq, 40)
                         : which == 2 ? pseq_insert(&seq, 100, item(-1))
                         : which == 3 ? pseq_insert(&seq, 4980, item(-1))
                                      : pseq_swap(&seq, 0, 4979);
                bool failed = alloc_failure_happened();
                alloc_fail_after(-1);
                if (failed) {
                    EXPECT_EQ(ok, 0) << fail;
                    EXPECT_EQ(contents(seq), model) << fail;
                } else {
                    EXPECT_EQ(ok, 1) << fail;
                    EXPECT_EQ(contents(seq), expected) << fail;
                    done = true;
                }
                if (other) {
                    EXPECT_EQ(contents(other), model) << fail;
                }
                pseq_release(other);
                pseq_release(seq);
            }
        }
    }
    // Building fails cleanly at every allocation too.
    std::vector<void *> items;
    for (intptr_t v : start) items.push_back(item(v));
    for (long fail = 0;; fail++) {
        ASSERT_LT(fail, 1000);
        alloc_fail_after(fail);
        PtrSeq *seq = pseq_new(items.data(), static_cast<int32_t>(items.size()));
        bool failed = alloc_failure_happened();
        alloc_fail_after(-1);
        if (!failed) {
            EXPECT_EQ(contents(seq), start);
            pseq_release(seq);
            break;
        }
        EXPECT_EQ(seq, nullptr) << fail;
    }
}
