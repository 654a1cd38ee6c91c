// Templates: reading template files, expanding $(name) references, and the
// notes a written preset gets from its template and variables.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "core/hash.h"
#include "core/msg.h"
#include "core/parray.h"
#include "core/stream.h"
#include "preset/objman.h"
#include "preset/preset.h"
#include "preset/template.h"
#include "preset/writer.h"
#include "test_support.h"

namespace {

// Owns the table for its whole life. Tests that also use a Doc declare this first, so C++ destroys
// the Doc before the variables that its presets were given.
struct Vars {
    HashTable *table = hash_new_strvals(0);
    Vars(std::initializer_list<std::pair<const char *, const char *>> entries) {
        for (auto &e : entries) hash_put(table, e.first, e.second);
    }
    ~Vars() { hash_free(table); }
    // A missing name comes back as a marker text, because a std::string must not be built from a
    // null pointer.
    std::string get(const char *name) {
        const char *value = (const char *)hash_get(table, name);
        return value ? value : "<absent>";
    }
};

// Freeing the object manager is the only cleanup here, so tests do not free the presets and
// interned lines they get from it.
struct Doc {
    ObjMan *objman = preset_objman_new();
    ~Doc() { objman_free(objman); }
    // Nothing is added to the texts, so each must bring its own quotes and line end. A null from
    // preset_new skips the adoption step and goes back for the test to assert on.
    Preset *single(std::initializer_list<const char *> texts, HashTable *variables) {
        PtrArray *lines = parray_new_ptrs(0);
        for (const char *text : texts) parray_add(lines, objman_intern(objman, text));
        Preset *p = preset_new(lines, "", variables, 0, objman, nullptr);
        if (p) preset_adopt_lines(p);
        return p;
    }
    std::string messages() { return msg_text(objman_messages(objman)); }
};

// Both the input and the result are passed by length, so zero bytes inside the text survive the
// trip. A null table is allowed.
std::string expand(HashTable *variables, const std::string &text, int add_terminator = 0) {
    TemplateContext context = {variables, "$(", ')'};
    MessageArea *out = msg_new();
    EXPECT_EQ(template_expand(&context, text.data(), (int32_t)text.size(), out, add_terminator), 1);
    std::string result(msg_text(out), (size_t)out->length);
    msg_free(out);
    return result;
}

// Gives the raw stored lines, quotes and line ends included. A preset without notes gives an empty
// vector.
std::vector<std::string> notes_lines(Preset *p) {
    std::vector<std::string> lines;
    PresetValue *notes = preset_find(p, "Preset_Notes", 0);
    if (notes)
        for (int32_t i = 0; i < parray_count(notes->lines); i++)
            lines.push_back((const char *)parray_get(notes->lines, i));
    return lines;
}

TEST(TemplateExpand, ReferencesReplacedByVariables) {
    // The two names sit on either side of the limit: one of exactly TEMPLATE_NAME_LIMIT characters
    // is still looked up, one character more is not.
    const std::string long_name(TEMPLATE_NAME_LIMIT, 'n');
    const std::string too_long(TEMPLATE_NAME_LIMIT + 1, 'n');
    // The too-long name is in the table on purpose: if the expansion looked it up after all, its
    // value would show in the result.
    Vars vars{{"start", "3"}, {"end", "9"}, {"Preset_Notes", "Hello"}, {"", "empty name"},
              {long_name.c_str(), "L"}, {too_long.c_str(), "too long"}, {"a b", "spaced"}};
    struct Case {
        std::string text, expected;
    };
    // In "$$(start))" the first dollar sign is plain text, "$(start)" becomes 3 and the last
    // parenthesis is plain text again, giving "$3)". In "$(x$(start)" the name is "x$(start",
    // which is unknown, so nothing is left.
    const Case cases[] = {
        {"Notes: $(Preset_Notes) -- day $(start) to $(end)", "Notes: Hello -- day 3 to 9"},
        {"A$(nothing)B", "AB"},                    // unknown name: nothing
        {"A$(Start)B", "AB"},                      // names are case-sensitive
        {"cost $(5", "cost $(5"},                  // no close: kept
        {"$(start) to $(", "3 to $("},
        {"$()", "empty name"},
        {"$(a b)", "spaced"},
        {"$(x$(start)", ""},                       // the name runs to the first close
        {"$$(start))", "$3)"},
        {"$(" + long_name + ")", "L"},
        // A name too long is no reference; the search goes on after its "$(".
        {"$(" + too_long + ") $(end)", "$(" + too_long + ") 9"},
        {"no references", "no references"},
        {"", ""},
        {std::string("a\0$(end)b", 9), std::string("a\0" "9b", 4)},   // bytes, not a string
    };
    for (const Case &c : cases) EXPECT_EQ(expand(vars.table, c.text), c.expected) << c.text.substr(0, 40);

    // Only length bytes are read; the terminator is one more byte.
    TemplateContext context = {vars.table, "$(", ')'};
    MessageArea *out = msg_new();
    // The length 6 covers "$(end)" alone, so "$(start)" must not be expanded. The result is "9"
    // plus a zero byte, and that byte counts in the length, which is then 2.
    ASSERT_EQ(template_expand(&context, "$(end)$(start)", 6, out, 1), 1);
    EXPECT_EQ(std::string(msg_text(out), (size_t)out->length), std::string("9\0", 2));
    msg_free(out);
    // Without a table every name is unknown, so the reference vanishes and the text around it
    // stays.
    EXPECT_EQ(expand(nullptr, "x$(end)y"), "xy");
}

TEST(TemplateRead, WholeFileInPiecesAndFailures) {
    TempDir dir;
    Doc doc;
    Preset *p = doc.single({"\"A=1\"\r\n"}, nullptr);
    ASSERT_NE(p, nullptr);

    // Longer than a piece, with and without line ends.
    std::string big(TEMPLATE_PIECE_SIZE * 2 + 17, 'x');
    // A lone LF and a lone CR must come back unchanged, which shows that the file is read as bytes
    // with no line end conversion.
    big[5] = '\n';
    big[TEMPLATE_PIECE_SIZE + 3] = '\r';
    std::string path = dir.write("big.tpl", big);
    MessageArea *area = msg_new();
    // Text already in the area must stay in front of what is read.
    msg_append(area, "kept ");
    EXPECT_EQ(template_read(p, &area, path.c_str()), 1);
    EXPECT_EQ(std::string(msg_text(area), (size_t)area->length), "kept " + big);
    msg_free(area);

    struct Case {
        const char *name;
        std::string path;   // "<null>" for a null path
        int result;
        // A failed read can still leave a new area behind, and the caller has to free it.
        bool area_made;
        std::string message;
    };
    std::string missing = dir.file("missing.tpl");
    std::string folder = dir.make_dir("folder");
    const Case cases[] = {
        {"null path", "<null>", 1, false, ""},
        {"empty path", "", 1, false, ""},
        {"missing file", missing, 0, true, "Unable to open template file " + missing},
        // A folder opens on POSIX and fails at the first read; Windows
        // refuses to open it.
        {"folder", folder, 0, true,
         kOnWindows ? "Unable to open template file " + folder : std::string("Error reading template: ") + strerror(EISDIR)},
    };
    for (const Case &c : cases) {
        // All cases share one Doc, so a message from the case before would otherwise be compared
        // again.
        msg_clear(objman_messages(doc.objman));
        MessageArea *made = nullptr;
        const char *arg = c.path == "<null>" ? nullptr : c.path.c_str();
        EXPECT_EQ(template_read(p, &made, arg), c.result) << c.name;
        EXPECT_EQ(made != nullptr, c.area_made) << c.name;
        EXPECT_EQ(doc.messages(), c.message) << c.name;
        msg_free(made);
    }
}

TEST(TemplateNotes, RebuiltFromTheTemplateAtEachWrite) {
    TempDir dir;
    std::string tpl = dir.write("notes.tpl", "Notes: $(Preset_Notes) -- day $(start) to $(end)");
    Vars vars{{"start", "3"}, {"end", "9"}, {"template", tpl.c_str()}};
    Doc doc;
    Preset *p = doc.single({"\"PresetName=T\"\r\n", "\"Preset_Notes=Hello\"\r\n"}, vars.table);
    ASSERT_NE(p, nullptr);
    // The test reads this same table afterwards to see what the expansion stored under
    // Preset_Notes.
    ASSERT_EQ(preset_set_variables(p, vars.table), 1);

    ASSERT_EQ(template_expand_notes(p), 1) << doc.messages();
    EXPECT_EQ(notes_lines(p), std::vector<std::string>{"\"Preset_Notes=Notes: Hello -- day 3 to 9\"\r\n"});
    // The variable keeps the text that went into the expansion, not the expanded result, and the
    // rebuilt notes do not mark the preset as changed.
    EXPECT_EQ(vars.get("Preset_Notes"), "Hello");
    EXPECT_EQ(p->changed, 0);

    // The writer expands again: the variable now holds the last notes.
    MessageArea *area = msg_new();
    CharStream *stream = stream_on_memory(area);
    ASSERT_EQ(preset_write_values(p, stream), 1) << doc.messages();
    EXPECT_EQ(std::string(msg_text(area)),
              "\"PresetName=T\"\r\n\"Preset_Notes=Notes: Notes: Hello -- day 3 to 9 -- day 3 to 9\"\r\n");
    // The variable is one step behind the notes: the second expansion took the result of the first
    // as its input, so the template text is now nested once.
    EXPECT_EQ(vars.get("Preset_Notes"), "Notes: Hello -- day 3 to 9");
    stream_free(stream);
    msg_free(area);
}

TEST(TemplateNotes, NotesOfSeveralLinesOrNoneAndFailures) {
    TempDir dir;
    std::string tpl = dir.write("wrap.tpl", "[$(Preset_Notes)]");
    struct Case {
        const char *name;
        std::initializer_list<const char *> lines;
        const char *expected;
    };
    // The LF inside the first line comes out as CR LF, while nothing is put between "two" and
    // "three". A preset without notes gets a notes value from the template alone.
    const Case cases[] = {
        {"lines joined with CR LF", {"\"Preset_Notes=one\ntwo\"\r\n", "\"Preset_Notes=three\"\r\n"},
         "\"Preset_Notes=[one\r\ntwothree]\"\r\n"},
        {"no notes", {"\"A=1\"\r\n"}, "\"Preset_Notes=[]\"\r\n"},
    };
    for (const Case &c : cases) {
        // The expansion writes Preset_Notes into the table, so each case needs a fresh one.
        Vars vars{{"template", tpl.c_str()}};
        Doc doc;
        Preset *p = doc.single(c.lines, vars.table);
        ASSERT_NE(p, nullptr);
        preset_set_variables(p, vars.table);
        ASSERT_EQ(template_expand_notes(p), 1) << c.name << ": " << doc.messages();
        EXPECT_EQ(notes_lines(p), std::vector<std::string>{c.expected}) << c.name;
    }

    // A template that cannot be read fails the write and leaves the notes alone.
    struct Failure {
        const char *name;
        std::string path;
        std::string message;
    };
    std::string missing = dir.file("absent.tpl");
    // A template variable that is present but empty also fails the write, though without a
    // message.
    const Failure failures[] = {
        {"missing template", missing, "Unable to open template file " + missing},
        {"empty template path", "", ""},
    };
    for (const Failure &f : failures) {
        Vars vars{{"template", f.path.c_str()}};
        Doc doc;
        Preset *p = doc.single({"\"Preset_Notes=Keep\"\r\n"}, vars.table);
        ASSERT_NE(p, nullptr);
        preset_set_variables(p, vars.table);
        MessageArea *area = msg_new();
        CharStream *stream = stream_on_memory(area);
        EXPECT_EQ(preset_write_block(p, stream), 0) << f.name;
        EXPECT_EQ(doc.messages(), f.message) << f.name;
        // The old notes must still be there word for word, so a failed write loses no text.
        EXPECT_EQ(notes_lines(p), std::vector<std::string>{"\"Preset_Notes=Keep\"\r\n"}) << f.name;
        stream_free(stream);
        msg_free(area);
    }
}

}  // namespace
