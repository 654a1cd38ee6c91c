// Long chains: a step on one child costs the same whatever the number of
// children behind it, and a step that runs out of memory anywhere in the
// shared sequence of children leaves the Document as it was.
#include <errno.h>
#include <string.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "alloc_faults.h"
#include "core/msg.h"
#include "doc/document.h"
#include "freqpreset.h"
#include "test_support.h"

namespace {

// A chain of n small children, P0 to P(n-1), the amplitude of each its number.
std::string long_chain(int n) {
    std::string text;
    char block[160];
    for (int i = 0; i < n; i++) {
        snprintf(block, sizeof block,
                 "\"[Preset]\"\r\n\"PresetName=P%d\"\r\n\"Out1_Amplitude=%d\"\r\n\"Duty_Cycle=50\"\r\n\"[/Preset]\"\r\n",
                 i, i % 10);
        text += block;
    }
    return text;
}

typedef std::function<int(Document *, int round)> StepCall;

struct StepCase {
    const char *what;
    StepCall call;
};

// The steps measured, each on a child in the middle of the chain (round
// moves it along, so that every step changes another part of the chain).
std::vector<StepCase> one_child_steps(int n) {
    return {
        {"set one child", [n](Document *doc, int round) {
             int sel[] = {n / 2 + round};
             return doc_setamplitude(doc, 1 + round % 9, sel, 1);
         }},
        {"delete one child", [n](Document *doc, int round) {
             int sel[] = {n / 2 - round};
             return doc_deletechildren(doc, sel, 1);
         }},
        {"move one child up", [n](Document *doc, int round) {
             int sel[] = {n / 3 + round};
             return doc_move_up(doc, sel, 1);
         }},
        {"move the last child up", [n](Document *doc, int round) {
             int sel[] = {n - 1 - round};
             return doc_move_up(doc, sel, 1);
         }},
    };
}

// The bytes the allocator is asked for by one step, the median of rounds
// of it (a step now and then also grows one of the Document's lists, by as
// much as the list holds: amortised, and no part of the step's own cost).
uint64_t median_step_bytes(Document *doc, const StepCall &call) {
    std::vector<uint64_t> bytes;
    for (int round = 0; round < 15; round++) {
        uint64_t before = alloc_bytes();
        EXPECT_EQ(call(doc, round), 1) << round;
        bytes.push_back(alloc_bytes() - before);
    }
    std::sort(bytes.begin(), bytes.end());
    return bytes[bytes.size() / 2];
}

TEST(DocLongChains, AStepOnOneChildCostsTheSameOnAChainTenTimesAsLong) {
    TempDir dir;
    const std::string small = dir.write("small.txt", long_chain(2000));
    const std::string large = dir.write("large.txt", long_chain(20000));
    const size_t kinds = one_child_steps(0).size();
    for (size_t k = 0; k < kinds; k++) {
        SCOPED_TRACE(one_child_steps(0)[k].what);
        uint64_t cost[2] = {0, 0};
        const std::string *paths[2] = {&small, &large};
        for (int which = 0; which < 2; which++) {
            DocHandle t;
            ASSERT_TRUE(t.open(*paths[which])) << t.status;
            // The same step on the same part of each chain.
            cost[which] = median_step_bytes(t.doc, one_child_steps(doc_childrencount(t.doc))[k].call);
        }
        // One level more of the sequence at most, and nothing that grows
        // with the chain: a step that copied the list of children would cost
        // tens of kilobytes more here.
        EXPECT_LE(cost[1], cost[0] + 1024) << "2,000 children: " << cost[0] << " B, 20,000: " << cost[1] << " B";
    }
}

void keep_copy(void *user, const char *text) { *static_cast<std::string *>(user) = text; }

std::string content(Document *doc) {
    int n = doc_childrencount(doc);
    std::vector<int> all(n > 0 ? n : 1, 0);
    for (int i = 0; i < n; i++) all[i] = i;
    std::string text;
    if (!doc_getcopydata(doc, all.data(), (int)all.size(), keep_copy, &text)) return "<copy failed>";
    return std::to_string(n) + " children\n" + text;
}

// Every allocation of each step failed in turn, on a chain whose children
// lie three levels deep in the sequence, after an edit that shares it with
// the Snapshot before: the step fails with "Out of memory", the current
// Snapshot and the one before it hold what they held, and the step run
// once more without a failure does its work.
TEST(DocLongChains, EveryFailedAllocationOfAStepLeavesTheChainAsItWas) {
    TempDir dir;
    const int n = 1100;
    const std::string path = dir.write("chain.txt", long_chain(n));
    const std::string one = dir.write("one.txt", preset_text({"PresetName=Imported", "Out1_Amplitude=9"}));
    const std::string pasted = chain_text({{"PresetName=X", "Out1_Amplitude=1"}, {"PresetName=Y"}});
    struct FaultCase {
        const char *what;
        bool has_status;
        std::function<int(DocHandle &)> call;
    };
    static const int middle[] = {550}, spread[] = {5, 40, 700, 1099}, last[] = {1099}, block[] = {31, 32, 33};
    const FaultCase cases[] = {
        {"set one child", false, [](DocHandle &t) { return doc_setamplitude(t.doc, 4.5, middle, 1); }},
        {"set children far apart", false, [](DocHandle &t) { return doc_setduty(t.doc, 20, spread, 4); }},
        {"delete children far apart", false, [](DocHandle &t) { return doc_deletechildren(t.doc, spread, 4); }},
        {"move a block up", false, [](DocHandle &t) { return doc_move_up(t.doc, block, 3); }},
        {"move children apart down", false, [](DocHandle &t) { return doc_move_down(t.doc, spread, 4); }},
        {"move the last up", false, [](DocHandle &t) { return doc_move_up(t.doc, last, 1); }},
        {"paste two in the middle", true,
         [&](DocHandle &t) { return doc_paste(t.doc, pasted.c_str(), 500, t.status, sizeof t.status, nullptr, 0); }},
        {"import at the front", true,
         [&](DocHandle &t) { return doc_import(t.doc, one.c_str(), 0, t.status, sizeof t.status, nullptr, 0, 1); }},
    };
    for (const FaultCase &c : cases) {
        SCOPED_TRACE(c.what);
        std::string reference;
        for (long fail = 0;; fail++) {
            ASSERT_LT(fail, 2000) << "the step never stops allocating";
            DocHandle t;
            ASSERT_TRUE(t.open(path)) << t.status;
            static const int first[] = {0};
            ASSERT_EQ(doc_setamplitude(t.doc, 3, first, 1), 1);
            const std::string was = content(t.doc);
            const int index = appstate(t.doc).index;
            msg_clear(t.doc->messages);
            alloc_fail_after(fail);
            int result = c.call(t);
            bool failed = alloc_failure_happened();
            alloc_fail_after(-1);
            if (!failed) {
                EXPECT_EQ(result, 1);
                EXPECT_NE(content(t.doc), was);   // the step did its work
                break;
            }
            if (result) continue;   // the failure was absorbed (a cache, a tidying that waits)
            std::string why = c.has_status ? t.status : msg_text(t.doc->messages);
            EXPECT_TRUE(why.find("Out of memory") != std::string::npos || why.find(strerror(ENOMEM)) != std::string::npos)
                << "failure " << fail << " said: \"" << why << "\"";
            EXPECT_EQ(content(t.doc), was) << "failure " << fail << " changed the current Snapshot";
            // A step that failed after making its Snapshot leaves it on the
            // stack; the one before it is the edit, as it was.
            if (appstate(t.doc).index > index) {
                ASSERT_EQ(doc_undo(t.doc, nullptr, 0), 1);
                EXPECT_EQ(content(t.doc), was) << "failure " << fail << " changed the Snapshot before";
            }
            if (HasFailure()) break;   // one broken allocation is enough to look at
        }
    }
}

}  // namespace
