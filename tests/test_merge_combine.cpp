// Merging presets: programs concatenated in job order, descriptions and
// notes gathered into one line (cut, but well formed, at its limit), the
// template of the job's variables, and a write failure that leaves the job's
// stream to merge_free.
#include <gtest/gtest.h>

#include <stdio.h>

#include <string>

#include "core/hash.h"
#include "core/parray.h"
#include "merge/job.h"
#include "merge_support.h"
#include "preset/preset.h"
#include "preset/template.h"

namespace {

TEST(MergePresets, ProgramsAndNotesOfAllPresetsGoToTheFirst) {
    MergeRun run;
    ASSERT_TRUE(run.open({preset_text({"PresetName=A", "Loaded_Programs=1. x", "Loaded_Programs=2. y",
                                       "Loaded_Frequencies=10", "Loaded_Frequencies=20",
                                       "Program_Description=a", "Preset_Notes=n", "Out1_Amplitude=5"}),
                          preset_text({"PresetName=B", "Loaded_Programs=1. z", "Preset_Notes=m"}),
                          chain_text({{"Loaded_Programs=c1", "Loaded_Frequencies=30", "Program_Description=d1"},
                                      {"Loaded_Programs=c2", "Loaded_Frequencies=40"}})}))
        << run.status;
    ASSERT_EQ(merge_mergepresets(run.job), 1) << run.status;
    EXPECT_EQ(run.output(), "\"[Preset]\"\r\n" + preset_text({"Out1_Amplitude=5", "Preset_Notes=a\r\nn\r\nm\r\nd1\r\n", "Loaded_Programs=1. x",
                                                              "Loaded_Programs=2. y", "Loaded_Programs=1. z",
                                                              "Loaded_Programs=c1", "Loaded_Programs=c2",
                                                              "Loaded_Frequencies=10", "Loaded_Frequencies=20",
                                                              "Loaded_Frequencies=30", "Loaded_Frequencies=40",
                                                              "Program_Description="}) +
                                "\"[/Preset]\"\r\n");
}

TEST(MergePresets, InheritedDescriptionIsEmptiedInTheBase) {
    MergeRun run;
    run.dir.write("Common.txt", preset_text({"PresetName=Common", "Program_Description=from base"}));
    auto paths = run.write_presets({preset_text({"PresetName=A", "Base_Preset=Common", "Label17=l"}),
                                    preset_text({"PresetName=B", "Label17=k", "Program_Description=p"})});
    std::string base = run.dir.base_dir();
    ASSERT_TRUE(run.open_paths(paths, 0, nullptr, base.c_str())) << run.status;
    ASSERT_EQ(merge_mergepresets(run.job), 1) << run.status;
    std::string out = run.output();
    // A uses Label17: its own is emptied, the inherited description is
    // emptied where it lives, and B's Label17 stands in for its description.
    EXPECT_NE(out.find("\"Label17=\"\r\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("Program_Description"), std::string::npos) << out;
    EXPECT_NE(out.find("\"Preset_Notes=l\r\nk\r\n\"\r\n"), std::string::npos) << out;
    EXPECT_STREQ(preset_get_string(merge_preset(run.job, 0), "Program_Description", 1), "");
}

// Notes of any length are gathered whole (they were once cut at 102,399
// bytes), into one well-formed line.
TEST(MergePresets, LongNotesAreGatheredWhole) {
    MergeRun run;
    const std::string body(250000, 'n');
    std::string long_notes = "Preset_Notes=" + body;
    ASSERT_TRUE(run.open({preset_text({"PresetName=A", "Preset_Notes=first"}),
                          preset_text({"PresetName=B", long_notes.c_str()})}))
        << run.status;
    ASSERT_EQ(merge_mergepresets(run.job), 1) << run.status;
    PresetValue *notes = preset_find(merge_preset(run.job, 0), "Preset_Notes", 0);
    ASSERT_NE(notes, nullptr);
    ASSERT_EQ(parray_count(notes->lines), 1);
    const std::string line = (const char *)parray_get(notes->lines, 0);
    EXPECT_EQ(line, "\"Preset_Notes=first\r\n" + body + "\r\n\"\r\n");
    std::string out = run.output();
    EXPECT_NE(out.find("first\r\n" + body + "\r\n\"\r\n"), std::string::npos);
}

TEST(MergePresets, TemplateOfTheVariablesMakesTheNotes) {
    MergeRun run;
    std::string tpl = run.dir.write("notes.tpl", "For $(who): $(Preset_Notes)");
    HashTable *vars = hash_new_strvals(0);
    hash_put(vars, "who", "me");
    hash_put(vars, "template", tpl.c_str());
    auto paths = run.write_presets({preset_text({"PresetName=A", "Preset_Notes=n"}),
                                    preset_text({"PresetName=B", "Preset_Notes=m"})});
    ASSERT_TRUE(run.open_paths(paths, 0, vars)) << run.status;
    ASSERT_EQ(merge_mergepresets(run.job), 1) << run.status;
    EXPECT_NE(run.output().find("\"Preset_Notes=For me: n\r\nm\r\n\"\r\n"), std::string::npos) << run.output();
    merge_free(run.job);
    run.job = nullptr;
    hash_free(vars);
}

// The writer never closes the job's stream: a failed write is reported, the
// job stays usable, and merge_free closes the stream once (a second close
// would be caught by the sanitizers).
TEST(MergePresets, WriteFailureLeavesTheStreamToTheJob) {
    MergeRun run;
    ASSERT_TRUE(run.open({preset_text({"PresetName=A"})})) << run.status;
    fclose(run.job->output);
    run.job->output = fopen(run.out.c_str(), "rb");   // every write fails
    ASSERT_NE(run.job->output, nullptr);
    EXPECT_EQ(merge_mergepresets(run.job), 0);
    const std::string unable = "Unable to write " + run.out + ": ";
    EXPECT_EQ(std::string(run.status).rfind(unable, 0), 0u) << run.status;
    EXPECT_EQ(merge_mergepresets(run.job), 0);
    std::string status = run.status;
    EXPECT_NE(status.find(unable, 5), std::string::npos) << status;   // both failures, oldest first
    // Still a job: given a stream that works again, it writes.
    fclose(run.job->output);
    run.job->output = fopen(run.out.c_str(), "wb");
    EXPECT_EQ(merge_mergepresets(run.job), 1);
    EXPECT_EQ(run.output().rfind("\"[Preset]\"\r\n", 0), 0u);
}

TEST(MergePresets, JobWithoutPresets) {
    MergeRun run;
    ASSERT_TRUE(run.open({preset_text({"PresetName=A"})})) << run.status;
    parray_resize(run.job->presets, 0);
    EXPECT_EQ(merge_mergepresets(run.job), 0);
    EXPECT_STREQ(run.status, "No presets specified");
    EXPECT_EQ(run.output(), "");
}

}  // namespace
