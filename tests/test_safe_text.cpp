// Text a host passes to a setter (what its user typed) becomes a value and
// nothing else: no CR, LF or double quote in a one-line field can end its
// line and turn into other settings or block markers, and a notes line can
// never read back as a setting. What a getter gives right after the set is
// what it gives after a save and a reopen.
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "core/msg.h"
#include "core/mem.h"
#include "core/stream.h"
#include "freqpreset.h"
#include "preset/objman.h"
#include "preset/preset.h"
#include "preset/writer.h"
#include "test_support.h"

namespace {

struct TextField {
    const char *key;
    const char *(*at)(Document *, int);
    int (*set)(Document *, const char *, const int *, int);
};

// Rows of other kinds are passed over by overload: only a text row has
// getters and setters of these types.
template <typename At, typename Set>
void add_text_field(std::vector<TextField> &, const char *, At, Set) {}
void add_text_field(std::vector<TextField> &fields, const char *key, const char *(*at)(Document *, int),
                    int (*set)(Document *, const char *, const int *, int)) {
    // The notes have rules of their own.
    if (strcmp(key, "Preset_Notes") != 0) fields.push_back({key, at, set});
}

// Every one-line text field of the table.
std::vector<TextField> one_line_fields() {
    std::vector<TextField> fields;
#define FP_FIELD(cur, at, ch, set, key, kind, def, special) add_text_field(fields, key, &at, &set);
#include "doc/field_table.def"
#undef FP_FIELD
    return fields;
}

const std::string CHAIN = chain_text({{"PresetName=A", "Out1_Amplitude=3"}, {"PresetName=B", "Out1_Amplitude=3"}});

// Saves h's document to path and opens it again in a new handle.
void reopen(DocHandle &h, const std::string &path, DocHandle &again) {
    ASSERT_EQ(doc_saveas(h.doc, path.c_str(), h.status, sizeof h.status, nullptr, 0), 1) << h.status;
    ASSERT_EQ(again.open(path), 1) << again.status;
}

TEST(SafeText, EveryOneLineSetterStoresAValueThatReadsBackAsItself) {
    struct Case {
        const char *given, *stored;
    };
    const Case cases[] = {
        {"a\r\nOut1_Amplitude=9", "a  Out1_Amplitude=9"},
        {"y\"Out1_Amplitude=9", "y'Out1_Amplitude=9"},
        {"z\r\n[/Preset]\r\n[Preset]\r\nOut1_Amplitude=9", "z  [/Preset]  [Preset]  Out1_Amplitude=9"},
        {"lone\rcr\nlf\"", "lone cr lf'"},
        {"\"Out1_Amplitude=9\"", "'Out1_Amplitude=9'"},
        {"plain = text, kept", "plain = text, kept"},
    };
    const std::vector<TextField> fields = one_line_fields();
    ASSERT_GE(fields.size(), 10u);
    TempDir dir;
    const std::string source = dir.write("chain.txt", CHAIN);
    const int second[] = {1};
    for (const TextField &f : fields) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(f.key) + " <- " + c.given);
            DocHandle h;
            ASSERT_EQ(h.open(source), 1) << h.status;
            ASSERT_EQ(f.set(h.doc, c.given, second, 1), 1);
            ASSERT_NE(f.at(h.doc, 1), nullptr);
            EXPECT_STREQ(f.at(h.doc, 1), c.stored);
            DocHandle again;
            reopen(h, dir.file("saved.txt"), again);
            EXPECT_EQ(doc_childrencount(again.doc), 2);
            ASSERT_NE(f.at(again.doc, 1), nullptr);
            EXPECT_STREQ(f.at(again.doc, 1), c.stored);
            EXPECT_EQ(doc_amplitudeat(again.doc, 1), 3.0);
            EXPECT_EQ(doc_amplitudeat(again.doc, 0), 3.0);
        }
    }
}

TEST(SafeText, ASinglePresetStaysOneWhateverItsNameHolds) {
    TempDir dir;
    DocHandle h;
    ASSERT_EQ(h.open(dir.write("one.txt", preset_text({"PresetName=One", "Out1_Amplitude=3"}))), 1) << h.status;
    ASSERT_EQ(doc_setname(h.doc, "z\r\n[/Preset]\r\n[Preset]\r\nOut1_Amplitude=9", nullptr, 0), 1);
    DocHandle again;
    reopen(h, dir.file("saved.txt"), again);
    EXPECT_EQ(doc_childrencount(again.doc), 0);
    EXPECT_STREQ(doc_name(again.doc), "z  [/Preset]  [Preset]  Out1_Amplitude=9");
    EXPECT_EQ(doc_amplitude(again.doc), 3.0);
}

TEST(SafeText, NotesKeepTheirLinesAndNeverBecomeASetting) {
    struct Case {
        const char *given, *stored;
    };
    const Case cases[] = {
        {"Tried before:\r\nOut1_Amplitude=9 was too strong", "Tried before:\r\n Out1_Amplitude=9 was too strong"},
        // A quote is the apostrophe the file gives back, also where it would
        // hide the key from a first look.
        {"say \"hi\"\r\n\"Out1_Amplitude=9", "say 'hi'\r\n 'Out1_Amplitude=9"},
        {"a\nPreset_Notes=b\r\n\r\nDuty_Cycle=10\r\n", "a\n Preset_Notes=b\r\n\r\n Duty_Cycle=10\r\n"},
        // Only a known key at the start of a line is a setting.
        {"Out1_Amplitude=9 first\r\nnot a key=1\r\n  Out1_Amplitude=9", "Out1_Amplitude=9 first\r\nnot a key=1\r\n  Out1_Amplitude=9"},
    };
    TempDir dir;
    const std::string source = dir.write("one.txt", preset_text({"PresetName=One", "Out1_Amplitude=3", "Duty_Cycle=40"}));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.given);
        DocHandle h;
        ASSERT_EQ(h.open(source), 1) << h.status;
        ASSERT_EQ(doc_setcomment(h.doc, c.given, nullptr, 0), 1);
        EXPECT_STREQ(doc_comment(h.doc), c.stored);
        DocHandle again;
        reopen(h, dir.file("saved.txt"), again);
        EXPECT_STREQ(doc_comment(again.doc), c.stored);
        EXPECT_EQ(doc_amplitude(again.doc), 3.0);
        EXPECT_EQ(doc_duty(again.doc), 40.0);
    }
}

// Notes that reach the writer another way (a template, a merge job's
// gathered notes) are written so that they read back as notes too.
TEST(SafeText, TheWriterKeepsAnyNotesLineFromReadingAsASetting) {
    ObjMan *objman = preset_objman_new();
    PtrArray *lines = parray_new_ptrs(0);
    parray_add(lines, objman_intern(objman, "\"PresetName=N\"\r\n"));
    parray_add(lines, objman_intern(objman, "\"Out1_Amplitude=3\"\r\n"));
    Preset *p = preset_new(lines, "", nullptr, 0, objman, nullptr);
    ASSERT_NE(p, nullptr);
    preset_adopt_lines(p);
    ASSERT_EQ(preset_set_string(p, "Preset_Notes", "x\r\nOut1_Amplitude=9\r\n'Duty_Cycle=1"), 1);
    MessageArea *area = msg_new();
    CharStream *stream = stream_on_memory(area);
    ASSERT_EQ(preset_write_block(p, stream), 1);
    const std::string text = msg_text(area);
    stream_free(stream);
    msg_free(area);
    EXPECT_NE(text.find("\"Preset_Notes=x\r\n Out1_Amplitude=9\r\n 'Duty_Cycle=1\"\r\n"), std::string::npos) << text;
    objman_free(objman);

    TempDir dir;
    DocHandle back;
    ASSERT_EQ(back.open(dir.write("w.txt", text)), 1) << back.status;
    EXPECT_EQ(doc_amplitude(back.doc), 3.0);
    EXPECT_STREQ(doc_comment(back.doc), "x\r\n Out1_Amplitude=9\r\n 'Duty_Cycle=1");
}

// Out of memory while the safe copy or the step is made: the set fails and
// the Document is as it was.
TEST(SafeText, ExhaustedMemoryLeavesTheDocumentAsItWas) {
    TempDir dir;
    const std::string source = dir.write("one.txt", preset_text({"PresetName=One", "Schedule_Run_From=08:00"}));
    for (int notes = 0; notes < 2; notes++) {
        SCOPED_TRACE(notes ? "notes" : "one line");
        // Each allocation of the set fails in turn, until one run makes none fail.
        for (long n = 0;; n++) {
            SCOPED_TRACE("failing allocation " + std::to_string(n));
            DocHandle h;
            ASSERT_TRUE(h.open(source)) << h.status;
            const int before = appstate(h.doc).index;
            const long calls = mem_alloc_calls();
            mem_fail_after(n);
            int ok = notes ? doc_setcomment(h.doc, "a\r\nOut1_Amplitude=9", nullptr, 0)
                           : doc_setrunfrom(h.doc, "a\r\nOut1_Amplitude=9", nullptr, 0);
            const long used = mem_alloc_calls() - calls;
            mem_fail_after(-1);
            if (used <= n) {
                EXPECT_EQ(ok, 1);
                break;
            }
            EXPECT_EQ(ok, 0);
            EXPECT_EQ(appstate(h.doc).index, before);
            EXPECT_STREQ(doc_runfrom(h.doc), "08:00");
            EXPECT_EQ(doc_comment(h.doc), nullptr);
            ASSERT_LT(n, 1000);
        }
    }
}

TEST(SafeText, OneLineRuleInPlace) {
    struct Case {
        const char *given, *made;
    } cases[] = {{"", ""}, {"ok", "ok"}, {"\r\n\"", "  '"}, {"a\"b\"c\rd\ne", "a'b'c d e"}};
    for (const Case &c : cases) {
        std::string text = c.given;
        EXPECT_EQ(text_is_one_line(c.given), strcmp(c.given, c.made) == 0) << c.given;
        EXPECT_STREQ(text_make_one_line(&text[0]), c.made);
    }
}

}  // namespace
