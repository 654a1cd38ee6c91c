// Preset store: lines filed by key, typed reads of the last line, canonical
// sets, selections of children, names, repeat counts, base presets (with
// loops and unusable bases) and loading.
#include <gtest/gtest.h>

#include <math.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <chrono>
#include <initializer_list>
#include <string>
#include <vector>

#include "core/hash.h"
#include "core/mem.h"
#include "core/msg.h"
#include "core/parray.h"
#include "core/pool.h"
#include "preset/keys.h"
#include "preset/objman.h"
#include "preset/preset.h"
#include "preset/reader.h"
#include "test_support.h"

namespace {

// Wraps a line in quotes and ends it with CR LF: quoted("A=1") gives "A=1" in quotes plus the line
// end. Lines written by the set functions are compared against this same form.
std::string quoted(const std::string &line) { return "\"" + line + "\"\r\n"; }

std::string base_dir_of_fixtures() { return std::string(FP_TEST_DATA) + "/store_base/"; }

// The search resumes one character after the start of the last match, so overlapping matches count
// too: "nnn" is found twice in "nnnn". The messages counted below begin with distinct words, so
// there each hit is one message.
size_t count_of(const std::string &text, const std::string &piece) {
    size_t n = 0;
    for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) n++;
    return n;
}

// Each test gets a fresh fixture object and with it a fresh manager, so pooled strings, loaded
// bases and messages from one test cannot show up in another.
class PresetStore : public testing::Test {
protected:
    ObjMan *objman = preset_objman_new();
    // The presets that single() and container() return are not freed by the tests; they stay with
    // the manager and go when it does. A test that freed one itself would first have to take it
    // out of the manager, as the last but one test does.
    ~PresetStore() override { objman_free(objman); }

    // A line list of pooled lines, as the reader makes it.
    PtrArray *list(std::initializer_list<std::string> lines) {
        PtrArray *result = parray_new_ptrs(0);
        // The list stores the pooled pointer, not a copy of its own, so equal lines in different
        // presets share one address and the list must not outlive the manager's pool.
        for (const std::string &line : lines) parray_add(result, objman_intern(objman, line.c_str()));
        return result;
    }
    // Builds a preset from one flat line list. The defaults give it no path and no base directory,
    // so a Base_Preset line has no effect unless the caller passes a directory.
    Preset *single(std::initializer_list<std::string> lines, const char *path = "",
                   const char *base_dir = nullptr) {
        Preset *preset = preset_new(list(lines), path, nullptr, 0, objman, base_dir);
        // Hands the line list to the preset that was built from it. From here on the caller must
        // neither free the list nor adopt it for a second preset.
        preset_adopt_lines(preset);
        return preset;
    }
    // Builds a container from a list of line lists, one inner list per child; the 1 passed to
    // preset_new says that the outer list holds lists, not lines. The fixed path "chain.txt"
    // matters to the tests that expect the name "chain" and that path on the children.
    Preset *container(std::initializer_list<std::initializer_list<std::string>> blocks) {
        PtrArray *lists = parray_new_ptrs(0);
        for (auto &block : blocks) parray_add(lists, list(block));
        Preset *preset = preset_new(lists, "chain.txt", nullptr, 1, objman, nullptr);
        preset_adopt_lines(preset);
        return preset;
    }
    std::string messages() { return msg_text(objman_messages(objman)); }
    // Takes the entry at count - 1, so the value must have at least one line; an empty list would
    // ask for index -1.
    static std::string last_line(PresetValue *value) {
        return static_cast<const char *>(parray_get(value->lines, parray_count(value->lines) - 1));
    }
};

}  // namespace

TEST_F(PresetStore, LineKeys) {
    struct Case {
        const char *line;
        const char *key;
    } cases[] = {
        {"\"Out1_Amplitude=5\"\r\n", "Out1_Amplitude"},
        {"Out1_Amplitude=5", "Out1_Amplitude"},
        {"\"Name=x=y\"", "Name"},
        {"\"=5\"", ""},
        {"\"\"Twice=1", "\"Twice"},   // only one quote is skipped
        {"a continuation line\r\n", "Preset_Notes"},
    };
    // The expected keys show the rule: skip one leading quote, then take everything up to the
    // first "=". A line with "=" right at the start has the empty key, and a line without any "="
    // belongs to Preset_Notes.
    for (const Case &c : cases) {
        char key[KEY_LIMIT];
        line_key(c.line, key, sizeof key);
        EXPECT_STREQ(key, c.key) << c.line;
    }
    // An overlong key is cut, not refused: 2000 characters go in and KEY_LIMIT - 1 come out,
    // leaving room for the terminator.
    std::string long_key(2000, 'k');
    char key[KEY_LIMIT];
    line_key(("\"" + long_key + "=1\"").c_str(), key, sizeof key);
    EXPECT_EQ(std::string(key), long_key.substr(0, KEY_LIMIT - 1));
}

TEST_F(PresetStore, TypedReadsUseTheLastLine) {
    // One preset carries all the inputs: a repeated key, a second "=" in the text, missing quotes
    // or line end, numbers with blanks, trailing letters or too many digits, and a continuation
    // line that becomes the last line of Preset_Notes.
    Preset *preset = single({
        quoted("A=1"), quoted("A=2"),
        quoted("Name=x=y"), "Bare=x=y\r\n", "Open=x=y",
        quoted("Out1_Max_Freq=  42abc"), quoted("Out2_Max_Freq="),
        quoted("Wide=4294967297"), quoted("Minus=-1"), quoted("Top=2147483648"),
        quoted("Huge=99999999999999999999"),
        quoted("Gate_Hz_Option=true"), quoted("Out1_Sine=True"),
        quoted("Out1_Amplitude=4.25"),
        quoted("Preset_Notes=first"), "no equals sign here\r\n",
    });
    ASSERT_NE(preset, nullptr);
    EXPECT_EQ(preset->changed, 0);
    // Both A lines are kept in file order. The typed reads below look at the last of them, which
    // is why A reads as 2.
    EXPECT_EQ(parray_count(preset_find(preset, "A", 0)->lines), 2);

    struct Text {
        const char *key;
        const char *text;   // null: reads as missing text
    } texts[] = {
        {"A", "2"}, {"Name", "x=y"}, {"Bare", "x=y"}, {"Open", "x=y"},
        {"Out2_Max_Freq", ""}, {"Preset_Notes", nullptr}, {"Missing", nullptr},
    };
    for (const Text &t : texts) {
        // Missing text comes back as null in two cases: the key is absent, or its last line has no
        // "=". A line such as Out2_Max_Freq= is different, since it has text and that text is
        // empty.
        const char *got = preset_get_string(preset, t.key, 1);
        if (t.text) {
            EXPECT_STREQ(got, t.text) << t.key;
        } else {
            EXPECT_EQ(got, nullptr) << t.key;
        }
    }
    // This compares addresses, not characters. Text that was read is pooled, so interning "2"
    // again must return the same pointer.
    EXPECT_EQ(preset_get_string(preset, "A", 0), objman_intern(objman, "2"));   // pooled
    EXPECT_STREQ(preset_get_text(preset, "Missing", "dflt"), "dflt");

    struct Int {
        const char *key;
        int32_t expected;
    } ints[] = {
        {"Out1_Max_Freq", 42}, {"Out2_Max_Freq", 0}, {"Missing", -77},
        {"Wide", 1}, {"Minus", -1}, {"Top", INT32_MIN}, {"Huge", -1},
        {"Preset_Notes", 0},   // present without "=": not the default
    };
    // The default -77 appears in none of the lines, so getting it proves that the key was missing.
    // Values are cut to their low 32 bits: 4294967297 is 2^32 + 1 and gives 1, and 2147483648
    // gives INT32_MIN. The 20-digit number gives -1, which fits a read clamped to the largest
    // 64-bit value, whose low 32 bits are all ones.
    for (const Int &i : ints) EXPECT_EQ(preset_get_int(preset, i.key, -77), i.expected) << i.key;
    // INT64_MIN is the mark for a present value without a number. Its low 32 bits are zero, which
    // is how preset_get_int arrives at 0 for these two keys and not at the caller's default.
    EXPECT_EQ(value_int(preset_find(preset, "Out2_Max_Freq", 0)), INT64_MIN);
    EXPECT_EQ(value_int(preset_find(preset, "Preset_Notes", 0)), INT64_MIN);

    // 4.25 has an exact binary form, so comparing for equality is sound here.
    EXPECT_EQ(preset_get_real(preset, "Out1_Amplitude", -1), 4.25L);
    EXPECT_EQ(preset_get_real(preset, "Missing", -1), -1.0L);
    // Real reads tell the two cases apart: an absent key gives the default, while a present key
    // without a number gives NaN. Callers therefore have to test for NaN even when they pass a
    // default.
    EXPECT_TRUE(isnan(preset_get_real(preset, "Preset_Notes", -1)));
    EXPECT_TRUE(isnan(preset_get_real(preset, "Out2_Max_Freq", -1)));

    // The default is 1, so the 0 shows that "true" was read and found to differ from "True". The
    // default applies to absent keys, not to texts that are not recognised.
    EXPECT_EQ(preset_get_bool(preset, "Gate_Hz_Option", 1), 0);   // case matters
    EXPECT_EQ(preset_get_bool(preset, "Out1_Sine", 0), 1);
    EXPECT_EQ(preset_get_bool(preset, "Missing", 1), 1);
    EXPECT_EQ(preset_get_bool(preset, "Missing", 0), 0);
}

TEST_F(PresetStore, ValueStringAndTextCuts) {
    Preset *preset = single({"\"K=a\"b\"\r\n", "\"L=abcdef\"\r\n", "M=line\r\n"});
    ASSERT_NE(preset, nullptr);
    char buffer[256];
    // value_string cuts at the last quote of the copy, else the last CR or LF;
    // value_text stops at the first quote.
    EXPECT_STREQ(value_string(preset_find(preset, "K", 0), buffer, sizeof buffer), "a\"b");
    EXPECT_STREQ(value_string(preset_find(preset, "M", 0), buffer, sizeof buffer), "line");
    EXPECT_STREQ(value_string(preset_find(preset, "L", 0), buffer, 4), "abc");
    value_text(preset_find(preset, "K", 0), 0, buffer, buffer + sizeof buffer, 0);
    EXPECT_STREQ(buffer, "a");

    struct Case {
        const char *line;
        int add_line_end;
        const char *expected;
    } cases[] = {
        {"\"K=abc\"\r\n", 0, "abc"},
        {"\"K=abc\"\r\n", 1, "abc\r\n"},
        {"K=abc\n", 1, "abc\r\n"},        // the line's own LF goes, one CR LF is added
        // An unquoted (or unclosed) line's own line end is not part of its
        // value; line ends before it are.
        {"K=abc\r\n", 0, "abc"},
        {"K=abc\n", 0, "abc"},
        {"K=abc\r", 0, "abc"},
        {"\"K=abc\r\n", 0, "abc"},
        {"K=a\r\nb\r\n", 0, "a\r\nb"},
        {"K=a\r\n\r\n", 0, "a\r\n"},
        {"K=a\nb", 0, "a\r\nb"},
        {"K=a\rb", 0, "a\r\nb"},
        {"K=a\r\nb", 0, "a\r\nb"},
        {"K=\nb", 0, "\r\nb"},
        {"no equals\r\n", 1, ""},
    };
    for (const Case &c : cases) {
        Preset *p = single({c.line});
        PresetValue *value = preset_find(p, "K", 0);
        if (!value) value = preset_find(p, "Preset_Notes", 0);
        ASSERT_NE(value, nullptr) << c.line;
        char *end = value_text(value, 0, buffer, buffer + 64, c.add_line_end);
        EXPECT_STREQ(buffer, c.expected) << c.line;
        EXPECT_EQ(end, buffer + strlen(buffer)) << c.line;
    }

    // Bounded output: never a byte at or past end, always terminated, and a
    // line end only when three bytes remain.
    struct Bound {
        const char *line;
        int size;
        int add_line_end;
        const char *expected;
    } bounds[] = {
        {"K=abcdef", 4, 0, "abc"},
        {"K=ab\n", 4, 0, "ab\r"},
        {"K=ab", 4, 1, "ab"},
        {"K=ab", 5, 1, "ab\r\n"},
        {"K=ab", 1, 1, ""},
    };
    for (const Bound &b : bounds) {
        Preset *p = single({b.line});
        char out[16];
        memset(out, '#', sizeof out);
        char *end = value_text(preset_find(p, "K", 0), 0, out, out + b.size, b.add_line_end);
        EXPECT_STREQ(out, b.expected) << b.line << " in " << b.size;
        EXPECT_EQ(end, out + strlen(out));
        EXPECT_EQ(out[b.size], '#') << b.line << " in " << b.size;
    }

    Preset *notes = single({"\"Preset_Notes=one\r\ntwo\"\r\n", "\"Preset_Notes=three\"\r\n"});
    value_texts(preset_find(notes, "Preset_Notes", 0), buffer, buffer + sizeof buffer, 1);
    EXPECT_STREQ(buffer, "one\r\ntwo\r\nthree\r\n");
}

TEST_F(PresetStore, ValuesOrderForWriting) {
    const char *known_first = write_order_table[0];
    const char *known_second = write_order_table[1];
    Preset *preset = single({quoted("Zeta9=1"), quoted("Alpha10=1"), quoted(std::string(known_second) + "=1"),
                             quoted("Alpha9=1"), quoted(std::string(known_first) + "=1"),
                             quoted("Key3_7=1"), quoted("Key3_12=1")});
    ASSERT_NE(preset, nullptr);
    PresetValue *key = preset_find(preset, "Key3_12", 0);
    EXPECT_EQ(value_order(key).first_number, 3);
    EXPECT_EQ(value_order(key).second_number, 12);
    EXPECT_EQ(value_order(key).rank, UNRANKED);
    EXPECT_EQ(value_order(preset_find(preset, known_second, 0)).rank, 2);

    PtrArray *sorted = preset_values_sorted(preset);
    ASSERT_NE(sorted, nullptr);
    std::vector<std::string> keys;
    for (int32_t i = 0; i < parray_count(sorted); i++)
        keys.push_back(static_cast<PresetValue *>(parray_get(sorted, i))->key);
    parray_free(sorted);
    EXPECT_EQ(keys, (std::vector<std::string>{known_first, known_second, "Key3_7", "Key3_12", "Alpha9",
                                              "Zeta9", "Alpha10"}));

    struct Numbers {
        const char *key;
        int32_t first, second;
    } numbers[] = {
        {"Out2_Phase_Angle", 2, 0}, {"Program_Description", 0, 0},
        {"A12B034C5", 12, 34}, {"N99999999999999", INT32_MAX, 0},
    };
    for (const Numbers &n : numbers) {
        PresetValue *value = value_new(objman_intern(objman, n.key), preset);
        ASSERT_NE(value, nullptr);
        EXPECT_EQ(value_order(value).first_number, n.first) << n.key;
        EXPECT_EQ(value_order(value).second_number, n.second) << n.key;
    }
}

// The expanded entries of a preset's values are kept with the preset, by
// value: the first without an allocation, any other in a table that may be
// refused for lack of memory (the value then has none, and the entries stay
// the caller's), and all of them go with the preset.
TEST_F(PresetStore, ExpandedEntriesAreKeptByValue) {
    Preset *preset = single({quoted("A=1"), quoted("B=2"), quoted("C=3")});
    ASSERT_NE(preset, nullptr);
    PresetValue *a = preset_find(preset, "A", 0), *b = preset_find(preset, "B", 0), *c = preset_find(preset, "C", 0);
    EXPECT_EQ(value_frequencies(a), nullptr);
    PtrArray *first = parray_new_ptrs(0), *second = parray_new_ptrs(0), *third = parray_new_ptrs(0);
    long before = mem_alloc_calls();
    // The place that needs no allocation goes to whichever value keeps entries first, here b,
    // although a was filed before it. The unchanged allocation count proves it.
    ASSERT_EQ(value_keep_frequencies(b, first), 1);
    EXPECT_EQ(mem_alloc_calls(), before);
    // Lets n allocations through before one is refused and raises n until the call succeeds, so
    // each point of failure is met once. The same list can be offered again each time because a
    // refused call leaves it with the caller.
    for (long n = 0;; n++) {
        mem_fail_after(n);
        int kept = value_keep_frequencies(a, second);
        // Failing is switched off straight after the call, so that the checks and the test
        // framework are not hit by it.
        mem_fail_after(-1);
        if (kept) break;
        EXPECT_EQ(value_frequencies(a), nullptr) << n;
        // Stops the test if the call keeps failing; without this bound the loop would not end.
        ASSERT_LT(n, 10);
    }
    ASSERT_EQ(value_keep_frequencies(c, third), 1);
    EXPECT_EQ(value_frequencies(a), second);
    EXPECT_EQ(value_frequencies(b), first);
    EXPECT_EQ(value_frequencies(c), third);
    // Without a value nothing is kept and the call returns 0. The list third still belongs to c,
    // so it must not be freed here.
    EXPECT_EQ(value_keep_frequencies(nullptr, third), 0);
}

// The write order is kept once sorted; a key that comes or goes since must
// show in the next sorted list.
TEST_F(PresetStore, SortedValuesFollowSetsAndRemovals) {
    Preset *preset = single({quoted("Out2_Amplitude=1"), quoted("Zeta=1")});
    // Joins the sorted keys with blanks so that one string comparison checks both the keys and
    // their order.
    auto keys = [&] {
        std::string all;
        PtrArray *sorted = preset_values_sorted(preset);
        for (int32_t i = 0; i < parray_count(sorted); i++)
            all += std::string(all.empty() ? "" : " ") + static_cast<PresetValue *>(parray_get(sorted, i))->key;
        parray_free(sorted);
        return all;
    };
    // This first call creates the sorted order that the later steps must bring up to date. Zeta
    // has no digits and so the number 0; it still comes after Out2_Amplitude, so that key is
    // placed by its rank and not by its number.
    EXPECT_EQ(keys(), "Out2_Amplitude Zeta");
    ASSERT_TRUE(preset_set_int(preset, "Out1_Amplitude", 3));
    EXPECT_EQ(keys(), "Out1_Amplitude Out2_Amplitude Zeta");
    ASSERT_TRUE(preset_remove_key(preset, "Out2_Amplitude"));
    EXPECT_EQ(keys(), "Out1_Amplitude Zeta");
    ASSERT_TRUE(preset_set_int(preset, "Out1_Amplitude", 4));   // the same key again: the same order
    EXPECT_EQ(keys(), "Out1_Amplitude Zeta");
}

TEST_F(PresetStore, SetsAddOneCanonicalLine) {
    Preset *preset = single({quoted("Duty_Cycle=1"), quoted("Duty_Cycle=2"), quoted("Keep=1")});
    ASSERT_NE(preset, nullptr);
    // Held from before the first set, so that the check further down can show that a set makes a
    // new value and does not rewrite the old one.
    PresetValue *old_value = preset_find(preset, "Duty_Cycle", 0);

    struct Real {
        freal value;
        const char *line;
    } reals[] = {
        {1234.567890123L, "\"Duty_Cycle=1234.56789\"\r\n"},
        {123456789012.0L, "\"Duty_Cycle=1.23456789e+11\"\r\n"},
        {0.00000000002L, "\"Duty_Cycle=0\"\r\n"},
        {0.00000000016L, "\"Duty_Cycle=2e-10\"\r\n"},   // rounded to 10 decimals first
        {1e400L, "\"Duty_Cycle=inf\"\r\n"},             // beyond double: no undefined conversion
    };
    // A real is first rounded to 10 decimals and then written with up to nine significant digits.
    // So 2e-11 becomes 0, 1.6e-10 becomes 2e-10, and 1234.567890123 is cut to 1234.56789.
    for (const Real &r : reals) {
        ASSERT_EQ(preset_set_real(preset, "Duty_Cycle", r.value), 1);
        PresetValue *value = preset_find(preset, "Duty_Cycle", 0);
        // The key started with two lines, and one set must leave exactly one: later reads look at
        // the last line, but a writer would put out all of them.
        ASSERT_EQ(parray_count(value->lines), 1);
        EXPECT_EQ(last_line(value), r.line);
    }
    EXPECT_EQ(preset->changed, 1);
    // The replaced value is left alone for older snapshots, and so are the
    // lines the preset was built from.
    EXPECT_EQ(parray_count(old_value->lines), 2);
    EXPECT_EQ(parray_count(preset->lines), 3);

    ASSERT_EQ(preset_set_int(preset, "Out1_Max_Freq", -5), 1);
    EXPECT_EQ(last_line(preset_find(preset, "Out1_Max_Freq", 0)), "\"Out1_Max_Freq=-5\"\r\n");
    ASSERT_EQ(preset_set_string(preset, "Schedule_Run_From", "08:00"), 1);
    EXPECT_STREQ(preset_get_string(preset, "Schedule_Run_From", 0), "08:00");

    EXPECT_EQ(preset_remove_key(preset, "Keep"), 1);
    EXPECT_EQ(preset_find(preset, "Keep", 0), nullptr);
    // Removing a key that is absent counts as success, so callers need not look for it first.
    EXPECT_EQ(preset_remove_key(preset, "Never_There"), 1);
}

// A long notes text must keep its closing quote and line end: a line is
// never cut to a fixed buffer size, whatever the key or text.
TEST_F(PresetStore, LongSetLinesAreNotCut) {
    Preset *preset = single({quoted("A=1")});
    ASSERT_NE(preset, nullptr);
    std::string notes(300000, 'n');
    // A single odd character halfway makes the position matter: in a text of equal letters a piece
    // taken from the wrong place would look the same.
    notes[150000] = 'X';
    ASSERT_EQ(preset_set_string(preset, "Preset_Notes", notes.c_str()), 1);
    EXPECT_EQ(last_line(preset_find(preset, "Preset_Notes", 0)), quoted("Preset_Notes=" + notes));

    // A key longer than a key may be is filed under its first 1023
    // characters, but its line is still written whole.
    std::string key(1500, 'k');
    ASSERT_EQ(preset_set_int(preset, key.c_str(), 7), 1);
    // The lookup uses the cut key, 1023 characters of the 1500, because that is the name the value
    // is filed under.
    PresetValue *value = preset_find(preset, key.substr(0, KEY_LIMIT - 1).c_str(), 0);
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(last_line(value), quoted(key + "=7"));
}

TEST_F(PresetStore, ApplyToSelectedChildren) {
    Preset *chain = container({{quoted("Out1_Amplitude=1")}, {quoted("Out1_Amplitude=2")},
                               {quoted("Out1_Amplitude=3")}});
    ASSERT_NE(chain, nullptr);
    ASSERT_EQ(preset_child_count(chain), 3);
    // A child index outside 0 to count - 1 gives null, on both sides, and does not read beyond the
    // list.
    EXPECT_EQ(preset_child(chain, 3), nullptr);
    EXPECT_EQ(preset_child(chain, -1), nullptr);

    struct Case {
        std::vector<int32_t> indices;
        int result;
        int32_t expected[3];
    } cases[] = {
        {{0, 5}, 0, {9, 2, 3}},    // child 0 keeps its new value
        {{-1, 1}, 0, {9, 2, 3}},
        {{}, 1, {9, 2, 3}},
        {{1, 2}, 1, {9, 9, 9}},
    };
    // The cases run on the same chain, so each expects what the earlier ones left. Indices are
    // applied in the order given and the first bad one ends the call: {0, 5} changes child 0 and
    // then fails, {-1, 1} fails before it reaches child 1. An empty selection succeeds and changes
    // no child.
    for (const Case &c : cases) {
        chain->changed = 0;
        EXPECT_EQ(preset_apply_int(chain, "Out1_Amplitude", 9, c.indices.data(),
                                   static_cast<int32_t>(c.indices.size())),
                  c.result);
        // The container is marked as changed in all four cases, including the failed ones and the
        // empty selection, so the mark does not prove that a value differs.
        EXPECT_EQ(chain->changed, 1);
        for (int32_t i = 0; i < 3; i++)
            EXPECT_EQ(preset_get_int(preset_child(chain, i), "Out1_Amplitude", -1), c.expected[i]);
    }
    EXPECT_EQ(chain->values->count, 0);   // the container itself holds nothing

    const int32_t second[] = {1};
    ASSERT_EQ(preset_apply_bool(chain, "Out1_Sine", 1, second, 1), 1);
    EXPECT_EQ(last_line(preset_find(preset_child(chain, 1), "Out1_Sine", 0)), "\"Out1_Sine=True\"\r\n");
    ASSERT_EQ(preset_apply_real(chain, "Duty_Cycle", 0.5L, second, 1), 1);
    EXPECT_EQ(preset_get_real(preset_child(chain, 1), "Duty_Cycle", 0), 0.5L);
    ASSERT_EQ(preset_set_notes(chain, "hi", second, 1), 1);
    EXPECT_STREQ(preset_notes(preset_child(chain, 1)), "hi");
    EXPECT_EQ(preset_notes(preset_child(chain, 0)), nullptr);

    // A single preset ignores the selection.
    Preset *one = single({quoted("Out1_Amplitude=1")});
    // Index 7 would be refused by a container. A single preset has no children to select, so the
    // set goes to the preset itself and succeeds.
    const int32_t bad[] = {7};
    EXPECT_EQ(preset_apply_bool(one, "Out1_Sine", 0, bad, 1), 1);
    EXPECT_EQ(last_line(preset_find(one, "Out1_Sine", 0)), "\"Out1_Sine=False\"\r\n");
}

// Children of a container take the container's path, variables and base
// directory; uses_label17 records only a Label17 of the preset's own lines.
TEST_F(PresetStore, BuildSharesContainerSettingsAndMarksOwnLabel17) {
    std::string base_dir = base_dir_of_fixtures();
    HashTable *variables = hash_new_strvals(0);
    PtrArray *lists = parray_new_ptrs(0);
    parray_add(lists, list({quoted("Label17=own"), quoted("A=1")}));
    parray_add(lists, list({quoted("Base_Preset=Common"), quoted("A=2")}));
    Preset *chain = preset_new(lists, "C:\\chains\\two.txt", variables, 1, objman, base_dir.c_str());
    ASSERT_NE(chain, nullptr);
    preset_adopt_lines(chain);
    ASSERT_EQ(preset_child_count(chain), 2);
    EXPECT_EQ(chain->uses_label17, 0);
    for (int32_t i = 0; i < 2; i++) {
        Preset *child = preset_child(chain, i);
        EXPECT_EQ(child->path, chain->path) << i;
        EXPECT_EQ(child->variables, variables) << i;
        EXPECT_EQ(child->base_dir, chain->base_dir) << i;
        EXPECT_FALSE(preset_is_container(child)) << i;
        EXPECT_EQ(child->owns_lines, 1) << i;   // adopted: each child its own list
        EXPECT_EQ(child->repeat_chain, -1) << i;
    }
    EXPECT_EQ(preset_child(chain, 0)->uses_label17, 1);
    // The second child reads Label17 from its base, which does not count.
    Preset *inheriting = preset_child(chain, 1);
    EXPECT_STREQ(preset_get_string(inheriting, "Label17", 1), "from base");
    EXPECT_EQ(inheriting->uses_label17, 0);
    hash_free(variables);
}

// The build takes the key of a line from the reader's note when it reads
// what the reader read: the values are those of a build that looks every
// key up itself, whatever lines the reader dropped, renamed or could not
// note, and a build of other lines is not misled by the notes.
TEST_F(PresetStore, ReadKeysGiveTheValuesOfKeysLookedUp) {
    std::string long_key(120, 'K');
    // The same block twice: the lines met again are served as read once.
    std::string block = quoted("[Preset]") + quoted("PresetName=One") + quoted("Check1(0)=1") + "'Out1_Amplitude=2\"\r\n" +
                        quoted(long_key + "=3") + quoted("Out2_Amplitude=4") + std::string("\"Duty_Cycle=5\0x\"\r\n", 19) +
                        "\"Preset_Notes=two\r\nphysical lines\"\r\n" + quoted("Out2_Amplitude=6") + quoted("[/Preset]");
    std::string text = quoted("[Preset]") + quoted("Preset_Notes=dropped block") + quoted("[/Preset]") + block + block +
                       quoted("[Preset]") + quoted("PresetName=Two") + quoted("Out1_Amplitude=7") + quoted("[/Preset]") +
                       quoted("[Preset]") + quoted("PresetName=Dropped at the end");
    auto values_of = [](Preset *chain) {
        std::vector<std::string> seen;
        for (int32_t c = 0; c < preset_child_count(chain); c++) {
            PtrArray *values = preset_values_sorted(preset_child(chain, c));
            for (int32_t i = 0; i < parray_count(values); i++) {
                PresetValue *value = static_cast<PresetValue *>(parray_get(values, i));
                std::string row = std::to_string(c) + " " + value->key + " " + std::to_string(value_order(value).rank);
                for (int32_t l = 0; l < parray_count(value->lines); l++)
                    row += std::string(" | ") + static_cast<const char *>(parray_get(value->lines, l));
                seen.push_back(row);
            }
            parray_free(values);
        }
        return seen;
    };
    auto parse = [&](int *multi) {
        return preset_parse_text(text.data(), text.size(), "chain.txt", objman_messages(objman), multi, objman);
    };
    int multi = 0;
    PtrArray *looked_up = parse(&multi);
    ASSERT_NE(looked_up, nullptr);
    ASSERT_EQ(multi, 1);
    EXPECT_GT(pool_note_count(objman_pool(objman)), 0);
    pool_notes_clear(objman_pool(objman));
    Preset *plain = preset_new(looked_up, "chain.txt", nullptr, 1, objman, nullptr);
    ASSERT_NE(plain, nullptr);
    preset_adopt_lines(plain);
    std::vector<std::string> expected = values_of(plain);
    ASSERT_EQ(preset_child_count(plain), 3);

    PtrArray *noted = parse(&multi);
    ASSERT_NE(noted, nullptr);
    Preset *built = preset_new(noted, "chain.txt", nullptr, 1, objman, nullptr);
    ASSERT_NE(built, nullptr);
    preset_adopt_lines(built);
    EXPECT_EQ(values_of(built), expected);
    EXPECT_EQ(pool_note_count(objman_pool(objman)), 0);   // every note was taken

    // Notes of a new read do not serve lines read before (shared pooled
    // lines in another order).
    PtrArray *unused = parse(&multi);
    ASSERT_NE(unused, nullptr);
    PtrArray *again = parray_new_ptrs(0);
    for (int32_t c = 2; c >= 0; c--) parray_add(again, line_list_copy(preset_child(built, c)->lines));
    Preset *reversed = preset_new(again, "chain.txt", nullptr, 1, objman, nullptr);
    ASSERT_NE(reversed, nullptr);
    preset_adopt_lines(reversed);
    std::vector<std::string> swapped = values_of(reversed);
    for (std::string &row : swapped) row[0] = (char)('0' + 2 - (row[0] - '0'));
    std::sort(swapped.begin(), swapped.end());
    std::vector<std::string> sorted = expected;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(swapped, sorted);
    preset_free_lines(unused, 1);
}

TEST_F(PresetStore, NamesAndCaches) {
    // The name comes from the file name: folders and the last extension are dropped, and the inner
    // dot stays, giving "My.Preset".
    Preset *unnamed = single({quoted("A=1")}, "C:\\data\\My.Preset.txt");
    ASSERT_NE(unnamed, nullptr);
    const char *name = preset_name(unnamed);
    EXPECT_STREQ(name, "My.Preset");
    // Asking for a name is not a pure read here: with no PresetName line in the preset, one is
    // added and the preset counts as changed. A preset with its own name, or a container, is left
    // as it was.
    EXPECT_EQ(unnamed->changed, 1);
    EXPECT_EQ(last_line(preset_find(unnamed, "PresetName", 0)), "\"PresetName=My.Preset\"\r\n");
    // The same pointer comes back, so the second call serves the name kept by the first.
    EXPECT_EQ(preset_name(unnamed), name);

    Preset *named = single({quoted("PresetName=Own"), quoted("A=1")}, "/x/file.txt");
    EXPECT_STREQ(preset_name(named), "Own");
    EXPECT_EQ(named->changed, 0);

    Preset *chain = container({{quoted("A=1")}, {quoted("A=2")}});
    EXPECT_STREQ(preset_name(chain), "chain");
    EXPECT_EQ(chain->changed, 0);
    EXPECT_EQ(chain->values->count, 0);
    EXPECT_STREQ(preset_child(chain, 1)->path, "chain.txt");

    // The first successful read is kept: later edits of the same preset do
    // not show through (every edit works on a fresh snapshot copy).
    Preset *timed = single({quoted("Schedule_Run_From=08:00")});
    EXPECT_STREQ(preset_run_from(timed), "08:00");
    // A read that finds nothing is not kept. That is why the end time set below shows up as 17:00,
    // while the start time, already read as 08:00, stays as it was.
    EXPECT_EQ(preset_run_to(timed), nullptr);
    preset_set_run_from(timed, "09:00", nullptr, 0);
    preset_set_run_to(timed, "17:00", nullptr, 0);
    EXPECT_STREQ(preset_run_from(timed), "08:00");
    EXPECT_STREQ(preset_run_to(timed), "17:00");
}

TEST_F(PresetStore, RepeatChainAndTimes) {
    Preset *chain = container({{quoted("Repeat_Chain=3")}, {quoted("Repeat_Chain=8")}});
    ASSERT_NE(chain, nullptr);
    // The count of a chain comes from its first child. The answer is stored in that child, and the
    // second child's 8 is not looked at, so its field stays -1.
    EXPECT_EQ(compute_repeat_chain(chain), 3);
    EXPECT_EQ(preset_child(chain, 0)->repeat_chain, 3);
    EXPECT_EQ(preset_child(chain, 1)->repeat_chain, -1);
    EXPECT_EQ(compute_repeat_chain(single({quoted("A=1")})), 1);
    // 4294967298 is 2^32 + 2, and its low 32 bits give 2. A preset without the key repeats once.
    EXPECT_EQ(compute_repeat_chain(single({quoted("Repeat_Chain=4294967298")})), 2);

    chain->total_time = 10;
    preset_child(chain, 0)->program_time = 4;
    preset_child(chain, 1)->program_time = 6;
    chain->changed = 0;
    // A new repeat count makes the computed times stale, so the call resets the total and each
    // child's time to 0 as well as storing the count. The times are given nonzero values
    // beforehand so that the reset can be seen.
    EXPECT_EQ(preset_set_repeat_chain(chain, 5), 1);
    EXPECT_EQ(chain->total_time, 0);
    EXPECT_EQ(preset_child(chain, 0)->program_time, 0);
    EXPECT_EQ(preset_child(chain, 1)->program_time, 0);
    EXPECT_EQ(chain->repeat_chain, 5);
    EXPECT_EQ(compute_repeat_chain(chain), 5);
    EXPECT_EQ(chain->changed, 1);

    preset_child(chain, 1)->program_time = 6;
    preset_clear_child_times(chain);
    EXPECT_EQ(preset_child(chain, 1)->program_time, 0);
}

TEST_F(PresetStore, LineCollections) {
    Preset *chain = container({{quoted("A=1"), quoted("B=1"), quoted("A=2")}, {quoted("B=2")}, {quoted("A=3")}});
    ASSERT_NE(chain, nullptr);
    PtrArray *lines = parray_new_ptrs(0);
    // Lines are gathered child by child and, within a child, in line order. The second child has
    // no A line and adds nothing.
    ASSERT_EQ(preset_collect_lines(chain, "A", lines), 1);
    ASSERT_EQ(parray_count(lines), 3);
    EXPECT_STREQ(static_cast<const char *>(parray_get(lines, 0)), "\"A=1\"\r\n");
    EXPECT_STREQ(static_cast<const char *>(parray_get(lines, 1)), "\"A=2\"\r\n");
    EXPECT_STREQ(static_cast<const char *>(parray_get(lines, 2)), "\"A=3\"\r\n");
    // The list is emptied before it is used again, so that the next count covers the lines of that
    // call alone.
    parray_resize(lines, 0);
    Preset *first = preset_child(chain, 0);
    ASSERT_EQ(preset_all_lines(first, lines), 1);
    EXPECT_EQ(parray_count(lines), 3);
    parray_free(lines);
    PtrArray *values = preset_all_values(first);
    ASSERT_NE(values, nullptr);
    // Values are counted per key and lines one by one: the first child has three lines but two
    // values, because A occurs twice.
    EXPECT_EQ(parray_count(values), 2);
    parray_free(values);
}

TEST_F(PresetStore, VariablesGiveTheTemplate) {
    Preset *preset = single({quoted("A=1")});
    HashTable *with = hash_new_strvals(0);
    HashTable *without = hash_new_strvals(0);
    hash_put(with, "template", "notes.tpl");
    hash_put(without, "start", "3");
    EXPECT_EQ(preset_set_variables(preset, with), 1);
    EXPECT_STREQ(preset->template_path, "notes.tpl");
    hash_put(with, "template", "other.tpl");   // the stored path does not follow the table
    EXPECT_STREQ(preset->template_path, "notes.tpl");
    // The result tells whether the table names a template, not whether the table was taken: 0
    // comes back here, yet the new table is in place and the earlier template path stays.
    EXPECT_EQ(preset_set_variables(preset, without), 0);
    EXPECT_EQ(preset->variables, without);
    EXPECT_STREQ(preset->template_path, "notes.tpl");
    hash_free(with);
    hash_free(without);
}

TEST_F(PresetStore, BasePresetPaths) {
    struct Case {
        const char *directory, *name, *path;
    } cases[] = {
        {"C:\\Presets\\", "Common", "C:\\Presets\\Common.txt"},
        {"C:\\Presets\\", "sub/x.txt", "C:\\Presets\\sub/x.txt"},
        {"/p/", "sub\\x.txt", "/p/sub/x.txt"},
        {"/p/", "a.TXT", "/p/a.TXT.txt"},
        {"/p/", "txt", "/p/txt.txt"},
        {"/p/", ".txt", "/p/.txt"},
        {"/p", "x", "/px.txt"},   // no separator is added
    };
    // ".txt" is added unless the name already ends in exactly that, lower case and with the dot,
    // so "a.TXT" and "txt" both get it. Backslashes in the name become slashes when the directory
    // uses slashes; a directory with backslashes leaves the name as it is.
    for (const Case &c : cases) {
        char buffer[BASE_PATH_SIZE];
        EXPECT_STREQ(base_preset_path(c.directory, c.name, buffer, sizeof buffer), c.path) << c.name;
    }
    // A path that does not fit is refused rather than cut into another name.
    char small[15];
    // The limit counts the terminator: 3 + 8 + 4 characters and the terminator need 16 bytes and
    // do not fit in 15, while one letter less needs exactly 15.
    EXPECT_EQ(base_preset_path("/p/", "abcdefgh", small, sizeof small), nullptr);
    EXPECT_STREQ(base_preset_path("/p/", "abcdefg", small, sizeof small), "/p/abcdefg.txt");
}

// Base presets are found in a folder written the platform's own way (on
// Windows: drive letter and backslashes), with slashes, or mixed, and
// through a Base_Preset naming a subfolder with either separator.
TEST(BasePresetFolders, NativeAndSlashFormsFindTheFile) {
    TempDir dir;
    dir.make_dir("sub");
    dir.write("sub/Common.txt", preset_text({"PresetName=Common", "Out1_Amplitude=5"}));
    std::string forward = dir.native_base_dir();   // "C:/.../" on Windows
    std::replace(forward.begin(), forward.end(), '\\', '/');
    const std::string folders[] = {dir.native_base_dir(), dir.base_dir(), forward};
    for (const std::string &folder : folders) {
        for (const char *base : {"sub\\Common", "sub/Common", "sub\\Common.txt"}) {
            SCOPED_TRACE(folder + " + " + base);
            // A new document for each pair, because a document remembers the bases it has loaded;
            // with a shared one, later pairs could succeed without looking for the file.
            DocHandle h(folder.c_str());
            std::string path = dir.write("derived.txt", preset_text({"PresetName=Derived", ("Base_Preset=" + std::string(base)).c_str()}));
            ASSERT_EQ(h.open(path), 1) << h.status;
            // The derived file sets no amplitude of its own, so 5 can have come from the base
            // alone.
            EXPECT_EQ(doc_amplitude(h.doc), 5.0);
        }
    }
    if (kOnWindows) {
        // Makes sure that the native form really has backslashes and a drive letter; otherwise the
        // loop above would have tried the slash form twice.
        EXPECT_EQ(dir.native_base_dir().find('/'), std::string::npos);
        EXPECT_EQ(dir.native_base_dir()[1], ':');
    }
}

TEST_F(PresetStore, InheritsAlongTheBaseChain) {
    std::string base_dir = base_dir_of_fixtures();
    Preset *preset = single({quoted("Base_Preset=Common"), quoted("Out2_Offset=1")}, "", base_dir.c_str());
    ASSERT_NE(preset, nullptr);
    EXPECT_EQ(preset_get_int(preset, "Out1_Amplitude", -1), 5);    // from Common
    EXPECT_EQ(preset_get_int(preset, "Out2_Amplitude", -1), 7);    // from Deeper, through Common
    EXPECT_EQ(preset_get_int(preset, "Out2_Offset", -1), 1);       // own wins
    EXPECT_EQ(compute_repeat_chain(preset), 4);
    EXPECT_EQ(preset_get_int(preset, "Out1_Offset", -1), -1);
    // With 0 as the last argument preset_find stays with the preset's own values, so a key that
    // was just read through the base is still not found here.
    EXPECT_EQ(preset_find(preset, "Out1_Amplitude", 0), nullptr);
    EXPECT_STREQ(preset_get_string(preset, "Base_Preset", 1), "Common");
    EXPECT_STREQ(preset_name(preset), "Untitled");   // PresetName is never inherited

    // Each base was loaded once, into the same document and map.
    HashTable *map = static_cast<HashTable *>(objman_single(objman, PRESET_MAP));
    ASSERT_NE(map, nullptr);
    // The map is keyed by the base name as written in the Base_Preset line, without folder or
    // extension.
    Preset *common = static_cast<Preset *>(hash_get(map, "Common"));
    ASSERT_NE(common, nullptr);
    EXPECT_EQ(common->objman, objman);
    EXPECT_STREQ(common->base_dir, base_dir.c_str());
    EXPECT_NE(hash_get(map, "Deeper"), nullptr);

    // A set makes an inherited key the preset's own; the base keeps its line.
    ASSERT_EQ(preset_set_int(preset, "Out1_Amplitude", 6), 1);
    EXPECT_EQ(preset_get_int(preset, "Out1_Amplitude", -1), 6);
    EXPECT_EQ(preset_get_int(common, "Out1_Amplitude", -1), 5);
    // Removing a key only a base has changes nothing.
    common->changed = 0;
    preset->changed = 0;
    // The call reports success but marks nothing as changed, and the inherited 7 remains readable.
    // Removing a key cannot hide what a base provides.
    EXPECT_EQ(preset_remove_key(preset, "Out2_Amplitude"), 1);
    EXPECT_EQ(preset->changed, 0);
    EXPECT_EQ(preset_get_int(preset, "Out2_Amplitude", -1), 7);

    // Without a base directory nothing is inherited.
    Preset *alone = single({quoted("Base_Preset=Common")});
    EXPECT_EQ(preset_get_int(alone, "Out1_Amplitude", -1), -1);
    // An empty message area shows that a missing base directory is no error and that no file was
    // looked for in vain.
    EXPECT_EQ(messages(), "");
}

// Chains that come back to a preset already on them end as a missing key.
TEST_F(PresetStore, BaseLoopsEndAsMissing) {
    std::string base_dir = base_dir_of_fixtures();
    struct Case {
        const char *base;
        const char *found_key;
        int32_t found;
    } cases[] = {
        {"Self", "Out1_Offset", 1},
        {"LoopA", "Out2_Offset", 20},
        {"LoopB", "Out1_Offset", 10},
        {"Ring1", "Out2_Offset", 30},
    };
    for (const Case &c : cases) {
        Preset *preset = single({quoted(std::string("Base_Preset=") + c.base)}, "", base_dir.c_str());
        ASSERT_NE(preset, nullptr);
        // The value found proves that the loop files were loaded and searched; the keys asked for
        // next are in none of them and have to go round the loop before they end as missing.
        EXPECT_EQ(preset_get_int(preset, c.found_key, -1), c.found) << c.base;
        EXPECT_EQ(preset_get_int(preset, "Out1_Amplitude", -1), -1) << c.base;
        EXPECT_EQ(preset_get_string(preset, "Loaded_Programs", 1), nullptr) << c.base;
        // The mark must be back at 0 after failed lookups as well as after successful ones.
        EXPECT_EQ(preset->resolving, 0);
    }
    // A loop file opened itself, not through a base: same end.
    Preset *self = preset_load((base_dir + "Self.txt").c_str(), nullptr, objman, base_dir.c_str());
    ASSERT_NE(self, nullptr);
    EXPECT_EQ(preset_get_int(self, "Out2_Amplitude", -1), -1);
    EXPECT_EQ(messages(), "");
}

TEST_F(PresetStore, UnusableBasesAreTriedOnce) {
    TempDir dir;
    ASSERT_FALSE(dir.path.empty());
    dir.write("Multi.txt", chain_text({{"Out1_Amplitude=1"}, {"Out1_Amplitude=2"}}));
    std::string long_name(1100, 'n');
    struct Case {
        std::string base;
        const char *message;
    } cases[] = {
        {"Absent", "Unable to open preset file"},
        {"Multi", "holds several presets; only a single preset can be a base"},
        {long_name, "Base preset path too long: nnn"},
    };
    for (const Case &c : cases) {
        // The message area is shared by the whole document, so it is cleared to count the messages
        // of one case at a time.
        msg_clear(objman_messages(objman));
        Preset *preset = single({quoted("Base_Preset=" + c.base)}, "", dir.base_dir().c_str());
        ASSERT_NE(preset, nullptr);
        EXPECT_EQ(preset_get_int(preset, "Out1_Amplitude", -1), -1) << c.message;
        EXPECT_EQ(preset_get_int(preset, "Out2_Amplitude", -1), -1) << c.message;
        // Two keys were looked up through the base but there is one message: the first failure is
        // remembered and the second read does not try again.
        EXPECT_EQ(count_of(messages(), c.message), 1u) << messages();
    }
    // A file that appears later is not looked for again in this document.
    dir.write("Absent.txt", quoted("Out1_Amplitude=3"));
    Preset *late = single({quoted("Base_Preset=Absent")}, "", dir.base_dir().c_str());
    EXPECT_EQ(preset_get_int(late, "Out1_Amplitude", -1), -1);
    HashTable *map = static_cast<HashTable *>(objman_single(objman, PRESET_MAP));
    // A base that could not be used is recorded in the map as this marker, compared by address.
    // Code that takes entries from the map must test for the marker before treating one as a
    // Preset.
    EXPECT_EQ(hash_get(map, "Absent"), static_cast<const void *>(MISSING_PRESET));
    EXPECT_STREQ(MISSING_PRESET, "Missing preset");
}

TEST_F(PresetStore, LoadAndOpen) {
    std::string data = FP_TEST_DATA;
    std::string base_dir = base_dir_of_fixtures();
    Preset *chain = preset_load((data + "/store_chain.txt").c_str(), nullptr, objman, base_dir.c_str());
    ASSERT_NE(chain, nullptr);
    ASSERT_TRUE(preset_is_container(chain));
    ASSERT_EQ(preset_child_count(chain), 2);
    EXPECT_EQ(chain->changed, 0);
    Preset *main_child = preset_child(chain, 1);
    EXPECT_EQ(main_child->path, chain->path);
    EXPECT_EQ(main_child->base_dir, chain->base_dir);
    EXPECT_EQ(main_child->owns_lines, 1);
    EXPECT_STREQ(preset_name(main_child), "Main");
    EXPECT_EQ(preset_get_int(main_child, "Out2_Amplitude", -1), 7);   // through Common and Deeper
    EXPECT_EQ(compute_repeat_chain(chain), 3);

    Preset *one = preset_open((data + "/store_single.txt").c_str(), nullptr, 0, objman, base_dir.c_str());
    ASSERT_NE(one, nullptr);
    EXPECT_FALSE(preset_is_container(one));
    EXPECT_EQ(one->owns_lines, 1);
    EXPECT_STREQ(one->name_cache, "store_single");
    EXPECT_EQ(preset_get_real(one, "Out1_Amplitude", 0), 4.5L);

    char status[64];
    std::string missing = data + "/store_no_such_file.txt";
    EXPECT_EQ(preset_open(missing.c_str(), status, sizeof status, objman, nullptr), nullptr);
    std::string expected = "Unable to open preset file " + missing;
    EXPECT_EQ(std::string(status), expected.substr(0, sizeof status - 1));
    char tiny[4] = "xyz";
    EXPECT_EQ(preset_open(missing.c_str(), tiny, 1, objman, nullptr), nullptr);
    EXPECT_STREQ(tiny, "");
}

// Building a preset is linear in its lines: a generated file of some
// megabytes loads well inside a generous bound.
TEST_F(PresetStore, LargeFileLoadsQuickly) {
    TempDir dir;
    std::string text;
    // Each line is a little over 100 bytes, so 40000 of them make about 4 MB, and every key is
    // different, so each line adds a value.
    for (int i = 0; i < 40000; i++)
        text += quoted("Generated_Key_" + std::to_string(i) + "=" + std::string(80, 'v'));
    std::string path = dir.write("large.txt", text);
    // The clock starts after the file is written, so that the load alone is timed. A steady clock
    // is not disturbed by changes of the system time.
    auto start = std::chrono::steady_clock::now();
    Preset *preset = preset_load(path.c_str(), nullptr, objman, nullptr);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ASSERT_NE(preset, nullptr);
    EXPECT_EQ(preset->values->count, 40001);   // with the added PresetName
    EXPECT_STREQ(preset_get_string(preset, "Generated_Key_39999", 0), std::string(80, 'v').c_str());
    EXPECT_LT(seconds, 20.0);
}

// A preset destroyed on its own leaves its pooled strings to the manager; a
// preset that owns its manager takes it along, every object freed once
// (double frees and leaks show under the sanitizers).
TEST(PresetStoreOwnManager, PresetOwningItsManagerFreesItOnce) {
    ObjMan *objman = preset_objman_new();
    ASSERT_NE(objman, nullptr);
    auto build = [objman](const char *path) {
        PtrArray *lines = parray_new_ptrs(0);
        parray_add(lines, objman_intern(objman, "\"A=1\"\r\n"));
        Preset *preset = preset_new(lines, path, nullptr, 0, objman, nullptr);
        preset_adopt_lines(preset);
        return preset;
    };
    Preset *loose = build("loose.txt");
    ASSERT_NE(loose, nullptr);
    // Both pointers are fetched before the preset is freed, since its struct and line list are
    // gone afterwards. The strings themselves are pooled and must still be readable.
    const char *path = loose->path;
    const char *line = static_cast<const char *>(parray_get(loose->lines, 0));
    // The manager would free the preset again at its own end, so the preset has to be taken out of
    // it before being freed directly.
    ASSERT_EQ(objman_remove(objman, PRESET_PRESET, loose), 1);
    preset_free(loose);
    EXPECT_STREQ(path, "loose.txt");
    EXPECT_STREQ(line, "\"A=1\"\r\n");

    Preset *owner = build("owner.txt");
    ASSERT_NE(owner, nullptr);
    owner->owns_objman = 1;
    EXPECT_EQ(preset_get_int(owner, "A", 0), 1);
    // Because owns_objman is set, this call frees the manager too. There must be no objman_free
    // after it, and objman must not be used again.
    preset_free(owner);
}

// Every allocation of a load, a set and a lookup through a base may fail:
// each then returns null or 0 with "Out of memory" in the area, and never
// crashes or leaks (checked under the sanitizers).
TEST(PresetStoreFaults, EveryAllocationFailureIsReported) {
    TempDir dir;
    std::string path = dir.write("small.txt", preset_text({"Out1_Amplitude=5", "Base_Preset=Base",
                                                           "Preset_Notes=line one\r\nline two"}));
    dir.write("Base.txt", preset_text({"Out2_Amplitude=7"}));
    std::string chain = dir.write("chain.txt", chain_text({{"Out1_Amplitude=1"}, {"Out1_Amplitude=2", "Out2_Amplitude=3"}}));
    enum { LOAD, LOAD_CHAIN, SET, INHERIT };
    for (int operation : {LOAD, LOAD_CHAIN, SET, INHERIT}) {
        // Repeats the operation with the failure one allocation later each round, until a round
        // completes without any refusal.
        for (long n = 0;; n++) {
            // Each round starts with a new manager, so strings, bases or messages left by an
            // earlier round cannot save an allocation or pass for this round's report.
            ObjMan *objman = preset_objman_new();
            ASSERT_NE(objman, nullptr);
            Preset *ready = nullptr;
            // Loading happens before the failure is armed, so n counts the allocations of the set
            // or lookup alone.
            if (operation == SET || operation == INHERIT) {
                ready = preset_load(path.c_str(), nullptr, objman, dir.base_dir().c_str());
                ASSERT_NE(ready, nullptr);
            }
            long start = mem_alloc_calls();
            mem_fail_after(n);
            int ok = 0;
            if (operation == LOAD) {
                Preset *preset = preset_load(path.c_str(), nullptr, objman, dir.base_dir().c_str());
                ok = preset != nullptr;
                if (ok) {
                    // Failing is switched off before the result is checked, as the reads below
                    // could otherwise be refused memory themselves.
                    mem_fail_after(-1);
                    EXPECT_EQ(preset_get_int(preset, "Out1_Amplitude", -1), 5);
                }
            } else if (operation == LOAD_CHAIN) {
                Preset *preset = preset_load(chain.c_str(), nullptr, objman, nullptr);
                ok = preset != nullptr;
                if (ok) {
                    mem_fail_after(-1);
                    ASSERT_EQ(preset_child_count(preset), 2);
                    EXPECT_EQ(preset_get_int(preset_child(preset, 1), "Out2_Amplitude", -1), 3);
                }
            } else if (operation == SET) {
                ok = preset_set_string(ready, "Schedule_Run_To", "18:00");
                if (ok) {
                    mem_fail_after(-1);
                    EXPECT_STREQ(preset_get_string(ready, "Schedule_Run_To", 0), "18:00");
                }
            } else {
                // The 7 stands in Base.txt only, so it proves that the base was loaded. When an
                // allocation fails, the lookup falls back to the default -1 and the round counts
                // as failed.
                ok = preset_get_int(ready, "Out2_Amplitude", -1) == 7;
            }
            mem_fail_after(-1);
            long used = mem_alloc_calls() - start;
            if (!ok) {
                EXPECT_NE(strstr(msg_text(objman_messages(objman)), "Out of memory"), nullptr)
                    << "operation " << operation << ", allocation " << n << ": "
                    << msg_text(objman_messages(objman));
            }
            objman_free(objman);
            // Once n is at least the number of allocations made, none was refused and all points
            // of failure have been tried. The count includes the checks after a success, which can
            // add rounds but not skip any.
            if (n >= used) break;
        }
    }
}
