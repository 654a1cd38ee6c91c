// Run time of programs and chains, and its display text.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <string>
#include <vector>

#include "core/msg.h"
#include "core/parray.h"
#include "freq/runtime.h"
#include "preset/objman.h"
#include "preset/preset.h"
#include "test_support.h"

namespace {

// Exercises the run time code at three levels: the time of one pass through a program's entries,
// the total after repeats and schedules, and the text shown for that total. Presets are built in
// memory from Key=Value texts, timed, and their totals passed on to the text function, so a wrong
// sum shows up both as a number and as a display string. A total of -1 stands for a program that
// repeats forever. Computed times are cached in the preset, so the order of requests matters, and
// tests that need an uncached value build another preset or reset the field.
typedef std::vector<const char *> Texts;

// Owns the object manager behind the presets a test builds. No test frees a preset itself, so the
// pointers returned here must not be used once the RuntimeDoc is gone.
struct RuntimeDoc {
    ObjMan *objman = preset_objman_new();
    ~RuntimeDoc() { objman_free(objman); }

    // Each text is Key=Value; it is stored quoted with CR LF, as read from a file.
    PtrArray *lines(const Texts &texts) {
        PtrArray *list = parray_new_ptrs(0);
        for (const char *text : texts) {
            parray_add(list, objman_intern(objman, preset_text({text}).c_str()));
        }
        return list;
    }
    // Returns null when preset_new fails, so callers assert on the result before timing it. The
    // lines are adopted only after the preset exists.
    Preset *program(const Texts &texts) {
        Preset *p = preset_new(lines(texts), "", nullptr, 0, objman, nullptr);
        if (p) preset_adopt_lines(p);
        return p;
    }
    // Builds one line list per child and passes the list of lists to preset_new, with 1 where
    // program() passes 0 for a flat list of lines.
    Preset *chain(std::initializer_list<Texts> children) {
        PtrArray *blocks = parray_new_ptrs(0);
        for (const Texts &child : children) parray_add(blocks, lines(child));
        Preset *p = preset_new(blocks, "", nullptr, 1, objman, nullptr);
        if (p) preset_adopt_lines(p);
        return p;
    }
};

// The runtime text lives in the local buffer, so it is copied into a string before the buffer goes
// out of scope.
std::string text_of(Preset *p, long double x, const char *prefix) {
    char buffer[RUNTIME_TEXT_SIZE];
    return runtime_text(p, x, prefix, buffer);
}

TEST(RuntimeTest, ProgramTimes) {
    struct Case {
        Texts keys;
        double program;
        double total;
        const char *forever_text;   // the total shown with the prefix "forever "
        const char *plain_text;     // and with the empty prefix
    } cases[] = {
        {{"Loaded_Frequencies=7.83,10=300"}, 480, 480, "00:08:00", "00:08:00"},
        {{"Loaded_Frequencies=7.83,10=300", "Dwell_Multiplier=2", "Repeat_Each_Frequency=3"},
         2880, 2880, "00:48:00", "00:48:00"},
        {{"Loaded_Frequencies=7.83,10=300", "Repeat_Each_Program=2"}, 960, 960, "00:16:00", "00:16:00"},
        {{"Loaded_Frequencies=7.83,10=300", "RunFrequencyBetweenFrequencies=1", "FreqToAddDwell=10"},
         500, 500, "00:08:20", "00:08:20"},
        {{"Loaded_Frequencies=7.83,10=300", "RunFrequencyBetweenFrequencies=0", "FreqToAddDwell=10"},
         480, 480, "00:08:00", "00:08:00"},
        // Odd positions run on output 2 at the same time and add nothing.
        {{"Loaded_Frequencies=1,2=300,3=60", "Out2_Run_Every_Second_Frequency=True"}, 240, 240, "00:04:00",
         "00:04:00"},
        {{"Loaded_Frequencies=1,2=300,3=60", "Out2_Run_Every_Second_Frequency=true"}, 540, 540, "00:09:00",
         "00:09:00"},
        // Forever: one pass is timed, and shown after the prefix.
        {{"Loaded_Frequencies=7.83,10=300", "Repeat_Sequence=0"}, 480, -1, "forever  00:08:00", "00:08:00"},
        // The program time holds every pass of Repeat_Sequence; the shown
        // time counts them once, times the chain repeat.
        {{"Loaded_Frequencies=7.83,10=300", "Repeat_Sequence=2"}, 960, 960, "00:16:00", "00:16:00"},
        {{"Loaded_Frequencies=7.83,10=300", "Repeat_Sequence=2", "Repeat_Chain=2"}, 960, 960, "00:32:00",
         "00:32:00"},
        {{"Loaded_Frequencies=7.83,10=300", "Schedule_Run_For=1.5", "Repeat_Sequence=2"}, 960, 5400, "01:30:00",
         "01:30:00"},
        {{"Loaded_Frequencies=7.83,10=300", "Repeat_Chain=3"}, 480, 480, "00:24:00", "00:24:00"},
        // A repeat count of 0 shows the prefix instead of scaling.
        {{"Loaded_Frequencies=7.83,10=300", "Repeat_Chain=0"}, 480, 480, "forever  00:08:00", "00:08:00"},
        {{"Loaded_Frequencies=7.83,10=300", "Schedule_Run_For=1.5"}, 480, 5400, "01:30:00", "01:30:00"},
        {{"Loaded_Frequencies=7.83,10=300", "Schedule_Run_For=1.5", "Repeat_Sequence=0"}, 480, 5400,
         "forever  01:30:00", "01:30:00"},
        {{"Dwell_Multiplier=2"}, 0, 0, "00:00:00", "00:00:00"},
        {{"Loaded_Frequencies=7.83x"}, 0, 0, "00:00:00", "00:00:00"},
    };
    for (const Case &c : cases) {
        // A fresh document for each case keeps cached times from leaking into the next one.
        RuntimeDoc doc;
        Preset *p = doc.program(c.keys);
        ASSERT_NE(p, nullptr);
        // The last key is usually the one that sets a case apart, so it labels the failures.
        std::string name = c.keys.back();
        EXPECT_EQ(static_cast<double>(compute_program_time(p)), c.program) << name;
        long double total = compute_total_time(p, 0);
        EXPECT_EQ(static_cast<double>(total), c.total) << name;
        EXPECT_EQ(text_of(p, total, "forever "), c.forever_text) << name;
        EXPECT_EQ(text_of(p, total, ""), c.plain_text) << name;
    }
}

TEST(RuntimeTest, SumsAreRoundedAndCached) {
    RuntimeDoc doc;
    // 0.1 + 0.2 in extended precision is not 0.3 until rounded.
    Preset *p = doc.program({"Loaded_Frequencies=1=0.1,2=0.2"});
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(compute_program_time(p), round10(0.3L));
    EXPECT_EQ(p->program_time, round10(0.3L));
    // The cached value is what later requests get.
    p->program_time = 7;
    EXPECT_EQ(compute_program_time(p), 7);
}

// The node time follows one_pass on every call, but the total keeps the answer to its first
// request. Two presets with the same text are therefore needed, one asked first with 0 and the
// other first with 1.
TEST(RuntimeTest, FirstRequestDecidesOnePass) {
    RuntimeDoc doc;
    Texts forever = {"Loaded_Frequencies=7.83,10=300", "Repeat_Sequence=0"};
    Preset *a = doc.program(forever);
    Preset *b = doc.program(forever);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(compute_node_time(a, 0), -1);
    EXPECT_EQ(compute_node_time(a, 1), 480);

    EXPECT_EQ(compute_total_time(a, 0), -1);
    EXPECT_EQ(compute_total_time(a, 1), -1);
    EXPECT_EQ(compute_total_time(b, 1), 480);
    EXPECT_EQ(compute_total_time(b, 0), 480);
}

TEST(RuntimeTest, ChainTimes) {
    RuntimeDoc doc;
    // The total is 100 + 200 = 300, without the Repeat_Chain. Only the text applies it: 300 * 3 =
    // 900 seconds, or 00:15:00.
    Preset *chain = doc.chain({{"Loaded_Frequencies=1=100", "Repeat_Chain=3"}, {"Loaded_Frequencies=2=200"}});
    ASSERT_NE(chain, nullptr);
    long double total = compute_total_time(chain, 0);
    EXPECT_EQ(total, 300);
    // The chain's sum is shown times the first child's Repeat_Chain.
    EXPECT_EQ(text_of(chain, total, "forever "), "00:15:00");

    // A child that repeats forever counts one pass in its chain, whatever
    // one_pass the chain is asked with.
    Preset *endless = doc.chain({{"Loaded_Frequencies=1=100"},
                                 {"Loaded_Frequencies=2=200", "Repeat_Sequence=0"},
                                 {"Loaded_Frequencies=3=300", "Schedule_Run_For=0.5"}});
    ASSERT_NE(endless, nullptr);
    EXPECT_EQ(compute_total_time(endless, 0), 100 + 200 + 1800);
    EXPECT_EQ(text_of(endless, compute_total_time(endless, 0), "forever "), "00:35:00");

    // A child whose time really is negative (here through a negative
    // multiplier) still makes the chain's total -1, and a chain has no
    // single pass to show.
    Preset *negative = doc.chain({{"Loaded_Frequencies=1=100"},
                                  {"Loaded_Frequencies=2=200", "Dwell_Multiplier=-1"},
                                  {"Loaded_Frequencies=3=300"}});
    ASSERT_NE(negative, nullptr);
    EXPECT_EQ(compute_total_time(negative, 1), -1);
    EXPECT_EQ(text_of(negative, -1, "forever "), "0");

    freal sum = 0;
    const int32_t all[] = {0, 1, 2};
    ASSERT_EQ(runtime_children_total(endless, all, 3, &sum), 1);
    EXPECT_EQ(sum, 100 + 200 + 1800);
    // The sum still holds 2100 from the call above, so getting 1800 shows that it is overwritten,
    // not added to.
    const int32_t last[] = {2};
    ASSERT_EQ(runtime_children_total(endless, last, 1, &sum), 1);
    EXPECT_EQ(sum, 1800);

    // A child whose total was cached as forever still counts one pass.
    Preset *second = preset_child(endless, 1);
    // Zero marks the total as not yet computed. Building the chain's total had already cached this
    // child's single pass, so without the reset the next request would not give -1.
    second->total_time = 0;
    EXPECT_EQ(compute_total_time(second, 0), -1);
    const int32_t one[] = {1};
    ASSERT_EQ(runtime_children_total(endless, one, 1, &sum), 1);
    EXPECT_EQ(sum, 200);

    // A recognisable value, to show that a failed call leaves the sum alone. The indices tried lie
    // just below and just above the valid range 0 to 2, and a program that is not a chain is
    // refused even with an empty list.
    sum = 5;
    const int32_t bad[][1] = {{-1}, {3}};
    for (const auto &indices : bad) EXPECT_EQ(runtime_children_total(endless, indices, 1, &sum), 0);
    Preset *single = doc.program({"Loaded_Frequencies=1"});
    EXPECT_EQ(runtime_children_total(single, nullptr, 0, &sum), 0);
    EXPECT_EQ(sum, 5);
}

// Fractions of a second are cut off, not rounded, so 59.999 stays at 59. 90061 is 86400 + 3600 +
// 60 + 1, hence one day and 01:01:01. The value just under a day needs the L suffix, because in
// double arithmetic 86400 - 1e-12 is 86400 again.
TEST(RuntimeTextTest, Formats) {
    RuntimeDoc doc;
    Preset *bare = doc.program({"PresetName=bare"});
    ASSERT_NE(bare, nullptr);
    struct Case {
        long double x;
        const char *expected;
    } cases[] = {
        {90061, "1 day 01:01:01"},
        {176461, "2 days 01:01:01"},
        {59, "00:00:59"},
        {59.999L, "00:00:59"},
        {0, "00:00:00"},
        {86400, "1 day 00:00:00"},
        {86400 - 1e-12L, "23:59:59"},
        {86400.0L * 36500, "36500 days 00:00:00"},   // beyond 2^31 seconds
        {-0.0L, "00:00:00"},
    };
    for (const Case &c : cases) EXPECT_EQ(text_of(bare, c.x, ""), c.expected) << static_cast<double>(c.x);
    // A negative time shows the prefix, a further space and the time of one pass, which is zero
    // here because the program has no frequencies.
    EXPECT_EQ(text_of(bare, -5, "forever "), "forever  00:00:00");
}

TEST(RuntimeTextTest, AnyTimeFitsTheBuffer) {
    RuntimeDoc doc;
    Preset *program = doc.program({"Loaded_Frequencies=7.83,10=300"});
    // 1e15 seconds fits in 64 bits by itself, but not once multiplied by this Repeat_Chain, so the
    // limit must hold after scaling.
    Preset *huge_repeats =
        doc.program({"Loaded_Frequencies=7.83", "Repeat_Sequence=2147483647", "Repeat_Chain=2147483647"});
    // 100 * -3 is negative, and the text for it is "0".
    Preset *negative_chain = doc.program({"Loaded_Frequencies=7.83", "Repeat_Chain=-3"});
    ASSERT_TRUE(program && huge_repeats && negative_chain);
    const long double inf = std::numeric_limits<long double>::infinity();
    const long double nan = std::numeric_limits<long double>::quiet_NaN();
    const std::string saturated = "106751991167300 days 15:30:07";   // INT64_MAX seconds
    struct Case {
        Preset *preset;
        long double x;
        const char *expected;
    } cases[] = {
        {program, 1e30L, saturated.c_str()},
        {program, inf, saturated.c_str()},
        {program, nan, "00:00:00"},
        {program, -inf, "forever  00:08:00"},
        {program, -5, "forever  00:08:00"},
        {huge_repeats, 1e15L, saturated.c_str()},
        {negative_chain, 100, "0"},
    };
    const std::string long_prefix(200, 'p');
    for (const Case &c : cases) {
        for (const char *prefix : {"forever ", "", long_prefix.c_str()}) {
            // The second half is a guard area: filled with 'Z' beforehand, it must be unchanged
            // after the call, whatever the length of the prefix.
            char buffer[2 * RUNTIME_TEXT_SIZE];
            memset(buffer, 'Z', sizeof buffer);
            ASSERT_EQ(runtime_text(c.preset, c.x, prefix, buffer), buffer);
            EXPECT_LT(strlen(buffer), static_cast<size_t>(RUNTIME_TEXT_SIZE));
            for (size_t i = RUNTIME_TEXT_SIZE; i < sizeof buffer; ++i) ASSERT_EQ(buffer[i], 'Z');
            // The expected texts are written for "forever "; with the other prefixes only the
            // bounds are checked.
            if (prefix[0] == 'f') {
                EXPECT_STREQ(buffer, c.expected) << static_cast<double>(c.x);
            }
        }
    }
}

}  // namespace
