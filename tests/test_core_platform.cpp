#include <errno.h>
#include <stdio.h>

#include <gtest/gtest.h>

#include <string>

#include "core/platform.h"
#include "test_support.h"

TEST(CorePlatform, FilesAreFlushedReplacedAndRemoved) {
    TempDir dir;
    ASSERT_FALSE(dir.path.empty());
    std::string target = dir.write("preset.txt", "old");
    ASSERT_EQ(read_file(target), "old");
    std::string temp = target + ".tmp";

    FILE *f = fopen(temp.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fputs("new", f);
    EXPECT_EQ(plat_flush_to_disk(f), 0);
    fclose(f);

    EXPECT_TRUE(plat_exists(target.c_str()));
    EXPECT_TRUE(plat_writable(target.c_str()));
    EXPECT_EQ(plat_replace_file(temp.c_str(), target.c_str()), 0);
    EXPECT_FALSE(plat_exists(temp.c_str()));
    EXPECT_EQ(read_file(target), "new");

    errno = 0;
    EXPECT_EQ(plat_replace_file(temp.c_str(), target.c_str()), -1);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(read_file(target), "new");

    EXPECT_EQ(plat_remove(target.c_str()), 0);
    EXPECT_FALSE(plat_exists(target.c_str()));
    EXPECT_EQ(plat_remove(target.c_str()), -1);
}

TEST(CorePlatform, CaseInsensitiveCompare) {
    EXPECT_EQ(plat_stricmp("Out1_Amplitude", "OUT1_amplitude"), 0);
    EXPECT_LT(plat_stricmp("a", "B"), 0);
    EXPECT_GT(plat_stricmp("b", "A"), 0);
    EXPECT_EQ(plat_strnicmp("BFB_Scan", "bfb_other", 4), 0);
    EXPECT_NE(plat_strnicmp("BFB_Scan", "bfb_other", 5), 0);
}
