// The merge tool builds lines from the text of a frequency-set file (set
// names, comments): whatever that text holds, the output reads back with the
// settings of the job's preset and the names as written, never with a
// setting smuggled in by a name.
#include <gtest/gtest.h>

#include <string>

#include "freqpreset.h"
#include "merge_support.h"

namespace {

const std::string JOB_PRESET = preset_text({"PresetName=Job", "Out1_Amplitude=4.5", "Duty_Cycle=40"});

// Two sets whose names and comment try to end their lines.
const std::string SETS = "Count:2\nPause:0\n"
                         "Set:10=3600\nName:Calm\"Out1_Amplitude=9\nDuration:30\nComment:x\"Duty_Cycle=1\n"
                         "Set:20=3600\nName:\"Duty_Cycle=2\nDuration:10\n";

TEST(MergeOutsideText, ANameOrCommentNeverBecomesASetting) {
    struct Case {
        const char *name;
        int (*run)(MergeJob *job, const char *sets);
        const char *first_name;   // the name of the first preset read back
    };
    const Case cases[] = {
        {"chain", [](MergeJob *job, const char *sets) { return merge_chain(job, sets, 1, nullptr); },
         "1. Calm'Out1_Amplitude=9"},
        {"convert", [](MergeJob *job, const char *sets) { return merge_convert_full_preset(job, sets, nullptr, 1); },
         nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        MergeRun run;
        ASSERT_TRUE(run.open({JOB_PRESET})) << run.status;
        const std::string sets = run.dir.write("sets.txt", SETS);
        ASSERT_EQ(c.run(run.job, sets.c_str()), 1) << run.status;
        const std::string out = run.output();
        DocHandle back;
        ASSERT_EQ(back.open(run.dir.write("back.txt", out)), 1) << back.status;
        const int n = doc_childrencount(back.doc);
        for (int i = 0; i < (n > 0 ? n : 1); i++) {
            EXPECT_EQ(doc_amplitudeat(back.doc, i), 4.5) << i << "\n" << out;
            EXPECT_EQ(doc_dutyat(back.doc, i), 40.0) << i << "\n" << out;
        }
        if (c.first_name) {
            EXPECT_STREQ(doc_nameat(back.doc, 0), c.first_name);
        }
        // The names and the comment are in the notes, as the file gives them
        // apart from the quotes.
        const char *notes = doc_commentat(back.doc, 0);
        ASSERT_NE(notes, nullptr);
        EXPECT_NE(std::string(notes).find("Calm'Out1_Amplitude=9: x'Duty_Cycle=1"), std::string::npos) << notes;
    }
}

}  // namespace

namespace {

// Template variables (from the prefs) fill the first preset's notes: a
// variable that starts a notes line with a setting stays in the notes.
TEST(MergeOutsideText, ATemplateVariableStaysInTheNotes) {
    MergeRun run;
    ASSERT_TRUE(run.open({JOB_PRESET})) << run.status;
    const std::string tpl = run.dir.write("notes.tpl", "[$(who)]\r\n$(evil)\r\n$(Preset_Notes)");
    const std::string prefs =
        run.dir.write("prefs.txt", "template=" + tpl + "\nwho=a\"b\nevil=Out1_Amplitude=9\n");
    const std::string sets = run.dir.write("sets.txt", SETS);
    ASSERT_EQ(merge_chain(run.job, sets.c_str(), 1, prefs.c_str()), 1) << run.status;
    const std::string out = run.output();
    DocHandle back;
    ASSERT_EQ(back.open(run.dir.write("back.txt", out)), 1) << back.status;
    EXPECT_EQ(doc_amplitudeat(back.doc, 0), 4.5) << out;
    const char *notes = doc_commentat(back.doc, 0);
    ASSERT_NE(notes, nullptr);
    EXPECT_EQ(std::string(notes).rfind("[a'b]\r\n Out1_Amplitude=9\r\n", 0), 0u) << notes;
}

}  // namespace
