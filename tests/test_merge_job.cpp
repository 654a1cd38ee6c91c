// The merge job: loading its presets, the output stream and its modes, the
// status step of failing operations, and the prefs reader.
#include <string.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "core/hash.h"
#include "core/parray.h"
#include "fault_support.h"
#include "merge/job.h"
#include "merge/prefs.h"
#include "merge_support.h"
#include "preset/preset.h"

namespace {

// The least that the tests here need to open a job. Tests about output, status and prefs use it
// because merge_new refuses a job without presets.
const std::string PRESET = preset_text({"PresetName=A", "Loaded_Frequencies=10"});

TEST(MergeJob, LoadsPresetsAndChainsInOrder) {
    MergeRun run;
    ASSERT_TRUE(run.open({PRESET, chain_text({{"PresetName=B"}, {"PresetName=C"}})})) << run.status;
    ASSERT_EQ(merge_preset_count(run.job), 2);
    EXPECT_FALSE(preset_is_container(merge_preset(run.job, 0)));
    // A chain file counts as one entry in the job, so three presets in two files give a count of
    // 2. The chain's own presets are reached as children of its container.
    EXPECT_EQ(preset_child_count(merge_preset(run.job, 1)), 2);
    // An index outside the list gives null at both ends, here 2 with two presets loaded, and -1.
    EXPECT_EQ(merge_preset(run.job, 2), nullptr);
    EXPECT_EQ(merge_preset(run.job, -1), nullptr);
    EXPECT_STREQ(run.status, "");   // written only on failure
}

// The preset holds the caller's own table, not a copy, as the pointer comparison shows. That sets
// the order at the end: the job is freed first, then the table.
TEST(MergeJob, PresetsKeepVariablesAndBaseDirectory) {
    MergeRun run;
    run.dir.write("Common.txt", preset_text({"PresetName=Common", "Out1_Amplitude=7"}));
    HashTable *vars = hash_new_strvals(0);
    ASSERT_NE(vars, nullptr);
    hash_put(vars, "who", "me");
    auto paths = run.write_presets({preset_text({"PresetName=D", "Base_Preset=Common"})});
    std::string base = run.dir.base_dir();
    ASSERT_TRUE(run.open_paths(paths, 0, vars, base.c_str())) << run.status;
    Preset *p = merge_preset(run.job, 0);
    EXPECT_EQ(p->variables, vars);
    // The preset itself has no Out1_Amplitude, so 7 can only come from Common.txt, found through
    // Base_Preset in the base directory. The last argument, 0, is the default that a failed lookup
    // would give.
    EXPECT_EQ(preset_get_real(p, "Out1_Amplitude", 0), 7);
    merge_free(run.job);
    run.job = nullptr;
    hash_free(vars);
}

// A job that cannot start leaves an existing output file exactly as it was;
// only an output that cannot be opened is reported as such.
TEST(MergeJob, RefusedJobLeavesOutputAlone) {
    MergeRun run;
    std::string missing = run.dir.file("missing.txt");
    std::string good = run.dir.write("good.txt", PRESET);
    struct Case {
        const char *what;
        std::vector<std::string> paths;
        std::string status;
    } cases[] = {
        {"no presets", {}, "No preset files specified"},
        {"missing preset", {good, missing},
         "Unable to open preset file " + missing + ": " + strerror(ENOENT)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Both modes matter: opening without append empties the file, so text that survives shows
        // that the presets were checked before the output was opened. In the second case the good
        // preset comes first, so the refusal falls after one has already loaded.
        for (int append : {0, 1}) {
            run.dir.write("out.txt", "keep me\r\n");
            EXPECT_FALSE(run.open_paths(c.paths, append));
            EXPECT_EQ(std::string(run.status), c.status);
            EXPECT_EQ(read_file(run.out), "keep me\r\n");
        }
        // With the old file gone, the same refusal must not leave a new, empty one behind.
        unlink(run.out.c_str());
        EXPECT_FALSE(run.open_paths(c.paths));
        EXPECT_NE(access(run.out.c_str(), F_OK), 0) << "a refused job created its output";
    }

    char status[256] = "";
    // The parent directory does not exist, so the open fails whatever rights the user has. The
    // preset is a good one, which leaves the output as the only reason to refuse.
    std::string unwritable = run.dir.file("no/such/dir/out.txt");
    const char *paths[] = {good.c_str()};
    EXPECT_EQ(merge_new(unwritable.c_str(), 1, paths, 0, nullptr, status, sizeof status, nullptr), nullptr);
    EXPECT_EQ(std::string(status), "Unable to open " + unwritable);
    // A null path list holds no presets.
    EXPECT_EQ(merge_new(nullptr, 3, nullptr, 0, nullptr, status, sizeof status, nullptr), nullptr);
    EXPECT_STREQ(status, "No preset files specified");
}

TEST(MergeJob, OutputModes) {
    MergeRun run;
    auto paths = run.write_presets({PRESET});
    run.dir.write("out.txt", "old\r\n");
    ASSERT_TRUE(run.open_paths(paths, 1)) << run.status;
    ASSERT_TRUE(merge_puts(run.job, "new\r\n"));
    ASSERT_TRUE(merge_puts(run.job, "42\r\n"));
    EXPECT_EQ(run.output(), "old\r\nnew\r\n42\r\n");
    merge_free(run.job);   // closes and flushes the file
    run.job = nullptr;
    EXPECT_EQ(read_file(run.out), "old\r\nnew\r\n42\r\n");

    // The file still holds the three lines from the append run, so an empty output here shows that
    // they were cut off on opening.
    ASSERT_TRUE(run.open_paths(paths, 0));
    EXPECT_EQ(run.output(), "");   // without append the file starts empty
    ASSERT_TRUE(merge_puts(run.job, "x"));
    merge_free(run.job);
    run.job = nullptr;
    EXPECT_EQ(read_file(run.out), "x");

    // Without a path the job writes to standard output and leaves it open.
    char status[64] = "";
    const char *list[] = {paths[0].c_str()};
    MergeJob *job = merge_new(nullptr, 1, list, 0, nullptr, status, sizeof status, nullptr);
    ASSERT_NE(job, nullptr);
    EXPECT_EQ(job->output, stdout);
    EXPECT_EQ(job->output_path, nullptr);
    merge_free(job);
    int copy = dup(fileno(stdout));  // fails once the descriptor is closed
    EXPECT_NE(copy, -1);
    if (copy != -1) close(copy);
    EXPECT_EQ(fflush(stdout), 0);
}

TEST(MergeJob, WriteFailureIsReported) {
    if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
    MergeRun run;
    run.out = "/dev/full";
    ASSERT_TRUE(run.open({PRESET})) << run.status;
    // Without buffering, the four bytes go to the device inside merge_puts and fail there with
    // ENOSPC. Buffered, they would fit in the stream's buffer and the error would appear only at a
    // later flush. setvbuf has to come before the first write to the stream.
    setvbuf(run.job->output, nullptr, _IONBF, 0);
    EXPECT_FALSE(merge_puts(run.job, "lost"));
    EXPECT_EQ(merge_fail(run.job), 0);
    EXPECT_EQ(std::string(run.status), std::string("Unable to write /dev/full: ") + strerror(ENOSPC));
}

// Every message since merge_new reaches the status, oldest first, with no
// separator; a small buffer gets a cut, terminated text.
TEST(MergeJob, StatusStepCopiesTheWholeText) {
    MergeRun run;
    ASSERT_TRUE(run.open({PRESET}));
    // merge_failf records its message and copies the text to the status in one step, while
    // merge_report below only records. Both failing calls return 0, so an operation can return
    // their result as its own.
    EXPECT_EQ(merge_failf(run.job, "first %d.", 1), 0);
    EXPECT_STREQ(run.status, "first 1.");
    merge_report(run.job, "second.");
    EXPECT_STREQ(run.status, "first 1.");   // recorded, not yet copied
    EXPECT_EQ(merge_fail(run.job), 0);
    EXPECT_STREQ(run.status, "first 1.second.");

    // Six bytes hold five characters and the terminator, so "first 1.second." is cut to "first".
    // The 'z' fill makes a write past the given size visible at index 6.
    run.job->status_size = 6;
    memset(run.status, 'z', sizeof run.status);
    merge_fail(run.job);
    EXPECT_STREQ(run.status, "first");
    EXPECT_EQ(run.status[6], 'z');
}

// Loading may absorb a failed allocation (a cache that is only an aid), so
// a job either comes whole or not at all, with "Out of memory".
TEST(MergeJob, SurvivesEveryAllocationFailure) {
    MergeRun run;
    auto paths = run.write_presets({PRESET, chain_text({{"PresetName=B"}, {"PresetName=C"}})});
    std::vector<const char *> list = {paths[0].c_str(), paths[1].c_str()};
    // Here n is the number of allocations that succeed before one fails: round 0 fails the first,
    // round 1 the second. The rounds end when a load finishes without getting as far as allocation
    // n, since by then each earlier one has had its turn.
    for (long n = 0;; n++) {
        SCOPED_TRACE("failing allocation " + std::to_string(n));
        char status[256] = "";
        long before = mem_alloc_calls();
        mem_fail_after(n);
        MergeJob *job = merge_new(run.out.c_str(), 2, list.data(), 0, nullptr, status, sizeof status, nullptr);
        // Switched off before the checks, so that their own allocations cannot fail.
        mem_fail_after(-1);
        bool reached = mem_alloc_calls() - before > n;
        if (job) {
            EXPECT_EQ(merge_preset_count(job), 2);
            EXPECT_EQ(preset_child_count(merge_preset(job, 1)), 2);
        } else {
            // A refusal is acceptable only if the planned failure really took place.
            EXPECT_TRUE(reached);
            EXPECT_NE(strstr(status, "Out of memory"), nullptr) << status;
        }
        merge_free(job);
        if (!reached) break;
        // Stops the test if loading never gets by with n allocations, which would otherwise loop
        // forever.
        ASSERT_LT(n, 1000);
    }
}

// ---- prefs ------------------------------------------------------------------

using Prefs = std::map<std::string, std::string>;

struct PrefsResult {
    bool ok = false;
    Prefs map;
    std::string status;
};

// Called by hash_foreach for each entry. It copies key and value into a sorted map, so a
// comparison does not depend on the table's order and the result outlives the table. Returning 0
// lets the walk go on.
int collect(const char *key, void *value, void *user) {
    (*static_cast<Prefs *>(user))[key] = static_cast<const char *>(value);
    return 0;
}

PrefsResult read_prefs(MergeRun &run, const std::string &path) {
    PrefsResult result;
    HashTable *prefs = merge_read_prefs(run.job, path.c_str());
    result.ok = prefs != nullptr;
    // merge_fail brings the job's recorded messages into run.status, which is copied into the
    // result below. After a failure the walk and the free are both given a null table.
    if (!prefs) merge_fail(run.job);
    result.status = run.status;
    hash_foreach(prefs, collect, &result.map);
    hash_free(prefs);
    return result;
}

TEST(MergePrefs, Reads) {
    // The first piece is 1023 bytes: "x=" and 1021 of the v's. The other 479 begin the next piece,
    // where "=tail" makes them a key.
    const std::string long_value(1500, 'v');
    struct Case {
        const char *what;
        std::string text;
        Prefs expected;
    } cases[] = {
        {"value holds =", "a=b=c\n", {{"a", "b=c"}}},
        {"empty key", "=x", {{"", "x"}}},
        {"CR LF removed", "k=v\r\nm=w\r\n", {{"k", "v"}, {"m", "w"}}},
        {"later wins", "k=1\nk=2\n", {{"k", "2"}}},
        {"blanks kept, case matters", " K = v \nk=w\n", {{" K ", " v "}, {"k", "w"}}},
        {"empty file", "", {}},
        {"empty value", "template=\n", {{"template", ""}}},
        // A line longer than the buffer goes on as a line of its own.
        {"long line in pieces", "x=" + long_value + "=tail\n",
         {{"x", std::string(1021, 'v')}, {std::string(479, 'v'), "tail"}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A new job for each case, because messages pile up in a job and would carry over into the
        // next status.
        MergeRun run;
        ASSERT_TRUE(run.open({PRESET}));
        PrefsResult r = read_prefs(run, run.dir.write("prefs.txt", c.text));
        EXPECT_TRUE(r.ok) << r.status;
        EXPECT_EQ(r.map, c.expected);
    }
}

TEST(MergePrefs, Errors) {
    const std::string long_line = "k=" + std::string(1030, 'v') + "\n";   // its second piece has no "="
    struct Case {
        const char *what;
        std::string text;
        int line;
    } cases[] = {
        {"empty line in the middle", "a=1\n\nb=2\n", 2},
        {"no equals sign", "a=1\nb=2\nnothing\n", 3},
        {"first line", "\r\n", 1},
        {"piece of a long line", long_line, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        MergeRun run;
        ASSERT_TRUE(run.open({PRESET}));
        std::string path = run.dir.write("prefs.txt", c.text);
        PrefsResult r = read_prefs(run, path);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.status, "Invalid pref at line " + std::to_string(c.line) + " in " + path);
    }

    MergeRun run;
    ASSERT_TRUE(run.open({PRESET}));
    std::string missing = run.dir.file("none.txt");
    PrefsResult r = read_prefs(run, missing);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.status, "Unable to open prefs file " + missing);
    // The job keeps every message: a second failure shows both.
    r = read_prefs(run, missing);
    EXPECT_EQ(r.status, "Unable to open prefs file " + missing + "Unable to open prefs file " + missing);

    // A folder is no prefs file, though it may open and read as nothing.
    MergeRun folder_run;
    // A job of its own, since the one above already holds two messages that would come before this
    // one.
    ASSERT_TRUE(folder_run.open({PRESET}));
    std::string folder = folder_run.dir.make_dir("prefs");
    r = read_prefs(folder_run, folder);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.status, "Unable to open prefs file " + folder);
}

TEST(MergePrefs, SurvivesEveryAllocationFailure) {
    MergeRun run;
    // Opened before any failure is set, so only the reading of the prefs is put to the test.
    ASSERT_TRUE(run.open({PRESET}));
    std::string path = run.dir.write("prefs.txt", "a=1\nb=2\nc=3\nd=4\ne=5\nf=6\ng=7\n");
    for_each_failure([&] {
        HashTable *prefs = merge_read_prefs(run.job, path.c_str());
        // Switched off first, so the lookups and the free below run normally.
        mem_fail_after(-1);
        // The key "g" stands on the last line, so finding it with its value shows that the reader
        // got to the end of the file.
        bool whole = prefs && hash_get(prefs, "g") && strcmp(static_cast<char *>(hash_get(prefs, "g")), "7") == 0;
        hash_free(prefs);
        return whole;
    });
}

}  // namespace
