#include <errno.h>
#include <stdio.h>
#include <string.h>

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

// What Windows does differently when a file is replaced: a target held open
// or read-only stays as it was (EACCES) where POSIX replaces it, and a
// directory is EISDIR on both. A refused replace keeps the source.
TEST(CorePlatform, ReplaceOverHeldReadOnlyAndDirectoryTargets) {
    struct Case {
        const char *name;
        bool replaced;   // the result on POSIX; Windows keeps the target
        int error;       // errno when the replace is refused
    };
    const Case cases[] = {{"held open", true, EACCES}, {"read-only", true, EACCES}, {"directory", false, EISDIR}};
    for (const Case &c : cases) {
        TempDir dir;
        std::string source = dir.write("new.tmp", "new");
        std::string target = dir.file("target");
        FILE *holder = nullptr;
        if (c.error == EISDIR) {
            dir.make_dir("target");
        } else {
            dir.write("target", "old");
            if (strcmp(c.name, "held open") == 0) holder = fopen(target.c_str(), "rb");
            if (strcmp(c.name, "read-only") == 0) {
                ASSERT_TRUE(make_read_only(target));
            }
        }
        bool expect_replaced = c.replaced && !kOnWindows;
        errno = 0;
        int result = plat_replace_file(source.c_str(), target.c_str());
        if (holder) fclose(holder);
        EXPECT_EQ(result, expect_replaced ? 0 : -1) << c.name;
        if (expect_replaced) {
            EXPECT_EQ(read_file(target), "new") << c.name;
            EXPECT_FALSE(plat_exists(source.c_str())) << c.name;
        } else {
            EXPECT_EQ(errno, c.error) << c.name;
            EXPECT_EQ(read_file(source), "new") << c.name;
            if (c.error != EISDIR) {
                EXPECT_EQ(read_file(target), "old") << c.name;
            }
        }
    }
}

// Opening a folder as a file: Windows refuses it as "Is a directory" up
// front; POSIX opens it and fails at the first read with the same error.
TEST(CorePlatform, FolderOpenedAsAFile) {
    TempDir dir;
    std::string folder = dir.make_dir("folder");
    errno = 0;
    FILE *f = plat_fopen(folder.c_str(), "rb");
    if (f) {
        EXPECT_FALSE(kOnWindows);
        EXPECT_EQ(fgetc(f), EOF);
        EXPECT_EQ(errno, EISDIR);
        fclose(f);
    } else {
        EXPECT_EQ(errno, EISDIR);
    }
    EXPECT_EQ(plat_fopen(nullptr, "rb"), nullptr);
    std::string file = dir.write("plain.txt", "x");
    f = plat_fopen(file.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(fgetc(f), 'x');
    fclose(f);
}
