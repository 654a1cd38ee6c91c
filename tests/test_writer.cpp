// Writer of the preset format and the save through a temporary file: key
// order, line forms, notes, chains, Repeat_Chain, round trip, and saves that
// fail without losing the old file.
#include <gtest/gtest.h>

#include <errno.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "core/hash.h"
#include "core/mem.h"
#include "core/msg.h"
#include "core/parray.h"
#include "core/platform.h"
#include "core/stream.h"
#include "preset/objman.h"
#include "preset/preset.h"
#include "preset/writer.h"
#include "test_support.h"

namespace {

// Presets and interned lines are left to the object manager, which the destructor frees. A preset
// must therefore not be used after its Doc is gone.
struct Doc {
    ObjMan *objman = preset_objman_new();
    ~Doc() { objman_free(objman); }

    // The caller gets a new list whose texts are interned in this Doc. Both single and chain hand
    // such lists on to preset_new and do not free them.
    PtrArray *lines(std::initializer_list<const char *> texts) {
        PtrArray *list = parray_new_ptrs(0);
        for (const char *text : texts) parray_add(list, objman_intern(objman, text));
        return list;
    }
    // Lines exactly as stored (quotes and line ends included).
    Preset *single(std::initializer_list<const char *> texts) {
        Preset *p = preset_new(lines(texts), "", nullptr, 0, objman, nullptr);
        if (p) preset_adopt_lines(p);
        return p;
    }
    // A chain is built from a list of line lists, one for each child, and the 1 passed to
    // preset_new marks it as a container. An inner list passed where single is meant would not
    // fit, since there the entries are texts.
    Preset *chain(std::initializer_list<std::initializer_list<const char *>> blocks) {
        PtrArray *list = parray_new_ptrs(0);
        for (auto block : blocks) parray_add(list, lines(block));
        Preset *p = preset_new(list, "", nullptr, 1, objman, nullptr);
        if (p) preset_adopt_lines(p);
        return p;
    }
    Preset *load(const std::string &path) { return preset_load(path.c_str(), nullptr, objman, nullptr); }
    std::string messages() { return msg_text(objman_messages(objman)); }
};

using WriteFn = int (*)(Preset *, CharStream *);

// By default only the values are written, without the [Preset] markers; pass preset_write_block to
// get those too. The text is copied by length before the stream and then its area are freed.
std::string written(Preset *preset, WriteFn write = preset_write_values) {
    MessageArea *area = msg_new();
    CharStream *stream = stream_on_memory(area);
    EXPECT_EQ(write(preset, stream), 1);
    std::string text(msg_text(area), (size_t)area->length);
    stream_free(stream);
    msg_free(area);
    return text;
}

std::string texts_of(PresetValue *value) {
    std::vector<char> buffer(value_texts_size(value));
    value_texts(value, buffer.data(), buffer.data() + buffer.size(), 0);
    return buffer.data();
}

// The value text of each line, without the line end an unquoted line keeps.
std::vector<std::string> line_texts(PresetValue *value) {
    std::vector<std::string> texts;
    for (int32_t i = 0; i < parray_count(value->lines); i++) {
        std::vector<char> buffer(value_text_size(value, i));
        value_text(value, i, buffer.data(), buffer.data() + buffer.size(), 0);
        std::string text = buffer.data();
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
        texts.push_back(text);
    }
    return texts;
}

// Expected reports take their wording from strerror as well, since it differs between platforms.
std::string errno_text(int code) { return strerror(code); }

TEST(WriterOrder, KeysInRankThenNumberThenNameOrderWithoutList5) {
    Doc doc;
    // The stored order is mixed on purpose. Base_Preset and PresetName lead by rank, Out1 comes
    // before Out2 by number, and Zeta comes before Alpha2 because a key without a number precedes
    // one with 2, whatever the names. List5 is dropped in either letter case.
    Preset *p = doc.single({"\"Out2_Amplitude=3\"\r\n", "\"Alpha2=b\"\r\n", "\"PresetName=X\"\r\n",
                            "\"List5=1,2\"\r\n", "\"Zeta=a\"\r\n", "\"LIST5=3\"\r\n",
                            "\"Out1_Amplitude=5\"\r\n", "\"Base_Preset=Common\"\r\n"});
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(written(p),
              "\"Base_Preset=Common\"\r\n\"PresetName=X\"\r\n\"Out1_Amplitude=5\"\r\n"
              "\"Out2_Amplitude=3\"\r\n\"Zeta=a\"\r\n\"Alpha2=b\"\r\n");
    // Every line of a key is written again, in the order stored.
    Preset *twice = doc.single({"\"Out1_Amplitude=1\"\r\n", "\"Out1_Amplitude=2\"\r\n"});
    // A block written directly has no Repeat_Chain line; preset_save is what adds one.
    EXPECT_EQ(written(twice, preset_write_block),
              "\"[Preset]\"\r\n\"Out1_Amplitude=1\"\r\n\"Out1_Amplitude=2\"\r\n\"[/Preset]\"\r\n");
}

TEST(WriterLine, ContentIsTheStoredLineWithoutQuoteAndEnding) {
    struct Case {
        const char *line;
        int open_quote, close_quote;
        const char *expected;
    };
    const Case cases[] = {
        {"\"A=1\"\r\n", 1, 1, "\"A=1\"\r\n"},
        {"A=1\r\n", 1, 1, "\"A=1\"\r\n"},        // unquoted line gets its quotes
        {"\"A=1\"", 1, 1, "\"A=1\"\r\n"},        // closing quote, no line end
        {"\"A=1\"\n", 1, 1, "\"A=1\"\r\n"},      // LF only after the quote
        {"\"A=1\n", 1, 1, "\"A=1\"\r\n"},
        {"A=1", 1, 1, "\"A=1\"\r\n"},
        {"\"A=x\"y\"\r\n", 1, 1, "\"A=x\"y\"\r\n"},   // inner quote written as stored
        {"\"", 1, 1, "\"\"\r\n"},
        {"", 1, 1, "\"\"\r\n"},
        {"b\r\n", 0, 0, "b\r\n"},
        {"c\r\n", 0, 1, "c\"\r\n"},
        {"\"a\r\n", 1, 0, "\"a\r\n"},
        // Lines a NUL byte cut short (the reader keeps what came before it)
        // have no ending: a CR or a quote just before their last byte is content.
        {"\r=", 1, 1, "\"\r=\"\r\n"},
        {"A=1\r2", 1, 1, "\"A=1\r2\"\r\n"},
    };
    for (const Case &c : cases) {
        MessageArea *area = msg_new();
        CharStream *stream = stream_on_memory(area);
        EXPECT_EQ(line_write(stream, c.line, c.open_quote, c.close_quote), 1);
        EXPECT_EQ(std::string(msg_text(area), (size_t)area->length), c.expected) << c.line;
        stream_free(stream);
        msg_free(area);
    }
}

TEST(WriterNotes, WrittenAsOneQuotedTextOverSeveralLines) {
    struct Case {
        std::initializer_list<const char *> lines;
        const char *expected;
    };
    // Preset_Notes has 12 characters and the separator is the 13th, so the text starts at the
    // 14th. In the line with "see" that is a quote, which is skipped, and "z" remains once the
    // closing quote and line end are gone. Plain lines without a key are taken as notes, and the
    // first one gets the key.
    const Case cases[] = {
        {{"a\r\n", "b\r\n", "c\r\n"}, "\"Preset_Notes=a\r\nb\r\nc\"\r\n"},
        {{"\"Preset_Notes=one\"\r\n", "\"Preset_Notes=two\"\r\n"}, "\"Preset_Notes=one\r\ntwo\"\r\n"},
        {{"\"Preset_Notes=solo\"\r\n"}, "\"Preset_Notes=solo\"\r\n"},
        {{"\"Preset_Notes=a\r\nb\"\r\n", "\r\n", "c"}, "\"Preset_Notes=a\r\nb\r\n\r\nc\"\r\n"},
        // A quoted first line without the key gets it after its opening quote.
        {{"\"x\"\r\n", "y\r\n"}, "\"Preset_Notes=x\r\ny\"\r\n"},
        // A later line naming the key is taken from the 14th character of that
        // occurrence, one leading quote skipped.
        {{"\"Preset_Notes=a\"\r\n", "see Preset_Notes:\"z\"\r\n"}, "\"Preset_Notes=a\r\nz\"\r\n"},
        // A later line naming the key only at its very end: nothing is read past it.
        {{"\"Preset_Notes=a\"\r\n", "tail Preset_Notes"}, "\"Preset_Notes=a\r\n\"\r\n"},
    };
    for (const Case &c : cases) {
        Doc doc;
        Preset *p = doc.single(c.lines);
        ASSERT_NE(p, nullptr);
        // The first line of the case serves as its label when the comparison fails.
        EXPECT_EQ(written(p), c.expected) << *c.lines.begin();
    }
}

TEST(WriterNotes, UnquotedNotesReadBackAsOneText) {
    TempDir dir;
    Doc doc;
    Preset *p = doc.single({"\"PresetName=N\"\r\n", "a\r\n", "b\r\n", "c\r\n"});
    ASSERT_NE(p, nullptr);
    std::string path = dir.file("notes.txt");
    ASSERT_EQ(preset_save(p, path.c_str()), 1) << doc.messages();
    Preset *back = doc.load(path);
    ASSERT_NE(back, nullptr) << doc.messages();
    PresetValue *notes = preset_find(back, "Preset_Notes", 0);
    ASSERT_NE(notes, nullptr);
    // The three stored lines were written inside one pair of quotes, so reading the file gives a
    // single line with the breaks inside it. The text is the same, but the number of lines is not.
    EXPECT_EQ(parray_count(notes->lines), 1);
    EXPECT_EQ(texts_of(notes), "a\r\nb\r\nc");
}

TEST(WriterRepeatChain, StoredOnlyWhenTheCountDiffersFromTheLines) {
    struct Case {
        const char *name;
        std::initializer_list<const char *> lines;
        // The three ways to prepare a case matter because the sync compares the cached count with
        // the stored line, and a cache that was never read counts as different.
        int32_t set_count;   // -1: leave the cache alone; 0: read it first; else set it
        int changed;
        int32_t stored;
    };
    // With the cache unread, the preset is marked as changed even when its own line already says
    // 4, and a preset with no line gets 1. Reading the count first makes both sides 4, so nothing
    // is stored.
    const Case cases[] = {
        {"never read, no line", {"\"A=1\"\r\n"}, -1, 1, 1},
        {"never read, own line", {"Repeat_Chain=4\r\n"}, -1, 1, 4},
        {"read, unchanged", {"Repeat_Chain=4\r\n"}, 0, 0, 4},
        {"set through the document", {"\"Repeat_Chain=4\"\r\n"}, 7, 1, 7},
    };
    for (const Case &c : cases) {
        Doc doc;
        Preset *p = doc.single(c.lines);
        ASSERT_NE(p, nullptr);
        if (c.set_count == 0) compute_repeat_chain(p);
        if (c.set_count > 0) preset_set_repeat_chain(p, c.set_count);
        if (c.set_count <= 0) {
            // Reading the count must not mark the preset as changed; only the sync that follows
            // may do so in these cases.
            EXPECT_EQ(p->changed, 0) << c.name;
        }
        EXPECT_EQ(repeat_chain_sync(p), 1) << c.name;
        EXPECT_EQ(p->changed, c.changed) << c.name;
        // No case expects -5, so a missing line can't pass for a stored count.
        EXPECT_EQ(preset_get_int(p, "Repeat_Chain", -5), c.stored) << c.name;
    }
    // A chain keeps its count in its first child.
    Doc doc;
    Preset *chain = doc.chain({{"\"A=1\"\r\n"}, {"\"B=2\"\r\n"}});
    ASSERT_NE(chain, nullptr);
    // The count is set on the container but must land in the first child alone. The second child
    // and the container itself get no Repeat_Chain line.
    preset_set_repeat_chain(chain, 3);
    EXPECT_EQ(repeat_chain_sync(chain), 1);
    EXPECT_EQ(preset_get_int(preset_child(chain, 0), "Repeat_Chain", -5), 3);
    EXPECT_EQ(preset_find(preset_child(chain, 1), "Repeat_Chain", 0), nullptr);
    EXPECT_EQ(preset_find(chain, "Repeat_Chain", 0), nullptr);
}

TEST(WriterSave, ChainWritesOneBlockPerChild) {
    TempDir dir;
    Doc doc;
    Preset *one = doc.chain({{"\"PresetName=One\"\r\n", "\"Out1_Amplitude=2\"\r\n"}});
    ASSERT_NE(one, nullptr);
    std::string path = dir.file("one.txt");
    ASSERT_EQ(preset_save(one, path.c_str()), 1) << doc.messages();
    EXPECT_EQ(read_file(path),
              "\"[Preset]\"\r\n\"PresetName=One\"\r\n\"Repeat_Chain=1\"\r\n\"Out1_Amplitude=2\"\r\n"
              "\"[/Preset]\"\r\n");
    // A successful save makes the target the preset's own path.
    EXPECT_STREQ(one->path, path.c_str());
    Preset *back = doc.load(path);
    ASSERT_NE(back, nullptr) << doc.messages();
    // A chain with one child is written as a single block, and such a file loads as a plain
    // preset, so the container does not survive the round trip.
    EXPECT_EQ(preset_is_container(back), 0);

    Preset *two = doc.chain({{"\"PresetName=A\"\r\n"}, {"\"PresetName=B\"\r\n"}});
    ASSERT_NE(two, nullptr);
    // A container's values have no place in the file, since only the children's blocks are
    // written. This 9 would show up in the text compared below if they did.
    ASSERT_EQ(preset_set_int(two, "Out1_Amplitude", 9), 1);   // the container's own: not written
    ASSERT_EQ(preset_save(two, path.c_str()), 1) << doc.messages();
    EXPECT_EQ(read_file(path),
              "\"[Preset]\"\r\n\"PresetName=A\"\r\n\"Repeat_Chain=1\"\r\n\"[/Preset]\"\r\n"
              "\"[Preset]\"\r\n\"PresetName=B\"\r\n\"[/Preset]\"\r\n");
    back = doc.load(path);
    ASSERT_NE(back, nullptr) << doc.messages();
    EXPECT_EQ(preset_child_count(back), 2);
}

TEST(WriterSave, RoundTripKeepsEveryValue) {
    TempDir dir;
    // The file has no [Preset] markers, yet it must load, and each line tests a different form
    // that the writer has to bring into the one quoted form with CR LF.
    std::string source = dir.write("source.txt",
        "\"PresetName=Round\"\r\n"
        "Out1_Amplitude=5\r\n"                        // unquoted
        "\"Out2_Amplitude=2.5\"\n"                    // LF only
        "  \t\"Duty_Cycle=50\"\r\n"                   // leading blanks
        "\"Text20=7\"\r\n"                            // legacy name of Out1_Amplitude
        "\"Loaded_Programs=P1,P2\"\r\n"
        "\"Loaded_Frequencies=10=60,20-30=120\"\r\n"
        "\"Zeta=\"\r\n"                               // empty value
        "\"Alpha2=x=y\"\r\n"
        "\"Custom=1\"\r\n\"Custom=2\"\r\n"            // two lines of one key
        "\"Preset_Notes=first line\r\nsecond line\"\r\n"
        "\"List5=gone\"\r\n"
        "\"Schedule_Run_For=3\"");                    // closing quote, no line end
    Doc doc;
    Preset *first = doc.load(source);
    ASSERT_NE(first, nullptr) << doc.messages();
    std::string copy = dir.file("copy.txt");
    ASSERT_EQ(preset_save(first, copy.c_str()), 1) << doc.messages();
    Preset *second = doc.load(copy);
    ASSERT_NE(second, nullptr) << doc.messages();

    // The values are listed after the save, so a Repeat_Chain value stored by the save is counted
    // on both sides.
    PtrArray *values = preset_all_values(first);
    ASSERT_NE(values, nullptr);
    int32_t kept = 0;
    for (int32_t i = 0; i < parray_count(values); i++) {
        PresetValue *value = (PresetValue *)parray_get(values, i);
        PresetValue *again = preset_find(second, value->key, 0);
        if (strcmp(value->key, "List5") == 0) {
            EXPECT_EQ(again, nullptr);
            continue;
        }
        ASSERT_NE(again, nullptr) << value->key;
        // Texts are compared rather than raw lines, because quotes and line ends are made uniform
        // by the save.
        EXPECT_EQ(line_texts(again), line_texts(value)) << value->key;
        kept++;
    }
    parray_free(values);
    PtrArray *back = preset_all_values(second);
    // Equal counts show that the copy has no extra keys; the loop above can only show that none is
    // missing.
    EXPECT_EQ(parray_count(back), kept);
    parray_free(back);
    EXPECT_EQ(preset_get_int(second, "Out1_Amplitude", 0), 7);
    EXPECT_EQ(line_texts(preset_find(second, "Custom", 0)), (std::vector<std::string>{"1", "2"}));
    EXPECT_EQ(line_texts(preset_find(second, "Alpha2", 0)), std::vector<std::string>{"x=y"});
    EXPECT_EQ(texts_of(preset_find(second, "Preset_Notes", 0)), "first line\r\nsecond line");
}

// The setup and the message are functions because the paths depend on a temporary folder made anew
// for each case.
struct FailCase {
    const char *name;
    // Makes the target and whatever stands in its way; returns the target.
    std::function<std::string(const TempDir &)> setup;
    std::function<std::string(const std::string &)> message;   // expected start of the report
    // Name under the target of the file that must still hold "old", or null.
    // (A read-only target has a test of its own, which also runs as root.)
    const char *kept;
};

TEST(WriterSave, FailuresKeepTheOldFileAndLeaveNoTemporary) {
    const FailCase cases[] = {
        {"target is a directory holding a file",
         [](const TempDir &dir) {
             // The first case fails when the finished temporary is to take the target's place, so
             // the temporary has to be removed again. The second fails earlier, when the temporary
             // is opened, and its report therefore names the .tmp path.
             std::string path = dir.make_dir("folder");
             dir.write("folder/inside.txt", "old");
             return path;
         },
         [](const std::string &path) { return "Unable to save " + path + ": " + errno_text(EISDIR); },
         "/inside.txt"},
        {"directory of the target missing",
         [](const TempDir &dir) { return dir.file("missing/target.txt"); },
         [](const std::string &path) { return "Unable to open " + path + ".tmp: " + errno_text(ENOENT); },
         nullptr},
    };
    for (const FailCase &c : cases) {
        TempDir dir;
        std::string path = c.setup(dir);
        std::vector<std::string> before = dir_entries(dir.path);
        Doc doc;
        Preset *p = doc.single({"\"PresetName=New\"\r\n"});
        ASSERT_NE(p, nullptr);
        // The exact comparison below also checks that older text does not stay in front of the
        // report.
        msg_append(objman_messages(doc.objman), "earlier text ");
        EXPECT_EQ(preset_save(p, path.c_str()), 0) << c.name;
        EXPECT_EQ(doc.messages(), c.message(path)) << c.name;
        // The same entries as before the save mean that no temporary was left behind.
        EXPECT_EQ(dir_entries(dir.path), before) << c.name;
        if (c.kept) {
            EXPECT_EQ(read_file(path + c.kept), "old") << c.name;
        }
        // A failed save must not take over the new path.
        EXPECT_STREQ(p->path, "") << c.name;
    }
}

TEST(WriterSave, EmptyChainIsRefusedBeforeAnythingIsWritten) {
    TempDir dir;
    std::string path = dir.write("chain.txt", "old chain");
    Doc doc;
    // An empty list gives a valid container with no children. Writing it would replace the old
    // file with one that has no blocks, so the save has to refuse it up front.
    PtrArray *none = parray_new_ptrs(0);
    Preset *chain = preset_new(none, "", nullptr, 1, doc.objman, nullptr);
    ASSERT_NE(chain, nullptr);
    preset_adopt_lines(chain);
    EXPECT_EQ(preset_save(chain, path.c_str()), 0);
    EXPECT_EQ(doc.messages(), "Unable to save " + path + ": the chain holds no presets");
    EXPECT_EQ(read_file(path), "old chain");
    EXPECT_EQ(dir_entries(dir.path), std::vector<std::string>{"chain.txt"});
}

TEST(WriterSave, LongPathNamesItsOwnTemporary) {
    TempDir dir;
    std::string nested;   // below dir
    // Four names of 200 characters and three slashes make 803 characters. Together with the file
    // name of 250 this passes 1024, while no single name goes over the usual limit of 255, even
    // with .tmp added.
    for (int i = 0; i < 4; i++) nested += (i ? "/" : "") + std::string(200, (char)('a' + i));
    if (plat_check_path(dir.file(nested + "/" + std::string(250, 'p') + ".tmp").c_str()) != 0)
        GTEST_SKIP() << "paths of 1024 characters are past this platform's limit (PathPastTheLimit covers it)";
    // Folders are made one level at a time: the prefixes are 200, 401, 602 and 803 characters
    // long, each ending just before the next slash.
    for (int i = 0, at = 0; i < 4; i++, at += 201) ASSERT_EQ(dir.make_dir(nested.substr(0, at + 200)), dir.file(nested.substr(0, at + 200)));
    const std::string path = dir.file(nested);
    const std::string name(250, 'p');
    std::string target = path + "/" + name;
    ASSERT_GT(target.size(), 1024u);
    // The file that a temporary name cut to 1023 characters would be.
    size_t cut = 1023 - (path.size() + 1);
    // With a cut as long as the name, the bystander would be the target itself. A path too long
    // for the subtraction wraps to a huge size_t and stops here as well.
    ASSERT_LT(cut, name.size());
    const std::string bystander = name.substr(0, cut);
    dir.write(nested + "/" + bystander, "bystander");
    dir.write(nested + "/" + name, "old");
    Doc doc;
    Preset *p = doc.single({"\"PresetName=Deep\"\r\n"});
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(preset_save(p, target.c_str()), 1) << doc.messages();
    EXPECT_EQ(read_file(target), "\"[Preset]\"\r\n\"PresetName=Deep\"\r\n\"Repeat_Chain=1\"\r\n\"[/Preset]\"\r\n");
    EXPECT_EQ(read_file(path + "/" + bystander), "bystander");
    std::vector<std::string> names = dir_entries(path);
    // The bystander's name is the beginning of the target's, so it sorts first. The full list also
    // shows that no temporary remains.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{bystander, name}));
}

// Past the platform's limit on paths (Windows: MAX_PATH) a save is refused
// before any file is made; within it, the same folder takes the save.
TEST(WriterSave, PathPastTheLimitIsRefusedUpFront) {
    TempDir dir;
    std::string folder = dir.make_dir(std::string(100, 'f'));
    std::string within = folder + "/short.txt";
    std::string past = folder + "/" + std::string(200, 'n') + ".txt";
    // The check is made on the name with .tmp added, since the temporary has the longest path that
    // a save needs.
    ASSERT_EQ(plat_check_path((within + ".tmp").c_str()), 0);
    // Cleared first, so that the ENAMETOOLONG seen below must come from this call.
    errno = 0;
    int refused = plat_check_path((past + ".tmp").c_str());
    EXPECT_EQ(refused != 0, kOnWindows);
    if (refused) {
        EXPECT_EQ(errno, ENAMETOOLONG);
    }

    Doc doc;
    Preset *p = doc.single({"\"PresetName=Long\"\r\n"});
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(preset_save(p, within.c_str()), 1) << doc.messages();
    // Where the check lets the long path through, the save has to succeed too, so the test holds
    // the check and the save to the same answer.
    EXPECT_EQ(preset_save(p, past.c_str()), refused ? 0 : 1);
    if (refused) {
        EXPECT_EQ(doc.messages(), "Unable to save " + past + ": " + errno_text(ENAMETOOLONG));
        EXPECT_EQ(dir_entries(folder), std::vector<std::string>{"short.txt"});
    }
}

// Windows will not replace a file another program holds open: the save
// fails with the system's reason and leaves the file and the folder as they
// were. POSIX replaces it; the holder keeps reading the old file.
TEST(WriterSave, TargetHeldOpenIsReplacedOrKept) {
    TempDir dir;
    std::string path = dir.write("held.txt", "old");
    // The file is opened before the save but first read after it. Reading earlier could fill the
    // stdio buffer and hide a change to the file beneath it.
    FILE *holder = fopen(path.c_str(), "rb");
    ASSERT_NE(holder, nullptr);
    Doc doc;
    Preset *p = doc.single({"\"PresetName=New\"\r\n"});
    ASSERT_NE(p, nullptr);
    int saved = preset_save(p, path.c_str());
    EXPECT_EQ(saved, kOnWindows ? 0 : 1) << doc.messages();
    if (saved) {
        EXPECT_NE(read_file(path).find("PresetName=New"), std::string::npos);
    } else {
        EXPECT_EQ(doc.messages(), "Unable to save " + path + ": " + errno_text(EACCES));
        EXPECT_EQ(read_file(path), "old");
    }
    EXPECT_EQ(dir_entries(dir.path), std::vector<std::string>{"held.txt"});
    // The array starts as zeros and three bytes are read, so the fourth ends the string.
    char first[4] = "";
    EXPECT_EQ(fread(first, 1, 3, holder), 3u);   // the holder still reads the old text
    EXPECT_STREQ(first, "old");
    fclose(holder);
}

TEST(WriterSave, ExhaustedMemoryAtAnyStepKeepsTheOldFile) {
    TempDir dir;
    std::string path = dir.file("target.txt");
    const std::string old_text = "\"[Preset]\"\r\n\"PresetName=Old\"\r\n\"[/Preset]\"\r\n";
    const std::string new_text =
        "\"[Preset]\"\r\n\"PresetName=A\"\r\n\"Repeat_Chain=1\"\r\n\"Out1_Amplitude=4\"\r\n\"[/Preset]\"\r\n"
        "\"[Preset]\"\r\n\"PresetName=B\"\r\n\"Preset_Notes=x\r\ny\"\r\n\"[/Preset]\"\r\n";
    // Each pass moves the injected failure one allocation further. If a clean save makes 40 calls,
    // passes 0 to 39 aim at a step within it and pass 40 ends the loop.
    for (long n = 0;; n++) {
        // An earlier pass may already have replaced the file, so the old text is put back each
        // time.
        dir.write("target.txt", old_text);
        Doc doc;
        Preset *p = doc.chain({{"\"PresetName=A\"\r\n", "\"Out1_Amplitude=4\"\r\n"},
                               {"\"PresetName=B\"\r\n", "x\r\n", "y\r\n"}});
        ASSERT_NE(p, nullptr);
        long calls = mem_alloc_calls();
        // Armed only after the chain is built, so the failure hits the save and not the setup. It
        // is switched off straight after the save for the same reason.
        mem_fail_after(n);
        int ok = preset_save(p, path.c_str());
        mem_fail_after(-1);
        long used = mem_alloc_calls() - calls;
        EXPECT_EQ(dir_entries(dir.path), std::vector<std::string>{"target.txt"}) << n;
        if (ok) {
            EXPECT_EQ(read_file(path), new_text) << n;
            if (n >= used) break;   // the injected failure was never reached
            // A save may get through in spite of a failed allocation. That pass counts as a
            // success, but the later steps still have to be tried.
            continue;
        }
        // Only taking the new path into the pool comes after the file was replaced.
        std::string now = read_file(path);
        // Even with memory exhausted, a failed save has to leave a report.
        EXPECT_NE(doc.messages(), "") << n;
        if (now == new_text) {
            EXPECT_EQ(doc.messages(), "Out of memory") << n;
        } else {
            EXPECT_EQ(now, old_text) << n << ": " << doc.messages();
        }
        ASSERT_LT(n, 100000) << "save never succeeded";
    }
}

TEST(WriterErrors, FailedWriteReportsAndLeavesTheFileOpen) {
    TempDir dir;
    std::string path = dir.write("readonly.txt", "");
    Doc doc;
    Preset *p = doc.single({"\"PresetName=X\"\r\n"});
    ASSERT_NE(p, nullptr);
    // Opened for reading only, so the stream refuses the write with EBADF, whatever rights the
    // user has.
    FILE *file = fopen(path.c_str(), "rb");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(preset_write_file_block(p, file), 0);
    EXPECT_EQ(doc.messages(), "Write error: " + errno_text(EBADF));
    // Still open and the caller's to close (msvcrt's fclose reports the
    // refused write once more, glibc's does not).
    int closed = fclose(file);
    EXPECT_TRUE(closed == 0 || kOnWindows) << closed;

    // A memory stream that cannot grow fails the same way, at any write.
    for (long n = 0; n < 50; n++) {
        // The report of the file test or of an earlier pass would otherwise satisfy the check
        // below.
        msg_clear(objman_messages(doc.objman));
        MessageArea *area = msg_new();
        CharStream *stream = stream_on_memory(area);
        // The area and the stream exist before the failure is armed, so what fails is the growth
        // of the area or an allocation in the writer. The same preset is used in every pass and
        // must stay usable after a failed write.
        mem_fail_after(n);
        int ok = preset_write_block(p, stream);
        mem_fail_after(-1);
        stream_free(stream);
        msg_free(area);
        // The first write that succeeds ends the loop.
        if (ok) break;
        std::string text = doc.messages();
        // Searching backwards from position 0 can only match at the start, so this tests for a
        // prefix. Either report will do, as it depends on which allocation failed.
        EXPECT_TRUE(text.rfind("Write error: ", 0) == 0 || text == "Out of memory") << n << ": " << text;
    }
}

}  // namespace
