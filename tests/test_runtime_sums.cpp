// The run time's sums, bit for bit, against the results recorded in
// tests/data/runtime_sums.txt: every program the other tests and the fuzz
// seeds use, and generated programs of many distinct entry texts (sweeps,
// attributes, whole and fractional dwells, "=180" marks, texts short and long).
// A faster expansion or summing must give the very same extended reals; a
// difference in the last bit shows here, where the display text of a run
// time would hide it.
//
// The recorded values are 80-bit sums; on a platform whose long double is
// another type the check is skipped. FP_RECORD_RUNTIME_SUMS=path writes the
// table anew (in the same order), for when a change of the results is meant.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/parray.h"
#include "freq/runtime.h"
#include "preset/objman.h"
#include "preset/preset.h"
#include "test_support.h"

namespace {

// An extended real as text without the C library's formatting (no locale, no
// rounding): sign, the 64-bit mantissa in hex and the binary exponent.
std::string exact_text(long double x) {
    if (std::isnan(x)) return "nan";
    if (std::isinf(x)) return x < 0 ? "-inf" : "inf";
    if (x == 0) return std::signbit(x) ? "-0" : "0";
    int exponent = 0;
    long double fraction = std::frexp(x < 0 ? -x : x, &exponent);
    uint64_t mantissa = static_cast<uint64_t>(std::ldexp(fraction, 64));
    char text[64];
    std::snprintf(text, sizeof text, "%s%llx:%d", x < 0 ? "-" : "", static_cast<unsigned long long>(mantissa),
                  exponent);
    return text;
}

// The two run times of a program: as written, and with output 2 taking
// every second entry (the sum of the entries at even positions).
std::vector<std::string> program_times(const std::string &program) {
    std::vector<std::string> out;
    for (const char *extra : {"", "Out2_Run_Every_Second_Frequency=True"}) {
        ObjMan *objman = preset_objman_new();
        PtrArray *lines = parray_new_ptrs(0);
        parray_add(lines, objman_intern(objman, preset_text({("Loaded_Frequencies=" + program).c_str()}).c_str()));
        if (*extra) parray_add(lines, objman_intern(objman, preset_text({extra}).c_str()));
        Preset *preset = preset_new(lines, "", nullptr, 0, objman, nullptr);
        if (!preset) {
            out.push_back("no preset");
        } else {
            preset_adopt_lines(preset);
            out.push_back(exact_text(compute_program_time(preset)));   // the ObjMan frees it
        }
        objman_free(objman);
    }
    return out;
}

// A program of count entries, about 70 % of them distinct texts, a third
// with a sweep, attributes or a dwell of their own.
std::string generated_program(uint32_t seed, int count) {
    TestRng rng{seed};
    std::vector<std::string> texts;
    std::string program;
    char buffer[96];
    for (int i = 0; i < count; i++) {
        if (!texts.empty() && rng.below(10) < 3) {
            program += texts[rng.below(static_cast<uint32_t>(texts.size()))];
        } else {
            uint32_t whole = 1 + rng.below(50000), fraction = rng.below(1000);
            int n = std::snprintf(buffer, sizeof buffer, "%u.%u", whole, fraction);
            std::string text(buffer, static_cast<size_t>(n));
            // Each draw in a statement of its own: the order in which one
            // expression's operands are evaluated is the compiler's choice.
            if (rng.below(3) == 0) {
                uint32_t kind = rng.below(6), a = rng.below(90000), b = rng.below(100);
                switch (kind) {
                case 0: text += "-" + std::to_string(1 + a); break;
                case 1: text += " W" + std::to_string(a % 9) + " A" + std::to_string(b % 20); break;
                case 2: text += " G" + std::to_string(a % 50) + " D" + std::to_string(b); break;
                case 3: text += " P" + std::to_string(a % 360) + " o1.5 F2 C~M3"; break;
                case 4: text = "l" + text; break;
                default: text += "-" + std::to_string(1 + a % 900) + " W2 G3"; break;
                }
            }
            uint32_t dwell = rng.below(6), digits = rng.below(3600);
            switch (dwell) {
            case 0: text += "=" + std::to_string(1 + digits); break;
            case 1: text += "=0." + std::to_string(1 + digits % 999); break;
            case 2: text += "=1e-" + std::to_string(1 + digits % 20); break;
            case 3: text += "=180"; break;
            default: break;
            }
            texts.push_back(text);
            program += text;
        }
        program += ",";
    }
    program += "7.83";
    return program;
}

struct Recorded {
    std::string name, plain, every_second, program;
};

std::vector<Recorded> read_table(const std::string &path) {
    std::vector<Recorded> table;
    std::string bytes = read_file(path);
    size_t at = 0;
    while (at < bytes.size()) {
        size_t end = bytes.find('\n', at);
        if (end == std::string::npos) end = bytes.size();
        std::string line = bytes.substr(at, end - at);
        at = end + 1;
        std::vector<std::string> fields;
        size_t from = 0;
        for (int k = 0; k < 3; k++) {
            size_t tab = line.find('\t', from);
            if (tab == std::string::npos) break;
            fields.push_back(line.substr(from, tab - from));
            from = tab + 1;
        }
        if (fields.size() == 3) table.push_back({fields[0], fields[1], fields[2], line.substr(from)});
    }
    return table;
}

TEST(RuntimeSumsTest, EveryRecordedProgramSumsToTheSameBits) {
    if (LDBL_MANT_DIG != 64) GTEST_SKIP() << "the recorded sums are 80-bit extended reals";
    std::vector<Recorded> table = read_table(std::string(FP_TEST_DATA) + "/runtime_sums.txt");
    ASSERT_GT(table.size(), 80u);
    const char *record = std::getenv("FP_RECORD_RUNTIME_SUMS");
    std::string written;
    for (const Recorded &row : table) {
        // A generated program is named by its seed and size: its text is
        // made here, not kept in the table.
        std::string program = row.program;
        unsigned seed = 0;
        int count = 0;
        if (std::sscanf(row.name.c_str(), "generated-%u-%d", &seed, &count) == 2)
            program = generated_program(seed, count);
        std::vector<std::string> times = program_times(program);
        written += row.name + "\t" + times[0] + "\t" + times[1] + "\t" + row.program + "\n";
        EXPECT_EQ(times[0], row.plain) << row.name << ": " << program.substr(0, 200);
        EXPECT_EQ(times[1], row.every_second) << row.name << " (every second): " << program.substr(0, 200);
    }
    if (record) {
        FILE *f = std::fopen(record, "wb");
        ASSERT_TRUE(f);
        std::fwrite(written.data(), 1, written.size(), f);
        std::fclose(f);
    }
}

}  // namespace
