// Frequency-set files: the reader's messages, how values are matched to
// sets, the Dwell scan, Wave carry, the 180-second split and entry interning.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "core/msg.h"
#include "core/parray.h"
#include "freq/entry.h"
#include "merge/freqset.h"
#include "preset/objman.h"
#include "test_support.h"

namespace {

// A job's manager and a directory for set files.
struct SetFiles {
    ObjMan *manager = preset_objman_new();
    TempDir dir;
    std::string path;
    ~SetFiles() { objman_free(manager); }
    FreqSetFile *load(const std::string &text, int split = 0) {
        path = dir.write("sets.txt", text);
        return freqset_load(path.c_str(), split, manager);
    }
    std::string messages() { return msg_text(objman_messages(manager)); }
};

FreqSet *set_at(FreqSetFile *file, int32_t i) { return (FreqSet *)parray_get(file->sets, i); }

// The entries of a list as entry texts, comma-separated.
std::string entries_text(PtrArray *list) {
    std::string out;
    for (int32_t i = 0; i < parray_count(list); i++) {
        char buffer[256];
        freq_entry_format((FreqEntry *)parray_get(list, i), buffer, buffer + sizeof buffer, 0, 0);
        out += (i ? "," : "") + std::string(buffer);
    }
    return out;
}

struct BadFile {
    const char *text;
    const char *message;   // "%p" stands for the file's path
};

TEST(FreqSet, RejectedFilesSayWhy) {
    const BadFile cases[] = {
        {"", "Invalid input file %p"},
        {"\n", "Invalid input file %p"},
        {"Count:1\nSet:1\n\nName:x\n", "Invalid input file %p"},
        {"Count:2\nSet:1\nSet:2\nSet:3\n", "input file insistency: Count:2, Sets: 3"},
        {"Set:1\n", "input file insistency: Count:0, Sets: 1"},
        {"Count:x\nSet:1\n", "input file insistency: Count:0, Sets: 1"},
        {"Debug:a\nDebug:b\n", "%p: Invalid entry DebugInvalid Debug value"},
        {"Pause:0\nPause:1\n", "%p: Invalid entry Pause"},
        {"Count:0\nCount:0\n", "%p: Invalid entry CountInvalid Count value"},
        {"Preset Name:a\nPreset Name:b\n", "%p: Invalid entry Preset NameMissing Preset Name"},
        {"Count:1\nSet:10,5Q\n", "invalid attribute 'Q' in \"5Q\n\"\n"},
        // A trailing comma leaves an empty piece, which is no entry.
        {"Count:1\nSet:10,\n", "Invalid field \"first\" \"\" in \"\n\""},
    };
    for (const BadFile &c : cases) {
        SetFiles files;
        EXPECT_EQ(files.load(c.text), nullptr) << c.text;
        std::string expected = c.message;
        size_t at = expected.find("%p");
        if (at != std::string::npos) expected.replace(at, 2, files.path);
        EXPECT_EQ(files.messages(), expected) << c.text;
    }
    SetFiles files;
    EXPECT_EQ(freqset_load("/nonexistent/sets.txt", 0, files.manager), nullptr);
    EXPECT_EQ(files.messages(), "Unable to read file /nonexistent/sets.txt");
    // A folder opens on some systems and then fails to read: no file either.
    TempDir dir;
    std::string folder = dir.make_dir("sets");
    SetFiles again;
    EXPECT_EQ(freqset_load(folder.c_str(), 0, again.manager), nullptr);
    EXPECT_EQ(again.messages(), "Unable to read file " + folder);
}

TEST(FreqSet, ValuesGoToSetsByPosition) {
    SetFiles files;
    // Names and comments stand away from their sets; the second set has no
    // Duration and no Comment, and the third takes the second's Wave.
    FreqSetFile *file = files.load(
        "Preset Name:p\r\nDebug:false\r\nCount:3\r\nPause:0\r\n"
        "Name: Foo\r\nName:Bar\r\nSet:10,20=300\r\nDuration:1.5\r\nSet:30\r\nSet:40,10\r\n"
        "Comment:first\r\nWave:0\r\nWave:2\r\nOther:ignored\r\n");
    ASSERT_NE(file, nullptr) << files.messages();
    ASSERT_EQ(parray_count(file->sets), 3);
    EXPECT_EQ(file->pause, 0);
    EXPECT_STREQ(set_at(file, 0)->name, " Foo");
    EXPECT_STREQ(set_at(file, 1)->name, "Bar");
    EXPECT_STREQ(set_at(file, 2)->name, "");
    EXPECT_EQ(set_at(file, 0)->duration, 1.5);
    EXPECT_EQ(set_at(file, 1)->duration, 24);
    EXPECT_STREQ(set_at(file, 0)->comment, "first");
    EXPECT_STREQ(set_at(file, 1)->comment, "");
    EXPECT_EQ(entries_text(set_at(file, 0)->entries), "10,20=300");
    EXPECT_EQ(entries_text(set_at(file, 1)->entries), "30 W2");
    EXPECT_EQ(entries_text(set_at(file, 2)->entries), "40 W2,10");
    EXPECT_EQ(set_at(file, 2)->wave, 2);
    // Equal entries of one file are one object; the waved copy is another.
    EXPECT_EQ(parray_get(set_at(file, 0)->entries, 0), parray_get(set_at(file, 2)->entries, 1));
    EXPECT_STREQ(file->filler->first, "0");
    EXPECT_EQ(file->filler->dwell, 180);
    freqset_free(file);
}

TEST(FreqSet, EmptyFileOfSetsAndPauseModes) {
    struct Case {
        const char *pause_line;
        bool packed;
    } cases[] = {{"", true}, {"Pause:0\n", true}, {"Pause:\n", true},
                 {"Pause:1\n", false}, {"Pause:0.5\n", false}, {"Pause:x\n", false}};
    for (const Case &c : cases) {
        SetFiles files;
        FreqSetFile *file = files.load(std::string("Count:0\n") + c.pause_line);
        ASSERT_NE(file, nullptr) << files.messages();
        EXPECT_EQ(parray_count(file->sets), 0);
        EXPECT_EQ(file->pause == 0, c.packed) << c.pause_line;
        freqset_free(file);
    }
}

TEST(FreqSet, DwellLinesAreFoundByScanningAndUsedOnce) {
    struct Case {
        const char *text;
        const char *first, *second, *third;
    } cases[] = {
        {"Count:2\nSet:1,2=60\nDwell:300\nSet:3\nDwell:\n", "1=300,2=60", "3", nullptr},
        // The first set uses up the first Dwell line after it; the second then
        // meets that line, now empty, before its own.
        {"Count:2\nSet:1\nSet:2\nDwell:300\nDwell:400\n", "1=300", "2", nullptr},
        // A Dwell line that is not a number is skipped by nobody: it stops the scan.
        {"Count:2\nSet:1\nDwell:x\nSet:2\nDwell:60\n", "1", "2=60", nullptr},
        {"Count:2\nDwell:60\nSet:1\nSet:2\n", "1", "2", nullptr},
        // Three sets before one Dwell line: the first takes it, the others meet it used up.
        {"Count:3\nSet:1\nSet:2\nSet:3=20\nDwell:60\n", "1=60", "2", "3=20"},
        {"Count:3\nSet:1\nDwell:x\nSet:2\nSet:3\nDwell:70\n", "1", "2=70", "3"},
    };
    for (const Case &c : cases) {
        SetFiles files;
        FreqSetFile *file = files.load(c.text);
        ASSERT_NE(file, nullptr) << files.messages();
        EXPECT_EQ(entries_text(set_at(file, 0)->entries), c.first) << c.text;
        EXPECT_EQ(entries_text(set_at(file, 1)->entries), c.second) << c.text;
        if (c.third) {
            EXPECT_EQ(entries_text(set_at(file, 2)->entries), c.third) << c.text;
        }
        freqset_free(file);
    }
}

// The search for Dwell lines looks at each line of the file once (and at
// the Dwell line it stopped at once more for each set that meets it), whether the file has no Dwell line at all (every set's search would run to
// the end), one at the end, or one after every set.
TEST(FreqSet, DwellSearchLooksAtEachLineOnce) {
    const int sets = 5000;
    const struct {
        const char *name;
        const char *after_set;   // lines after each Set line
        const char *at_end;
    } layouts[] = {{"no Dwell line", "Name:x\n", ""},
                   {"one Dwell line at the end", "Name:x\n", "Dwell:60\n"},
                   {"a Dwell line per set", "Dwell:60\n", ""}};
    for (const auto &l : layouts) {
        SCOPED_TRACE(l.name);
        std::string text = "Count:" + std::to_string(sets) + "\n";
        for (int i = 0; i < sets; i++) text += "Set:1\n" + std::string(l.after_set);
        text += l.at_end;
        int64_t lines = std::count(text.begin(), text.end(), '\n');
        SetFiles files;
        FreqSetFile *file = files.load(text);
        ASSERT_NE(file, nullptr) << files.messages();
        EXPECT_EQ(parray_count(file->sets), sets);
        EXPECT_LE(file->dwell_lines_scanned, lines + sets);
        freqset_free(file);
    }
}

TEST(FreqSet, SplitCutsEntriesIntoUnitsOf180Seconds) {
    SetFiles files;
    FreqSetFile *file = files.load("Count:2\nSet:1=540,2=200,3,100-200=200\nWave:4\nSet:5=360\n", 1);
    ASSERT_NE(file, nullptr) << files.messages();
    PtrArray *first = set_at(file, 0)->entries;
    EXPECT_EQ(entries_text(first), "1 W4,1,1,2,2,3,100-200=360");
    // The units of one entry are one object; only the first element got the wave.
    EXPECT_NE(parray_get(first, 0), parray_get(first, 1));
    EXPECT_EQ(parray_get(first, 1), parray_get(first, 2));
    EXPECT_EQ(entries_text(set_at(file, 1)->entries), "5 W4,5");
    freqset_free(file);

    // Without the split the same file keeps its dwells.
    file = files.load("Count:1\nSet:1=540,100-200=200\n");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(entries_text(set_at(file, 0)->entries), "1=540,100-200=200");
    freqset_free(file);
}

TEST(FreqSet, SplitRefusesDwellsWithoutUnits) {
    const BadFile cases[] = {
        {"Count:1\nSet:1=0\n", "weird stuff"},
        // Only a Dwell line can make a dwell negative.
        {"Count:1\nSet:1\nDwell:-100\n", "weird stuff"},
        {"Count:1\nSet:1=60,2\nDwell:-360\n", "weird stuff"},
    };
    for (const BadFile &c : cases) {
        SetFiles files;
        EXPECT_EQ(files.load(c.text, 1), nullptr);
        std::string expected = c.message;
        size_t at = expected.find("%p");
        if (at != std::string::npos) expected.replace(at, 2, files.path);
        EXPECT_EQ(files.messages(), expected);
    }
}

TEST(FreqSet, EntryLimitStopsRunawayLists) {
    int32_t old = freqset_set_entry_limit(10);
    SetFiles files;
    FreqSetFile *ten = files.load("Count:1\nSet:1=1800\n", 1);   // exactly ten units
    EXPECT_NE(ten, nullptr);
    freqset_free(ten);
    EXPECT_EQ(files.load("Count:1\nSet:1=1801\n", 1), nullptr);
    EXPECT_EQ(files.messages(), "Too many entries in " + files.path);
    // Far more units than the split's own buffer holds are counted in full.
    freqset_set_entry_limit(100000);
    FreqSetFile *file = files.load("Count:1\nSet:1=18000000\n", 1);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(parray_count(set_at(file, 0)->entries), 100000);
    freqset_free(file);
    freqset_set_entry_limit(old);
    EXPECT_EQ(freqset_entry_limit(), FREQSET_ENTRY_LIMIT);
}

TEST(FreqSet, LongLinesAreReadInPieces) {
    SetFiles files;
    // The piece after the first 102399 bytes has no colon of its own.
    std::string long_name = "Name:" + std::string(FREQSET_LINE_SIZE, 'x') + "\n";
    EXPECT_EQ(files.load("Count:0\n" + long_name), nullptr);
    EXPECT_EQ(files.messages(), "Invalid input file " + files.path);

    SetFiles again;
    std::string split_name = "Name:" + std::string(FREQSET_LINE_SIZE - 1 - 5, 'x') + "Comment:c\n";
    FreqSetFile *file = again.load("Count:1\nSet:1\n" + split_name);
    ASSERT_NE(file, nullptr) << again.messages();
    EXPECT_EQ(strlen(set_at(file, 0)->name), (size_t)FREQSET_LINE_SIZE - 1 - 5);
    EXPECT_STREQ(set_at(file, 0)->comment, "c");
    freqset_free(file);
}

TEST(FreqSet, DayCountIsTheCeilingOfAllHours) {
    SetFiles files;
    FreqSetFile *file = files.load("Count:3\nSet:1\nSet:2\nSet:3\nDuration:20\nDuration:20\nDuration:10\n");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(freqset_day_count(file), 3);
    freqset_free(file);
}

}  // namespace
