// fpreset's outputs: a target is replaced only by a whole result that is on
// the disk, so that neither a failed command nor a crash after it leaves a
// file that is empty or half written where the old one was.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "cli/files.h"
#include "core/platform.h"
#include "test_support.h"

namespace {

void write_text(const std::string &path, const char *text) {
    FILE *f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fputs(text, f);
    fclose(f);
}

// A merge job or a plot writes its temporary file and only closes it: the
// commit forces it to the disk first, and renames nothing when that fails.
TEST(CliOutput, TheTargetIsReplacedOnlyOnceTheResultIsOnTheDisk) {
    TempDir dir;
    ASSERT_FALSE(dir.path.empty());
    std::string target = dir.file("out.txt"), error;
    write_text(target, "old");
    {
        fpreset::StagedOutput out;
        ASSERT_TRUE(fpreset::output_begin(out, target, false, error)) << error;
        write_text(out.temp, "new");
        long syncs = plat_fault_calls(PLAT_FAULT_SYNC);
        plat_fault_inject(PLAT_FAULT_SYNC, 0, EIO);
        EXPECT_FALSE(fpreset::output_commit(out, error));
        plat_fault_inject(PLAT_FAULT_SYNC, -1, 0);
        EXPECT_EQ(plat_fault_calls(PLAT_FAULT_SYNC), syncs + 1);
        EXPECT_NE(error.find("Unable to write " + target), std::string::npos) << error;
        EXPECT_EQ(read_file(target), "old");
        ASSERT_TRUE(fpreset::output_commit(out, error)) << error;
        EXPECT_EQ(read_file(target), "new");
    }
    EXPECT_EQ(read_file(target), "new");
}

}  // namespace
