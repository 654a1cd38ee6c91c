// Numbers in files and at the exports must not follow the host's locale: a
// host that sets a comma-decimal locale still reads "1.5" as 1.5, writes
// "2.25", and gets the same run times as everywhere else.
#include <math.h>

#include <gtest/gtest.h>

#include <string>

#include "core/platform.h"
#include "core/util.h"
#include "freqpreset.h"
#include "merge_support.h"
#include "test_support.h"

TEST(CommaDecimalLocale, NumbersAreReadAndWrittenWithAPoint) {
    CommaLocale locale;
    REQUIRE_COMMA_LOCALE(locale);
    SCOPED_TRACE(locale.name());
    RecordProperty("locale", locale.name());

    const struct {
        const char *text;
        freal value;
        ptrdiff_t end;
    } reads[] = {
        {"1.5", 1.5L, 3},
        {" 7.83 Hz", 7.83L, 5},
        {"1,5", 1.0L, 1},            // a comma ends the number, as in the C locale
        {"-2.5e3,", -2500.0L, 6},
        {"0.1234567890123456789", 0.1234567890123456789L, 21},
    };
    for (const auto &r : reads) {
        EXPECT_EQ(parse_real(r.text), r.value) << r.text;
        char *end = nullptr;
        EXPECT_EQ(plat_strtold_c(r.text, &end), r.value) << r.text;
        EXPECT_EQ(end - r.text, r.end) << r.text;
    }
    EXPECT_TRUE(isnan(parse_real(",5")));
    std::string digits(300, '1');
    digits.insert(1, ".");
    EXPECT_NEAR(static_cast<double>(parse_real(digits.c_str())), 1.1111111111, 1e-9);

    const struct {
        double value;
        const char *text;
    } writes[] = {{2.25, "2.25"}, {-0.000125, "-0.000125"}, {1.0 / 3, "0.3333333333"}, {1e-20, "1e-20"},
                  {12345678901.0, "1.23456789e+10"}};
    for (const auto &w : writes) {
        char buffer[48];
        int n = format_real(buffer, sizeof buffer, 10, w.value);
        EXPECT_STREQ(buffer, w.text);
        EXPECT_EQ(n, static_cast<int>(strlen(w.text))) << w.text;
    }
}

// The shipped chain's run time, a setter's line in the saved file and the
// value read back, under the comma locale as under the C locale.
TEST(CommaDecimalLocale, DocumentKeepsItsNumbers) {
    CommaLocale locale;
    REQUIRE_COMMA_LOCALE(locale);
    TempDir dir;
    std::string path = dir.write("chain.txt", read_file(std::string(FP_SOURCE_DIR) + "/examples/session-chain.txt"));
    DocHandle h;
    ASSERT_EQ(h.open(path), 1) << h.status;
    char buffer[64];
    EXPECT_STREQ(doc_runtimestr(h.doc, buffer), "02:37:00");
    EXPECT_DOUBLE_EQ(doc_runtime(h.doc), 4710.0);   // one pass; the text counts Repeat_Chain=2

    const int first[] = {0};
    ASSERT_EQ(doc_setamplitude(h.doc, 2.25, first, 1), 1);
    EXPECT_DOUBLE_EQ(doc_amplitudeat(h.doc, 0), 2.25);
    ASSERT_EQ(doc_save(h.doc, h.status, sizeof h.status, first, 1), 1) << h.status;
    std::string saved = read_file(path);
    EXPECT_NE(saved.find("\"Out1_Amplitude=2.25\"\r\n"), std::string::npos) << saved;
    EXPECT_EQ(saved.find("2,25"), std::string::npos);

    DocHandle again;
    ASSERT_EQ(again.open(path), 1) << again.status;
    EXPECT_DOUBLE_EQ(doc_amplitudeat(again.doc, 0), 2.25);
    EXPECT_STREQ(doc_runtimestr(again.doc, buffer), "02:37:00");
}

// What the merge tool writes (a two-generator list with a sweep cut into
// sub-steps, a chain block's run time, a duration in a message) keeps its
// points under the comma locale.
TEST(CommaDecimalLocale, MergeOutputsKeepTheirPoints) {
    CommaLocale locale;
    REQUIRE_COMMA_LOCALE(locale);
    {
        MergeRun run;
        ASSERT_TRUE(run.open({preset_text({"Loaded_Frequencies=5,6"}),
                              preset_text({"Loaded_Frequencies=100-200=360"})}))
            << run.status;
        ASSERT_EQ(merge_twogen(run.job), 1) << run.status;
        EXPECT_EQ(run.output(), "100-150 F0 C5,150-200 F0 C6,");
    }
    {
        MergeRun run;
        ASSERT_TRUE(run.open({preset_text({"Out1_Amplitude=5"})})) << run.status;
        std::string sets = run.dir.write("sets.txt", "Count:1\nPause:0\nSet:10=180\nName:A\nDuration:1.1\n");
        ASSERT_EQ(merge_chain(run.job, sets.c_str(), 1, nullptr), 1) << run.status;
        EXPECT_NE(run.output().find("\"Schedule_Run_For=1.1\"\r\n"), std::string::npos) << run.output();
        std::string bad = run.dir.write("bad.txt", "Count:1\nPause:0\nSet:10=180\nName:A\nDuration:-2.5\n");
        EXPECT_EQ(merge_chain(run.job, bad.c_str(), 1, nullptr), 0);
        EXPECT_NE(std::string(run.status).find("Invalid Duration -2.5 for set 1"), std::string::npos) << run.status;
    }
}
