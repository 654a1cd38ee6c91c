// Full-preset conversion: one program per day with its start step, notes
// with the program and day tables, two files side by side, the "end"
// variable, and the failures that add and write nothing.
#include <gtest/gtest.h>

#include <string>

#include "core/hash.h"
#include "core/parray.h"
#include "merge/job.h"
#include "merge_support.h"
#include "preset/preset.h"

namespace {

// The description is there to be moved: it must turn up at the head of the notes and be emptied in
// its own line.
const std::string JOB_PRESET = preset_text({"PresetName=Job", "Out1_Amplitude=5", "Program_Description=d"});

// Three packed days: A (6-hour entries) for 30 hours, B for 10, C for 20.
const char THREE_DAYS[] =
    "Count:3\nPause:0\n"
    "Set:10=21600\nName:A\nDuration:30\nComment:ca\n"
    "Set:20=36000\nName:B\nDuration:10\nComment:cb\n"
    "Set:30=43200\nName:C\nDuration:20\nComment:cc\n";

// Returns an empty string when n is zero or negative.
std::string repeat(const std::string &text, int n) {
    std::string out;
    while (n-- > 0) out += text;
    return out;
}

TEST(ConvertFullPreset, OneProgramPerDayWithNotes) {
    MergeRun run;
    ASSERT_TRUE(run.open({JOB_PRESET})) << run.status;
    std::string sets = run.dir.write("sets.txt", THREE_DAYS);
    // The 5 is the number of the first day, so the three days are 5, 6 and 7.
    ASSERT_EQ(merge_convert_full_preset(run.job, sets.c_str(), nullptr, 5), 1) << run.status;
    // A's 30 hours are five 6-hour steps, four of them on day 5. Day 6 starts with step 5, then
    // B's single 10-hour step and C's first 12-hour step, which runs past the day's end. Day 7
    // gets step 8. Hence the start steps (1), (5) and (8), and the day table's "5/8" is a start
    // step over the total.
    EXPECT_EQ(run.output(),
              "\"[Preset]\"\r\n" +
                  preset_text({"Out1_Amplitude=5",
                               "Preset_Notes=d\r\nThis preset has the following programs:\r\n\r\n"
                               "A: ca\r\n\r\nB: cb\r\n\r\nC: cc\r\n\r\n"
                               "Here is a table to find the beginning of each day in this preset:\r\n"
                               "5: A (1/8)\r\n6: A, B, C (5/8)\r\n7: C (8/8)\r\n\r\n",
                               "Loaded_Programs=5. (1) A", "Loaded_Programs=6. (5) A, B, C",
                               "Loaded_Programs=7. (8) C",
                               "Loaded_Frequencies=10=21600,10=21600,10=21600,10=21600,",
                               "Loaded_Frequencies=10=21600,20=36000,30=43200,",
                               "Loaded_Frequencies=30=43200,", "Program_Description="}) +
                  "\"[/Preset]\"\r\n");
    // The converted preset stays in the job, with its List5 lines.
    ASSERT_EQ(merge_preset_count(run.job), 2);
    PresetValue *list5 = preset_find(merge_preset(run.job, 1), "List5", 0);
    ASSERT_NE(list5, nullptr);
    // One List5 line per step over all days: 4 + 3 + 1 = 8.
    EXPECT_EQ(parray_count(list5->lines), 8);
    EXPECT_STREQ((const char *)parray_get(list5->lines, 0), "\"List5=10;;21600;;;;;;;;;;;;;;;;;;\"\r\n");
    // A job of two presets can convert no more.
    EXPECT_EQ(merge_convert_full_preset(run.job, sets.c_str(), nullptr, 1), 0);
    EXPECT_STREQ(run.status, "Need 1 preset for full preset convert.");
}

TEST(ConvertFullPreset, TwoFilesGoToTheTwoOutputs) {
    MergeRun run;
    ASSERT_TRUE(run.open({JOB_PRESET})) << run.status;
    // Both are cut into 180-second units: 480 of X against 480 of Z, then Y alone.
    std::string first = run.dir.write("one.txt", "Count:2\nSet:1\nName:X\nDuration:24\nSet:2\nName:Y\nDuration:1\n");
    std::string second = run.dir.write("two.txt", "Count:1\nSet:3=360\nName:Z\nComment:z\n");
    ASSERT_EQ(merge_convert_full_preset(run.job, first.c_str(), second.c_str(), 1), 1) << run.status;
    // The lines are read from preset 0, where the merge gathers them; the converted preset itself
    // is added behind it.
    Preset *p = merge_preset(run.job, 0);
    PresetValue *programs = preset_find(p, "Loaded_Programs", 0);
    PresetValue *freqs = preset_find(p, "Loaded_Frequencies", 0);
    ASSERT_EQ(parray_count(programs->lines), 2);
    EXPECT_STREQ((const char *)parray_get(programs->lines, 0), "\"Loaded_Programs=1. (1) X, Z\"\r\n");
    // Y begins after the 480 shared steps, at 481 of 500.
    EXPECT_STREQ((const char *)parray_get(programs->lines, 1), "\"Loaded_Programs=2. (481) Y\"\r\n");
    // A shared step is one entry: the first file's 1, the common dwell, then the second file's 3.
    // Y runs alone, so its entries below have no second part.
    EXPECT_EQ((const char *)parray_get(freqs->lines, 0),
              "\"Loaded_Frequencies=" + repeat("1=180 C3,", 480) + "\"\r\n");
    EXPECT_EQ((const char *)parray_get(freqs->lines, 1),
              "\"Loaded_Frequencies=" + repeat("2=180,", 20) + "\"\r\n");
    std::string notes = preset_get_string(p, "Preset_Notes", 0);
    // The paragraphs list the programs of the first file, then those of the second. X and Y have
    // no Comment and keep an empty paragraph.
    EXPECT_NE(notes.find("X: \r\n\r\nY: \r\n\r\nZ: z\r\n\r\n"), std::string::npos) << notes;
    EXPECT_NE(notes.find("1: X, Z (1/500)\r\n2: Y (481/500)\r\n"), std::string::npos) << notes;
}

TEST(ConvertFullPreset, LaterCommentOfOneNameAndTheEndVariable) {
    MergeRun run;
    HashTable *vars = hash_new_strvals(0);
    // The "start" variable is the base for "end", not the day number 1 passed to the call.
    hash_put(vars, "start", "10");
    auto paths = run.write_presets({JOB_PRESET});
    ASSERT_TRUE(run.open_paths(paths, 0, vars)) << run.status;
    std::string first = run.dir.write("one.txt",
                                      "Count:2\nSet:1=36000\nName:same\nDuration:25\nComment:old\n"
                                      "Set:2=36000\nName:Same\nDuration:25\nComment:new\n");
    std::string second = run.dir.write("two.txt", "Count:1\nSet:3=3600\nName:same\nDuration:30\nComment:last\n");
    ASSERT_EQ(merge_convert_full_preset(run.job, first.c_str(), second.c_str(), 1), 1) << run.status;
    // The first file lasts 25 + 25 = 50 hours and so reaches a third day. The second, with 30
    // hours, needs only two, so the longer file decides. The result is put into the caller's own
    // table.
    EXPECT_STREQ((const char *)hash_get(vars, "end"), "12");   // 10 + 3 days - 1
    std::string notes = preset_get_string(merge_preset(run.job, 0), "Preset_Notes", 0);
    // Names are compared exactly: "Same" keeps its paragraph, the second
    // file's "same" replaces the first's comment.
    EXPECT_NE(notes.find("same: last\r\n\r\n"), std::string::npos) << notes;
    EXPECT_NE(notes.find("Same: new\r\n\r\n"), std::string::npos) << notes;
    EXPECT_EQ(notes.find("old"), std::string::npos) << notes;
    // The job was opened with vars, so it is freed before the table. Clearing run.job leaves no
    // pointer to the freed job.
    merge_free(run.job);
    run.job = nullptr;
    hash_free(vars);
}

TEST(ConvertFullPreset, FailuresAddAndWriteNothing) {
    struct Case {
        const char *first, *second;   // set file texts; second may be null
        const char *message;          // expected at the end of the status
    } cases[] = {
        {"Count:1\nSet:1\n", "", "Invalid input file "},
        {"Count:1\nSet:1\nDuration:-2\n", nullptr, "Invalid Duration -2 for set 1 in "},
        {"Count:1\nSet:100-200=360\nName:s\n", "Count:1\nSet:300-400=360\nName:t\n", "colliding sweeps in "},
    };
    for (const Case &c : cases) {
        MergeRun run;
        ASSERT_TRUE(run.open({JOB_PRESET})) << run.status;
        std::string first = run.dir.write("one.txt", c.first);
        std::string second = c.second ? run.dir.write("two.txt", c.second) : "";
        EXPECT_EQ(merge_convert_full_preset(run.job, first.c_str(), c.second ? second.c_str() : nullptr, 1), 0);
        // The messages stop short of the file path, so they are looked for anywhere in the status.
        EXPECT_NE(std::string(run.status).find(c.message), std::string::npos) << run.status;
        // The job still holds just its own preset, so a failed conversion leaves nothing half
        // added.
        EXPECT_EQ(merge_preset_count(run.job), 1);
        EXPECT_EQ(run.output(), "");
    }
    // Two presets are refused even though the set file is the valid one from the first test.
    MergeRun two;
    ASSERT_TRUE(two.open({JOB_PRESET, JOB_PRESET})) << two.status;
    std::string sets = two.dir.write("sets.txt", THREE_DAYS);
    EXPECT_EQ(merge_convert_full_preset(two.job, sets.c_str(), nullptr, 1), 0);
    EXPECT_STREQ(two.status, "Need 1 preset for full preset convert.");
    EXPECT_EQ(two.output(), "");
}

}  // namespace
