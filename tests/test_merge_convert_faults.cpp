// Exhausted memory at every allocation of reading a frequency-set file,
// laying it out, converting it and writing it as a chain: each failure is
// reported, nothing leaks or crashes, and a conversion that reports success
// wrote what it would have written anyway.
#include <gtest/gtest.h>

#include <string>

#include "core/mem.h"
#include "core/msg.h"
#include "fault_support.h"
#include "merge/dayplan.h"
#include "merge/freqset.h"
#include "merge_support.h"
#include "preset/objman.h"

namespace {

// Two days (one per set, with pauses), a sweep, a wave and a stretched slot.
const char SETS[] = "Count:2\nPause:1\nSet:1=540,2-4=360\nName:A\nDuration:0.5\nComment:a\n"
                    "Set:3\nName:B\nDuration:0.1\nWave:2\n";
// For output 2: steps that the first file's sweep can take as its partners.
const char SECOND[] = "Count:1\nSet:5\nDuration:0.2\n";
const std::string BASE = preset_text({"PresetName=Job", "Out1_Amplitude=5", "Preset_Notes=n"});

TEST(FreqSetFaults, LoadAndPlanReportEveryFailure) {
    TempDir dir;
    std::string path = dir.write("sets.txt", SETS);
    for (int split = 0; split < 2; split++) {
        for_each_failure([&] {
            ObjMan *manager = preset_objman_new();
            if (!manager) return false;
            FreqSetFile *file = freqset_load(path.c_str(), split, manager);
            bool ok = file && dayplan_build(file);
            if (!ok) {
                EXPECT_STRNE(msg_text(objman_messages(manager)), "");
            }
            freqset_free(file);
            objman_free(manager);
            return ok;
        });
    }
}

// Runs op on a fresh job over BASE for every allocation op makes, that
// allocation failing; the job itself is made before the failures begin.
template <typename Op>
void each_failure_on_a_job(bool strict, Op op) {
    std::string expected;
    for (long n = -1;; n++) {
        SCOPED_TRACE("failing allocation " + std::to_string(n));
        MergeRun run;
        ASSERT_TRUE(run.open({BASE})) << run.status;
        std::string sets = run.dir.write("sets.txt", SETS);
        run.dir.write("second.txt", SECOND);
        long before = mem_alloc_calls();
        mem_fail_after(n);
        bool ok = op(run.job, sets.c_str());
        long used = mem_alloc_calls() - before;
        mem_fail_after(-1);
        if (n < 0) {   // the run without failures gives what every successful run must give
            ASSERT_TRUE(ok) << run.status;
            expected = run.output();
            continue;
        }
        if (!ok) {
            EXPECT_STRNE(run.status, "");
            // A program that failed wrote nothing: every block written is
            // one the run without failures writes, whole.
            std::string out = run.output();
            const std::string start = "\"[Preset]\"\r\n", end = "\"[/Preset]\"\r\n";
            size_t at = 0;
            while (at < out.size()) {
                ASSERT_EQ(out.compare(at, start.size(), start), 0) << out.substr(at);
                size_t stop = out.find(end, at);
                ASSERT_NE(stop, std::string::npos) << out.substr(at);
                std::string block = out.substr(at, stop + end.size() - at);
                EXPECT_NE(expected.find(block), std::string::npos) << block;
                at = stop + end.size();
            }
        }
        if (ok && strict) {
            EXPECT_EQ(run.output(), expected);
        }
        if (used <= n) break;
        ASSERT_LT(n, 5000) << "the operation never stops allocating";
    }
}

TEST(ConvertFaults, ConversionReportsEveryFailure) {
    each_failure_on_a_job(true, [](MergeJob *job, const char *sets) {
        std::string second = std::string(sets).replace(std::string(sets).rfind("sets.txt"), 8, "second.txt");
        return merge_convert_full_preset(job, sets, second.c_str(), 3) == 1;
    });
}

TEST(ConvertFaults, ChainReportsEveryFailure) {
    each_failure_on_a_job(true, [](MergeJob *job, const char *sets) {
        return merge_chain(job, sets, 1, nullptr) == 1;
    });
}

// The first program of a chain takes the prefs' template for its notes.
TEST(ConvertFaults, ChainWithATemplateReportsEveryFailure) {
    TempDir dir;
    std::string tpl = dir.write("notes.tpl", "Plan: $(Preset_Notes) ends $(end)\r\n");
    std::string prefs = dir.write("prefs.txt", "template=" + tpl + "\n");
    each_failure_on_a_job(true, [&](MergeJob *job, const char *sets) {
        return merge_chain(job, sets, 1, prefs.c_str()) == 1;
    });
}

}  // namespace
