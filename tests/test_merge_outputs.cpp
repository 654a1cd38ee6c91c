// The merge tool's outputs: CSV rows, frequency lists, field lines and the
// two-generator list, written to the job's output in call order.
#include <string.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "merge_support.h"
#include "test_support.h"

namespace {

// Programs and frequencies are matched by their order in the preset: "1. A" gets "100=180,200=300"
// and "2. B" gets "50".
const std::string TWO_PROGRAMS = preset_text({"PresetName=Two", "Loaded_Programs=1. A", "Loaded_Programs=2. B",
                                              "Loaded_Frequencies=100=180,200=300", "Loaded_Frequencies=50"});

// The second preset has frequencies but no programs. It adds no row and is no failure, so the
// output goes from "2. B" straight to "3. C".
TEST(MergeCsv, RowsPerProgram) {
    MergeRun run;
    ASSERT_TRUE(run.open({TWO_PROGRAMS, preset_text({"PresetName=None", "Loaded_Frequencies=1"}),
                          preset_text({"Loaded_Programs=3. C", "Loaded_Frequencies=100=1800,7.83=180"})}))
        << run.status;
    // "100=180,200=300" loses its =180 and keeps =300. In "100=1800,7.83=180" the very first dwell
    // only starts with 180, so the whole text stays as it is, the later =180 included.
    EXPECT_EQ(merge_makecsv(run.job), 1);
    // The marks are dropped up to the first dwell that only starts with 180.
    EXPECT_EQ(run.output(),
              "\"1. A\",CUST,,\"\",\"100,200=300\",,,180\r\n"
              "\"2. B\",CUST,,\"\",\"50\",,,180\r\n"
              "\"3. C\",CUST,,\"\",\"100=1800,7.83=180\",,,180\r\n");
    EXPECT_STREQ(run.status, "");
}

TEST(MergeCsv, Failures) {
    MergeRun run;
    std::vector<std::string> paths = run.write_presets(
        {TWO_PROGRAMS, preset_text({"Loaded_Programs=X"}), TWO_PROGRAMS,
         preset_text({"Loaded_Programs=1. A", "Loaded_Programs=2. B", "Loaded_Frequencies=1"})});
    // The good preset is opened again after the bad one, so a call that went on past the failure
    // would show up as repeated rows.
    ASSERT_TRUE(run.open_paths({paths[0], paths[1], paths[2]}));
    EXPECT_EQ(merge_makecsv(run.job), 0);
    // The rows before the failing preset stay; none come after it.
    EXPECT_EQ(run.output(), "\"1. A\",CUST,,\"\",\"100,200=300\",,,180\r\n\"2. B\",CUST,,\"\",\"50\",,,180\r\n");
    EXPECT_EQ(std::string(run.status), paths[1] + " missing Loaded_Frequencies entries");

    // Opening again starts a new job with empty output and status; the exact comparisons below
    // depend on that.
    ASSERT_TRUE(run.open_paths({paths[3]}));
    EXPECT_EQ(merge_makecsv(run.job), 0);
    EXPECT_EQ(std::string(run.status),
              "In " + paths[3] + ", Loaded_Programs has 2 entries, Loaded_Frequencies has 1 entries");
    // Two programs against one frequency line refuse the preset as a whole: not even "1. A", which
    // has a line to go with it, gets a row.
    EXPECT_EQ(run.output(), "");
}

// A failing child ends its chain's rows, and the call goes on.
TEST(MergeCsv, ChainChildren) {
    MergeRun run;
    ASSERT_TRUE(run.open({chain_text({{"Loaded_Programs=1. A", "Loaded_Frequencies=1"},
                                      {"Loaded_Programs=2. B"},
                                      {"Loaded_Programs=3. C", "Loaded_Frequencies=3"}}),
                          preset_text({"Loaded_Programs=4. D", "Loaded_Frequencies=4"})}));
    // The result stays 1 although child 2 lacks frequencies; the same lack in a single preset
    // gives 0. Child 3 is complete but follows the failing child, so "3. C" is missing while the
    // next preset still gets its row.
    EXPECT_EQ(merge_makecsv(run.job), 1);
    EXPECT_EQ(run.output(), "\"1. A\",CUST,,\"\",\"1\",,,180\r\n\"4. D\",CUST,,\"\",\"4\",,,180\r\n");
}

TEST(MergeFreqList, Lines) {
    // A frequency line is written Repeat_Each_Program times, with commas between copies and
    // between lines. Zero copies of two lines still leave the comma between the lines, and a
    // negative repeat of one line leaves just the line end. 4294967298 is 2^32 + 2, so its low 32
    // bits give 2. "1,2," written twice becomes "1,2,,1,2,": the text's own last comma stays
    // beside the joining one.
    const struct {
        const char *what;
        std::vector<const char *> keys;
        const char *line;
    } cases[] = {
        {"repeated per line", {"Repeat_Each_Program=2", "Loaded_Frequencies=1,2", "Loaded_Frequencies=3"},
         "1,2,1,2,3,3\r\n"},
        {"default dwell marks dropped", {"Loaded_Frequencies=100=180,200=300"}, "100,200=300\r\n"},
        {"repeat 0", {"Repeat_Each_Program=0", "Loaded_Frequencies=1,2", "Loaded_Frequencies=3"}, ",\r\n"},
        {"negative repeat", {"Repeat_Each_Program=-4", "Loaded_Frequencies=1"}, "\r\n"},
        {"low 32 bits", {"Repeat_Each_Program=4294967298", "Loaded_Frequencies=1"}, "1,1\r\n"},
        {"trailing comma", {"Repeat_Each_Program=2", "Loaded_Frequencies=1,2,"}, "1,2,,1,2,\r\n"},
        {"no frequencies", {"PresetName=Empty"}, "\r\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        std::string text;
        // The pieces are joined into one file that reads as a single preset: the repeat in the
        // first piece applies to the frequencies in the later ones, and one output line results.
        for (const char *key : c.keys) text += preset_text({key});
        MergeRun run;
        ASSERT_TRUE(run.open({text}));
        EXPECT_EQ(merge_makefreqlist(run.job), 1);
        EXPECT_EQ(run.output(), c.line);
    }
}

TEST(MergeFreqList, RepeatsAndChains) {
    MergeRun run;
    // "Base_Preset=Twice" finds this file through the base folder handed to open_paths, and the
    // first preset takes its repeat of 2 from it.
    run.dir.write("Twice.txt", preset_text({"PresetName=Twice", "Repeat_Each_Program=2"}));
    std::vector<std::string> paths =
        run.write_presets({preset_text({"Base_Preset=Twice", "Loaded_Frequencies=7"}),
                           chain_text({{"Loaded_Frequencies=1"},
                                       {"Loaded_Frequencies=2", "Repeat_Each_Program=many"},
                                       {"Loaded_Frequencies=3"}}),
                           preset_text({"Loaded_Frequencies=4", "Repeat_Each_Program=x"}),
                           preset_text({"Loaded_Frequencies=5"})});
    std::string base = run.dir.base_dir();
    ASSERT_TRUE(run.open_paths(paths, 0, nullptr, base.c_str())) << run.status;
    // The inherited repeat counts; a chain's failing child only loses its
    // own line; a single preset that fails stops the call.
    EXPECT_EQ(merge_makefreqlist(run.job), 0);
    // The 4 belongs to the single preset that fails and the 5 to the preset after it, so neither
    // is written.
    EXPECT_EQ(run.output(), "7,7\r\n1\r\n3\r\n");
    // Messages are appended with no separator. The one for the chain's second child names the file
    // but not the child.
    EXPECT_EQ(std::string(run.status),
              "Invalid program repeat in " + paths[1] + "Invalid program repeat in " + paths[2]);
}

TEST(MergePrintField, Lines) {
    MergeRun run;
    run.dir.write("Common.txt", preset_text({"PresetName=Common", "Out1_Amplitude=7"}));
    std::vector<std::string> paths = run.write_presets(
        {chain_text({{"Out1_Amplitude=1"}, {"PresetName=x"}, {"Out1_Amplitude=3", "Out1_Amplitude=4"},
                     {"Base_Preset=Common"}}),
         preset_text({"Out1_Amplitude=5"}), "\"PresetName=N\"\r\n\"Preset_Notes=one\r\ntwo\nthree\"\r\n"});
    std::string base = run.dir.base_dir();
    ASSERT_TRUE(run.open_paths(paths, 0, nullptr, base.c_str()));
    // The result counts the three opened presets, not the six lines written. The chain gives "1",
    // an empty line for the child without the key, "34" from two lines of one key, and the
    // inherited 7; the two single presets give "5" and an empty line.
    EXPECT_EQ(merge_mergeprintfield(run.job, "Out1_Amplitude"), 3);
    // One line per child and per single preset; all of a key's lines, with
    // no separator; base presets count.
    EXPECT_EQ(run.output(), "1\r\n\r\n34\r\n7\r\n5\r\n\r\n");
    EXPECT_EQ(merge_mergeprintfield(run.job, "Preset_Notes"), 3);
    EXPECT_EQ(merge_mergeprintfield(run.job, "No_Such_Key"), 3);
    EXPECT_EQ(merge_mergeprintfield(run.job, nullptr), 3);
    // The output holds all four calls. In the notes, the bare \n before "three" is written as
    // \r\n. An unknown key and a null key both count as absent everywhere, which gives six empty
    // lines each.
    EXPECT_EQ(run.output(), "1\r\n\r\n34\r\n7\r\n5\r\n\r\n"
                            "\r\n\r\n\r\n\r\n\r\none\r\ntwo\r\nthree\r\n"
                            "\r\n\r\n\r\n\r\n\r\n\r\n"
                            "\r\n\r\n\r\n\r\n\r\n\r\n");
    EXPECT_STREQ(run.status, "");
}

TEST(MergeTwoGen, PairsTheTwoPresets) {
    MergeRun run;
    std::vector<std::string> paths = run.write_presets(
        {preset_text({"Loaded_Frequencies=1", "Repeat_Each_Program=2", "Loaded_Frequencies=100-200=360"}),
         preset_text({"Loaded_Frequencies=5,6,7,8,9"})});
    ASSERT_TRUE(run.open_paths(paths));
    // The repeat of 2 also applies to the frequency line that stands before it, so the first
    // program is 1, 1, sweep, sweep. A 360 second sweep makes two sub-steps of 180, which gives
    // six steps against five frequencies; the last step is filled with C0.
    EXPECT_EQ(merge_twogen(run.job), 1);
    // Each program line repeated; the sweep on Gen 1 with the other's steps.
    EXPECT_EQ(run.output(), "1 F0 C5,1 F0 C6,100-150 F0 C7,150-200 F0 C8,100-150 F0 C9,150-200 F0 C0,");
    EXPECT_STREQ(run.status, "");
}

TEST(MergeTwoGen, Failures) {
    MergeRun run;
    std::vector<std::string> paths = run.write_presets(
        {preset_text({"Loaded_Frequencies=1,2-3=360"}), preset_text({"Loaded_Frequencies=4,5-6=360"}),
         preset_text({"Loaded_Frequencies=7.83x"}), preset_text({"Repeat_Each_Program=a", "Loaded_Frequencies=1"}),
         preset_text({"Loaded_Frequencies=1 C2"})});
    const std::string need = "Need 2 presets for a 2 generator preset.";
    const std::string chain = run.dir.write("chain.txt", chain_text({{"Loaded_Frequencies=1"}, {"Loaded_Frequencies=2"}}));
    const std::string no_program = run.dir.write("empty.txt", preset_text({"Out1_Amplitude=3"}));
    const struct {
        std::vector<std::string> paths;
        std::string message;
    } cases[] = {
        {{paths[0]}, need},
        {{paths[0], paths[1], paths[0]}, need},
        {{paths[0], paths[1]}, "colliding sweeps in " + paths[0] + " and " + paths[1]},
        {{paths[0], paths[2]}, "invalid attribute 'x' in \"7.83x\"\n"},
        {{paths[3], paths[0]}, "Invalid program repeat in " + paths[3]},
        {{paths[0], paths[4]}, "Program already using Gen 2"},
        // A chain's container, or a preset without frequencies, has no program of its own.
        {{chain, paths[0]}, chain + " missing Loaded_Frequencies entries"},
        {{paths[0], no_program}, no_program + " missing Loaded_Frequencies entries"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.message);
        ASSERT_TRUE(run.open_paths(c.paths));
        EXPECT_EQ(merge_twogen(run.job), 0);
        EXPECT_EQ(std::string(run.status), c.message);
        EXPECT_EQ(run.output(), "");
    }
}

// Every operation appends to the same output in call order; a failing one
// adds its messages after the older ones, and the job goes on.
TEST(MergeOutputs, OneJobManyCalls) {
    MergeRun run;
    std::vector<std::string> paths = run.write_presets(
        {preset_text({"Loaded_Programs=P", "Loaded_Frequencies=10,20"}), preset_text({"Loaded_Programs=Q"})});
    ASSERT_TRUE(run.open_paths(paths));
    EXPECT_EQ(merge_makecsv(run.job), 0);
    std::string first = paths[1] + " missing Loaded_Frequencies entries";
    EXPECT_EQ(std::string(run.status), first);
    EXPECT_EQ(merge_twogen(run.job), 0);   // Q has no program to pair
    EXPECT_EQ(std::string(run.status), first + first);
    EXPECT_EQ(merge_makefreqlist(run.job), 1);
    EXPECT_EQ(merge_mergeprintfield(run.job, "Loaded_Programs"), 2);
    EXPECT_EQ(run.output(), "\"P\",CUST,,\"\",\"10,20\",,,180\r\n"
                            "10,20\r\n\r\n"
                            "P\r\nQ\r\n");

    // A value is expanded once: a second pairing of the same presets is refused.
    ASSERT_TRUE(run.open_paths({paths[0], paths[0]}));
    EXPECT_EQ(merge_twogen(run.job), 1) << run.status;
    EXPECT_EQ(merge_twogen(run.job), 0);
    EXPECT_EQ(std::string(run.status), "Loaded_Frequencies of " + paths[0] + " already expanded in this job");
}

// A program far past the 102,400 bytes a value was once cut at (30,000
// entries) is written whole by every output.
TEST(MergeOutputs, LongProgramsAreWrittenWhole) {
    std::string list = "100.5=10";
    for (int i = 1; i < 30000; i++) list += "," + std::to_string(100 + i) + ".5";
    ASSERT_GT(list.size(), 200000u);
    const std::string frequencies = "Loaded_Frequencies=" + list;
    const std::string program = preset_text({"Loaded_Programs=1. Long", frequencies.c_str()});
    MergeRun run;
    ASSERT_TRUE(run.open({program, preset_text({"Loaded_Frequencies=5"})})) << run.status;
    ASSERT_EQ(merge_makecsv(run.job), 1) << run.status;
    std::string expected = "\"1. Long\",CUST,,\"\",\"" + list + "\",,,180\r\n";
    ASSERT_EQ(merge_makefreqlist(run.job), 1) << run.status;
    expected += list + "\r\n5\r\n";
    ASSERT_EQ(merge_mergeprintfield(run.job, "Loaded_Frequencies"), 2);
    expected += list + "\r\n5\r\n";
    EXPECT_EQ(run.output(), expected);
    ASSERT_EQ(merge_twogen(run.job), 1) << run.status;
    std::string paired = run.output().substr(expected.size());
    EXPECT_EQ(std::count(paired.begin(), paired.end(), ','), 30000);
    EXPECT_EQ(paired.rfind("100.5=10 F0 C5,101.5=10 C0,", 0), 0u) << paired.substr(0, 80);
    EXPECT_EQ(paired.substr(paired.size() - 15), ",30099.5=10 C0,");
}

// A file without quotes: each line's own line end ends the value and never
// reaches an output (the cells of a row, a frequency list, a field line).
TEST(MergeOutputs, UnquotedLinesKeepTheirLineEndsOutOfTheValues) {
    for (const char *eol : {"\r\n", "\n"}) {
        SCOPED_TRACE(eol[0] == '\r' ? "CR LF" : "LF");
        const std::string e = eol;
        MergeRun run;
        ASSERT_TRUE(run.open({"PresetName=u" + e + "Loaded_Programs=A" + e + "Loaded_Frequencies=10,20" + e +
                              "Loaded_Programs=B" + e + "Loaded_Frequencies=30=60" + e}))
            << run.status;
        ASSERT_EQ(merge_makecsv(run.job), 1) << run.status;
        ASSERT_EQ(merge_makefreqlist(run.job), 1) << run.status;
        ASSERT_EQ(merge_mergeprintfield(run.job, "Loaded_Programs"), 1);
        ASSERT_EQ(merge_mergeprintfield(run.job, "Loaded_Frequencies"), 1);
        // The file's own unquoted name, with no name from the path before it.
        ASSERT_EQ(merge_mergeprintfield(run.job, "PresetName"), 1);
        EXPECT_EQ(run.output(), "\"A\",CUST,,\"\",\"10,20\",,,180\r\n"
                                "\"B\",CUST,,\"\",\"30=60\",,,180\r\n"
                                "10,20,30=60\r\n"
                                "AB\r\n"
                                "10,2030=60\r\n"
                                "u\r\n");
        EXPECT_STREQ(run.status, "");
    }
}

}  // namespace
