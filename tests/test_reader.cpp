// The preset file reader: physical lines to lines, lines to blocks, and the
// failures of both. Inputs are written inline; one file on disk checks the
// file stream (its seek back) and the open failure.
#include <gtest/gtest.h>

#include <errno.h>
#include <string.h>

#include <random>
#include <string>
#include <vector>

#include "core/mem.h"
#include "core/msg.h"
#include "core/parray.h"
#include "core/platform.h"
#include "core/pool.h"
#include "core/stream.h"
#include "preset/keys.h"
#include "preset/objman.h"
#include "preset/reader.h"
#include "test_support.h"

namespace {

using Lines = std::vector<std::string>;
using Blocks = std::vector<Lines>;

// A quoted value line as the writer makes it.
#define Q(text) "\"" text "\"\r\n"
#define BEGIN Q("[Preset]")
#define END Q("[/Preset]")
#define NAME Q("PresetName=Case")

const char PATH[] = "dir/Case.txt";

Lines lines_of(PtrArray *list) {
    Lines out;
    for (int32_t i = 0; i < parray_count(list); i++) {
        const char *line = (const char *)parray_get(list, i);
        out.push_back(line ? line : "<null>");
    }
    return out;
}

// Bytes to read, held in a memory area, and the stream over them.
struct MemoryInput {
    MessageArea *area = msg_new();
    CharStream *stream = nullptr;
    explicit MemoryInput(const std::string &bytes) {
        EXPECT_NE(area, nullptr);
        if (!bytes.empty()) msg_append_bytes(area, bytes.data(), (int32_t)bytes.size());
        stream = stream_on_memory(area);
        EXPECT_NE(stream, nullptr);
    }
    ~MemoryInput() {
        stream_free(stream);
        msg_free(area);
    }
    MemoryInput(const MemoryInput &) = delete;
    MemoryInput &operator=(const MemoryInput &) = delete;
};

struct Parsed {
    bool ok = false;
    int multi = 0;
    Blocks blocks;        // one block for a single preset
    std::string messages;
};

class ReaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        objman = objman_new();
        ASSERT_NE(objman, nullptr);
    }
    void TearDown() override { objman_free(objman); }

    // Runs preset_parse over a memory stream holding bytes and frees the
    // result after taking a copy of it. The same bytes read in place (as a
    // file and pasted text are) must give the same result.
    Parsed parse(const std::string &bytes, const char *path = PATH) {
        Parsed by_stream = parse_with(bytes, path, true);
        Parsed in_place = parse_with(bytes, path, false);
        EXPECT_EQ(in_place.ok, by_stream.ok);
        EXPECT_EQ(in_place.multi, by_stream.multi);
        EXPECT_EQ(in_place.blocks, by_stream.blocks);
        EXPECT_EQ(in_place.messages, by_stream.messages);
        return by_stream;
    }

    Parsed parse_with(const std::string &bytes, const char *path, bool stream) {
        Parsed parsed;
        MemoryInput input(bytes);
        msg_clear(objman_messages(objman));
        PtrArray *result =
            stream ? preset_parse(input.stream, path, objman_messages(objman), &parsed.multi, objman)
                   : preset_parse_text(bytes.data(), bytes.size(), path, objman_messages(objman), &parsed.multi,
                                       objman);
        parsed.ok = result != nullptr;
        if (result && parsed.multi) {
            for (int32_t i = 0; i < parray_count(result); i++) {
                PtrArray *block = (PtrArray *)parray_get(result, i);
                parsed.blocks.push_back(block ? lines_of(block) : Lines{"<null block>"});
            }
        } else if (result) {
            parsed.blocks.push_back(lines_of(result));
        }
        parsed.messages = msg_text(objman_messages(objman));
        preset_free_lines(result, parsed.multi);
        return parsed;
    }

    // The same through preset_read_file of the file at path.
    Parsed read_from(const std::string &path) {
        Parsed parsed;
        msg_clear(objman_messages(objman));
        PtrArray *result = preset_read_file(path.c_str(), &parsed.multi, objman);
        parsed.ok = result != nullptr;
        if (result && parsed.multi) {
            for (int32_t i = 0; i < parray_count(result); i++)
                parsed.blocks.push_back(lines_of((PtrArray *)parray_get(result, i)));
        } else if (result) {
            parsed.blocks.push_back(lines_of(result));
        }
        parsed.messages = msg_text(objman_messages(objman));
        preset_free_lines(result, parsed.multi);
        return parsed;
    }

    ObjMan *objman = nullptr;
};

struct ParseCase {
    const char *name;
    std::string input;
    int multi;           // -1: the parse fails with message
    Blocks blocks;
    const char *message;
};

TEST_F(ReaderTest, SplitsFilesIntoLinesAndBlocks) {
    const ParseCase cases[] = {
        {"no markers: one preset, name inserted first", Q("A=1") Q("B=2"), 0,
         {{NAME, Q("A=1"), Q("B=2")}}, ""},
        {"own name kept", Q("A=1") Q("PresetName=Mine"), 0, {{Q("A=1"), Q("PresetName=Mine")}}, ""},
        {"an unquoted name line is the preset's own", "PresetName=Mine\r\n", 0,
         {{"PresetName=Mine\r\n"}}, ""},
        {"an unquoted name after other lines", "Out1_Amplitude=1\r\nPresetName=Mine\r\n", 0,
         {{"Out1_Amplitude=1\r\n", "PresetName=Mine\r\n"}}, ""},
        {"two blocks", BEGIN Q("Out1_Amplitude=1") END BEGIN Q("Out2_Amplitude=2") END, 1,
         {{Q("Out1_Amplitude=1")}, {Q("Out2_Amplitude=2")}}, ""},
        {"lines before a block form a block", Q("Out1_Amplitude=1") BEGIN Q("Out2_Amplitude=2") END, 1,
         {{Q("Out1_Amplitude=1")}, {Q("Out2_Amplitude=2")}}, ""},
        {"single block and a trailing line", BEGIN Q("Out1_Amplitude=1") END Q("Out2_Amplitude=2"), 1,
         {{Q("Out1_Amplitude=1")}}, ""},
        {"dropped block between two blocks",
         BEGIN Q("Out1_Amplitude=1") END BEGIN Q("Preset_Notes=only notes") Q("Foo=1") END
         BEGIN Q("Out2_Amplitude=2") END, 1,
         {{Q("Out1_Amplitude=1")}, {Q("Out2_Amplitude=2")}}, ""},
        {"dropped block first",
         BEGIN "just a remark\r\n" END BEGIN Q("Out1_Amplitude=1") END BEGIN Q("Out2_Amplitude=2") END, 1,
         {{Q("Out1_Amplitude=1")}, {Q("Out2_Amplitude=2")}}, ""},
        {"dropped block before the only block", BEGIN Q("Foo=1") END BEGIN Q("Out1_Amplitude=1") END, 0,
         {{NAME, Q("Out1_Amplitude=1")}}, ""},
        {"end markers repeated after a dropped block",
         BEGIN Q("Foo=1") END END END BEGIN Q("Out1_Amplitude=1") END BEGIN Q("Out2_Amplitude=2") END, 1,
         {{Q("Out1_Amplitude=1")}, {Q("Out2_Amplitude=2")}}, ""},
        {"a renamed legacy key keeps its block", BEGIN Q("Text20=3") END BEGIN Q("Out2_Amplitude=2") END, 1,
         {{Q("Out1_Amplitude=3")}, {Q("Out2_Amplitude=2")}}, ""},
        // The reader skips an apostrophe before a key when it looks for the
        // end of notes; the parser does not: after it the notes go on, and
        // keep the blank line, until a known key.
        {"a key after an apostrophe does not end the notes",
         Q("Preset_Notes=x") "'Out1_Amplitude=1\r\n\r\n" Q("Out2_Amplitude=2") "\r\n", 0,
         {{NAME, Q("Preset_Notes=x"), "'Out1_Amplitude=1\r\n", "\r\n", Q("Out2_Amplitude=2")}}, ""},
        {"markers in any case, quoted or not",
         " \"[preset]\"\r\n" Q("Out1_Amplitude=1") "[/PRESET]\r\n[Preset]\r\n" Q("Out2_Amplitude=2") "\"[/preset]\"\r\n", 1,
         {{Q("Out1_Amplitude=1")}, {Q("Out2_Amplitude=2")}}, ""},
        {"leading blanks and tabs ignored", " \t" Q("Out1_Amplitude=5") "\t " Q("Out2_Amplitude=1"), 0,
         {{NAME, Q("Out1_Amplitude=5"), Q("Out2_Amplitude=1")}}, ""},
        {"blank lines dropped", "\r\n" Q("Out1_Amplitude=1") "\r\n\r\n", 0, {{NAME, Q("Out1_Amplitude=1")}}, ""},
        {"LF line ends", "\"A=1\"\n\"B=2\"\n", 0, {{NAME, "\"A=1\"\n", "\"B=2\"\n"}}, ""},
        {"two quoted lines on one physical line", "\"Out1_Amplitude=1\" \"Out2_Amplitude=2\"\r\n", 0,
         {{NAME, "\"Out1_Amplitude=1\"", Q("Out2_Amplitude=2")}}, ""},
        {"last line without quote or line end dropped", Q("Out1_Amplitude=1") "Out2_Amplitude=2", 0,
         {{NAME, Q("Out1_Amplitude=1")}}, ""},
        {"last line with its closing quote kept", Q("Out1_Amplitude=1") "\"Out2_Amplitude=2\"", 0,
         {{NAME, Q("Out1_Amplitude=1"), "\"Out2_Amplitude=2\""}}, ""},
        {"empty file", "", -1, {}, "Internal inconsistency in  file dir/Case.txt"},
        {"only a dropped block", BEGIN Q("Foo=1") END, -1, {}, "Internal inconsistency in  file dir/Case.txt"},
        {"a block right after a block marker", BEGIN BEGIN Q("Out1_Amplitude=1") END, -1, {},
         "Empty child preset in file dir/Case.txt"},
        // Only the second block is checked for emptiness; a later empty one
        // is handed over as an empty child.
        {"an empty third block",
         BEGIN Q("Out1_Amplitude=1") END BEGIN Q("Out2_Amplitude=2") END BEGIN BEGIN Q("Out1_Amplitude=3") END, 1,
         {{Q("Out1_Amplitude=1")}, {Q("Out2_Amplitude=2")}, {}, {Q("Out1_Amplitude=3")}}, ""},
        {"a block opened at the end", BEGIN Q("Out1_Amplitude=1") END BEGIN, -1, {},
         "Empty child preset in file dir/Case.txt"},
    };
    for (const ParseCase &c : cases) {
        SCOPED_TRACE(c.name);
        Parsed parsed = parse(c.input);
        if (c.multi < 0) {
            EXPECT_FALSE(parsed.ok);
            EXPECT_EQ(parsed.messages, c.message);
            EXPECT_EQ(parsed.multi, 0);
            continue;
        }
        ASSERT_TRUE(parsed.ok) << parsed.messages;
        EXPECT_EQ(parsed.multi, c.multi);
        EXPECT_EQ(parsed.blocks, c.blocks);
        EXPECT_EQ(parsed.messages, "");
    }
}

// A NUL byte ends a line's text where it stands: before the "=" the line has
// no key (and is kept as a line without one), after it the value is cut.
TEST_F(ReaderTest, ANulByteEndsTheTextOfItsLine) {
    const std::string nul(1, '\0');
    struct Case {
        std::string input;
        Blocks blocks;
    } cases[] = {
        {BEGIN "\"Out1_Am" + nul + "plitude=1\"\r\n" Q("Out2_Amplitude=2") END BEGIN Q("Out1_Amplitude=3") END,
         {{"\"Out1_Am", Q("Out2_Amplitude=2")}, {Q("Out1_Amplitude=3")}}},
        {BEGIN "\"Out1_Amplitude=1" + nul + "x\"\r\n" END BEGIN "\"Text20=2" + nul + "\"\r\n" END,
         {{"\"Out1_Amplitude=1"}, {"\"Out1_Amplitude=2"}}},
        {BEGIN "\"" + nul + "=1\"\r\n" Q("Out2_Amplitude=2") END BEGIN Q("Out1_Amplitude=3") END,
         {{"\"", Q("Out2_Amplitude=2")}, {Q("Out1_Amplitude=3")}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.input));
        Parsed parsed = parse(c.input);
        ASSERT_TRUE(parsed.ok) << parsed.messages;
        EXPECT_EQ(parsed.blocks, c.blocks);
    }
}

// Lines met again are read from what the first reading found: the notes
// they start or end, the blocks they keep or drop, renamed keys and NUL
// bytes come out as a stream (which reads every line afresh) gives them.
TEST_F(ReaderTest, LinesMetAgainReadAsTheFirstTime) {
    const std::string nul(1, '\0');
    const std::string block = BEGIN Q("Preset_Notes=n") "\r\n" Q("Out1_Amplitude=1") "  " Q("Check1(0)=1")
        "\"Out2_Amplitude=2" + nul + "x\"\r\n" Q("Unknown_Key=3") END;
    const std::string dropped = BEGIN Q("Preset_Notes=n") Q("Unknown_Key=3") END;
    Parsed parsed = parse(block + dropped + block + dropped + block);
    ASSERT_TRUE(parsed.ok) << parsed.messages;
    ASSERT_EQ(parsed.blocks.size(), 3u);
    EXPECT_EQ(parsed.blocks[2], parsed.blocks[0]);
    EXPECT_EQ(parsed.blocks[0].size(), 6u);   // the blank line belongs to the notes
}

TEST_F(ReaderTest, ReadsNotesOverSeveralPhysicalLines) {
    const ParseCase cases[] = {
        {"closed by a quote; inner quotes become apostrophes",
         "\"Preset_Notes=one\r\nsay \"hi\" now\r\nthree\"\r\n" Q("Out1_Amplitude=5"), 0,
         {{NAME, "\"Preset_Notes=one\r\nsay 'hi' now\r\nthree\"\r\n", Q("Out1_Amplitude=5")}}, ""},
        {"closed by a quote before a bare LF", "\"Preset_Notes=a\nb\"\n\"Out1_Amplitude=5\"\n", 0,
         {{NAME, "\"Preset_Notes=a\nb\"\n", "\"Out1_Amplitude=5\"\n"}}, ""},
        {"unclosed: ends before a known key line, which is read again",
         "\"Preset_Notes=one\r\ntwo\r\n" Q("Out1_Amplitude=5") Q("Out2_Amplitude=1"), 0,
         {{NAME, "\"Preset_Notes=one\r\ntwo\r\n", Q("Out1_Amplitude=5"), Q("Out2_Amplitude=1")}}, ""},
        {"an unknown key line stays inside", "\"Preset_Notes=one\r\nFoo=1\r\nend\"\r\n", 0,
         {{NAME, "\"Preset_Notes=one\r\nFoo=1\r\nend\"\r\n"}}, ""},
        {"later physical lines keep their blanks", "\"Preset_Notes=one\r\n  Out1_Amplitude=5\r\nend\"\r\n", 0,
         {{NAME, "\"Preset_Notes=one\r\n  Out1_Amplitude=5\r\nend\"\r\n"}}, ""},
        {"one physical line", Q("Preset_Notes=short") Q("Out1_Amplitude=5"), 0,
         {{NAME, Q("Preset_Notes=short"), Q("Out1_Amplitude=5")}}, ""},
        {"unquoted: continuation lines and a kept blank line, dropped again after a known key",
         "Preset_Notes=one\r\ntwo\r\n\r\nthree\r\n" Q("Out1_Amplitude=5") "\r\n" Q("Out2_Amplitude=1"), 0,
         {{NAME, "Preset_Notes=one\r\n", "two\r\n", "\r\n", "three\r\n", Q("Out1_Amplitude=5"),
           Q("Out2_Amplitude=1")}}, ""},
        {"unquoted: an inner quote is an apostrophe", "Preset_Notes=a \"b\" c\r\n", 0,
         {{NAME, "Preset_Notes=a 'b' c\r\n"}}, ""},
        {"unclosed at the end of input: dropped", Q("Out1_Amplitude=5") "\"Preset_Notes=one\r\ntwo\r\n", 0,
         {{NAME, Q("Out1_Amplitude=5")}}, ""},
    };
    for (const ParseCase &c : cases) {
        SCOPED_TRACE(c.name);
        Parsed parsed = parse(c.input);
        ASSERT_TRUE(parsed.ok) << parsed.messages;
        EXPECT_EQ(parsed.multi, c.multi);
        EXPECT_EQ(parsed.blocks, c.blocks);
    }
}

TEST_F(ReaderTest, LineCounterCountsEveryLineEndRead) {
    // The physical line given back at the end of unclosed notes has its LF
    // counted when it is read the first time and again when it is read as a
    // line of its own; the too-long report names the line by that count.
    const std::string text = Q("A=1") "\"Preset_Notes=x\r\n" Q("Out1_Amplitude=5") "\"B=" +
                             std::string(300, 'x') + "\"\r\n";
    MemoryInput input(text);
    ASSERT_NE(input.stream, nullptr);
    CharStream *stream = input.stream;
    MessageArea *messages = msg_new();
    ASSERT_NE(messages, nullptr);
    char buffer[256];
    int too_long = 0;
    int32_t counter = 0;
    struct Step { const char *line; int32_t counter; };
    const Step steps[] = {{Q("A=1"), 1}, {"\"Preset_Notes=x\r\n", 3}, {Q("Out1_Amplitude=5"), 4}};
    for (const Step &s : steps) {
        const char *line = preset_read_line(buffer, sizeof buffer, stream, messages, &too_long, PATH, &counter);
        ASSERT_NE(line, nullptr);
        EXPECT_STREQ(line, s.line);
        EXPECT_EQ(counter, s.counter);
    }
    EXPECT_EQ(too_long, 0);
    const char *line = preset_read_line(buffer, sizeof buffer, stream, messages, &too_long, PATH, &counter);
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(strlen(line), sizeof buffer - 2);
    EXPECT_EQ(too_long, 1);
    EXPECT_STREQ(msg_text(messages), "line too long (length > 256) on line 4");
    msg_free(messages);
}

TEST_F(ReaderTest, RefusesLinesLongerThanTheBuffer) {
    const std::string fill_2m(READER_LINE_SIZE, 'x');
    // "\"K=" + body + "\"\r\n" is body + 6 bytes long.
    const std::string key = "\"Out1_Amplitude=";
    struct Case { const char *name; std::string input; const char *message; };
    const Case cases[] = {
        {"3 MiB first line", key + std::string(3 * 1024 * 1024, 'x') + "\"\r\n",
         "line too long (length > 2097152) on line 0"},
        {"long third line", Q("A=1") Q("B=2") + key + fill_2m + "\"\r\n",
         "line too long (length > 2097152) on line 2"},
        {"one byte over", key + std::string(READER_LINE_SIZE - 2 - key.size() - 3, 'x') + "y\"\r\n",
         "line too long (length > 2097152) on line 0"},
        {"longest line that fits", key + std::string(READER_LINE_SIZE - 2 - key.size() - 3, 'x') + "\"\r\n", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Parsed parsed = parse(c.input);
        EXPECT_EQ(parsed.messages, c.message);
        EXPECT_EQ(parsed.ok, c.message[0] == '\0');
        if (parsed.ok) {
            ASSERT_EQ(parsed.blocks.size(), 1u);
            ASSERT_EQ(parsed.blocks[0].size(), 2u);
            EXPECT_EQ(parsed.blocks[0][1], c.input);
        }
    }
}

TEST_F(ReaderTest, NamesComeFromThePath) {
    struct Case { const char *path; const char *name; };
    const Case cases[] = {
        {nullptr, "Untitled"},
        {"", "Untitled"},
        {"C:\\data\\My.Preset.txt", "My.Preset"},
        {"/home/p/sub.dir/Plain", "Plain"},       // a dot in a directory does not count
        {"/home/p\\odd.txt", "p\\odd"},           // a slash wins over a backslash
        {"name.", "name"},
        {"Paste data", "Paste data"},
    };
    for (const Case &c : cases) {
        const char *name = name_from_path(c.path, objman);
        ASSERT_NE(name, nullptr);
        EXPECT_STREQ(name, c.name) << (c.path ? c.path : "(null)");
        EXPECT_EQ(name, objman_intern(objman, c.name));
    }
    // A path is taken to at most 1023 characters before its base name.
    std::string long_path(1000, 'd');
    long_path += "/abcdefghijklmnopqrstuvwxyz0123456789.txt";
    EXPECT_STREQ(name_from_path(long_path.c_str(), objman), std::string(long_path, 1001, 22).c_str());

    // Without a path the messages name none and the inserted name is Untitled.
    Parsed empty = parse("", nullptr);
    EXPECT_FALSE(empty.ok);
    EXPECT_EQ(empty.messages, "Internal inconsistency in  file ");
    Parsed untitled = parse(Q("A=1"), nullptr);
    ASSERT_TRUE(untitled.ok);
    EXPECT_EQ(untitled.blocks, (Blocks{{Q("PresetName=Untitled"), Q("A=1")}}));
}

TEST_F(ReaderTest, ReadsAFileAndReportsOneThatCannotBeOpened) {
    TempDir dir;
    ASSERT_FALSE(dir.path.empty());
    // Unclosed notes make the reader seek back on the file stream.
    const std::string text = BEGIN "\"Preset_Notes=one\r\ntwo\r\n" Q("Out1_Amplitude=5") END
                             BEGIN Q("Out2_Amplitude=2") END;
    const std::string path = dir.write("Chain.txt", text);

    int multi = -1;
    PtrArray *blocks = preset_read_file(path.c_str(), &multi, objman);
    ASSERT_NE(blocks, nullptr) << msg_text(objman_messages(objman));
    EXPECT_EQ(multi, 1);
    ASSERT_EQ(parray_count(blocks), 2);
    EXPECT_EQ(lines_of((PtrArray *)parray_get(blocks, 0)),
              (Lines{"\"Preset_Notes=one\r\ntwo\r\n", Q("Out1_Amplitude=5")}));
    EXPECT_EQ(lines_of((PtrArray *)parray_get(blocks, 1)), (Lines{Q("Out2_Amplitude=2")}));
    preset_free_lines(blocks, multi);

    const std::string missing = dir.file("missing.txt");
    msg_clear(objman_messages(objman));
    EXPECT_EQ(preset_read_file(missing.c_str(), &multi, objman), nullptr);
    EXPECT_EQ(std::string(msg_text(objman_messages(objman))),
              "Unable to open preset file " + missing + ": " + strerror(ENOENT));
}

TEST_F(ReaderTest, StaysLinearOnLongNotesAndManyMarkers) {
    // A quadratic reader (rescanning the line so far at every physical line,
    // or the block at every end marker) would not finish these in test time.
    std::string notes = "\"Preset_Notes=start\r\n";
    for (int i = 0; i < 300000; i++) notes += "a=\r\n";
    notes += "end\"\r\n";
    Parsed long_notes = parse(notes);
    ASSERT_TRUE(long_notes.ok) << long_notes.messages;
    ASSERT_EQ(long_notes.blocks.size(), 1u);
    ASSERT_EQ(long_notes.blocks[0].size(), 2u);
    EXPECT_EQ(long_notes.blocks[0][1], notes);

    std::string markers = BEGIN;
    for (int i = 0; i < 40000; i++) markers += Q("Out1_Amplitude=1");
    for (int i = 0; i < 40000; i++) markers += END;
    Parsed many = parse(markers);
    ASSERT_TRUE(many.ok) << many.messages;
    ASSERT_EQ(many.blocks.size(), 1u);
    EXPECT_EQ(many.blocks[0].size(), 40001u);
}

TEST(ReaderMemory, ExhaustedMemoryFailsCleanlyAtEveryAllocation) {
    ASSERT_EQ(is_known_key("Out1_Amplitude"), 1);   // the key lookups exist before memory runs out
    const std::string text = BEGIN Q("Text20=1") "\"Preset_Notes=a\r\nb\"\r\n" END BEGIN Q("Out2_Amplitude=2") END
                             BEGIN Q("Out2_Amplitude=2") END BEGIN Q("Out2_Amplitude=2") END Q("Out1_Amplitude=3");
    const Blocks expected = {{Q("Out1_Amplitude=1"), "\"Preset_Notes=a\r\nb\"\r\n"},
                             {Q("Out2_Amplitude=2")},
                             {Q("Out2_Amplitude=2")},
                             {Q("Out2_Amplitude=2")}};
    // Each run gets a fresh ObjMan, so every run makes the same allocations;
    // the first run (no failure) counts them. The text is read as a stream
    // and in place (with the lines met again among the pool's notes).
    for (int in_place = 0; in_place < 2; in_place++) {
        long clean_calls = -1;
        int failures = 0;
        for (long n = -1; n < clean_calls || n < 0; n++) {
            SCOPED_TRACE(n);
            SCOPED_TRACE(in_place);
            ObjMan *objman = objman_new();
            ASSERT_NE(objman, nullptr);
            MemoryInput input(text);
            ASSERT_NE(input.stream, nullptr);
            int multi = 0;
            long before = mem_alloc_calls();
            mem_fail_after(n);
            PtrArray *result =
                in_place ? preset_parse_text(text.data(), text.size(), PATH, objman_messages(objman), &multi, objman)
                         : preset_parse(input.stream, PATH, objman_messages(objman), &multi, objman);
            mem_fail_after(-1);
            if (n < 0) clean_calls = mem_alloc_calls() - before;
            if (result) {
                ASSERT_EQ(multi, 1);
                Blocks got;
                for (int32_t i = 0; i < parray_count(result); i++) got.push_back(lines_of((PtrArray *)parray_get(result, i)));
                EXPECT_EQ(got, expected);
            } else {
                EXPECT_GE(n, 0);
                failures++;
                EXPECT_EQ(multi, 0);
                EXPECT_STREQ(msg_text(objman_messages(objman)), "Out of memory");
            }
            preset_free_lines(result, multi);
            objman_free(objman);
        }
        EXPECT_GT(clean_calls, 0);
        EXPECT_GT(failures, 0);
    }
}

TEST_F(ReaderTest, SurvivesGarbageInput) {
    // Fragments of the format, mixed at random, reach the corners of the
    // reader's state; raw bytes reach the rest. Whatever comes back must be
    // a well-formed result: no null entries and no empty blocks.
    const char *const pieces[] = {"\"", "=", "\r\n", "\n", "\r", " ", "\t", "'", "[Preset]", "[/Preset]",
                                  "[preset]", "Preset_Notes", "Out1_Amplitude", "Text20", "PresetName", "Foo",
                                  "x", "12", Q("Out1_Amplitude=2"), Q("Preset_Notes=a"), "\"PresetName=b\"\n",
                                  " \"Text20=c\"\r\n"};
    std::mt19937 random(20240611u);
    for (int round = 0; round < 400; round++) {
        std::string input;
        if (round % 4 == 3) {
            size_t length = random() % 300;
            for (size_t i = 0; i < length; i++) input += (char)(random() % 256);
        } else {
            size_t count = random() % 60;
            for (size_t i = 0; i < count; i++) input += pieces[random() % (sizeof pieces / sizeof pieces[0])];
        }
        SCOPED_TRACE(::testing::PrintToString(input));
        Parsed parsed = parse(input);
        if (!parsed.ok) {
            EXPECT_FALSE(parsed.messages.empty());
            continue;
        }
        EXPECT_EQ(parsed.messages, "");
        ASSERT_FALSE(parsed.blocks.empty());
        // A block may be an empty child (an empty block after the second),
        // but never a missing one.
        for (const Lines &block : parsed.blocks) {
            for (const std::string &line : block) {
                EXPECT_NE(line, "<null>");
                EXPECT_NE(line, "<null block>");
            }
        }
    }
}

// A file is read a chunk at a time: whatever line falls across the end of a
// chunk (a quoted line, its CR and LF apart, an unclosed note given back at
// a known key, an unquoted line, a quote inside a line, markers, blanks, a
// line longer than a chunk, a last line with no line end) the file gives
// what its whole text gives in place.
TEST_F(ReaderTest, AFileReadInChunksGivesWhatItsWholeText) {
    TempDir dir;
    const std::string path = dir.file("chunks.txt");
    const std::string segments[] = {
        Q("Out1_Amplitude=1") Q("Out2_Amplitude=2") END BEGIN Q("Duty_Cycle=5"),
        "\"Preset_Notes=line one\r\nline two\r\n\"Out1_Amplitude=3\"\r\n" Q("Out2_Offset=1"),
        "Out1_Amplitude=4\r\n\"Out2_Amplitude=4\" junk\r\n   \"Duty_Cycle=50\"\r\n\r\n",
        Q("Preset_Notes=a\r\nb\r\nc") Q("Out1_Offset=2"),
        "\"Preset_Notes=" + std::string(300000, 'y') + "\"\r\n" + Q("Out1_Amplitude=6"),
    };
    const std::string head = BEGIN Q("PresetName=Chunks") Q("Out1_Amplitude=0");
    auto same = [](const Parsed &from_file, const Parsed &in_place) {
        return from_file.ok == in_place.ok && from_file.multi == in_place.multi &&
               from_file.blocks == in_place.blocks && from_file.messages == in_place.messages;
    };
    for (const std::string &segment : segments) {
        for (int before = 0; before < 48; before++) {
            // Padding puts the segment's start before the end of the first
            // chunk by the given count of bytes.
            std::string text = head;
            const size_t pad_line = sizeof("\"Padding=\"\r\n") - 1;
            size_t pad = READER_CHUNK - before - text.size() - pad_line;
            text += "\"Padding=" + std::string(pad, 'p') + "\"\r\n" + segment;
            for (int ending = 0; ending < 2; ending++) {
                std::string whole = ending ? text + END : text + "\"Out2_Offset=9\"";   // the last without a line end
                dir.write("chunks.txt", whole);
                Parsed in_place = parse_with(whole, path.c_str(), false);
                ASSERT_TRUE(same(read_from(path), in_place)) << before << " " << ending << " " << segment.substr(0, 30);
            }
        }
    }

    // A line whose blanks before its quote run on past several chunks: the
    // blanks are no part of what the reader may give back.
    const std::string blanks = head + std::string(5 * READER_LINE_SIZE / 2, ' ') + Q("Out1_Amplitude=7") + END;
    dir.write("chunks.txt", blanks);
    EXPECT_TRUE(same(read_from(path), parse_with(blanks, path.c_str(), false)));

    // And texts of a few chunks pieced together at random from the parts
    // of lines (quotes, line ends alone and paired, keys, markers, blanks,
    // runs longer than a chunk): what the boundaries cut is left to chance.
    const std::string parts[] = {"\"", "\r", "\n", "\r\n", "=", " ", "\t", "Out1_Amplitude", "Preset_Notes", "PresetName",
                                 "[Preset]", "[/Preset]", "Duty_Cycle=5", "x", "'", "\"Out2_Offset=3\"\r\n",
                                 std::string(70000, 'z')};
    std::mt19937 random(20270102);
    for (int round = 0; round < 12; round++) {
        std::string text;
        while (text.size() < 3 * (size_t)READER_CHUNK) {
            size_t pick = random() % (sizeof parts / sizeof parts[0]);
            if (pick == sizeof parts / sizeof parts[0] - 1 && random() % 8) continue;   // the long run now and then
            text += parts[pick];
        }
        dir.write("chunks.txt", text);
        Parsed in_place = parse_with(text, path.c_str(), false);
        ASSERT_TRUE(same(read_from(path), in_place)) << round;
    }
}

// A read that fails after the first chunks were parsed fails the whole
// file, with the read's reason alone.
TEST_F(ReaderTest, AReadThatFailsPartWayLeavesNothing) {
    TempDir dir;
    std::string text = BEGIN NAME;
    while (text.size() < 3 * (size_t)READER_CHUNK) text += Q("Out1_Amplitude=1") Q("Unknown_Key=2");
    text += END BEGIN Q("Out1_Amplitude=1");   // unclosed at the end: a message if it were parsed whole
    const std::string path = dir.write("three.txt", text);
    msg_clear(objman_messages(objman));
    plat_fault_inject(PLAT_FAULT_READ, 2, EIO);
    int multi = 5;
    EXPECT_EQ(preset_read_file(path.c_str(), &multi, objman), nullptr);
    plat_fault_inject(PLAT_FAULT_READ, -1, 0);
    EXPECT_EQ(multi, 0);
    EXPECT_EQ(std::string(msg_text(objman_messages(objman))),
              "Unable to read preset file " + path + ": " + strerror(EIO));
    EXPECT_EQ(pool_note_count(objman_pool(objman)), 0);
}

}  // namespace
