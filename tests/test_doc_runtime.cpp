// Run-time exports of the Document: seconds and display texts of the current
// preset, a child and a selection.
#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

#include <string>

#include "test_support.h"
#include "freqpreset.h"

namespace {

class DocRuntime : public ::testing::Test {
protected:
    // Members are destroyed in reverse order, so the handle h goes before this directory does.
    TempDir dir;
    DocHandle h;
    // ASSERT_TRUE needs a function returning void, and its failure leaves only this helper: the
    // calling test still runs on.
    void open(const std::string &content) {
        ASSERT_TRUE(h.open(dir.write("p.txt", content))) << h.status;
    }
    // Turns a null result into "(null)", because a std::string must not be built from a null
    // pointer.
    std::string runtimestr() {
        char buffer[64];
        const char *s = doc_runtimestr(h.doc, buffer);
        return s ? s : "(null)";
    }
};

TEST_F(DocRuntime, NoPresetOpened) {
    char buffer[64];
    // The same -1 also stands for a preset that runs forever; the text exports tell the two apart,
    // null here against a "forever" prefix there.
    EXPECT_EQ(doc_runtime(h.doc), -1);
    EXPECT_EQ(doc_runtimestr(h.doc, buffer), nullptr);
    EXPECT_EQ(doc_runtimestr_at(h.doc, buffer, 0), nullptr);
    EXPECT_EQ(doc_time(h.doc), nullptr);
    EXPECT_EQ(doc_timeat(h.doc, 0), nullptr);
    EXPECT_EQ(doc_timechildren(h.doc, nullptr, 0), nullptr);
}

TEST_F(DocRuntime, SingleProgram) {
    open(preset_text({"PresetName=P", "Loaded_Frequencies=7.83,10=300"}));
    // 300 s belong to 10; the 7.83 without a time of its own adds the other 180 s.
    EXPECT_EQ(doc_runtime(h.doc), 480);
    EXPECT_EQ(runtimestr(), "00:08:00");
    EXPECT_STREQ(doc_time(h.doc), "00:08:00");
    char buffer[64];
    EXPECT_STREQ(doc_runtimestr_at(h.doc, buffer, 99), "00:08:00");  // a single preset ignores the index
}

TEST_F(DocRuntime, ForeverShowsOnePassWithPrefix) {
    open(preset_text({"PresetName=P", "Loaded_Frequencies=7.83,10=300", "Repeat_Sequence=0"}));
    EXPECT_EQ(doc_runtime(h.doc), -1);
    EXPECT_EQ(runtimestr(), "forever  00:08:00");
    EXPECT_STREQ(doc_time(h.doc), "00:08:00");
}

// The texts show the time doc_runtime gives, Repeat_Sequence counted once,
// for the preset itself and for a child.
TEST_F(DocRuntime, TextsCountRepeatSequenceOnce) {
    open(preset_text({"PresetName=P", "Loaded_Frequencies=7.83,10=300", "Repeat_Sequence=2"}));
    EXPECT_EQ(doc_runtime(h.doc), 960);
    EXPECT_EQ(runtimestr(), "00:16:00");
    EXPECT_STREQ(doc_time(h.doc), "00:16:00");

    DocHandle chain;
    ASSERT_TRUE(chain.open(dir.write("c.txt", chain_text({{"Loaded_Frequencies=100=100"},
                                                           {"Loaded_Frequencies=200=200", "Repeat_Sequence=2"}}))))
        << chain.status;
    EXPECT_EQ(doc_runtime(chain.doc), 100 + 400);
    char buffer[64];
    EXPECT_STREQ(doc_runtimestr_at(chain.doc, buffer, 1), "00:06:40");
    EXPECT_STREQ(doc_timeat(chain.doc, 1), "00:06:40");
    EXPECT_STREQ(doc_time(chain.doc), "00:08:20");
}

// A child that runs forever keeps its prefix even when a children's sum
// cached its one-pass time first.
TEST_F(DocRuntime, EndlessChildKeepsItsPrefixAfterASum) {
    open(chain_text({{"Loaded_Frequencies=100=100"}, {"Loaded_Frequencies=200=200", "Repeat_Sequence=0"}}));
    const int one[1] = {1};
    EXPECT_STREQ(doc_timechildren(h.doc, one, 1), "00:03:20");
    char buffer[64];
    EXPECT_STREQ(doc_runtimestr_at(h.doc, buffer, 1), "forever  00:03:20");
}

TEST_F(DocRuntime, ChainSumsChildrenAndScalesByFirstRepeatChain) {
    open(chain_text({{"Loaded_Frequencies=100=100", "Repeat_Chain=3"}, {"Loaded_Frequencies=200=200"},
                     {"Loaded_Frequencies=1=60", "Schedule_Run_For=1.5"}}));
    // Schedule_Run_For is in hours and replaces the 60 s program: 1.5 x 3600 = 5400.
    // Repeat_Chain=3 does not enter this sum.
    EXPECT_EQ(doc_runtime(h.doc), 100 + 200 + 5400);
    char buffer[64];
    EXPECT_STREQ(doc_runtimestr_at(h.doc, buffer, 1), "00:03:20");
    EXPECT_STREQ(doc_timeat(h.doc, 2), "01:30:00");
    EXPECT_EQ(doc_timeat(h.doc, 3), nullptr);
    EXPECT_EQ(doc_runtimestr_at(h.doc, buffer, -1), nullptr);
    const int sel[2] = {0, 1};
    EXPECT_STREQ(doc_timechildren(h.doc, sel, 2), "00:15:00");  // (100 + 200) x 3
    // One index outside the chain voids the whole selection; there is no partial sum for child 0.
    const int bad[2] = {0, 7};
    EXPECT_EQ(doc_timechildren(h.doc, bad, 2), nullptr);
}

// Once every child is deleted the container has no children and is timed
// as a preset of its own, whatever the index.
TEST_F(DocRuntime, ContainerWithoutChildrenUsesItself) {
    open(chain_text({{"Loaded_Frequencies=100=100"}, {"Loaded_Frequencies=200=200"}}));
    const int all[2] = {0, 1};
    // Must succeed first: while children remain, an index outside the chain gives null instead of
    // a time.
    ASSERT_EQ(doc_deletechildren(h.doc, all, 2), 1);
    ASSERT_EQ(doc_childrencount(h.doc), 0);
    char buffer[64];
    EXPECT_STREQ(doc_runtimestr_at(h.doc, buffer, 3), "00:00:00");
    EXPECT_STREQ(doc_timeat(h.doc, -1), "00:00:00");
    EXPECT_EQ(doc_runtime(h.doc), 0);
}

TEST_F(DocRuntime, SettersResetCachedTimes) {
    open(chain_text({{"Loaded_Frequencies=100=100"}, {"Loaded_Frequencies=200=200"}}));
    // Asking for the time before the edits matters, since only then can a stale cached value show
    // up below.
    EXPECT_EQ(doc_runtime(h.doc), 300);
    const int one[1] = {1};
    ASSERT_TRUE(doc_setrunfor(h.doc, 1, one, 1));
    EXPECT_EQ(doc_runtime(h.doc), 100 + 3600);
    // Zero hours lifts the limit, so the child counts its own 200 s again.
    ASSERT_TRUE(doc_setrunfor(h.doc, 0, one, 1));
    ASSERT_TRUE(doc_setrepeatchain(h.doc, 2, nullptr, 0));
    EXPECT_EQ(doc_runtime(h.doc), 300);
    // The repeat count shows in the text only: 300 x 2 = 600 s, while doc_runtime stays at 300.
    EXPECT_EQ(runtimestr(), "00:10:00");
}

// A child repeating forever is one pass of its chain, in every chain export.
TEST_F(DocRuntime, ChainCountsOnePassOfAnEndlessChild) {
    open(chain_text({{"Loaded_Frequencies=100=100"}, {"Loaded_Frequencies=200=200", "Repeat_Sequence=0"}}));
    EXPECT_EQ(doc_runtime(h.doc), 300);
    EXPECT_EQ(runtimestr(), "00:05:00");
    EXPECT_STREQ(doc_time(h.doc), "00:05:00");
    // The child on its own still runs forever.
    char buffer[64];
    EXPECT_STREQ(doc_runtimestr_at(h.doc, buffer, 1), "forever  00:03:20");
}

TEST_F(DocRuntime, HugeTimesFitTheBuffer) {
    // Very large, negative and beyond-double durations; Repeat_Sequence=0 below is what asks for
    // the "forever" prefix on top of the time.
    const char *programs[] = {"Loaded_Frequencies=1=1e30", "Loaded_Frequencies=1=1e4000",
                              "Loaded_Frequencies=1=-1e30", "Loaded_Frequencies=1=99999999999"};
    for (const char *program : programs) {
        SCOPED_TRACE(program);
        DocHandle local;
        std::string path = dir.write("huge.txt", preset_text({"PresetName=H", program, "Repeat_Sequence=0"}));
        ASSERT_TRUE(local.open(path)) << local.status;
        // Larger than the 64 bytes the other tests pass, so the filled tail can reveal a write
        // that reaches the last byte.
        char buffer[80];
        memset(buffer, 'z', sizeof buffer);
        ASSERT_NE(doc_runtimestr(local.doc, buffer), nullptr);
        EXPECT_LT(strlen(buffer), 64u);
        EXPECT_EQ(buffer[79], 'z');
        ASSERT_NE(doc_time(local.doc), nullptr);
        EXPECT_LT(strlen(doc_time(local.doc)), 64u);
    }
}

}  // namespace

namespace {

// A program far past the 102,400 bytes a value was once cut at: 30,000
// entries of 10 seconds each (the first gives the dwell the others carry).
std::string long_program(int entries) {
    std::string text = "Loaded_Frequencies=100.5=10";
    for (int i = 1; i < entries; i++) text += "," + std::to_string(100 + i) + ".5";
    return text;
}

TEST_F(DocRuntime, ALongProgramCountsEveryEntry) {
    const std::string program = long_program(30000);
    ASSERT_GT(program.size(), 200000u);
    open(preset_text({"PresetName=Long", program.c_str()}));
    EXPECT_EQ(doc_runtime(h.doc), 300000);
    EXPECT_EQ(runtimestr(), "3 days 11:20:00");
}

}  // namespace
