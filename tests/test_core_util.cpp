/*
 * Checks number parsing, rounding, text and path helpers, and conversions that saturate, mostly as
 * tables of inputs with expected results. Each table loop passes the input along as the failure
 * message, so a broken row can be found. Helpers that edit text in place get a writable array,
 * while split and join hand back objects that the test frees with parray_free and safe_free.
 */
#include <math.h>
#include <string.h>

#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "core/mem.h"
#include "core/parray.h"
#include "core/util.h"

// Text without digits gives INT64_MIN, the same value as an overflow below the range. Only the end
// offset tells them apart: 0 for a lone minus sign, 21 for the long negative number.
TEST(CoreUtil, ParseInt64) {
    struct Case {
        const char *text;
        int64_t value;
        // Offset from the start of text where parsing stopped: two blanks and two digits give 4
        // for the first row.
        ptrdiff_t end;
    };
    const Case cases[] = {
        {"  42x", 42, 4},
        {"+7", 7, 2},
        {" -15,", -15, 4},
        {"abc", INT64_MIN, 0},
        {"", INT64_MIN, 0},
        {"  x", INT64_MIN, 2},   // end at the first non-blank
        {"-", INT64_MIN, 0},
        {"99999999999999999999", INT64_MAX, 20},
        {"-99999999999999999999", INT64_MIN, 21},
        {"9223372036854775807", INT64_MAX, 19},
    };
    for (const Case &c : cases) {
        const char *end = nullptr;
        EXPECT_EQ(parse_int64(c.text, &end), c.value) << c.text;
        EXPECT_EQ(end - c.text, c.end) << c.text;
        EXPECT_EQ(parse_int64(c.text, nullptr), c.value) << c.text;
    }
}

TEST(CoreUtil, ParseReal) {
    struct Case {
        const char *text;
        freal value;
    };
    const Case cases[] = {{" 7.83", 7.83L}, {"1e3", 1000.0L}, {"12abc", 12.0L}, {"-0.5", -0.5L}};
    for (const Case &c : cases) EXPECT_EQ(parse_real(c.text), c.value) << c.text;
    const char *none[] = {"", "   ", "abc", "."};
    // Text without a number gives NaN, which compares unequal even to itself, hence isnan instead
    // of a table value.
    for (const char *text : none) EXPECT_TRUE(isnan(parse_real(text))) << text;
}

TEST(CoreUtil, Round10) {
    struct Case {
        freal in, out;
    };
    // Results keep ten decimals, so 1.23456789016 ends in 02 after rounding its eleventh digit, 6,
    // upwards.
    const Case cases[] = {
        {0.1L + 0.2L, 0.3L},
        {1.23456789016L, 1.2345678902L},
        {-1.23456789016L, -1.2345678902L},
        {0.00000000005L, 0.0000000001L},   // halves away from zero
        {86400.0L, 86400.0L},
    };
    for (const Case &c : cases) EXPECT_EQ(round10(c.in), c.out) << static_cast<double>(c.in);
    EXPECT_TRUE(isnan(round10(std::numeric_limits<freal>::quiet_NaN())));
    EXPECT_EQ(round10(std::numeric_limits<freal>::infinity()), std::numeric_limits<freal>::infinity());
    // Scaling the largest finite value by 1e10 would overflow to infinity, yet it has to come back
    // unchanged.
    freal huge = std::numeric_limits<freal>::max();
    EXPECT_EQ(round10(huge), huge);
}

TEST(CoreUtil, StripLineEnd) {
    struct Case {
        const char *in, *out;
    };
    // In these rows a CR cuts the text when another character follows it, so "ab\rc" becomes "ab",
    // while a CR as the very last character stays.
    const Case cases[] = {{"a\r", "a\r"},   {"ab\r\n", "ab"}, {"abc\n", "abc"}, {"", ""},
                          {"\n", ""},       {"\r\n", ""},     {"ab\rc", "ab"},  {"plain", "plain"}};
    for (const Case &c : cases) {
        char buffer[16];
        snprintf(buffer, sizeof buffer, "%s", c.in);
        // The result is the caller's own buffer, shortened in place, so there is nothing to free.
        EXPECT_EQ(strip_line_end(buffer), buffer);
        EXPECT_STREQ(buffer, c.out) << c.in;
    }
}

TEST(CoreUtil, SplitAndJoin) {
    struct Case {
        const char *text;
        char separator;
        const char *joined;   // pieces joined with '|'
        int32_t count;
    };
    // Empty pieces are kept, so the count is the number of separators plus one: two commas in
    // "a,,b" give 3, and an empty text gives one empty piece.
    const Case cases[] = {{"a,,b", ',', "a||b", 3}, {"a,", ',', "a|", 2}, {"", ',', "", 1},
                          {",", ',', "|", 2},       {"x y", ' ', "x|y", 2}, {"abc", ';', "abc", 1}};
    for (const Case &c : cases) {
        PtrArray *pieces = strlist_split(c.text, c.separator);
        ASSERT_NE(pieces, nullptr) << c.text;
        EXPECT_EQ(parray_count(pieces), c.count) << c.text;
        char *joined = strlist_join(pieces, "|");
        ASSERT_NE(joined, nullptr);
        EXPECT_STREQ(joined, c.joined) << c.text;
        safe_free(joined);
        parray_free(pieces);
    }

    PtrArray *list = strlist_split("a,b,c", ',');
    char *text = strlist_join(list, ", ");
    EXPECT_STREQ(text, "a, b, c");
    safe_free(text);
    // The separator goes only between pieces, so one remaining piece is joined without it, and an
    // empty list gives an empty string, not null.
    parray_resize(list, 1);
    text = strlist_join(list, ", ");
    EXPECT_STREQ(text, "a");
    safe_free(text);
    parray_resize(list, 0);
    text = strlist_join(list, ", ");
    EXPECT_STREQ(text, "");
    safe_free(text);
    parray_free(list);
}

TEST(CoreUtil, PathToSlashes) {
    char path[] = "C:\\presets\\base\\a.txt";
    path_to_slashes(path);
    EXPECT_STREQ(path, "C:/presets/base/a.txt");
}

TEST(CoreUtil, SaturatingConversions) {
    const freal nan = std::numeric_limits<freal>::quiet_NaN();
    const freal inf = std::numeric_limits<freal>::infinity();
    struct Case {
        freal x;
        int64_t trunc64;
        int32_t trunc32;
        int64_t round64;
    };
    // Truncation drops the fraction towards zero, while rounding takes halves away from zero: -2.5
    // gives -2 and -3. The limits are tried from both sides: 2147483647.9 still truncates to
    // INT32_MAX but rounds to 2147483648 in 64 bits. 2^63 is one above INT64_MAX and saturates,
    // whereas -2^63 is INT64_MIN itself.
    const Case cases[] = {
        {nan, 0, 0, 0},
        {inf, INT64_MAX, INT32_MAX, INT64_MAX},
        {-inf, INT64_MIN, INT32_MIN, INT64_MIN},
        {1.9L, 1, 1, 2},
        {-1.9L, -1, -1, -2},
        {2.5L, 2, 2, 3},
        {-2.5L, -2, -2, -3},
        {2147483647.9L, 2147483647, INT32_MAX, 2147483648LL},
        {2147483648.0L, 2147483648LL, INT32_MAX, 2147483648LL},
        {-2147483648.9L, -2147483648LL, INT32_MIN, -2147483649LL},
        {-2147483649.0L, -2147483649LL, INT32_MIN, -2147483649LL},
        {9223372036854775808.0L, INT64_MAX, INT32_MAX, INT64_MAX},
        {-9223372036854775808.0L, INT64_MIN, INT32_MIN, INT64_MIN},
        {9223372036854775807.4L, INT64_MAX, INT32_MAX, INT64_MAX},
        {1e30L, INT64_MAX, INT32_MAX, INT64_MAX},
        {4611686018427387904.0L, 4611686018427387904LL, INT32_MAX, 4611686018427387904LL},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(sat_int64(c.x), c.trunc64) << static_cast<double>(c.x);
        EXPECT_EQ(sat_int32(c.x), c.trunc32) << static_cast<double>(c.x);
        EXPECT_EQ(sat_round_int64(c.x), c.round64) << static_cast<double>(c.x);
    }
    // Narrowing to double: beyond its range an infinity of the sign, NaN kept.
    EXPECT_EQ(sat_double(1e4000L), HUGE_VAL);
    EXPECT_EQ(sat_double(-1e4000L), -HUGE_VAL);
    EXPECT_EQ(sat_double(2.5L), 2.5);
    EXPECT_TRUE(std::isnan(sat_double(nan)));
}
