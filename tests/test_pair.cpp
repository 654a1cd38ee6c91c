// Two-generator pairing: the walk over both programs with its sweeps and
// zero steps, its failures, and the List5 line of a step.
#include <math.h>
#include <string.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/msg.h"
#include "core/parray.h"
#include "fault_support.h"
#include "freq/entry.h"
#include "freq/expand.h"
#include "freq/pair.h"
#include "preset/objman.h"
#include "preset/preset.h"
#include "test_support.h"

namespace {

// Programs expanded from Loaded_Frequencies texts, all in one ObjMan as a
// merge job's are; an empty text gives no program (null).
struct PairDoc {
    TempDir dir;
    ObjMan *objman = preset_objman_new();
    // Receives the paired text. Failure messages go to the ObjMan's own area instead, so the tests
    // can check the two apart through text() and messages().
    MessageArea *out = msg_new();
    int files = 0;
    ~PairDoc() {
        msg_free(out);
        objman_free(objman);
    }
    // Takes the full route from a preset file to its expanded entry list. If loading or expansion
    // fails, the test is marked as failed with the ObjMan's messages, but it runs on with a null
    // list.
    PtrArray *program(const std::string &text) {
        if (text.empty()) return nullptr;
        std::string path = dir.write("p" + std::to_string(files++) + ".txt",
                                     preset_text({("Loaded_Frequencies=" + text).c_str()}));
        Preset *p = preset_load(path.c_str(), nullptr, objman, nullptr);
        PtrArray *list = p ? value_freqs(preset_find(p, "Loaded_Frequencies", 0)) : nullptr;
        EXPECT_NE(list, nullptr) << text << ": " << messages();
        return list;
    }
    // The step that stands in for the program that has run out: "0 C20" on Gen 1 or "20 C0" on Gen
    // 2.
    FreqEntry *zero() { return objman_entry(objman, "0", 180); }
    FreqEntry *entry(const char *text) { return objman_entry(objman, text, 180); }
    std::string messages() { return msg_text(objman_messages(objman)); }
    std::string text() { return msg_text(out); }
};

// Every entry written back, to see that a run leaves its entries as they were.
std::vector<std::string> formatted(PtrArray *program) {
    // A program made from an empty text arrives here as null, so the loop relies on parray_count
    // giving no entries for it.
    std::vector<std::string> texts;
    for (int32_t i = 0; i < parray_count(program); i++) {
        char buffer[256];
        const FreqEntry *e = static_cast<const FreqEntry *>(parray_get(program, i));
        freq_entry_format(e, buffer, buffer + sizeof buffer, 1, 0);
        // The "^" makes line_start part of the comparison, as that flag decides whether a plain
        // step gets F0.
        texts.push_back(buffer + std::string(e->line_start ? "^" : ""));
    }
    return texts;
}

struct PairCase {
    const char *what;
    const char *first, *second;
    // With 1 the dwell is written even when it is the default: "10=180" instead of "10".
    int force;
    // Scales the dwell, so 2 turns 300 into 600; 0 leaves it as it is.
    long double multiplier;
    const char *text;
    // The number of steps for paired programs and the number of entries for a lone one, where a
    // sweep counts once. Two empty programs give 1 with no text.
    int32_t result;
};

TEST(Pair, Text) {
    // A sweep is cut into as many sub-steps as 180 fits whole into its dwell: 540 gives 3, 200
    // gives 1, and 100 gives 0, which drops the sweep without using up a partner step. A sweep is
    // written on Gen 1 whichever program it comes from, and its sub-steps carry F0 even when it is
    // not at a line start.
    const PairCase cases[] = {
        {"line start gets F0, zero step fills", "10,20", "7.83", 0, 0, "10 F0 C7.83,20 C0,", 2},
        {"zero step on Gen 1", "7.83", "10,20", 0, 0, "7.83 F0 C10,0 C20,", 2},
        {"sweep cut into sub-steps", "100-200=540", "1,2,3", 0, 0,
         "100-133.33333333 F0 C1,133.33333333-166.66666667 F0 C2,166.66666667-200 F0 C3,", 3},
        {"second's sweep goes to Gen 1", "5,6", "100-200=360", 0, 0, "100-150 F0 C5,150-200 F0 C6,", 2},
        {"both empty", "", "", 0, 0, "", 1},
        {"only second: unchanged", "", "10,20=300 W2", 0, 0, "10,20=300 W2,", 2},
        {"only first: a sweep stays whole", "10-20=300", "", 0, 0, "10-20=300,", 1},
        {"dwell 200 makes one sub-step", "100-200=200", "1,2", 0, 0, "100-200 F0 C1,0 C2,", 2},
        {"dwell 100 makes none and uses no step", "100-200=100,7=60", "1,2", 0, 0, "7=60 C1,0 C2,", 2},
        {"sweep outlasting the other program", "100-400=540", "1", 0, 0,
         "100-200 F0 C1,200-300 F0 C0,300-400 F0 C0,", 3},
        {"pairing goes on after a sweep", "100-200=360,50=60", "1,2,3", 0, 0,
         "100-150 F0 C1,150-200 F0 C2,50=60 C3,", 3},
        {"first's remaining sweep", "5,100-200=360", "1", 0, 0, "5 F0 C1,100-150 F0 C0,150-200 F0 C0,", 3},
        {"second's remaining sweep", "1", "5,100-200=360", 0, 0, "1 F0 C5,100-150 F0 C0,150-200 F0 C0,", 3},
        {"own factor kept off a line start", "10,20 F3", "1,2", 0, 0, "10 F0 C1,20 F3 C2,", 2},
        {"force dwell", "10", "7.83", 1, 0, "10=180 F0 C7.83,", 1},
        {"multiplier", "10=300", "7.83", 0, 2, "10=600 F0 C7.83,", 1},
        {"same text in both programs", "10", "10", 0, 0, "10 F0 C10,", 1},
        {"falling sweep", "200-100=360", "1,2", 0, 0, "200-150 F0 C1,150-100 F0 C2,", 2},
    };
    for (const PairCase &c : cases) {
        SCOPED_TRACE(c.what);
        PairDoc doc;
        PtrArray *a = doc.program(c.first), *b = doc.program(c.second);
        // Taken before the run, so that an entry changed while a step was built and not restored
        // shows up below.
        auto before_a = formatted(a), before_b = formatted(b);
        EXPECT_EQ(pair_programs_text(a, b, doc.zero(), doc.out, "A", "B", c.force, c.multiplier), c.result)
            << doc.messages();
        EXPECT_EQ(doc.text(), c.text);
        EXPECT_EQ(formatted(a), before_a);
        EXPECT_EQ(formatted(b), before_b);
        EXPECT_EQ(doc.messages(), "");
    }
}

// The first failure stops the run with -1; what was written stays.
TEST(Pair, Failures) {
    // A collision message names first the program whose sweep is running: "B and A" when B's
    // sub-steps meet a sweep in A. A constant is refused on either side, also in the steps left
    // over after the other program has ended.
    const struct {
        const char *what;
        const char *first, *second;
        const char *message;
        const char *written;
    } cases[] = {
        {"both sweep at one index", "1,1-2=360", "3,3-4=360", "colliding sweeps in A and B", "1 F0 C3,"},
        {"sub-step meets a sweep", "100-200=540", "1,2-3", "colliding sweeps in A and B", "100-133.33333333 F0 C1,"},
        {"second's sub-step meets a sweep", "1,2-3", "100-200=540", "colliding sweeps in B and A",
         "100-133.33333333 F0 C1,"},
        {"step has a constant", "10,20 C5", "1,2", "Program already using Gen 2", "10 F0 C1,"},
        {"partner has a constant", "10", "1 C5", "Program already using Gen 2", ""},
        {"sweep has a constant", "100-200=360 C5", "1,2", "Program already using Gen 2", ""},
        {"remaining step has a constant", "1", "2,3 C4", "Program already using Gen 2", "1 F0 C2,"},
        // 2^24 + 1 sub-steps of 180 seconds: refused before a step is written.
        {"sweep of too many sub-steps", "1", "2,100-200=3019899060", "Too many entries in B", "1 F0 C2,"},
        {"endless sweep", "100-200=1e300", "1", "Too many entries in A", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        PairDoc doc;
        PtrArray *a = doc.program(c.first), *b = doc.program(c.second);
        EXPECT_EQ(pair_programs_text(a, b, doc.zero(), doc.out, "A", "B", 0, 0), -1);
        EXPECT_EQ(doc.messages(), c.message);
        // Steps finished before the failure stay in the area, so a caller that wants all or
        // nothing must drop the text itself on -1.
        EXPECT_EQ(doc.text(), c.written);
    }
}

TEST(Pair, SurvivesEveryAllocationFailure) {
    PairDoc doc;
    PtrArray *a = doc.program("100-200=540,7,8"), *b = doc.program("1,2,3,4,5,6");
    // The programs and the zero step are made before failures start, so the failing allocations
    // are those of msg_new and the pairing. The same entries serve every attempt, so a failed run
    // must leave them usable.
    FreqEntry *zero = doc.zero();
    for_each_failure([&] {
        MessageArea *out = msg_new();
        if (!out) return false;
        int32_t n = pair_programs_text(a, b, zero, out, "A", "B", 0, 0);
        msg_free(out);
        // Six steps make a complete run: three sub-steps with 1, 2 and 3, then 7 with 4, 8 with 5,
        // and the zero step with 6.
        return n == 6;
    });
    EXPECT_NE(doc.messages().find("Out of memory"), std::string::npos);
}

std::string list5(PairDoc &doc, const char *text, long double multiplier) {
    GenPairing context = {};
    context.multiplier = multiplier;
    context.list = strlist_new(0);
    char buffer[PAIR_STEP_SIZE];
    std::string line;
    // On success the line is both in the buffer and in the list. On failure the returned string
    // stays empty and the caller's comparison fails.
    if (list5_line(&context, doc.entry(text), buffer, buffer + sizeof buffer)) {
        EXPECT_EQ(parray_count(context.list), 1);
        // Copied into the string before parray_free releases the list.
        line = static_cast<const char *>(parray_get(context.list, 0));
        EXPECT_EQ(line, buffer);
    }
    parray_free(context.list);
    return line;
}

TEST(List5, Fields) {
    // A wavelength becomes a frequency through the speed of light: l650 is 299792458 / 650e-9, or
    // 461219166153846, and CL500 likewise fills the Gen 2 field. A lower-case o makes the offset
    // negative. With multiplier 0 the dwell is cut to whole seconds, 12.7 to 12; any other
    // multiplier here rounds, so 12.7 and 12.5 times 1 both give 13. A NaN product is written as
    // 0.
    const struct {
        const char *entry;
        long double multiplier;
        const char *fields;   // between "List5= and the closing quote
    } cases[] = {
        {"10 C7.83", 0, "10;;180;;;;;;;;;;7.83;;;;;;;;"},
        {"l650-20=300.7 W2 G3 P45 A4.5 D50 o2.5 F1.5 CL500", 0,
         "461219166153846;20;300;2;;3;4.5;-2.5;45;;;1.5;599584916000000;;;;;;;;"},
        {"7.83 O2.5 G-1", 0, "7.83;;180;;;-1;;2.5;;;;;;;;;;;;;"},
        {"[A1]12.5-m60", 0, "[A1]12.5;m60;180;;;;;;;;;;;;;;;;;;"},
        {"10", 1.5L, "10;;270;;;;;;;;;;;;;;;;;;"},
        {"10=12.7", 0, "10;;12;;;;;;;;;;;;;;;;;;"},
        {"10=12.7", 1, "10;;13;;;;;;;;;;;;;;;;;;"},
        {"10=12.5", 1, "10;;13;;;;;;;;;;;;;;;;;;"},
        {"10", NAN, "10;;0;;;;;;;;;;;;;;;;;;"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.entry);
        PairDoc doc;
        std::string line = list5(doc, c.entry, c.multiplier);
        EXPECT_EQ(line, std::string("\"List5=") + c.fields + "\"\r\n");
        // The line has 21 fields whatever is left blank, since a value is known by its position
        // alone.
        EXPECT_EQ(std::count(line.begin(), line.end(), ';'), 20);
    }
}

TEST(List5, PairedRun) {
    PairDoc doc;
    PtrArray *a = doc.program("10,20=300"), *b = doc.program("7.83");
    PtrArray *lines = strlist_new(0);
    ASSERT_EQ(pair_programs_list5(a, b, doc.zero(), lines, "A", "B", 0), 2);
    ASSERT_EQ(parray_count(lines), 2);
    // The line start puts 0 in the field just before Gen 2's 7.83. The second step leaves that
    // field blank, and its 0 one place further on is the zero step that replaces the ended
    // program.
    EXPECT_STREQ(static_cast<const char *>(parray_get(lines, 0)), "\"List5=10;;180;;;;;;;;;0;7.83;;;;;;;;\"\r\n");
    EXPECT_STREQ(static_cast<const char *>(parray_get(lines, 1)), "\"List5=20;;300;;;;;;;;;;0;;;;;;;;\"\r\n");
    EXPECT_EQ(msg_text(doc.out), std::string(""));
    parray_free(lines);
}

}  // namespace
