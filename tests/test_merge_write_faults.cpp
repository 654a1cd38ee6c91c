// Merge outputs that the system does not take: a full device, each write
// failed in turn through the fault seam, a flush or a close that fails. No
// operation may report success for output that was lost.
#include <errno.h>
#include <string.h>
#include <unistd.h>
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/platform.h"
#include "merge_support.h"

namespace {

const std::string PROGRAMS = preset_text({"PresetName=P", "Out1_Amplitude=4", "Loaded_Programs=1. A",
                                          "Loaded_Programs=2. B", "Loaded_Frequencies=10,20",
                                          "Loaded_Frequencies=30=60"});
const std::string CHAIN = chain_text({{"PresetName=C1", "Loaded_Programs=1. X", "Loaded_Frequencies=5"},
                                      {"PresetName=C2", "Loaded_Programs=1. Y", "Loaded_Frequencies=6"}});
const char SETS[] = "Count:2\nPause:0\nSet:10=3600\nName:A\nDuration:30\nSet:20=3600\nName:B\nDuration:10\n";

struct Operation {
    const char *name;
    std::vector<std::string> presets;
    // Runs the operation; true when it reported success (for the field
    // lines, which return a count: a status left as it was).
    std::function<bool(MergeRun &)> run;
};

std::vector<Operation> operations() {
    auto sets = [](MergeRun &r) { return r.dir.write("sets.txt", SETS); };
    return {
        {"csv", {CHAIN, PROGRAMS}, [](MergeRun &r) { return merge_makecsv(r.job) == 1; }},
        {"freqlist", {CHAIN, PROGRAMS}, [](MergeRun &r) { return merge_makefreqlist(r.job) == 1; }},
        {"field", {CHAIN, PROGRAMS},
         [](MergeRun &r) {
             std::string before = r.status;
             return merge_mergeprintfield(r.job, "PresetName") == 2 && before == r.status;
         }},
        {"twogen", {PROGRAMS, PROGRAMS}, [](MergeRun &r) { return merge_twogen(r.job) == 1; }},
        {"merge", {PROGRAMS, PROGRAMS}, [](MergeRun &r) { return merge_mergepresets(r.job) == 1; }},
        {"convert", {PROGRAMS},
         [sets](MergeRun &r) { return merge_convert_full_preset(r.job, sets(r).c_str(), nullptr, 1) == 1; }},
        {"chain", {PROGRAMS}, [sets](MergeRun &r) { return merge_chain(r.job, sets(r).c_str(), 1, nullptr) == 1; }},
    };
}

std::string unable(const std::string &path, int error) {
    return "Unable to write " + path + ": " + strerror(error);
}

TEST(MergeWriteFaults, AFullDeviceFailsEveryOperation) {
    if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
    for (const Operation &op : operations()) {
        SCOPED_TRACE(op.name);
        MergeRun run;
        run.out = "/dev/full";
        ASSERT_TRUE(run.open(op.presets)) << run.status;
        EXPECT_FALSE(op.run(run));
        EXPECT_EQ(std::string(run.status), unable("/dev/full", ENOSPC));
    }
}

// How many writes the operation makes when nothing fails, and what it writes.
long writes_of(const Operation &op, std::string *written) {
    MergeRun run;
    EXPECT_TRUE(run.open(op.presets)) << run.status;
    long before = plat_fault_calls(PLAT_FAULT_WRITE);
    EXPECT_TRUE(op.run(run)) << run.status;
    long writes = plat_fault_calls(PLAT_FAULT_WRITE) - before;
    *written = run.output();
    return writes;
}

TEST(MergeWriteFaults, EachFailedWriteOrFlushFailsTheOperation) {
    for (const Operation &op : operations()) {
        std::string whole;
        const long writes = writes_of(op, &whole);
        ASSERT_GE(writes, 1) << op.name;
        struct Fault {
            int kind;
            long nth;
            int error;
        };
        std::vector<Fault> faults = {{PLAT_FAULT_FLUSH, 0, ENOSPC}};
        for (long n = 0; n < writes; n++) faults.push_back({PLAT_FAULT_WRITE, n, n % 2 ? ENOSPC : EIO});
        for (const Fault &f : faults) {
            SCOPED_TRACE(testing::Message() << op.name << (f.kind == PLAT_FAULT_FLUSH ? " flush" : " write ") << f.nth);
            MergeRun run;
            ASSERT_TRUE(run.open(op.presets)) << run.status;
            plat_fault_inject(f.kind, f.nth, f.error);
            bool ok = op.run(run);
            plat_fault_inject(f.kind, -1, 0);
            EXPECT_FALSE(ok);
            EXPECT_NE(std::string(run.status).find(unable(run.out, f.error)), std::string::npos) << run.status;
            // The failure is the operation's: the job goes on and writes the
            // next one whole (where a second call writes what the first did:
            // twogen, merge and convert change the job's presets).
            std::string before = run.output(), name = op.name;
            if (name == "csv" || name == "freqlist" || name == "field" || name == "chain") {
                EXPECT_TRUE(op.run(run)) << run.status;
                EXPECT_EQ(run.output().substr(before.size()), whole);
            }
        }
    }
}

// The last bytes reach the file at merge_free: a flush or close that fails
// there is reported in the status buffer too.
TEST(MergeWriteFaults, AFailedCloseAtMergeFreeReachesTheStatus) {
    for (int kind : {PLAT_FAULT_FLUSH, PLAT_FAULT_CLOSE}) {
        SCOPED_TRACE(kind);
        MergeRun run;
        ASSERT_TRUE(run.open({PROGRAMS})) << run.status;
        ASSERT_EQ(merge_makecsv(run.job), 1) << run.status;
        plat_fault_inject(kind, 0, EIO);
        merge_free(run.job);
        plat_fault_inject(kind, -1, 0);
        run.job = nullptr;
        EXPECT_EQ(std::string(run.status), unable(run.out, EIO));
    }
}

}  // namespace

namespace {

// Standard output sent to a file for the life of the object.
struct StdoutToFile {
    int saved;
    explicit StdoutToFile(const std::string &path) {
        fflush(stdout);
        saved = dup(fileno(stdout));
        FILE *f = fopen(path.c_str(), "wb");
        dup2(fileno(f), fileno(stdout));
        fclose(f);
#ifdef _WIN32
        // The descriptor took the binary mode of the file's; a host's
        // standard output starts in text mode.
        _setmode(_fileno(stdout), _O_TEXT);
#endif
    }
    ~StdoutToFile() {
        fflush(stdout);
        dup2(saved, fileno(stdout));
        close(saved);
    }
};

// A job without an output path writes its CR LF to standard output byte for
// byte (on Windows a text-mode stdout would make each CR LF CR CR LF), and
// gives the host its stdout back in the mode it had.
TEST(MergeStdout, LineEndsReachStandardOutputUnchanged) {
    TempDir dir;
    std::string preset = dir.write("p.txt", preset_text({"PresetName=a", "Preset_Notes=one\r\ntwo"}));
    std::string captured = dir.file("stdout.txt");
    {
        StdoutToFile redirect(captured);
        char status[256] = "";
        const char *paths[] = {preset.c_str()};
        MergeJob *job = merge_new(nullptr, 1, paths, 0, nullptr, status, sizeof status, nullptr);
        ASSERT_NE(job, nullptr) << status;
        EXPECT_EQ(merge_mergeprintfield(job, "Preset_Notes"), 1);
        EXPECT_EQ(merge_mergeprintfield(job, "PresetName"), 1);
        merge_free(job);
        EXPECT_STREQ(status, "");
#ifdef _WIN32
        EXPECT_EQ(_setmode(_fileno(stdout), _O_TEXT), _O_TEXT) << "stdout was left in binary mode";
#endif
    }
    EXPECT_EQ(read_file(captured), "one\r\ntwo\r\na\r\n");
}

}  // namespace
