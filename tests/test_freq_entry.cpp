// Frequency entries: parsing, the failure messages, writing back, the split
// into 180-second units, token values and the defined handling of numbers
// that do not fit the integers they are written as.
#include <gtest/gtest.h>

#include <float.h>
#include <math.h>
#include <stdint.h>
#include <string.h>

#include <string>
#include <vector>

#include "core/mem.h"
#include "core/msg.h"
#include "core/pool.h"
#include "core/util.h"
#include "freq/entry.h"
#include "preset/objman.h"
#include "test_support.h"

namespace {

// Shares one string pool and one message area among the entries of a test. Entries made through
// parse() are noted in made and released in TearDown, so a test frees by hand just those it
// obtains some other way.
class EntryFixture : public ::testing::Test {
protected:
    void SetUp() override {
        pool = pool_new();
        area = msg_new();
        // A fatal failure in SetUp keeps the test body from running, so the tests can use pool and
        // area without checking them again.
        ASSERT_NE(pool, nullptr);
        ASSERT_NE(area, nullptr);
    }
    void TearDown() override {
        // Entries go first: they point at texts interned in the pool and at the message area, so
        // both have to outlive them.
        for (FreqEntry *entry : made) freq_entry_free(entry);
        pool_free(pool);
        msg_free(area);
    }

    // The dwell passed here is the default for a text without "=". A failed parse returns null and
    // is not recorded; a returned entry belongs to the fixture and must not be freed by the test.
    FreqEntry *parse(const char *text, freal dwell = 180) {
        FreqEntry *entry = freq_entry_parse(text, dwell, pool, area);
        if (entry) made.push_back(entry);
        return entry;
    }

    // Parses text, failing the test with the parser's message if it fails.
    FreqEntry *must_parse(const char *text, freal dwell = 180) {
        FreqEntry *entry = parse(text, dwell);
        // This check is not fatal, so null still reaches the caller. That is why callers follow up
        // with "if (!entry) continue" or ASSERT_NE before they touch a field.
        EXPECT_NE(entry, nullptr) << text << ": " << msg_text(area);
        return entry;
    }

    std::string messages() { return msg_text(area); }

    StringPool *pool = nullptr;
    MessageArea *area = nullptr;
    std::vector<FreqEntry *> made;
};

// Writes into a large local buffer and returns a copy. The two checks hold for every call: the
// returned pointer stands on the terminator, not past it, and no earlier zero byte cuts the text
// short.
std::string format(const FreqEntry *entry, int force = 0, freal multiplier = 0) {
    char buffer[4096];
    char *end = freq_entry_format(entry, buffer, buffer + sizeof buffer, force, multiplier);
    EXPECT_EQ(*end, 0);
    EXPECT_EQ((size_t)(end - buffer), strlen(buffer));
    return buffer;
}

// Gives an absent attribute a printable form, so that null on both sides matches and null against
// an empty string is reported as a difference.
const char *text_or_null(const char *text) { return text ? text : "(null)"; }

// Google Test names a suite after its fixture class, so these empty subclasses give each group of
// tests its own name while keeping the common set-up.
class FreqEntryParse : public EntryFixture {};
class FreqEntryFormat : public EntryFixture {};
class FreqEntrySplit180 : public EntryFixture {};
class FreqEntryHostile : public EntryFixture {};
class FreqEntryRecord : public EntryFixture {};

// Marks an integer attribute that was not given. The value is therefore not available as a real
// number: -9223372036854775807 is the lowest one an entry can carry.
const int64_t NONE = INT64_MIN;

// One text with the fields it must give and the form it must be written back in. A null pointer
// means the part is absent.
struct ParseCase {
    const char *text;
    const char *first;
    const char *last;
    freal dwell;
    int64_t wave, gate, duty;
    // These stay texts rather than numbers, so their spelling survives. The offset holds its sign:
    // "o2.5" is stored as "-2.5" and "O2.5" as "2.5", and writing turns the minus back into a
    // lower-case o.
    const char *phase, *factor, *constant, *amplitude, *offset;
    const char *written;   // freq_entry_format, no force, multiplier 0
};

// In the long row w7 and then w4 leave wave 4, o1 and then O3 leave offset "3", and d25.9 leaves
// duty 25. A second range end replaces the first in the same way, so "10-20-30" becomes 10 to 30.
// A dwell of 180 is left out when writing.
TEST_F(FreqEntryParse, ReadsEntriesAndWritesThemBack) {
    const ParseCase cases[] = {
        {"7.83", "7.83", nullptr, 180, NONE, NONE, NONE, nullptr, nullptr, nullptr, nullptr,
         nullptr, "7.83"},
        {"10-20=300 W2", "10", "20", 300, 2, NONE, NONE, nullptr, nullptr, nullptr, nullptr,
         nullptr, "10-20=300 W2"},
        {"  10 - 20 ", "10", "20", 180, NONE, NONE, NONE, nullptr, nullptr, nullptr, nullptr,
         nullptr, "10-20"},
        {"10W2G3", "10", nullptr, 180, 2, 3, NONE, nullptr, nullptr, nullptr, nullptr, nullptr,
         "10 W2 G3"},
        {"7.83 o2.5", "7.83", nullptr, 180, NONE, NONE, NONE, nullptr, nullptr, nullptr,
         nullptr, "-2.5", "7.83 o2.5"},
        {"7.83 O2.5", "7.83", nullptr, 180, NONE, NONE, NONE, nullptr, nullptr, nullptr,
         nullptr, "2.5", "7.83 O2.5"},
        {"[A1]12.5", "[A1]12.5", nullptr, 180, NONE, NONE, NONE, nullptr, nullptr, nullptr,
         nullptr, nullptr, "[A1]12.5"},
        // Every attribute, given out of order and in lower case, comes back
        // in the fixed order; a later one of a kind replaces the earlier.
        {"1e3 c~M5 f2 o1 O3 d25.9 a1.5 p90 g-1 w7 w4 - 2.5E+2 =60.9",
         "1e3", "2.5E+2", 60.9L, 4, -1, 25, "90", "2", "~M5", "1.5", "3",
         "1e3-2.5E+2=60 W4 G-1 P90 A1.5 D25 O3 F2 C~M5"},
        // Integers take blanks and a sign; a fraction after them is dropped.
        {"5 G 3.7 W+2", "5", nullptr, 180, 2, 3, NONE, nullptr, nullptr, nullptr, nullptr,
         nullptr, "5 W2 G3"},
        // Letter prefix, tilde and bracket forms are kept as written.
        {"l650-m60", "l650", "m60", 180, NONE, NONE, NONE, nullptr, nullptr, nullptr, nullptr,
         nullptr, "l650-m60"},
        {"bc12-BL7.5", "bc12", "BL7.5", 180, NONE, NONE, NONE, nullptr, nullptr, nullptr,
         nullptr, nullptr, "bc12-BL7.5"},
        {"~12M3-~4Bl2.5e-1 C~4B7", "~12M3", "~4Bl2.5e-1", 180, NONE, NONE, NONE, nullptr,
         nullptr, "~4B7", nullptr, nullptr, "~12M3-~4Bl2.5e-1 C~4B7"},
        {"[x]]9-[1a]", "[x]]9", "[1a]", 180, NONE, NONE, NONE, nullptr, nullptr, nullptr,
         nullptr, nullptr, "[x]]9-[1a]"},
        // A token is its shape, not a number: a bare '.' or 'e' is one.
        {"12e -. ", "12e", ".", 180, NONE, NONE, NONE, nullptr, nullptr, nullptr, nullptr,
         nullptr, "12e-."},
        {"10-20-30", "10", "30", 180, NONE, NONE, NONE, nullptr, nullptr, nullptr, nullptr,
         nullptr, "10-30"},
    };
    for (const ParseCase &c : cases) {
        SCOPED_TRACE(c.text);
        FreqEntry *entry = must_parse(c.text);
        if (!entry) continue;
        EXPECT_STREQ(entry->first, c.first);
        EXPECT_STREQ(text_or_null(entry->last), text_or_null(c.last));
        // Compared exactly, so the fraction of "=60.9" has to be kept in the entry although the
        // written form shows 60.
        EXPECT_EQ(entry->dwell, c.dwell);
        EXPECT_EQ(entry->wave, c.wave);
        EXPECT_EQ(entry->gate, c.gate);
        EXPECT_EQ(entry->duty, c.duty);
        EXPECT_STREQ(text_or_null(entry->phase), text_or_null(c.phase));
        EXPECT_STREQ(text_or_null(entry->factor), text_or_null(c.factor));
        EXPECT_STREQ(text_or_null(entry->constant), text_or_null(c.constant));
        EXPECT_STREQ(text_or_null(entry->amplitude), text_or_null(c.amplitude));
        EXPECT_STREQ(text_or_null(entry->offset), text_or_null(c.offset));
        EXPECT_EQ(entry->line_start, 0);
        EXPECT_EQ(entry->messages, area);
        // The function may return any nonzero value for a sweep, hence the comparison with 0
        // before matching it against the presence of a last frequency.
        EXPECT_EQ(freq_entry_is_sweep(entry) != 0, c.last != nullptr);
        EXPECT_EQ(format(entry), c.written);
    }
    // The area is not cleared inside the loop, so this one check covers all the cases above: a
    // successful parse reports nothing.
    EXPECT_EQ(messages(), "");
}

TEST_F(FreqEntryParse, InternsTokensAndTakesTheDefaultDwell) {
    FreqEntry *a = must_parse("7.83-20 P1", 400);
    FreqEntry *b = must_parse("20-7.83 F1", 400);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->dwell, 400);
    // These compare pointers, not characters. Equal tokens share one pooled copy across entries
    // and across fields: "1" is the phase of one entry and the factor of the other.
    EXPECT_EQ(a->first, b->last);
    EXPECT_EQ(a->last, b->first);
    EXPECT_EQ(a->phase, b->factor);
    EXPECT_EQ(a->first, pool_intern(pool, "7.83"));
    // The dwell is written because 400 differs from 180. That it came from the default argument
    // and not from the text makes no difference.
    EXPECT_EQ(format(a), "7.83-20=400 P1");
}

// Whole dwells are read from their digits, others by parse_real: both give
// what parse_real gives for the token.
TEST_F(FreqEntryParse, DwellIsTheValueOfItsToken) {
    // The list covers leading zeros, 18 and 19 digits, and 98765432109876543210, which exceeds the
    // int64 maximum of 9223372036854775807. Fractions, an exponent and a trailing point take the
    // other way.
    const char *dwells[] = {"0",   "007", "120",  "123456789012345678", "999999999999999999",
                            "1234567890123456789", "98765432109876543210", "12.5", "0.1", "1e3", "5."};
    for (const char *dwell : dwells) {
        std::string text = std::string("7.83=") + dwell;
        FreqEntry *entry = must_parse(text.c_str());
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->dwell, parse_real(dwell)) << text;
    }
}

TEST_F(FreqEntryParse, CutsLongTokensAndReadsOnAfterThem) {
    std::string digits(1500, '7');
    std::string text = digits + "-" + digits + " W2";
    FreqEntry *entry = must_parse(text.c_str());
    ASSERT_NE(entry, nullptr);
    // A token keeps at most 1023 characters, but the parser steps over all 1500. Were the
    // remaining 477 digits left in the input, the "-" and the W2 after them would not be found
    // where they belong.
    EXPECT_EQ(std::string(entry->first), digits.substr(0, 1023));
    EXPECT_EQ(std::string(entry->last), digits.substr(0, 1023));
    EXPECT_EQ(entry->wave, 2);
}

// The entry must be null and the message must match in full. In "5 P1.5.3" the phase takes "1.5",
// so the second point stands where an attribute letter is due and is the character named. The
// invalid attribute message ends in a newline, the others do not.
TEST_F(FreqEntryParse, RejectsWithOneMessage) {
    const struct {
        const char *text;
        const char *message;
    } cases[] = {
        {"7.83x", "invalid attribute 'x' in \"7.83x\"\n"},
        {"7.83 o2.5 Q", "invalid attribute 'Q' in \"7.83 o2.5 Q\"\n"},
        {"5 P1.5.3", "invalid attribute '.' in \"5 P1.5.3\"\n"},
        {"=300", "Invalid field \"first\" \"\" in \"=300\""},
        {"", "Invalid field \"first\" \"\" in \"\""},
        {"  -5", "Invalid field \"first\" \"\" in \"  -5\""},
        {"10-", "Invalid field \"last\" \"\" in \"10-\""},
        {"10 - -20", "Invalid field \"last\" \"\" in \"10 - -20\""},
        {"10=-5", "Invalid field \"dwell\" \"\" in \"10=-5\""},
        {"10 Pl3", "Invalid field \"phase\" \"\" in \"10 Pl3\""},
        {"10 F", "Invalid field \"factor\" \"\" in \"10 F\""},
        {"10 C[1]2", "Invalid field \"constant\" \"\" in \"10 C[1]2\""},
        {"10 a", "Invalid field \"amplitude\" \"\" in \"10 a\""},
        {"10 O-1", "Invalid field \"offset\" \"\" in \"10 O-1\""},
        {"10 o", "Invalid field \"offset\" \"\" in \"10 o\""},
        {"7.83 Wx", "Invalid wave in 7.83 Wx"},
        {"10 G", "Invalid gate in 10 G"},
        {"10 D.5", "Invalid duty in 10 D.5"},
        // Clamped to the lowest int64, which is the value for "no number".
        {"10 D-99999999999999999999", "Invalid duty in 10 D-99999999999999999999"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        // Empties the area so that text from the previous case cannot be taken for this one's
        // message.
        msg_clear(area);
        EXPECT_EQ(parse(c.text), nullptr);
        EXPECT_EQ(messages(), c.message);
    }
}

// freq_entry_check says a text parses only where the parser says so, with
// the dwell the parser gives it; where it cannot tell, the parser decides.
TEST_F(FreqEntryParse, CheckDecidesAsTheParserDoes) {
    // Verdict 0 does not mean invalid. "5=0.5" and "5=1e3" are good entries that the quick check
    // leaves to the parser, as it does a signed integer or one of 19 digits. A dwell of -1 says
    // that the text has none and the caller's default applies.
    const struct {
        const char *text;
        int verdict;       // 1: parses, 0: left to the parser
        int64_t dwell;     // its own, -1 for none
    } cases[] = {
        {"451.0", 1, -1},
        {"451.0=120", 1, 120},
        {" 451.=0120 ", 1, 120},
        {"100-200=5 W3 A12", 1, 5},
        {"7.83 G4 D50.5", 1, -1},
        {"10 P90 o1.5 F2e3 C~M3", 1, -1},
        {"l532=60 w7", 1, 60},
        {"[a1]5-~B2", 1, -1},
        {"5=3 W1=4", 1, 4},
        {"5W2", 1, -1},
        {"5=0.5", 0, -1},
        {"5=1e3", 0, -1},
        {"5=1234567890123456789", 0, -1},
        {"5 W-2", 0, -1},
        {"5 D+3", 0, -1},
        {"5 G1234567890123456789", 0, -1},
        {"7.83x", 0, -1},
        {"10-", 0, -1},
        {"10 D.5", 0, -1},
        {"", 0, -1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        // Starts at a value that no case expects, so an accepted text for which the check leaves
        // dwell unset fails the comparison below.
        int64_t dwell = -7;
        EXPECT_EQ(freq_entry_check(c.text, &dwell), c.verdict);
        if (c.verdict) {
            EXPECT_EQ(dwell, c.dwell);
        }
    }
    // Texts drawn from the letters, digits and marks of the entry language.
    const char alphabet[] = "0123456789012345.-= = WwGgDdAaPpFfOoCcEe+~[]lLmMbBx\t";
    // A constant seed lets a failing text come up again on the next run.
    TestRng rng{20270102};
    int accepted = 0;
    for (int i = 0; i < 20000; i++) {
        std::string text;
        uint32_t length = rng.below(14);
        // The size of the array counts its terminator; the -1 leaves it out, since a zero byte
        // drawn into the text would end it early for the parser.
        for (uint32_t k = 0; k < length; k++) text += alphabet[rng.below(sizeof alphabet - 1)];
        int64_t dwell = -7;
        // A zero verdict claims nothing about the text, so there is nothing to compare with the
        // parser.
        if (!freq_entry_check(text.c_str(), &dwell)) continue;
        accepted++;
        msg_clear(area);
        FreqEntry *entry = parse(text.c_str(), 77);
        ASSERT_NE(entry, nullptr) << "\"" << text << "\": " << messages();
        // A negative dwell from the check means that the entry must carry the default passed to
        // parse(), here 77. Otherwise both must have read the same number.
        EXPECT_EQ(entry->dwell, dwell < 0 ? 77 : static_cast<freal>(dwell)) << "\"" << text << "\"";
    }
    EXPECT_GT(accepted, 500);   // the draw reaches texts with attributes, not only the empty verdict
}

TEST_F(FreqEntryParse, ExhaustedMemoryFailsCleanly) {
    // Fails each allocation of a parse in turn, with a fresh pool each time
    // so that interning allocates; a failure leaves no entry and one message.
    const char *text = "10-20 P1 o2 C3";
    StringPool *counted = pool_new();
    ASSERT_NE(counted, nullptr);
    // Taken after pool_new(), so the difference counts the allocations of the parse alone.
    long before = mem_alloc_calls();
    FreqEntry *clean = freq_entry_parse(text, 180, counted, area);
    long calls = mem_alloc_calls() - before;
    ASSERT_NE(clean, nullptr);
    freq_entry_free(clean);
    pool_free(counted);
    // With a count of zero the loop below would not run and the test would pass without trying
    // anything.
    ASSERT_GE(calls, 1);

    for (long n = 0; n < calls; n++) {
        SCOPED_TRACE(n);
        StringPool *fresh = pool_new();
        ASSERT_NE(fresh, nullptr);
        msg_clear(area);
        // Armed only once the pool exists, so that the failure falls within the parse: n = 0 hits
        // its first allocation and n = calls - 1 its last.
        mem_fail_after(n);
        FreqEntry *entry = freq_entry_parse(text, 180, fresh, area);
        // Switched off at once; left armed, it could make the next pool_new() fail instead of the
        // code under test.
        mem_fail_after(-1);
        if (entry) {
            // Only a lost index insertion inside the pool goes unnoticed.
            EXPECT_STREQ(entry->offset, "-2");
            EXPECT_EQ(messages(), "");
            freq_entry_free(entry);
        } else {
            EXPECT_EQ(messages(), "Out of memory");
        }
        pool_free(fresh);
    }
}

// The dwell appears when force is set, the multiplier is not 0, or the dwell is not 180. It is
// first cut to whole seconds, so -12.7 gives -12, and 180.5 is written as "=180" because it still
// differs from 180. The product is then rounded with halves away from zero: 5 * 0.5 = 2.5 gives 3
// and 5 * -0.5 gives -3.
TEST_F(FreqEntryFormat, WritesDwellOnlyWhenAsked) {
    const struct {
        const char *text;
        freal dwell;
        int force;
        freal multiplier;
        const char *written;
    } cases[] = {
        {"7.83", 180, 0, 0, "7.83"},
        {"7.83", 180, 1, 0, "7.83=180"},
        {"7.83", 180, 0, 1, "7.83=180"},
        {"7.83=12.7", 180, 0, 0, "7.83=12"},
        // The multiplier scales the whole seconds: 12 * 2, not 12.7 * 2.
        {"7.83=12.7", 180, 0, 2, "7.83=24"},
        {"7.83=5", 180, 0, 0.5L, "7.83=3"},
        {"7.83", 5, 0, -0.5L, "7.83=-3"},
        {"7.83", -12.7L, 0, 0, "7.83=-12"},
        {"7.83=180.5", 180, 0, 0, "7.83=180"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        FreqEntry *entry = must_parse(c.text, c.dwell);
        if (!entry) continue;
        EXPECT_EQ(format(entry, c.force, c.multiplier), c.written);
    }
}

// Room includes the terminator. The full text has 12 characters, so 13 bytes hold it whole, 12
// lose the final "2" and 1 leaves an empty string. The cut may fall inside an attribute.
TEST_F(FreqEntryFormat, CutsToTheRoomLeftAndStaysTerminated) {
    FreqEntry *entry = must_parse("10-20=300 W2");
    ASSERT_NE(entry, nullptr);
    const struct {
        size_t room;
        const char *written;
    } cases[] = {{64, "10-20=300 W2"}, {13, "10-20=300 W2"}, {12, "10-20=300 W"},
                 {6, "10-20"}, {4, "10-"}, {1, ""}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.room);
        char buffer[80];
        // The filler shows stray writes: "ab" guards the bytes before the range, and the "#" bytes
        // from its end onward must be unchanged.
        memset(buffer, '#', sizeof buffer);
        memcpy(buffer, "ab", 2);
        char *end = freq_entry_format(entry, buffer + 2, buffer + 2 + c.room, 0, 0);
        EXPECT_EQ(std::string(buffer + 2), c.written);
        EXPECT_EQ(end, buffer + 2 + strlen(c.written));
        EXPECT_EQ(memcmp(buffer, "ab", 2), 0);
        for (size_t i = 2 + c.room; i < sizeof buffer; i++) ASSERT_EQ(buffer[i], '#') << i;
    }
    char none = '#';
    // With start equal to end there is no room even for a terminator, so nothing is written and
    // the start comes back. The caller must not read the result as a string then.
    EXPECT_EQ(freq_entry_format(entry, &none, &none, 1, 0), &none);
    EXPECT_EQ(none, '#');
}

TEST_F(FreqEntrySplit180, WritesOneUnitPer180Seconds) {
    const struct {
        const char *text;
        freal dwell;
        int32_t count;
        const char *written;
        const char *unit;
    } cases[] = {
        {"7.83", 400, 3, "7.83,7.83,7.83", "7.83"},
        {"7.83", 180, 1, "7.83", "7.83"},
        {"7.83", 360, 2, "7.83,7.83", "7.83"},
        {"7.83", 181, 2, "7.83,7.83", "7.83"},
        {"7.83", 0.5L, 1, "7.83", "7.83"},
        // Only the frequency repeats; the attributes stay with the first unit.
        {"7.83 W2 o1", 500, 3, "7.83 W2 o1,7.83,7.83", "7.83 W2 o1"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        SCOPED_TRACE((double)c.dwell);
        FreqEntry *entry = must_parse(c.text, c.dwell);
        if (!entry) continue;
        char buffer[256];
        char unit[64];
        EXPECT_EQ(freq_entry_format_split180(entry, buffer, buffer + sizeof buffer, unit,
                                             (int32_t)sizeof unit),
                  c.count);
        EXPECT_STREQ(buffer, c.written);
        EXPECT_STREQ(unit, c.unit);
        // The call changes its entry: afterwards the dwell is that of one unit and the total is
        // gone. Whoever still needs the total has to keep it or clone the entry beforehand.
        EXPECT_EQ(entry->dwell, 180);
    }
    EXPECT_EQ(messages(), "");
}

TEST_F(FreqEntrySplit180, ReportsWeirdStuffForNoUnits) {
    // A dwell of -180 or less gives a negative unit count, which is no unit
    // at all either.
    const freal dwells[] = {0, -0.0L, -179.9L, NAN, -180, -400, -1e30L, -INFINITY};
    // -179.9 / 180 rounds up to zero, and NaN counts as zero units as well. All of these report
    // through the area and return 0, with the buffers left as they were.
    for (freal dwell : dwells) {
        SCOPED_TRACE((double)dwell);
        msg_clear(area);
        FreqEntry *entry = must_parse("7.83", dwell);
        if (!entry) continue;
        char buffer[16] = "untouched";
        char unit[16] = "untouched";
        EXPECT_EQ(freq_entry_format_split180(entry, buffer, buffer + sizeof buffer, unit,
                                             (int32_t)sizeof unit),
                  0);
        EXPECT_EQ(messages(), "weird stuff");
        EXPECT_STREQ(buffer, "untouched");
        EXPECT_STREQ(unit, "untouched");
        // Shows that the dwell was not reset to one unit. It is not compared with the value passed
        // in, because NaN is unequal even to itself.
        EXPECT_FALSE(entry->dwell == 180);
    }
}

TEST_F(FreqEntrySplit180, QuotientIsTakenInDoublePrecision) {
    // The case needs a value that long double can tell from 180 and double cannot. Where the two
    // types have the same precision there is no such value.
    if (LDBL_MANT_DIG <= DBL_MANT_DIG) GTEST_SKIP() << "long double is double here";
    // Above 180 in extended precision, exactly 180 as a double: one unit.
    FreqEntry *entry = must_parse("7.83", 180 + 180 * LDBL_EPSILON);
    ASSERT_NE(entry, nullptr);
    char buffer[64];
    // Rounding up the extended quotient would give 2 units; as a double it is exactly 1. Null and
    // 0 for the unit are accepted when just the list is wanted.
    EXPECT_EQ(freq_entry_format_split180(entry, buffer, buffer + sizeof buffer, nullptr, 0), 1);
    EXPECT_STREQ(buffer, "7.83");
}

TEST_F(FreqEntrySplit180, StopsAtTheEndOfTheBuffer) {
    // Room for the entry and two whole repeats: the third repeat is left out
    // rather than cut, and the count says what the buffer holds.
    const freal dwells[] = {180 * 10, 1e30L, INFINITY, parse_real("1e4000")};
    // The range is 16 bytes: "7.83,7.83,7.83" and its terminator take 15, and a fourth unit would
    // need 20. The result is thus 3 where a dwell of 1800 asks for 10, and the infinite dwells end
    // the same way.
    for (freal dwell : dwells) {
        SCOPED_TRACE((double)dwell);
        FreqEntry *entry = must_parse("7.83", dwell);
        if (!entry) continue;
        char buffer[20];
        memset(buffer, '#', sizeof buffer);
        char unit[8];
        EXPECT_EQ(freq_entry_format_split180(entry, buffer, buffer + 16, unit,
                                             (int32_t)sizeof unit),
                  3);
        EXPECT_STREQ(buffer, "7.83,7.83,7.83");
        EXPECT_STREQ(unit, "7.83");
        EXPECT_EQ(memcmp(buffer + 16, "####", 4), 0);
    }
}

// The unit count is rounded up and then multiplied by 180: 400 gives 3 units or 540, and -200
// gives -1 unit or -180. The count is held within int32 and NaN counts as 0, so infinite dwells
// give finite results. The expected limits are multiplied as freal, since the product would
// overflow an int.
TEST(FreqEntryRoundDwell180, RoundsUpToWholeUnits) {
    const struct {
        freal dwell;
        freal rounded;
    } cases[] = {
        {400, 540},
        {180, 180},
        {1, 180},
        {0, 0},
        {-200, -180},
        {NAN, 0},
        {1e30L, (freal)INT32_MAX * 180},
        {INFINITY, (freal)INT32_MAX * 180},
        {-INFINITY, (freal)INT32_MIN * 180},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE((double)c.dwell);
        FreqEntry entry{};
        entry.dwell = c.dwell;
        freq_entry_round_dwell180(&entry);
        EXPECT_EQ(entry.dwell, c.rounded);
    }
}

// A token starting with l or L is a wavelength in nanometres, turned into hertz by the speed of
// light: 299792458 / 650e-9 is 461219166153846.15, of which the whole part is expected. A zero
// wavelength gives an infinity with the sign of the zero. Text after a number is ignored, while
// the m, bc, tilde and bracket forms have no value.
TEST(FreqEntryValue, ReadsHertzAndWavelengths) {
    const struct {
        const char *token;
        freal value;   // NaN: no numeric value
    } cases[] = {
        {"l650", 461219166153846.0L},
        {"L650", 461219166153846.0L},
        {"l 1e3", 299792458000000.0L},
        {"7.83", 7.83L},
        {"1e3", 1000},
        {"12.5x", 12.5L},
        {"m60", NAN},
        {"bc12", NAN},
        {"~12M3", NAN},
        {"[A1]12.5", NAN},
        {"l", NAN},
        {"l0", INFINITY},
        {"l-0", -INFINITY},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.token);
        freal value = freq_value(c.token);
        // NaN compares unequal to everything, itself included, so it needs its own test.
        if (isnan(c.value)) {
            EXPECT_TRUE(isnan(value)) << (double)value;
        } else {
            EXPECT_EQ(value, c.value) << (double)value;
        }
    }
}

// Without a point the zeros belong to the number, so "1000" stays. A point left with no digits
// after it goes too, as in "100", unless it opens the text: ".000" becomes ".".
TEST(FreqEntryTrimDecimalZeros, DropsZerosAfterThePointOnly) {
    const struct {
        const char *text;
        const char *trimmed;
    } cases[] = {
        {"100.50000000", "100.5"}, {"100.00000000", "100"}, {"1000", "1000"},
        {"-2.50", "-2.5"},         {"0.0", "0"},            {".000", "."},
        {"", ""},
    };
    for (const auto &c : cases) {
        // The function shortens the text in place and returns its argument, so it needs a writable
        // copy; a string literal must not be modified.
        char text[32];
        snprintf(text, sizeof text, "%s", c.text);
        EXPECT_EQ(trim_decimal_zeros(text), text);
        EXPECT_STREQ(text, c.trimmed) << c.text;
    }
}

TEST_F(FreqEntryRecord, CloneSharesTextsAndSetWaveOwnsTheCopy) {
    FreqEntry *entry = must_parse("10-20=300 W2 P1 O3");
    ASSERT_NE(entry, nullptr);
    // Set to something other than the parser's 0, so that the check on the copy shows the field
    // was really copied.
    entry->line_start = 1;
    FreqEntry *copy = freq_entry_clone(entry);
    ASSERT_NE(copy, nullptr);
    made.push_back(copy);
    EXPECT_NE(copy, entry);
    // The text fields are compared as pointers: the clone is a separate record but refers to the
    // same pooled texts, so the pool has to outlive both.
    EXPECT_EQ(copy->first, entry->first);
    EXPECT_EQ(copy->last, entry->last);
    EXPECT_EQ(copy->dwell, entry->dwell);
    EXPECT_EQ(copy->wave, entry->wave);
    EXPECT_EQ(copy->gate, entry->gate);
    EXPECT_EQ(copy->phase, entry->phase);
    EXPECT_EQ(copy->offset, entry->offset);
    EXPECT_EQ(copy->duty, entry->duty);
    EXPECT_EQ(copy->line_start, 1);
    EXPECT_EQ(copy->messages, area);

    freq_entry_set_wave(copy, -3);
    EXPECT_EQ(copy->wave, -3);
    EXPECT_EQ(entry->wave, 2);
    EXPECT_EQ(format(copy), "10-20=300 W-3 P1 O3");
    // Zero removes the wave: the field takes the "not given" value and W disappears from the
    // written form. Negative waves are kept, as -3 above shows.
    freq_entry_set_wave(copy, 0);
    EXPECT_EQ(copy->wave, INT64_MIN);
    EXPECT_EQ(format(copy), "10-20=300 P1 O3");
    EXPECT_EQ(format(entry), "10-20=300 W2 P1 O3");
}

// Conversions clamp to the int64 range, and NaN becomes 0. For 1e30 with multiplier -1 the dwell
// is clamped to 9223372036854775807 before it is multiplied, hence the result ending in 807;
// multiplying first would have clamped to the one ending in 808.
TEST_F(FreqEntryHostile, NumbersBeyondTheIntegersStayDefined) {
    // Run under the sanitizer build as well: none of these may reach an
    // undefined conversion, in parsing, writing, splitting or rounding.
    const struct {
        const char *text;
        freal dwell;
        freal multiplier;
        const char *written;
    } cases[] = {
        {"7.83=.", 180, 0, "7.83=0"},
        {"7.83=e", 180, 0, "7.83=0"},
        {"7.83=1e30", 180, 0, "7.83=9223372036854775807"},
        {"7.83=1e4000", 180, 0, "7.83=9223372036854775807"},
        {"7.83=1e99999", 180, 0, "7.83=9223372036854775807"},
        {"7.83=1e-99999", 180, 0, "7.83=0"},
        {"7.83", -1e30L, 0, "7.83=-9223372036854775808"},
        {"7.83", -INFINITY, 0, "7.83=-9223372036854775808"},
        {"7.83", 180, NAN, "7.83=0"},
        {"7.83", 180, 1e30L, "7.83=9223372036854775807"},
        {"7.83", 180, -INFINITY, "7.83=-9223372036854775808"},
        {"7.83=1e30", 180, -1, "7.83=-9223372036854775807"},
        {"l1e-99999=0", 180, 0, "l1e-99999=0"},
        {"l1e99999 W99999999999999999999 D-9223372036854775807", 180, 0,
         "l1e99999 W9223372036854775807 D-9223372036854775807"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        msg_clear(area);
        FreqEntry *entry = must_parse(c.text, c.dwell);
        if (!entry) continue;
        EXPECT_EQ(format(entry, 0, c.multiplier), c.written);
        (void)freq_value(entry->first);

        // Cloned before the split, which resets the dwell of its entry to 180; the rounding thus
        // still gets the extreme value.
        FreqEntry *copy = freq_entry_clone(entry);
        ASSERT_NE(copy, nullptr);
        freq_entry_round_dwell180(copy);
        char buffer[64];
        int32_t count = freq_entry_format_split180(entry, buffer, buffer + sizeof buffer,
                                                   nullptr, 0);
        // Both outcomes are right here, depending on the dwell: zero and negative ones yield no
        // units and a message, the others at least one unit. The buffer then begins with the
        // frequency, of which four characters are compared.
        if (count == 0) {
            EXPECT_EQ(messages(), "weird stuff");
        } else {
            EXPECT_EQ(strncmp(buffer, entry->first, 4), 0) << buffer;
        }
        // The clone was not entered in made, so it is released here.
        freq_entry_free(copy);
    }
}

// Short texts filed in a document's entry cache take a quicker way than the
// general parser for the common shapes ("451.0", "451.0=120"): every text,
// of those shapes or close to them, gives the entry the general parser gives.
TEST_F(FreqEntryParse, CachedTextsParseAsTheGeneralParser) {
    const char *texts[] = {"451", "451.0", "451.", "0007.50=0120", "7=123456789012345678",
                           "7=1234567890123456789", "7=", ".5", "5 =120", "5= 120", "5=120 ", "5=120=60",
                           "5.5.5", "5=1.5", "5=1e3", "5e3", "5=120W2", "l500=3", "7.83-20=5", "5=-1",
                           "1234567890123456", "123456789012345=1", " 5", "5x", "=5", ""};
    for (const char *text : texts) {
        SCOPED_TRACE(text);
        // A new ObjMan for each text starts with an empty cache, so the text is really parsed and
        // not answered from an earlier entry.
        ObjMan *objman = objman_new();
        ASSERT_NE(objman, nullptr);
        msg_clear(area);
        FreqEntry *general = parse(text, 400);
        // This entry is not added to made: it is filed in the ObjMan's cache, and the test
        // releases just the ObjMan. It has to be compared before objman_free().
        FreqEntry *cached = objman_entry(objman, text, 400);
        // Both ways must agree on rejecting a text as well, so near misses such as "7=", "5.5.5"
        // and "=5" are part of the list.
        ASSERT_EQ(cached != nullptr, general != nullptr) << msg_text(objman_messages(objman)) << messages();
        if (general) {
            // The two entries take their texts from different pools, so the characters are
            // compared here and not the pointers.
            EXPECT_STREQ(cached->first, general->first);
            EXPECT_STREQ(text_or_null(cached->last), text_or_null(general->last));
            EXPECT_EQ(cached->dwell, general->dwell);
            EXPECT_EQ(cached->wave, general->wave);
            EXPECT_EQ(cached->gate, general->gate);
            EXPECT_EQ(cached->duty, general->duty);
            EXPECT_EQ(cached->line_start, general->line_start);
            // Pointers to members let one comparison serve all five optional texts; a new text
            // attribute has to be added to this list to be covered.
            for (const char *FreqEntry::*field : {&FreqEntry::phase, &FreqEntry::factor, &FreqEntry::constant,
                                                  &FreqEntry::amplitude, &FreqEntry::offset})
                EXPECT_STREQ(text_or_null(cached->*field), text_or_null(general->*field));
            EXPECT_EQ(format(cached), format(general));
        }
        objman_free(objman);
    }
}

}  // namespace
