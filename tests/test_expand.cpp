// Expansion of Loaded_Frequencies values into entries: pieces, carried
// dwell, "=180" marks, repeats into an output list, failures.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "core/mem.h"
#include "core/msg.h"
#include "core/parray.h"
#include "freq/entry.h"
#include "freq/expand.h"
#include "preset/objman.h"
#include "preset/preset.h"
#include "test_support.h"

namespace {

struct ExpandDoc {
    ObjMan *objman = preset_objman_new();
    ~ExpandDoc() { objman_free(objman); }

    // Each text is Key=Value; it is stored quoted with CR LF, as read from a file.
    Preset *preset(std::initializer_list<const char *> texts) {
        PtrArray *lines = parray_new_ptrs(0);
        for (const char *text : texts) {
            parray_add(lines, objman_intern(objman, preset_text({text}).c_str()));
        }
        Preset *p = preset_new(lines, "", nullptr, 0, objman, nullptr);
        if (p) preset_adopt_lines(p);
        return p;
    }
    std::string messages() { return msg_text(objman_messages(objman)); }
};

struct Step {
    std::string first;
    double dwell;
    int line_start;
    bool operator==(const Step &o) const {
        return first == o.first && dwell == o.dwell && line_start == o.line_start;
    }
};

std::ostream &operator<<(std::ostream &os, const Step &s) {
    return os << s.first << "=" << s.dwell << (s.line_start ? "^" : "");
}

std::vector<Step> steps(PtrArray *list) {
    std::vector<Step> out;
    for (int32_t i = 0; i < parray_count(list); ++i) {
        const FreqEntry *e = static_cast<const FreqEntry *>(parray_get(list, i));
        out.push_back({e->first, static_cast<double>(e->dwell), e->line_start});
    }
    return out;
}

std::vector<std::string> firsts(PtrArray *list) {
    std::vector<std::string> out;
    for (const Step &s : steps(list)) out.push_back(s.first);
    return out;
}

TEST(ExpandTextTest, DropsDefaultDwellMarks) {
    struct Case {
        const char *source;
        const char *expected;
    } cases[] = {
        {"7.83=180,10", "7.83,10"},
        {"7.83=180.5", "7.83.5"},
        // The search ends at a mark followed by a digit, so later marks stay.
        {"100=180,200=1800,300=180", "100,200=1800,300=180"},
        {"1=180,2=180", "1,2"},
        {"7.83=180", "7.83"},
        {"=180=180", ""},
        {"10=300", "10=300"},
        {"==180=18,=1=180 W2", "==18,=1 W2"},
        {"", ""},
    };
    for (const Case &c : cases) {
        char out[64];
        EXPECT_STREQ(drop_default_dwell(c.source, out, sizeof out), c.expected) << c.source;
        // In place, as an expansion drops them from its own copy of a line.
        snprintf(out, sizeof out, "%s", c.source);
        EXPECT_STREQ(drop_default_dwell(out, out, sizeof out), c.expected) << c.source;
    }
}

TEST(ExpandTextTest, DropDefaultDwellStaysInsideDestination) {
    char out[8];
    memset(out, 'Z', sizeof out);
    drop_default_dwell("1=180,2222,3333", out, 5);
    EXPECT_STREQ(out, "1,22");
    EXPECT_EQ(out[5], 'Z');
    drop_default_dwell("abc", out, 1);
    EXPECT_STREQ(out, "");
}

// A program's text is made in one pass: what value_text (no line end added)
// and then drop_default_dwell make of the same line, byte for byte. The
// cases put marks, quotes and line ends on both sides of the 16-byte steps.
TEST(ExpandTextTest, ProgramTextIsTheValueTextWithoutItsMarks) {
    ExpandDoc doc;
    auto check = [&](const std::string &after_equals) {
        std::string line = "K=" + after_equals;
        PtrArray *lines = parray_new_ptrs(0);
        ASSERT_NE(lines, nullptr);
        parray_add(lines, objman_intern(doc.objman, line.c_str()));
        Preset *p = preset_new(lines, "", nullptr, 0, doc.objman, nullptr);
        ASSERT_NE(p, nullptr);
        preset_adopt_lines(p);
        PresetValue *value = preset_find(p, "K", 0);
        ASSERT_NE(value, nullptr);
        size_t size = value_text_size(value, 0);
        std::vector<char> copied(size), expected(size), made(size + 16, 'Z');
        value_text(value, 0, copied.data(), copied.data() + size, 0);
        drop_default_dwell(copied.data(), expected.data(), size);
        ProgramText whole_line;
        size_t length = program_text_part(&whole_line, after_equals.c_str(), after_equals.size(), 1, made.data());
        EXPECT_STREQ(made.data(), expected.data()) << testing::PrintToString(after_equals);
        EXPECT_EQ(length, strlen(expected.data()));
        for (size_t i = size; i < made.size(); i++) ASSERT_EQ(made[i], 'Z') << "wrote past its room";
    };
    const char *cases[] = {
        "", "=180", "1=180", "1=1801,2=180", "1=180\r\n", "1=120\r\n", "1,2\"\r\n", "\"", "a\rb", "a\nb",
        "\r\n=180", "x\r\n=180\r\n", "=180\"=180", "7=180\r\n\r\n", "\n\n", "\r", "\r\r\n", "=18\r\n0",
        "12345678901234=180,1", "123456789012345=180", "1234567890123456=180", "1234567890123456=1801=180",
        "123456789012345=1801,=180", "123456789012345\r\n=180", "1234567890123456789=180\"tail",
    };
    for (const char *c : cases) check(c);
    // Random texts of the bytes that matter, as long as a few steps.
    const char alphabet[] = "=1800,.\"\r\n a9";
    uint32_t state = 12345;
    for (int n = 0; n < 20000; n++) {
        std::string text;
        state = state * 1103515245u + 12345u;
        size_t length = (state >> 16) % 70;
        for (size_t i = 0; i < length; i++) {
            state = state * 1103515245u + 12345u;
            text += (state >> 20) % 4 == 0 ? std::string("=180") : std::string(1, alphabet[(state >> 16) % 13]);
        }
        check(text);
        if (HasFailure()) break;
    }
}

TEST(ExpandTextTest, BlankOrComment) {
    struct Case {
        const char *piece;
        int expected;
    } cases[] = {
        {"", 1}, {"  \t", 1}, {"#note", 1}, {"  # 7.83", 1}, {"7.83", 0}, {" 7.83 #x", 0}, {"x#", 0},
    };
    for (const Case &c : cases) EXPECT_EQ(is_blank_or_comment(c.piece) != 0, c.expected != 0) << c.piece;
}

TEST(ExpandTest, PiecesOfOneLine) {
    struct Case {
        const char *text;
        std::vector<Step> expected;
    } cases[] = {
        // The first entry takes 180, later ones carry the dwell before them.
        {"7.83,10=300,20", {{"7.83", 180, 1}, {"10", 300, 0}, {"20", 300, 0}}},
        {"7.83,", {{"7.83", 180, 1}}},
        {"7.83,,10", {{"7.83", 180, 1}, {"10", 180, 0}}},
        {"7.83, ,10", {{"7.83", 180, 1}, {"10", 180, 0}}},
        // A comment in first place leaves the line without a line start.
        {"#note,7.83", {{"7.83", 180, 0}}},
        // "=180" is dropped, so that entry carries 300.
        {"10=300,7.83=180", {{"10", 300, 1}, {"7.83", 300, 0}}},
        // Texts of 20 bytes and less keep their first frequency in their entry.
        {"1234567890.12345,123456789.1=300,1234567890.123456",
         {{"1234567890.12345", 180, 1}, {"123456789.1", 300, 0}, {"1234567890.123456", 300, 0}}},
        {"1234567890.12345678,1=300 W2,1234567890.123456789,1234567890.1234567890123",
         {{"1234567890.12345678", 180, 1},
          {"1", 300, 0},
          {"1234567890.123456789", 300, 0},
          {"1234567890.1234567890123", 300, 0}}},
        {"", {}},
    };
    for (const Case &c : cases) {
        ExpandDoc doc;
        std::string text = std::string("Loaded_Frequencies=") + c.text;
        Preset *p = doc.preset({text.c_str()});
        ASSERT_NE(p, nullptr);
        PtrArray *list = value_freqs(preset_find(p, "Loaded_Frequencies", 0));
        ASSERT_NE(list, nullptr) << c.text << ": " << doc.messages();
        EXPECT_EQ(steps(list), c.expected) << c.text;
        EXPECT_EQ(doc.messages(), "") << c.text;
    }
}

TEST(ExpandTest, LinesRepeatIntoOutputAndCarryDwell) {
    ExpandDoc doc;
    Preset *p = doc.preset({"Loaded_Frequencies=1=50,2", "Loaded_Frequencies=3", "Other_List=4"});
    ASSERT_NE(p, nullptr);
    PresetValue *value = preset_find(p, "Loaded_Frequencies", 0);
    PtrArray *output = parray_new_ptrs(0);
    ASSERT_EQ(value_getfreqs(value, 2, output), 1) << doc.messages();
    // Each line is repeated on its own in the output; the value holds it once.
    EXPECT_EQ(firsts(output), (std::vector<std::string>{"1", "2", "1", "2", "3", "3"}));
    EXPECT_EQ(steps(value_frequencies(value)),
              (std::vector<Step>{{"1", 50, 1}, {"2", 50, 0}, {"3", 50, 1}}));
    parray_free(output);

    // A value is expanded once; value_freqs hands out the held list.
    PtrArray *held = value_frequencies(value);
    EXPECT_EQ(value_getfreqs(value, 1, nullptr), 0);
    EXPECT_EQ(value_freqs(value), held);
    EXPECT_EQ(parray_count(held), 3);
    EXPECT_EQ(doc.messages(), "");

    // The carried dwell stays with the preset for its next value.
    PtrArray *other = value_freqs(preset_find(p, "Other_List", 0));
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(steps(other), (std::vector<Step>{{"4", 50, 1}}));
}

// Expands first, then again (the same entry texts in the opposite order),
// and expects every entry of again to be the very entry first parsed for its
// text. 0 when an expansion failed (its message is in the area). With
// fail_at, that allocation of the expansions fails (mem_fail_after).
int expands_to_the_same_entries(const std::vector<std::string> &texts, long fail_at = -1) {
    std::string first = "Loaded_Frequencies=", again = "Other_List=";
    for (size_t i = 0; i < texts.size(); i++) {
        first += (i ? "," : "") + texts[i];
        again += (i ? "," : "") + texts[texts.size() - 1 - i];
    }
    ExpandDoc doc;
    Preset *p = doc.preset({first.c_str(), again.c_str()});
    if (!p) return 0;
    mem_fail_after(fail_at);
    PtrArray *parsed = value_freqs(preset_find(p, "Loaded_Frequencies", 0));
    PtrArray *found = parsed ? value_freqs(preset_find(p, "Other_List", 0)) : nullptr;
    mem_fail_after(-1);
    if (!found) return 0;
    EXPECT_EQ(parray_count(found), static_cast<int32_t>(texts.size()));
    for (int32_t i = 0; i < parray_count(found); i++)
        EXPECT_EQ(parray_get(found, i), parray_get(parsed, parray_count(parsed) - 1 - i)) << texts[texts.size() - 1 - i];
    return 1;
}

// Short texts are found again by their bytes: texts of every length up to
// and past 20 and 24 that share their start, or differ in their last byte only,
// each come back as the very entry first parsed for them.
TEST(ExpandTest, TextsOfEveryLengthFindTheirOwnEntry) {
    const std::string digits = "1234567890123456789012345678";
    std::vector<std::string> texts;
    for (size_t n = 1; n <= 27; n++) texts.push_back(digits.substr(0, n) + "=" + std::to_string(n));
    for (size_t n : {1, 3, 6, 7, 8, 13, 14, 15, 16, 17, 18, 19, 21, 22, 23})
        texts.push_back(digits.substr(0, n) + "=9");
    EXPECT_EQ(expands_to_the_same_entries(texts), 1);
}

// Enough texts to grow the index of short texts; whichever allocation fails,
// an expansion that succeeds has found every text's own entry.
TEST(ExpandTest, ExhaustedMemoryNeverFindsAnotherEntry) {
    std::vector<std::string> texts;
    for (int i = 1; i <= 700; i++) texts.push_back(std::to_string(i) + "=" + std::to_string(i % 9 + 1));
    long before = mem_alloc_calls();
    ASSERT_EQ(expands_to_the_same_entries(texts), 1);
    long calls = mem_alloc_calls() - before;   // more than the expansions make
    int succeeded = 0;
    for (long n = 0; n < calls; n++) succeeded += expands_to_the_same_entries(texts, n);
    EXPECT_GT(succeeded, 0);   // some failures are only the index's, which the expansion outlives
}

// A run time's pass that runs out of memory at any allocation (the index
// of texts left unable to grow, or the pass failed) leaves every text it
// decided its entry: the list made afterwards, in memory that lasts, gives
// each text the dwell a document that never ran out gives it, texts without
// a dwell of their own included, and a pass that succeeded summed those.
TEST(ExpandTest, ASumOnlyPassThatRunsOutLeavesEveryTextItsEntry) {
    std::string program = "Loaded_Frequencies=";
    // Enough texts for the index to grow twice.
    for (int i = 1; i <= 3000; i++)
        program += (i > 1 ? "," : "") + std::to_string(i) + (i % 3 ? "=" + std::to_string(i % 9 + 1) : "");
    ExpandDoc reference;
    PtrArray *expected = value_freqs(preset_find(reference.preset({program.c_str()}), "Loaded_Frequencies", 0));
    ASSERT_NE(expected, nullptr);
    freal expected_sum = 0;
    for (int32_t i = 0; i < parray_count(expected); i++)
        expected_sum = static_cast<const FreqEntry *>(parray_get(expected, i))->dwell + expected_sum;

    long calls = 0;
    {
        ExpandDoc doc;
        PresetValue *value = preset_find(doc.preset({program.c_str()}), "Loaded_Frequencies", 0);
        DwellSums sums;
        long before = mem_alloc_calls();
        ASSERT_EQ(value_dwell_sums(value, 0, &sums), 1);
        calls = mem_alloc_calls() - before;
    }
    ASSERT_GT(calls, 4);
    for (long n = 0; n < calls; n++) {
        SCOPED_TRACE(n);
        ExpandDoc doc;
        PresetValue *value = preset_find(doc.preset({program.c_str()}), "Loaded_Frequencies", 0);
        ASSERT_NE(value, nullptr);
        DwellSums sums = {-1, -1};
        mem_fail_after(n);
        int summed = value_dwell_sums(value, 0, &sums);
        mem_fail_after(-1);
        if (summed) {
            EXPECT_EQ(sums.all, expected_sum);
        }
        PtrArray *list = value_freqs(value);
        ASSERT_NE(list, nullptr) << doc.messages();
        ASSERT_EQ(parray_count(list), parray_count(expected));
        for (int32_t i = 0; i < parray_count(list); i++) {
            const FreqEntry *got = static_cast<const FreqEntry *>(parray_get(list, i));
            const FreqEntry *want = static_cast<const FreqEntry *>(parray_get(expected, i));
            ASSERT_EQ(got->dwell, want->dwell) << i;
            ASSERT_STREQ(got->first, want->first) << i;
        }
    }
}

TEST(ExpandTest, StoredLineWithoutEqualsAddsNothing) {
    ExpandDoc doc;
    Preset *p = doc.preset({"Loaded_Frequencies=5"});
    ASSERT_NE(p, nullptr);
    PresetValue *value = preset_find(p, "Loaded_Frequencies", 0);
    ASSERT_NE(value, nullptr);
    // A continuation line that has no "=" at all.
    parray_add(value->lines, objman_intern(doc.objman, "7,8\r\n"));
    EXPECT_EQ(firsts(value_freqs(value)), (std::vector<std::string>{"5"}));
}

TEST(ExpandTest, ParseFailureLeavesNoList) {
    ExpandDoc doc;
    Preset *p = doc.preset({"Loaded_Frequencies=1,2", "Loaded_Frequencies=3,7.83x"});
    ASSERT_NE(p, nullptr);
    PresetValue *value = preset_find(p, "Loaded_Frequencies", 0);
    const std::string message = "invalid attribute 'x' in \"7.83x\"\n";

    EXPECT_EQ(value_freqs(value), nullptr);
    EXPECT_EQ(value_frequencies(value), nullptr);
    EXPECT_EQ(doc.messages(), message);

    // The caller's output loses what the failed expansion put there.
    PtrArray *output = parray_new_ptrs(0);
    int marker = 0;
    parray_add(output, &marker);
    EXPECT_EQ(value_getfreqs(value, 3, output), 0);
    EXPECT_EQ(parray_count(output), 1);
    EXPECT_EQ(value_frequencies(value), nullptr);
    // Each attempt tries again and reports again.
    EXPECT_EQ(doc.messages(), message + message);
    parray_free(output);
}

// A text that fails leaves the dwell of the entry before it carried, whether
// it has a dwell of its own or would have taken the carried one.
TEST(ExpandTest, FailedTextLeavesTheDwellBeforeItCarried) {
    for (const char *text : {"Loaded_Frequencies=1=50,2=x", "Loaded_Frequencies=1=50,2x", "Loaded_Frequencies=1=50,3,2=7x"}) {
        ExpandDoc doc;
        Preset *p = doc.preset({text});
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(value_freqs(preset_find(p, "Loaded_Frequencies", 0)), nullptr) << text;
        EXPECT_EQ(static_cast<double>(p->carried_dwell), 50) << text;
    }
}

TEST(ExpandTest, OutOfMemoryFailsCleanlyAndRetries) {
    {
        ExpandDoc doc;
        Preset *p = doc.preset({"Loaded_Frequencies=7.83,10=300"});
        ASSERT_NE(p, nullptr);
        PresetValue *value = preset_find(p, "Loaded_Frequencies", 0);
        mem_fail_after(0);
        EXPECT_EQ(value_freqs(value), nullptr);
        mem_fail_after(-1);
        EXPECT_EQ(doc.messages(), "Out of memory");
    }
    // Every allocation of the expansion failing in turn: the value is left
    // without a list and the output as it was, and a later try succeeds.
    for (long k = 0;; ++k) {
        ExpandDoc doc;
        Preset *p = doc.preset({"Loaded_Frequencies=1,2=60", "Loaded_Frequencies=3"});
        ASSERT_NE(p, nullptr);
        PresetValue *value = preset_find(p, "Loaded_Frequencies", 0);
        PtrArray *output = parray_new_ptrs(0);
        mem_fail_after(k);
        int ok = value_getfreqs(value, 4, output);
        mem_fail_after(-1);
        if (ok) {
            EXPECT_EQ(parray_count(output), 12);
            parray_free(output);
            break;
        }
        EXPECT_EQ(value_frequencies(value), nullptr) << k;
        EXPECT_EQ(parray_count(output), 0) << k;
        EXPECT_NE(doc.messages(), "") << k;
        EXPECT_EQ(firsts(value_freqs(value)), (std::vector<std::string>{"1", "2", "3"})) << k;
        parray_free(output);
        ASSERT_LT(k, 1000);
    }
}

// The sums a run time takes from a pass without a list are those of the
// list a later expansion makes (from entries that pass decided but did not
// make), in its order and to the last bit, with and without a pause added:
// whole dwells and others, dwells a double holds and dwells it does not,
// texts past 16 bytes, repeats, blanks, comments and marks, over lines.
TEST(ExpandTest, SumsTakenWithoutAListAreTheListsOwn) {
    const std::vector<std::vector<const char *>> programs = {
        {"Loaded_Frequencies=1,2=0.1,3,4=1e-3,5,6=0.2,7,8=0.45"},
        {"Loaded_Frequencies=1=1e18,2=1,3=1e-18,4=0.1,5=1e-20,1,2,3,4,5",
         "Loaded_Frequencies=1234567890123456789=2,1234567890123456789,12345678901234567=0.3,12345678901234567"},
        {"Loaded_Frequencies=5=180W2,6=1800, ,#note,7=180=180,,98=180 P1,9-10=60.5,11 W3",
         "Loaded_Frequencies=7,98,9-10,11 W3"},
        {"Loaded_Frequencies=7.83"},
        {"Loaded_Frequencies=1=4294967295,2=4294967296,3,4=0.5,5=9,6=99999999999999999999,7"},
        {"Loaded_Frequencies=1=9,2=0.5,3,4=7,5=0.25,6", "Loaded_Frequencies=7=9,8=0.125,9"},
    };
    for (freal added : {0.0L, 0.1L, 7.0L}) {
        for (const auto &lines : programs) {
            SCOPED_TRACE(lines[0]);
            SCOPED_TRACE(static_cast<double>(added));
            ExpandDoc doc;
            Preset *p = doc.preset({});
            ASSERT_NE(p, nullptr);
            for (const char *line : lines) {
                ASSERT_EQ(preset_add_line(p, objman_intern(doc.objman, preset_text({line}).c_str())), 1);
            }
            PresetValue *value = preset_find(p, "Loaded_Frequencies", 0);
            ASSERT_NE(value, nullptr);
            DwellSums sums = {-1, -1};
            ASSERT_EQ(value_dwell_sums(value, added, &sums), 1) << doc.messages();
            EXPECT_EQ(value_frequencies(value), nullptr);   // the pass keeps no list
            PtrArray *list = value_freqs(value);
            ASSERT_NE(list, nullptr) << doc.messages();
            freal all = 0, even = 0;
            for (int32_t i = 0; i < parray_count(list); i++) {
                freal dwell = static_cast<const FreqEntry *>(parray_get(list, i))->dwell + added;
                all = dwell + all;
                if (i % 2 == 0) even = dwell + even;
            }
            EXPECT_EQ(sums.all, all);
            EXPECT_EQ(sums.even, even);
            // Summed again from the list it holds now: the same bits.
            DwellSums again = {-1, -1};
            ASSERT_EQ(value_dwell_sums(value, added, &again), 1);
            EXPECT_EQ(again.all, all);
            EXPECT_EQ(again.even, even);
        }
    }
}

// A sum-only pass reads most new texts from their bytes, without the
// parser: digits, a '.', an '=' and a dwell. Texts of those bytes at
// random, and texts made of digits and of parts that make a text the
// parser's (a sweep, attributes, an exponent, a constant, blanks), of
// every length to past 20, each after a dwell of 7 carried to it and once
// more after another dwell: the pass fails where the list fails, with its
// message, and otherwise sums the list's own dwells.
TEST(ExpandTest, TextsReadWithoutTheParserTakeTheParsersDwell) {
    std::vector<std::string> texts = {"1", "12.", ".5", ".", "1.2.3", "1=2=3", "12=", "=5", "1.=5", "1.5=0",
                                      "1=0", "12.5=", "1=123456789012345678", "1=1234567890123456789",
                                      "1=2147483647", "1=2147483648", "123456789012345678.9", "1.0=1e3", "1=0120"};
    uint32_t state = 2027;
    auto next = [&state](uint32_t n) {
        state = state * 1103515245u + 12345u;
        return (state >> 16) % n;
    };
    const char bytes[] = "0123456789012345.=.= W-";
    for (int i = 0; i < 3000; i++) {
        std::string text;
        for (size_t n = 1 + next(22); n > 0; n--) text += bytes[next(sizeof bytes - 1 - (i % 4 ? 3 : 0))];
        texts.push_back(text);
    }
    const char *parts[] = {"-", "=", ".", " W", " w", " G", " D", " A", " a", " P", " F", " O", " o",
                           " C", " E", "E", "e", " ", "  W", " W ", "W", "-.", "=-", " x"};
    for (int i = 0; i < 6000; i++) {
        std::string text = std::string("0123456789").substr(next(10), next(7));
        for (size_t n = next(5); n > 0; n--) {
            text += parts[next(sizeof parts / sizeof parts[0])];
            for (size_t digits = next(i % 3 ? 5 : 20); digits > 0; digits--) text += static_cast<char>('0' + next(10));
        }
        texts.push_back(text);
    }
    for (const std::string &text : texts) {
        const std::string line = "Loaded_Frequencies=3=7," + text + ",4=9," + text + ",5";
        SCOPED_TRACE(line);
        ExpandDoc listed, summed;
        Preset *a = listed.preset({line.c_str()}), *b = summed.preset({line.c_str()});
        ASSERT_TRUE(a && b);
        PtrArray *list = value_freqs(preset_find(a, "Loaded_Frequencies", 0));
        DwellSums sums = {-1, -1};
        int ok = value_dwell_sums(preset_find(b, "Loaded_Frequencies", 0), 0, &sums);
        ASSERT_EQ(ok, list != nullptr) << listed.messages() << " / " << summed.messages();
        EXPECT_EQ(summed.messages(), listed.messages());
        if (!list) continue;
        freal all = 0;
        for (int32_t k = 0; k < parray_count(list); k++)
            all = static_cast<const FreqEntry *>(parray_get(list, k))->dwell + all;
        if (all == all) {
            EXPECT_EQ(sums.all, all);
        } else {
            EXPECT_NE(sums.all, sums.all);   // a dwell of "=." is NaN, in both
        }
    }
}

// A text's first parse decides its entry even when the pass that parsed it
// only summed: the entry made later for another program, where a different
// dwell is carried to the text, has the dwell of that first parse, as it
// has when the first pass made its list.
TEST(ExpandTest, AnEntryMadeAfterASumOnlyPassKeepsItsFirstDwell) {
    for (int listed_first : {0, 1}) {
        SCOPED_TRACE(listed_first);
        ExpandDoc doc;
        Preset *a = doc.preset({"Loaded_Frequencies=1=60,2,33.5 W2,4-5"});
        Preset *b = doc.preset({"Loaded_Frequencies=6=30,2,33.5 W2,4-5"});
        ASSERT_TRUE(a && b);
        PresetValue *va = preset_find(a, "Loaded_Frequencies", 0), *vb = preset_find(b, "Loaded_Frequencies", 0);
        DwellSums sums = {-1, -1};
        if (listed_first) {
            ASSERT_NE(value_freqs(va), nullptr);
        } else {
            ASSERT_EQ(value_dwell_sums(va, 0, &sums), 1) << doc.messages();
            EXPECT_EQ(sums.all, 240);
        }
        PtrArray *list = value_freqs(vb);
        ASSERT_NE(list, nullptr) << doc.messages();
        ASSERT_EQ(parray_count(list), 4);
        for (int32_t i = 1; i < 4; i++)
            EXPECT_EQ(static_cast<const FreqEntry *>(parray_get(list, i))->dwell, 60) << i;
        const FreqEntry *sweep = static_cast<const FreqEntry *>(parray_get(list, 3));
        EXPECT_STREQ(sweep->first, "4");
        ASSERT_NE(sweep->last, nullptr);
        EXPECT_STREQ(sweep->last, "5");
        EXPECT_EQ(static_cast<const FreqEntry *>(parray_get(list, 2))->wave, 2);
        // The same entry wherever it is asked for.
        EXPECT_EQ(objman_entry(doc.objman, "2", 1), parray_get(list, 1));
        ASSERT_EQ(value_dwell_sums(vb, 0, &sums), 1);
        EXPECT_EQ(sums.all, 210);
    }
}

// An expansion drops the marks of a line as drop_default_dwell does (up to
// the first mark a digit follows), wherever they fall in the line: each
// line gives the entries of the line drop_default_dwell made of it.
TEST(ExpandTest, LinesLoseTheMarksDropDefaultDwellDrops) {
    const char *tails[] = {"5=180,6=180 W2,7=180=180,8=180", "5=180,6=1800,7=180,8", "5,6=18,7=1,8=180"};
    for (const char *tail : tails) {
        for (size_t pad = 0; pad < 40; pad++) {
            std::string line = "1=120," + std::string(pad, '9') + (pad ? "," : "") + tail;
            char dropped[256];
            drop_default_dwell(line.c_str(), dropped, sizeof dropped);
            SCOPED_TRACE(line);
            ExpandDoc doc, plain;
            Preset *p = doc.preset({("Loaded_Frequencies=" + line).c_str()});
            Preset *q = plain.preset({(std::string("Loaded_Frequencies=") + dropped).c_str()});
            ASSERT_TRUE(p && q);
            PtrArray *with_marks = value_freqs(preset_find(p, "Loaded_Frequencies", 0));
            PtrArray *without = value_freqs(preset_find(q, "Loaded_Frequencies", 0));
            ASSERT_TRUE(with_marks && without) << doc.messages() << plain.messages();
            EXPECT_EQ(steps(with_marks), steps(without));
        }
    }
}

// A long line is expanded a part at a time. Parts of any size, down to a
// byte (each then runs to the next comma), give the same entries, line
// starts, carried dwells, sums and failures as the line taken whole.
TEST(ExpandTest, PartsOfALineChangeNothing) {
    const char *pieces[] = {"7.83", "10=300", "5=180", "6=180 W2", "=180", "1=1801", "", " ", "# note",
                            "2=0",  "3",      "4=120", "12.5=60", "9=180.5", "8=18", "\n3", "4\r", "0.5\r\n", "bad!"};
    struct Outcome {
        std::vector<Step> steps;
        std::string messages;
        bool summed;
        long double all, even;
        bool operator==(const Outcome &o) const {
            return steps == o.steps && messages == o.messages && summed == o.summed &&
                   (all == o.all || (all != all && o.all != o.all)) &&
                   (even == o.even || (even != even && o.even != o.even));
        }
    };
    auto expand = [](const std::string &line, size_t part) {
        expand_set_part_bytes(part);
        Outcome out;
        {
            ExpandDoc doc;
            Preset *p = doc.preset({line.c_str()});
            PtrArray *list = p ? value_freqs(preset_find(p, "Loaded_Frequencies", 0)) : nullptr;
            if (list) out.steps = steps(list);
            out.messages = doc.messages();
        }
        {
            ExpandDoc doc;
            Preset *p = doc.preset({line.c_str()});
            DwellSums sums = {0, 0};
            out.summed = p && value_dwell_sums(preset_find(p, "Loaded_Frequencies", 0), 0.25, &sums);
            out.all = sums.all;
            out.even = sums.even;
        }
        expand_set_part_bytes(0);
        return out;
    };
    uint32_t state = 777;
    auto next = [&state](uint32_t n) {
        state = state * 1103515245u + 12345u;
        return (state >> 16) % n;
    };
    for (int program = 0; program < 300; program++) {
        std::string line = "Loaded_Frequencies=";
        size_t count = next(40);
        for (size_t k = 0; k < count; k++) {
            // A bad piece now and then: the expansion then fails, the same way.
            const uint32_t all = sizeof pieces / sizeof pieces[0];   // the last is the bad one
            size_t which = next(program % 5 == 0 ? all : all - 1);
            line += (k ? "," : "") + std::string(pieces[which]);
        }
        SCOPED_TRACE(line);
        Outcome whole = expand(line, 0);
        for (size_t part : {1, 2, 3, 5, 8, 13, 40}) {
            Outcome parted = expand(line, part);
            ASSERT_TRUE(parted == whole) << "parts of " << part << " bytes: " << parted.messages << " / "
                                         << whole.messages;
        }
    }
}

}  // namespace
