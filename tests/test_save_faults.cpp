// Saving where things go wrong: every file operation of a save failed in
// turn, a full disk, a read-only target (also when the tests run as root),
// the temporary's name already taken (by a file or a planted link), links
// and modes of the target, a preset with no file name, and children that
// hold no known key.
#include <errno.h>
#include <string.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/platform.h"
#include "freqpreset.h"
#include "test_support.h"

namespace {

const std::string OLD = "\"[Preset]\"\r\n\"PresetName=Old\"\r\n\"[/Preset]\"\r\n";
const std::string CHAIN = chain_text({{"PresetName=A", "Out1_Amplitude=2"},
                                      {"PresetName=B", "Preset_Notes=one\r\ntwo", "Out1_Amplitude=3"},
                                      {"PresetName=C", "Loaded_Frequencies=10,20=60"}});

// Whether text is a save of CHAIN (which gets a Repeat_Chain line on saving).
bool is_new(const std::string &text) {
    return text.rfind("\"[Preset]\"\r\n\"PresetName=A\"\r\n", 0) == 0 &&
           text.find("\"PresetName=C\"\r\n\"Loaded_Frequencies=10,20=60\"\r\n\"[/Preset]\"\r\n") != std::string::npos;
}

struct SaveCase {
    TempDir dir;
    std::string source, target;
    DocHandle h;
    SaveCase() {
        source = dir.write("source.txt", CHAIN);
        target = dir.write("target.txt", OLD);
        EXPECT_TRUE(h.open(source)) << h.status;
    }
    int save() { return doc_saveas(h.doc, target.c_str(), h.status, sizeof h.status, nullptr, 0); }
};

// The writes of one save, counted on a save that goes through.
long writes_of_a_save() {
    SaveCase c;
    long before = plat_fault_calls(PLAT_FAULT_WRITE);
    EXPECT_EQ(c.save(), 1) << c.h.status;
    return plat_fault_calls(PLAT_FAULT_WRITE) - before;
}

TEST(SaveFaults, EachFileOperationFailingLeavesTheTargetAndNoTemporary) {
    struct Fault {
        const char *name;
        int kind;
        long nth;
        int error;
        const char *message;   // start of the report; %T stands for the temporary, %P for the target
    };
    // A save gathers its blocks and hands the file large pieces: a small
    // chain is one write, and each write of it fails in turn below.
    const long writes = writes_of_a_save();
    ASSERT_GE(writes, 1);
    std::vector<Fault> faults = {
        {"open", PLAT_FAULT_OPEN, 0, EACCES, "Unable to open %T: "},
        {"flush", PLAT_FAULT_FLUSH, 0, EIO, "Write error: "},
        {"flush, disk full", PLAT_FAULT_FLUSH, 0, ENOSPC, "Write error: "},
        {"sync", PLAT_FAULT_SYNC, 0, EIO, "Write error: "},
        {"close", PLAT_FAULT_CLOSE, 0, EIO, "Unable to close %T: "},
        {"rename", PLAT_FAULT_RENAME, 0, EXDEV, "Unable to save %P: "},
    };
    for (long n = 0; n < writes; n++)
        faults.push_back({"write", PLAT_FAULT_WRITE, n, n % 2 ? ENOSPC : EIO, "Write error: "});
    for (const Fault &f : faults) {
        SCOPED_TRACE(testing::Message() << f.name << " " << f.nth);
        SaveCase c;
        std::vector<std::string> before = dir_entries(c.dir.path);
        plat_fault_inject(f.kind, f.nth, f.error);
        int ok = c.save();
        plat_fault_inject(f.kind, -1, 0);
        EXPECT_EQ(ok, 0);
        std::string expected = f.message;
        size_t at = expected.find("%T");
        if (at != std::string::npos) expected.replace(at, 2, c.target + ".tmp");
        at = expected.find("%P");
        if (at != std::string::npos) expected.replace(at, 2, c.target);
        EXPECT_EQ(std::string(c.h.status), expected + strerror(f.error));
        EXPECT_EQ(read_file(c.target), OLD);
        EXPECT_EQ(dir_entries(c.dir.path), before);
        // The Document is still whole: the next save goes through.
        EXPECT_EQ(c.save(), 1) << c.h.status;
        EXPECT_TRUE(is_new(read_file(c.target)));
    }
}

// Root may write any file, so the refusal is shown as the user "nobody".
TEST(SaveFaults, ReadOnlyTargetIsRefused) {
    TempDir dir;
    set_mode(dir.path, 0755);
    std::string source = dir.write("source.txt", CHAIN);
    std::string target = dir.write("locked.txt", OLD);
    set_mode(source, 0644);
    set_mode(target, 0444);
    int held = where_modes_hold([&] {
        DocHandle h;
        if (!h.open(source)) return false;
        int ok = doc_saveas(h.doc, target.c_str(), h.status, sizeof h.status, nullptr, 0);
        std::string expected = "Unable to access " + target + ": " + strerror(EACCES);
        bool good = ok == 0 && h.status == expected && read_file(target) == OLD &&
                    dir_entries(dir.path) == std::vector<std::string>{"locked.txt", "source.txt"};
        if (!good) fprintf(stderr, "save gave %d, \"%s\"\n", ok, h.status);
        return good;
    });
    if (held < 0) GTEST_SKIP() << "running as root and unable to become an unprivileged user";
    EXPECT_EQ(held, 1);
}

TEST(SaveFaults, TakenTemporaryNameIsNeitherFollowedNorConsumed) {
    // A link planted where the temporary would go, pointing at a file of
    // someone else's, and a leftover file of that name.
    for (bool link : {false, true}) {   // the file first: no links may skip the rest
        SCOPED_TRACE(link ? "link" : "file");
        SaveCase c;
        std::string victim = c.dir.write("victim.txt", "victim");
        std::string temp = c.target + ".tmp";
        if (link) {
            if (!make_symlink(victim, temp)) GTEST_SKIP() << "no symbolic links here";
        } else {
            c.dir.write("target.txt.tmp", "leftover");
        }
        ASSERT_EQ(c.save(), 1) << c.h.status;
        EXPECT_EQ(read_file(victim), "victim");
        EXPECT_EQ(read_file(temp), link ? "victim" : "leftover");
        EXPECT_EQ(is_symlink(temp), link);
        EXPECT_TRUE(is_new(read_file(c.target)));
        EXPECT_EQ(dir_entries(c.dir.path),
                  (std::vector<std::string>{"source.txt", "target.txt", "target.txt.tmp", "victim.txt"}));
    }
}

TEST(SaveFaults, TargetKeepsItsModeOwnerAndLinks) {
    SaveCase c;
    ASSERT_TRUE(set_mode(c.target, 0600));
    bool give_away = may_change_owner();
    if (give_away) {
        ASSERT_TRUE(change_owner(c.target, 4321, 4322));
    }
    ASSERT_EQ(c.save(), 1) << c.h.status;
    if (!kOnWindows) {   // Windows keeps a write bit alone
        EXPECT_EQ(file_mode(c.target), 0600u);
    }
    unsigned uid = 0, gid = 0;
    if (give_away && file_owner(c.target, &uid, &gid)) {
        EXPECT_EQ(uid, 4321u);
        EXPECT_EQ(gid, 4322u);
    }

    // Through a relative link, a link to a link, and a link to nowhere yet:
    // the links stay, the file at their end gets the data.
    c.dir.make_dir("real");
    std::string real = c.dir.write("real/real.txt", OLD);
    // Windows saves over the path itself: links there are rare and not followed.
    if (kOnWindows || !make_symlink("real/real.txt", c.dir.file("link.txt")))
        GTEST_SKIP() << "links are followed where the system has them (POSIX)";
    ASSERT_TRUE(make_symlink(c.dir.file("link.txt"), c.dir.file("link2.txt")));
    ASSERT_TRUE(make_symlink("real/new.txt", c.dir.file("dangling.txt")));
    for (const char *name : {"link.txt", "link2.txt", "dangling.txt"}) {
        SCOPED_TRACE(name);
        std::string path = c.dir.file(name);
        ASSERT_EQ(doc_saveas(c.h.doc, path.c_str(), c.h.status, sizeof c.h.status, nullptr, 0), 1) << c.h.status;
        EXPECT_TRUE(is_symlink(path));
        EXPECT_STREQ(doc_filename(c.h.doc), path.c_str());
    }
    EXPECT_TRUE(is_new(read_file(real)));
    EXPECT_EQ(read_file(c.dir.file("real/new.txt")), read_file(real));
    EXPECT_EQ(dir_entries(c.dir.file("real")), (std::vector<std::string>{"new.txt", "real.txt"}));

    // A loop of links is refused with the system's reason.
    ASSERT_TRUE(make_symlink("loop2.txt", c.dir.file("loop1.txt")));
    ASSERT_TRUE(make_symlink("loop1.txt", c.dir.file("loop2.txt")));
    std::string loop = c.dir.file("loop1.txt");
    EXPECT_EQ(doc_saveas(c.h.doc, loop.c_str(), c.h.status, sizeof c.h.status, nullptr, 0), 0);
    EXPECT_EQ(std::string(c.h.status), "Unable to save " + loop + ": " + strerror(ELOOP));
}

TEST(SaveFaults, PresetWithoutFileNameIsRefusedBeforeAnyFileIsTouched) {
    TempDir dir;
    std::error_code ec;
    const std::filesystem::path cwd = std::filesystem::current_path(ec);
    ASSERT_FALSE(ec);
    std::filesystem::current_path(dir.path, ec);
    ASSERT_FALSE(ec);
    dir.write(".tmp", "someone's");
    DocHandle h;
    ASSERT_EQ(doc_paste(h.doc, CHAIN.c_str(), -1, h.status, sizeof h.status, nullptr, 0), 1) << h.status;
    ASSERT_STREQ(doc_filename(h.doc), "");
    EXPECT_EQ(doc_save(h.doc, h.status, sizeof h.status, nullptr, 0), 0);
    EXPECT_STREQ(h.status, "Unable to save: the preset has no file name");
    EXPECT_EQ(doc_saveas(h.doc, "", h.status, sizeof h.status, nullptr, 0), 0);
    EXPECT_EQ(dir_entries(dir.path), std::vector<std::string>{".tmp"});
    EXPECT_EQ(read_file(dir.file(".tmp")), "someone's");
    std::filesystem::current_path(cwd, ec);
    EXPECT_FALSE(ec);
}

// List5 is a known key, so a block holding only List5 lines is read as a
// child; but List5 is never written, and an empty block is dropped by the
// reader. Such a child is written with the name it is shown under (derived
// from the path), so saving and reopening, or copying and pasting, keeps
// every child, and the child keeps its name.
TEST(SaveFaults, ChildHoldingOnlyList5SurvivesSaveAndPaste) {
    TempDir dir;
    std::string path = dir.write("odd.txt", chain_text({{"PresetName=First", "Out1_Amplitude=2"},
                                                        {"List5=1;;180;;;;;;;;;;7.83;;;;;;;;"},
                                                        {"PresetName=Third", "Out1_Amplitude=3"}}));
    DocHandle h;
    ASSERT_TRUE(h.open(path)) << h.status;
    ASSERT_EQ(doc_childrencount(h.doc), 3);
    std::string saved = dir.file("saved.txt");
    ASSERT_EQ(doc_saveas(h.doc, saved.c_str(), h.status, sizeof h.status, nullptr, 0), 1) << h.status;
    EXPECT_NE(read_file(saved).find("\"[Preset]\"\r\n\"PresetName=odd\"\r\n\"[/Preset]\"\r\n"), std::string::npos)
        << read_file(saved);

    DocHandle again;
    ASSERT_TRUE(again.open(saved)) << again.status;
    EXPECT_EQ(doc_childrencount(again.doc), 3);
    EXPECT_EQ(again.names(), "First odd Third");
    EXPECT_EQ(h.names(), "First odd Third");

    std::string copy;
    const int all[] = {0, 1, 2};
    ASSERT_EQ(doc_getcopydata(h.doc, all, 3, [](void *user, const char *text) { *(std::string *)user = text; }, &copy), 1);
    DocHandle pasted;
    ASSERT_EQ(doc_paste(pasted.doc, copy.c_str(), -1, pasted.status, sizeof pasted.status, nullptr, 0), 1);
    EXPECT_EQ(doc_childrencount(pasted.doc), 3);
}

// The reader takes a line of at most 2097152 - 2 bytes with its quotes and
// line end; a save that wrote a longer one would make a file that cannot be
// opened again, so it is refused, and one byte less is saved and read back.
TEST(SaveFaults, LineLongerThanTheReaderTakesIsRefused) {
    const size_t longest = 2097152 - 2 - strlen("\"PresetName=\"\r\n");
    for (size_t length : {longest, longest + 1}) {
        SCOPED_TRACE(length);
        SaveCase c;
        std::string name(length, 'n');
        const int first[] = {0};
        ASSERT_EQ(doc_setname(c.h.doc, name.c_str(), first, 1), 1);
        int ok = c.save();
        if (length == longest) {
            ASSERT_EQ(ok, 1) << c.h.status;
            DocHandle again;
            ASSERT_TRUE(again.open(c.target)) << again.status;
            std::string back;
            const int first_child[] = {0};
            ASSERT_EQ(doc_getcopydata(again.doc, first_child, 1, [](void *user, const char *text) { *(std::string *)user = text; }, &back), 1);
            EXPECT_NE(back.find("\"PresetName=" + name + "\"\r\n"), std::string::npos) << "the name came back cut";
        } else {
            EXPECT_EQ(ok, 0);
            EXPECT_EQ(std::string(c.h.status), "Value of PresetName too long to be read back (" +
                                                   std::to_string(length + 15) + " bytes)");
            EXPECT_EQ(read_file(c.target), OLD);
        }
    }
}

}  // namespace
