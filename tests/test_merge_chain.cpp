// Chain output: one preset per slot with its label, repeats and run time,
// the first carrying the notes, Repeat_Chain and the prefs' template; bases
// from the prefs; failed programs; the cleaned job preset.
#include <gtest/gtest.h>

#include <stdio.h>

#include <string>
#include <vector>

#include "alloc_faults.h"
#include "core/hash.h"
#include "merge/chain.h"
#include "merge/job.h"
#include "merge_support.h"
#include "preset/preset.h"

namespace {

// Nearly each key here is one the chain sets or clears itself, with values it would not write (3,
// 99, 4), so a leftover is visible in the output. Out1_Amplitude=5 is the ordinary setting that
// must come through.
const std::string JOB_PRESET = preset_text({"PresetName=Job", "Out1_Amplitude=5", "Repeat_Sequence=3",
                                            "Schedule_Run_For=99", "Label17=l", "Program_Description=d",
                                            "Preset_Notes=n", "Repeat_Chain=4"});

// A runs 30 hours and B 10, both in one-hour entries. With pause "0" they are packed end to end: A
// fills day 1 and 6 hours of day 2, then B follows. B has no Comment, so its paragraph in the
// notes stays empty.
std::string two_sets(const char *pause) {
    return std::string("Count:2\nPause:") + pause +
           "\nSet:10=3600\nName:A\nDuration:30\nComment:ca\nSet:20=3600\nName:B\nDuration:10\n";
}

// The preset blocks of a chain output, one string each (markers excluded).
std::vector<std::string> blocks(const std::string &out) {
    std::vector<std::string> found;
    const std::string start = "\"[Preset]\"\r\n", end = "\"[/Preset]\"\r\n";
    // Each round starts at an opening marker and moves on to the closing marker it found, so
    // blocks come back in file order. An opening marker without a closing one ends the search and
    // its text is dropped.
    for (size_t at = out.find(start); at != std::string::npos; at = out.find(start, at)) {
        size_t stop = out.find(end, at);
        if (stop == std::string::npos) break;
        found.push_back(out.substr(at + start.size(), stop - at - start.size()));
        at = stop;
    }
    return found;
}

// The quotes and the line end are part of the search, so only a whole line matches:
// "Schedule_Run_For=6" is not found in a line that says 60.
bool has(const std::string &block, const std::string &line) {
    return block.find("\"" + line + "\"\r\n") != std::string::npos;
}

TEST(MergeChain, PackedSetsBecomeOnePresetPerSlot) {
    MergeRun run;
    ASSERT_TRUE(run.open({JOB_PRESET})) << run.status;
    std::string sets = run.dir.write("sets.txt", two_sets("0"));
    ASSERT_EQ(merge_chain(run.job, sets.c_str(), 1, nullptr), 1) << run.status;
    std::string out = run.output();
    std::vector<std::string> b = blocks(out);
    ASSERT_EQ(b.size(), 3u) << out;
    // The first block is compared whole, which also proves the order of the keys and that Label17
    // and Program_Description are gone. A packed slot holds one pass of its set and gives its
    // length in hours: the single 3600-second entry stands with Schedule_Run_For=24.
    EXPECT_EQ(b[0], preset_text({"PresetName=1. A", "Repeat_Sequence=0", "Repeat_Chain=0", "Out1_Amplitude=5",
                                 "Schedule_Run_For=24",
                                 "Preset_Notes=This preset has the following programs:\r\n\r\n"
                                 "A: ca\r\n\r\nB: \r\n\r\n"
                                 "Here is a table to find the beginning of each day in this preset:\r\n"
                                 "1: A\r\n2: A, B\r\n\r\n",
                                 "Loaded_Programs=1. A", "Loaded_Frequencies=10=3600,"}));
    // Day 2 has two slots, so its names carry a slot number, while day 1 with its single slot is
    // just "1. A". A's remainder is 30 - 24 = 6 hours.
    EXPECT_TRUE(has(b[1], "PresetName=2.1 A") && has(b[1], "Loaded_Programs=2.1 A")) << b[1];
    EXPECT_TRUE(has(b[1], "Schedule_Run_For=6") && has(b[1], "Repeat_Sequence=0")) << b[1];
    EXPECT_TRUE(has(b[2], "PresetName=2.2 B") && has(b[2], "Schedule_Run_For=10")) << b[2];
    EXPECT_TRUE(has(b[2], "Loaded_Frequencies=20=3600,")) << b[2];
    // Starts at 1 because only the first preset may carry the notes and Repeat_Chain.
    for (size_t i = 1; i < b.size(); i++) {
        EXPECT_EQ(b[i].find("Repeat_Chain"), std::string::npos) << b[i];
        EXPECT_EQ(b[i].find("Preset_Notes"), std::string::npos) << b[i];
    }

    // The job's preset stays cleaned: a merge afterwards writes none of the
    // keys the chain set itself (packed, Schedule_Run_For went too).
    ASSERT_EQ(merge_mergepresets(run.job), 1) << run.status;
    // The merge writes to the same output after the chain, so its block is the fourth, behind the
    // three slots.
    std::vector<std::string> after = blocks(run.output());
    ASSERT_EQ(after.size(), 4u);
    // The bare key is searched for, not a whole line, so a key left behind with an empty value
    // would fail too.
    for (const char *key : {"PresetName", "Repeat_Sequence", "Schedule_Run_For", "Label17",
                            "Program_Description", "Repeat_Chain"})
        EXPECT_EQ(after[3].find(key), std::string::npos) << key << " in " << after[3];
}

TEST(MergeChain, SetsWithPausesRunADayEachAndEndWithTheFiller) {
    MergeRun run;
    ASSERT_TRUE(run.open({JOB_PRESET})) << run.status;
    std::string sets = run.dir.write("sets.txt", two_sets("1"));
    // Numbering starts at 7. With pauses a set takes one day number however long it runs, so the
    // 30 hours of A are "7. A" and B is "8. B", with no slot numbers.
    ASSERT_EQ(merge_chain(run.job, sets.c_str(), 7, nullptr), 1) << run.status;
    std::vector<std::string> b = blocks(run.output());
    ASSERT_EQ(b.size(), 2u);
    // Both repeat keys are 1 here, where the packed chain writes 0.
    EXPECT_TRUE(has(b[0], "PresetName=7. A") && has(b[0], "Repeat_Sequence=1") && has(b[0], "Repeat_Chain=1"));
    EXPECT_TRUE(has(b[1], "PresetName=8. B") && has(b[1], "Repeat_Sequence=1"));
    // The base's own Schedule_Run_For stays; the chain writes none.
    EXPECT_TRUE(has(b[0], "Schedule_Run_For=99") && has(b[1], "Schedule_Run_For=99"));
    // 30 hours of one-hour entries, then the pause; the day table starts at 1.
    std::string thirty;
    // The length is spelled out in entries instead of Schedule_Run_For: 30 * 3600 seconds are the
    // 30 hours, and the 0=180 filler comes on top.
    for (int i = 0; i < 30; i++) thirty += "10=3600,";
    EXPECT_TRUE(has(b[0], "Loaded_Frequencies=" + thirty + "0=180,")) << b[0];
    EXPECT_NE(b[0].find("day in this preset:\r\n1: A\r\n2: B\r\n"), std::string::npos) << b[0];
}

TEST(MergeChain, StretchedSlotsScaleTheirDwells) {
    MergeRun run;
    ASSERT_TRUE(run.open({JOB_PRESET})) << run.status;
    // One pass is 600 seconds; 1.1 hours stretches six passes by 1.1.
    std::string sets = run.dir.write("sets.txt", "Count:1\nPause:1\nSet:1,2,3=240\nName:S\nDuration:1.1\n");
    ASSERT_EQ(merge_chain(run.job, sets.c_str(), 1, nullptr), 1) << run.status;
    std::vector<std::string> b = blocks(run.output());
    ASSERT_EQ(b.size(), 1u);
    std::string six;
    // 180 * 1.1 = 198 and 240 * 1.1 = 264. Six passes of 660 seconds give exactly 3960, and the
    // filler is stretched as well, from 180 to 198.
    for (int i = 0; i < 6; i++) six += "1=198,2=198,3=264,";
    EXPECT_TRUE(has(b[0], "Loaded_Frequencies=" + six + "0=198,")) << b[0];
    // The List5 lines stay in the program's preset; the writer leaves them out.
    EXPECT_EQ(b[0].find("List5"), std::string::npos);
}

TEST(MergeChain, PrefsNameBasesAndTheFirstPresetsTemplate) {
    MergeRun run;
    ASSERT_TRUE(run.open({JOB_PRESET})) << run.status;
    run.dir.write("other.txt", preset_text({"PresetName=Other", "Out1_Amplitude=9", "Loaded_Programs=base",
                                            "Preset_Notes=gone"}));
    std::string tpl = run.dir.write("notes.tpl", "[$(who)] $(Preset_Notes)");
    // One prefs file does two jobs: "B" names the base preset of program B, while "template" and
    // "who" serve the notes. The lines end in CRLF and in LF on purpose, since both must be read.
    std::string prefs = run.dir.write("prefs.txt", "B=" + run.dir.file("other.txt") + "\r\ntemplate=" + tpl +
                                                       "\nwho=me\n");
    std::string sets = run.dir.write("sets.txt", two_sets("0"));
    ASSERT_EQ(merge_chain(run.job, sets.c_str(), 1, prefs.c_str()), 1) << run.status;
    std::vector<std::string> b = blocks(run.output());
    ASSERT_EQ(b.size(), 3u);
    // The template wraps the generated notes: $(who) comes from the prefs and $(Preset_Notes) is
    // the chain's own text.
    EXPECT_NE(b[0].find("\"Preset_Notes=[me] This preset has the following programs:"), std::string::npos) << b[0];
    EXPECT_TRUE(has(b[0], "Out1_Amplitude=5") && has(b[1], "Out1_Amplitude=5")) << b[1];
    // B's preset is other.txt's settings, its own program after the base's.
    EXPECT_TRUE(has(b[2], "Out1_Amplitude=9")) << b[2];
    EXPECT_NE(b[2].find("\"Loaded_Programs=base\"\r\n\"Loaded_Programs=2.2 B\"\r\n"), std::string::npos) << b[2];
    // The notes "gone" of other.txt are cleaned from the base, just as the job preset's are.
    EXPECT_EQ(b[2].find("Preset_Notes"), std::string::npos) << b[2];
}

TEST(MergeChain, BaseFromThePrefsIsLoadedOnce) {
    MergeRun run;
    ASSERT_TRUE(run.open({JOB_PRESET})) << run.status;
    std::string other = run.dir.write("other.txt", preset_text({"PresetName=Other", "Out1_Amplitude=9"}));
    HashTable *prefs = hash_new_strvals(0);
    hash_put(prefs, "B", other.c_str());
    ChainBases *bases = chain_bases_new(prefs, merge_preset(run.job, 0), 1);
    ASSERT_NE(bases, nullptr);
    Preset *first = chain_base_for(bases, "B", run.job->manager);
    ASSERT_NE(first, nullptr);
    remove(other.c_str());
    Preset *second = chain_base_for(bases, "B", run.job->manager);
    ASSERT_NE(second, nullptr) << run.job->messages;
    EXPECT_NE(first, second);   // each program gets its own copy
    EXPECT_EQ(preset_get_real(second, "Out1_Amplitude", 0), 9);
    EXPECT_EQ(preset_get_real(chain_base_for(bases, "A", run.job->manager), "Out1_Amplitude", 0), 5);
    chain_bases_free(bases);
    hash_free(prefs);
}

// A program that fails writes nothing and skips the rest of its day; the
// next day is written, and the status tells what failed.
TEST(MergeChain, FailedProgramSkipsTheRestOfItsDay) {
    MergeRun run;
    ASSERT_TRUE(run.open({JOB_PRESET})) << run.status;
    std::string prefs = run.dir.write("prefs.txt", "B=" + run.dir.file("missing.txt") + "\n");
    // Packed, the days fall out as follows: A takes day 1 and 6 hours of day 2, B the next 10
    // hours, C the last 8 of day 2 and 16 of day 3. B's base is missing, so the failure hits the
    // middle of day 2.
    std::string sets = run.dir.write("sets.txt",
                                     "Count:3\nSet:1=3600\nName:A\nDuration:30\nSet:2=3600\nName:B\nDuration:10\n"
                                     "Set:3=3600\nName:C\nDuration:24\n");
    // The result is 0 although presets were written: one failed program fails the call without
    // stopping the later days.
    EXPECT_EQ(merge_chain(run.job, sets.c_str(), 1, prefs.c_str()), 0);
    EXPECT_NE(std::string(run.status).find(run.dir.file("missing.txt")), std::string::npos) << run.status;
    std::vector<std::string> b = blocks(run.output());
    ASSERT_EQ(b.size(), 3u) << run.output();
    EXPECT_TRUE(has(b[0], "PresetName=1. A"));
    EXPECT_TRUE(has(b[1], "PresetName=2.1 A"));
    EXPECT_TRUE(has(b[2], "PresetName=3. C")) << b[2];   // 2.2 B failed, 2.3 C skipped
    // Two closing markers in a row would mean that the failed slot had still written its end.
    EXPECT_EQ(run.output().find("[/Preset]\"\r\n\"[/Preset]"), std::string::npos);
}

TEST(MergeChain, RefusedBeforeAnythingIsWritten) {
    // The cases are two job presets, one preset file that holds a chain, and a prefs file with an
    // empty line between valid ones.
    struct Case {
        std::vector<std::string> presets;
        const char *prefs;     // prefs file text, or null for none
        const char *message;   // at the start of the status; %d: the directory
    } cases[] = {
        {{JOB_PRESET, JOB_PRESET}, nullptr, "Need 1 preset for full preset convert."},
        {{chain_text({{"PresetName=a"}, {"PresetName=b"}})}, nullptr, "Chain base %d/p0.txt holds several presets"},
        {{JOB_PRESET}, "a=b\n\nc=d\n", "Invalid pref at line 2 in %d/prefs.txt"},
    };
    for (const Case &c : cases) {
        MergeRun run;
        ASSERT_TRUE(run.open(c.presets)) << run.status;
        std::string sets = run.dir.write("sets.txt", two_sets("0"));
        std::string prefs = c.prefs ? run.dir.write("prefs.txt", c.prefs) : "";
        // Without prefs text a null pointer is passed, not an empty path.
        EXPECT_EQ(merge_chain(run.job, sets.c_str(), 1, c.prefs ? prefs.c_str() : nullptr), 0);
        std::string expected = c.message;
        size_t at = expected.find("%d");
        if (at != std::string::npos) expected.replace(at, 2, run.dir.path);
        // rfind at position 0 tests that the status starts with the expected text.
        EXPECT_EQ(std::string(run.status).rfind(expected, 0), 0u) << run.status;
        EXPECT_EQ(run.output(), "");
        // Nothing was cleaned either.
        Preset *p = merge_preset(run.job, 0);
        // PresetName is among the keys a chain run clears, so finding it shows the preset
        // untouched. In a container the name belongs to the children, hence the look into the
        // first one.
        EXPECT_NE(preset_find(preset_is_container(p) ? preset_child(p, 0) : p, "PresetName", 0), nullptr);
    }
}

}  // namespace

// The heap is measured where the C library gives its figures and lets a
// stream call back on every write (glibc's fopencookie).
#if defined(__GLIBC__)
namespace {

// The live heap each time the job's output is written to.
struct HeapAtEachWrite {
    std::vector<long long> samples;
    static ssize_t write(void *user, const char *, size_t size) {
        auto *self = static_cast<HeapAtEachWrite *>(user);
        if (self->samples.size() < self->samples.capacity()) self->samples.push_back(alloc_live_bytes());
        return static_cast<ssize_t>(size);
    }
};

// A run of many blocks holds one program at a time: the heap when the last
// block is written is the heap when the tenth was, not ten times more.
TEST(MergeChain, MemoryDoesNotGrowWithTheBlocksWritten) {
    if (alloc_live_bytes() < 0) GTEST_SKIP() << "the heap is not measured in this build";
    const int days = 400;
    MergeRun run;
    ASSERT_TRUE(run.open({JOB_PRESET})) << run.status;
    // One set of one entry a day, packed: one block per day from a file of a few lines.
    std::string sets = run.dir.write("sets.txt", "Count:1\nPause:0\nSet:10=86400\nName:A\nDuration:" +
                                                     std::to_string(24 * days) + "\n");
    HeapAtEachWrite heap;
    heap.samples.reserve(days + 16);
    cookie_io_functions_t io = {nullptr, &HeapAtEachWrite::write, nullptr, nullptr};
    FILE *counting = fopencookie(&heap, "w", io);
    ASSERT_NE(counting, nullptr);
    setvbuf(counting, nullptr, _IONBF, 0);
    FILE *file = run.job->output;
    run.job->output = counting;
    int ok = merge_chain(run.job, sets.c_str(), 1, nullptr);
    run.job->output = file;
    fclose(counting);
    ASSERT_EQ(ok, 1) << run.status;
    ASSERT_GE(heap.samples.size(), static_cast<size_t>(days));
    long long early = heap.samples[10], late = heap.samples.back();
    // Before, every block kept about 3 KB: some 1.2 MB over this run.
    EXPECT_LT(late - early, 64 * 1024) << "heap grew from " << early << " to " << late << " bytes";
}

}  // namespace
#endif  // __GLIBC__
