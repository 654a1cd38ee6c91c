// The field accessors, tested as a table: every row of the field table is
// walked for its sentinels, its default and a setter round trip; the rows
// with particular rules get tests of their own.
#include <gtest/gtest.h>
#include <math.h>
#include <stdint.h>
#include <string.h>

#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <type_traits>

#include "test_support.h"
#include "freqpreset.h"

namespace {

// INT and BOOL are both int in C, so they share one set of function pointers and the same
// sentinels. The kinds stay apart because the round trip test picks a different value to set for
// each.
enum Kind { INT, REAL, BOOL, TEXT };

// The four exports of one field for C type T: the current value, the value at a child index, the
// common value of a selection, and the setter. The int after each index array is its length. The
// setter returns 1 for success and 0 for failure.
template <typename T> struct Fns {
    T (*cur)(Document *);
    T (*at)(Document *, int);
    T (*children)(Document *, const int *, int);
    int (*set)(Document *, T, const int *, int);
};

// Just one of i, d and t is filled, the one for the field's C type; the other two hold null
// pointers. Look at kind before calling through a row, as the tests do with their switch. The name
// is the spelling of the current getter, which also serves as the key into the maps of defaults
// and as a file name.
struct Row {
    const char *name;
    const char *key;
    Kind kind;
    Fns<int> i;
    Fns<double> d;
    Fns<const char *> t;
};

// Maps a C type to the Row member that holds its functions. The general template is left
// undefined, so a field of some other type fails to compile instead of landing in a wrong member.
template <typename T> struct KindOf;
template <> struct KindOf<int> { static Fns<int> Row::*member() { return &Row::i; } };
template <> struct KindOf<double> { static Fns<double> Row::*member() { return &Row::d; } };
template <> struct KindOf<const char *> { static Fns<const char *> Row::*member() { return &Row::t; } };

// T is deduced from all four function pointers, so they have to agree on it. The kind is passed
// separately because int alone cannot tell INT from BOOL.
template <typename T>
Row make_row(const char *name, const char *key, Kind kind, T (*cur)(Document *), T (*at)(Document *, int),
             T (*ch)(Document *, const int *, int), int (*set)(Document *, T, const int *, int)) {
    Row row{name, key, kind, {}, {}, {}};
    row.*KindOf<T>::member() = Fns<T>{cur, at, ch, set};
    return row;
}

// The header must declare each row's four exports with the kind's C type:
// a misspelt name or a wrong type fails to compile here.
using INTT_ = int;
using BOOLT_ = int;
using REALT_ = double;
using TEXTT_ = const char *;
// The table is included several times, each time with another meaning of FP_FIELD, so each use
// undefines the macro before the next one defines it. Here a row becomes four compile-time checks;
// pasting T_ to its kind picks the alias above, so INT gives INTT_, which is int.
#define FP_FIELD(cur, at, ch, set, key, kind, def, special)                                             \
    static_assert(std::is_same<decltype(&cur), kind##T_ (*)(Document *)>::value, #cur);                 \
    static_assert(std::is_same<decltype(&at), kind##T_ (*)(Document *, int)>::value, #at);              \
    static_assert(std::is_same<decltype(&ch), kind##T_ (*)(Document *, const int *, int)>::value, #ch); \
    static_assert(std::is_same<decltype(&set), int (*)(Document *, kind##T_, const int *, int)>::value, #set);
#include "doc/field_table.def"
#undef FP_FIELD

// One Row for each table line, in table order. A field added to the table is walked by the tests
// below without further work here.
const Row ROWS[] = {
#define FP_FIELD(cur, at, ch, set, key, kind, def, special) make_row(#cur, key, kind, cur, at, ch, set),
#include "doc/field_table.def"
#undef FP_FIELD
};

// NaN is the one value unequal to itself. EXPECT_EQ can therefore never match the NaN sentinel,
// and real fields need this check instead.
bool is_nan(double x) { return x != x; }

class FieldTable : public ::testing::Test {
protected:
    TempDir dir;
};

// The compile-time checks catch a table row the header does not declare. This test also catches
// the reverse, a declaration between the header's two markers that has no row.
TEST_F(FieldTable, HeaderDeclaresExactlyTheTableRows) {
    std::ifstream in(std::string(FP_SOURCE_DIR) + "/include/freqpreset.h");
    std::stringstream all;
    all << in.rdbuf();
    std::string text = all.str();
    size_t begin = text.find("FIELD-ACCESSORS-BEGIN"), end = text.find("FIELD-ACCESSORS-END");
    // An unreadable header gives an empty text and stops here, before substr would throw on a
    // start of npos.
    ASSERT_NE(begin, std::string::npos);
    std::string block = text.substr(begin, end - begin);
    std::set<std::string> declared, expected;
    // Captures a doc_ name only when an opening parenthesis follows directly, so a name merely
    // mentioned in a comment is not taken for a declaration.
    std::regex decl(R"((doc_\w+)\()");
    for (auto it = std::sregex_iterator(block.begin(), block.end(), decl); it != std::sregex_iterator(); ++it)
        declared.insert((*it)[1]);
// Commas join the four inserts into one statement for each row.
#define FP_FIELD(cur, at, ch, set, key, kind, def, special) \
    expected.insert(#cur), expected.insert(#at), expected.insert(#ch), expected.insert(#set);
#include "doc/field_table.def"
#undef FP_FIELD
    EXPECT_EQ(declared, expected);
    // The set merges equal names, so an export listed twice lowers the count. A new row with four
    // new names raises it to 304, and this number has to follow.
    EXPECT_EQ(expected.size(), 300u);
}

// The handle is never opened. The indexed getter has a sentinel of its own: numbers give -1 there,
// while the other two getters give INT32_MIN or NaN. Text fields give null from all three.
TEST_F(FieldTable, NoDocumentGivesSentinelsAndSettersFail) {
    DocHandle h;
    int sel[1] = {0};
    for (const Row &r : ROWS) {
        SCOPED_TRACE(r.name);
        switch (r.kind) {
        case INT:
        case BOOL:
            EXPECT_EQ(r.i.cur(h.doc), INT32_MIN);
            EXPECT_EQ(r.i.at(h.doc, 0), -1);
            EXPECT_EQ(r.i.children(h.doc, sel, 1), INT32_MIN);
            EXPECT_EQ(r.i.set(h.doc, 1, sel, 1), 0);
            break;
        case REAL:
            EXPECT_TRUE(is_nan(r.d.cur(h.doc)));
            EXPECT_EQ(r.d.at(h.doc, 0), -1.0);
            EXPECT_TRUE(is_nan(r.d.children(h.doc, sel, 1)));
            EXPECT_EQ(r.d.set(h.doc, 1.0, sel, 1), 0);
            break;
        case TEXT:
            EXPECT_EQ(r.t.cur(h.doc), nullptr);
            EXPECT_EQ(r.t.at(h.doc, 0), nullptr);
            EXPECT_EQ(r.t.children(h.doc, sel, 1), nullptr);
            EXPECT_EQ(r.t.set(h.doc, "x", sel, 1), 0);
            break;
        }
    }
    // The repeat chain reads 0 without a document, not the INT32_MIN of the integer rows, so it is
    // checked outside the loop.
    EXPECT_EQ(doc_canundo(h.doc), 0);
    EXPECT_EQ(doc_repeatchain(h.doc), 0);
    EXPECT_EQ(doc_setrepeatchain(h.doc, 2, nullptr, 0), 0);
}

// The file holds a single key that no field reads, so each getter has to fall back on its default.
TEST_F(FieldTable, DefaultsOfAPresetWithoutKeys) {
    // The non-zero defaults; every other number reads 0 and every other text null.
    const std::map<std::string, double> numbers = {
        {"doc_amplitude", 5},       {"doc_amplitude2", 5},       {"doc_duty", 50},
        {"doc_dwellmultiplier", 1}, {"doc_frequencymultiplier", 1}, {"doc_gate", 4},
        {"doc_gate_ms_on", 125},    {"doc_gate_ms_off", 125},    {"doc_duplicate_tolerance", 0.025},
        {"doc_repeatsequence", 1},  {"doc_wobble_amp_steps", 16}, {"doc_wobble_freq_steps", 16},
        {"doc_out2follow", 1},      {"doc_gate_hz", 1}};
    // The name has no fixed default: bare comes from the file name bare.txt.
    const std::map<std::string, std::string> texts = {
        {"doc_name", "bare"},
        {"doc_harmonictype", "8x"},
        {"doc_sortfrequencies", "Do NOT sort frequencies"},
        {"doc_wobble_amp", "Disabled"},
        {"doc_wobble_freq", "Disabled"},
        {"doc_wobble_harm", "None"}};
    DocHandle h;
    ASSERT_TRUE(h.open(dir.write("bare.txt", preset_text({"Unknown_Key=1"}))));
    for (const Row &r : ROWS) {
        SCOPED_TRACE(r.name);
        auto n = numbers.find(r.name);
        // A row missing from both maps is expected to read 0 or null, so a new field with another
        // default fails here until it is listed.
        double want = n == numbers.end() ? 0 : n->second;
        if (r.kind == INT || r.kind == BOOL) {
            EXPECT_EQ(r.i.cur(h.doc), (int)want);
        }
        if (r.kind == REAL) {
            EXPECT_DOUBLE_EQ(r.d.cur(h.doc), want);
        }
        if (r.kind == TEXT) {
            auto t = texts.find(r.name);
            const char *got = r.t.cur(h.doc);
            // Null is expected, not an empty text; the two are different answers.
            if (t == texts.end()) {
                EXPECT_EQ(got, nullptr);
            } else {
                EXPECT_STREQ(got, t->second.c_str());
            }
        }
    }
}

// Every setter writes the selected children only, reads back through all
// three getters, survives a save and reopen, and is undone in one step.
TEST_F(FieldTable, SetterRoundTripOnSelectedChildren) {
    // Child 1 lies between the selected children and is never written, so a setter that runs over
    // the whole range from 0 to 2 is noticed.
    std::string path = dir.write("three.txt", chain_text({{"PresetName=A", "Loaded_Frequencies=10"},
                                                          {"PresetName=B", "Loaded_Frequencies=20"},
                                                          {"PresetName=C", "Loaded_Frequencies=30"}}));
    // The pair in mixed joins a written child with an untouched one. Their values differ after the
    // set, so the selection getter must answer with its sentinel.
    const int sel[2] = {0, 2}, mixed[2] = {0, 1};
    for (const Row &r : ROWS) {
        SCOPED_TRACE(r.name);
        DocHandle h;
        ASSERT_TRUE(h.open(path));
        switch (r.kind) {
        case INT:
        case BOOL: {
            int before = r.i.at(h.doc, 1);
            // A boolean is set to the opposite of what child 1 reads. With a default of 1, writing
            // 1 would leave children 0 and 1 equal, and the mixed selection would give 1 instead
            // of the sentinel. For integers 7 works because no default is 7.
            int v = r.kind == BOOL ? !before : 7;
            ASSERT_EQ(r.i.set(h.doc, v, sel, 2), 1);
            EXPECT_EQ(r.i.at(h.doc, 0), v);
            EXPECT_EQ(r.i.at(h.doc, 2), v);
            EXPECT_EQ(r.i.at(h.doc, 1), before);
            EXPECT_EQ(r.i.children(h.doc, sel, 2), v);
            EXPECT_EQ(r.i.children(h.doc, mixed, 2), INT32_MIN);
            break;
        }
        case REAL: {
            double before = r.d.at(h.doc, 1);
            // 2.75 is exact in binary and short in decimal, so it can be compared with EXPECT_EQ
            // even after a trip through the file.
            ASSERT_EQ(r.d.set(h.doc, 2.75, sel, 2), 1);
            EXPECT_EQ(r.d.at(h.doc, 0), 2.75);
            EXPECT_EQ(r.d.at(h.doc, 2), 2.75);
            EXPECT_EQ(r.d.at(h.doc, 1), before);
            EXPECT_EQ(r.d.children(h.doc, sel, 2), 2.75);
            EXPECT_TRUE(is_nan(r.d.children(h.doc, mixed, 2)));
            break;
        }
        case TEXT: {
            ASSERT_EQ(r.t.set(h.doc, "set text", sel, 2), 1);
            EXPECT_STREQ(r.t.at(h.doc, 0), "set text");
            EXPECT_STREQ(r.t.at(h.doc, 2), "set text");
            EXPECT_STRNE(r.t.at(h.doc, 1) ? r.t.at(h.doc, 1) : "", "set text");
            EXPECT_STREQ(r.t.children(h.doc, sel, 2), "set text");
            EXPECT_EQ(r.t.children(h.doc, mixed, 2), nullptr);
            break;
        }
        }
        EXPECT_EQ(appstate(h.doc).edited, 1);
        EXPECT_EQ(doc_canundo(h.doc), 1);

        // Through the file and back.
        std::string saved = dir.file(std::string(r.name) + ".txt");
        char status[512] = "";
        ASSERT_EQ(doc_saveas(h.doc, saved.c_str(), status, sizeof status, sel, 2), 1) << status;
        DocHandle again;
        ASSERT_TRUE(again.open(saved));
        if (r.kind == INT || r.kind == BOOL) {
            EXPECT_EQ(r.i.at(again.doc, 2), r.i.at(h.doc, 2));
        }
        if (r.kind == REAL) {
            EXPECT_EQ(r.d.at(again.doc, 2), 2.75);
        }
        if (r.kind == TEXT) {
            EXPECT_STREQ(r.t.at(again.doc, 2), "set text");
        }

        // One undo past the save returns to the values before the set.
        ASSERT_TRUE(doc_undo(h.doc, sel, 2));
        // The save is an undo step of its own: the first undo takes that back and this one takes
        // back the set.
        ASSERT_TRUE(doc_undo(h.doc, sel, 2));
        if (r.kind == REAL) {
            EXPECT_NE(r.d.at(h.doc, 0), 2.75);
        }
        if (r.kind == TEXT) {
            EXPECT_STRNE(r.t.at(h.doc, 0) ? r.t.at(h.doc, 0) : "", "set text");
        }
    }
}

// Each test gets a fresh directory and an unopened handle, so open comes before any accessor.
class Fields : public ::testing::Test {
protected:
    TempDir dir;
    DocHandle h;
    std::string open(const std::string &content, const char *name = "p.txt") {
        std::string path = dir.write(name, content);
        EXPECT_TRUE(h.open(path)) << h.status;
        return path;
    }
    // Saves the whole document without a selection and returns the file's text, for tests that
    // look at the stored lines. The save adds an undo step, so check the undo state before calling
    // this.
    std::string saved_text() {
        std::string out = dir.file("saved.txt");
        char status[512] = "";
        EXPECT_EQ(doc_saveas(h.doc, out.c_str(), status, sizeof status, nullptr, 0), 1) << status;
        return read_file(out);
    }
};

// A document with one preset has no children. The indexed getter reads the preset for 99 and -5
// alike, and the setter writes it despite selection 42, but the selection getter gives NaN even
// for index 0.
TEST_F(Fields, SinglePresetIgnoresIndexAndSelection) {
    open(preset_text({"PresetName=S", "Out1_Amplitude=3"}));
    EXPECT_EQ(doc_amplitudeat(h.doc, 99), 3.0);
    EXPECT_EQ(doc_amplitudeat(h.doc, -5), 3.0);
    const int sel[1] = {0};
    EXPECT_TRUE(is_nan(doc_amplitudechildren(h.doc, sel, 1)));
    const int far[1] = {42};
    ASSERT_EQ(doc_setamplitude(h.doc, 4.0, far, 1), 1);
    EXPECT_EQ(doc_amplitude(h.doc), 4.0);
}

// A value comes back only when the selection is not empty, every index exists and all children
// agree. Children 0 and 1 both hold 5 and give 5; 0 and 2 hold 5 and 7 and give NaN; in {0, 9} the
// one bad index spoils the good one.
TEST_F(Fields, SelectionGetterComparesChildren) {
    open(chain_text({{"Out1_Amplitude=5"}, {"Out1_Amplitude=5"}, {"Out1_Amplitude=7"}}));
    struct Case {
        std::initializer_list<int> sel;
        double want;  // NaN: the sentinel
    } cases[] = {{{0, 1}, 5.0}, {{0, 2}, NAN}, {{}, NAN}, {{3}, NAN}, {{1}, 5.0}, {{-1}, NAN}, {{0, 9}, NAN}};
    for (const Case &c : cases) {
        double got = doc_amplitudechildren(h.doc, c.sel.begin(), (int)c.sel.size());
        // A wanted NaN needs its own branch, since EXPECT_EQ would fail even on the right answer.
        if (is_nan(c.want)) {
            EXPECT_TRUE(is_nan(got)) << got;
        } else {
            EXPECT_EQ(got, c.want);
        }
    }
    // The container itself holds no values: the current getter reads the default.
    EXPECT_EQ(doc_amplitude(h.doc), 5.0);
    EXPECT_EQ(doc_amplitudeat(h.doc, 2), 7.0);
    EXPECT_EQ(doc_amplitudeat(h.doc, 3), -1.0);
}

// Child 0 has no start time, so the pair gives null although child 1 has one. Child 1 alone gives
// its text.
TEST_F(Fields, TextSelectionWithMissingFirstValueIsNull) {
    open(chain_text({{"Out1_Amplitude=5"}, {"Schedule_Run_From=08:00"}}));
    const int sel[2] = {0, 1};
    EXPECT_EQ(doc_runfromchildren(h.doc, sel, 2), nullptr);
    const int second[1] = {1};
    EXPECT_STREQ(doc_runfromchildren(h.doc, second, 1), "08:00");
}

// Integers take the leading digits, so 12abc reads 12 and abc reads 0. Booleans read 1 for True,
// while true in lower case and 1 both read 0.
TEST_F(Fields, StoredTextsReadByKind) {
    open(chain_text({{"Padlock=abc", "Out1_Max_Freq=12abc", "Out1_Fixed_Frequency=true"},
                     {"Padlock=True", "Out1_Fixed_Frequency=1", "Gate_Hz_Option=True"}}));
    EXPECT_EQ(doc_lockat(h.doc, 0), 0);
    EXPECT_EQ(doc_freqmax1at(h.doc, 0), 12);
    EXPECT_EQ(doc_out1fixedat(h.doc, 0), 0);
    EXPECT_EQ(doc_lockat(h.doc, 1), 0);      // an integer field stored as True
    EXPECT_EQ(doc_out1fixedat(h.doc, 1), 0);  // a boolean field stored as 1
    EXPECT_EQ(doc_gate_hz_at(h.doc, 1), 1);
}

// What is stored can differ from what was passed: 2.123456789049 loses its last digits, 0.5 gets
// no padding zeros, and the boolean given 7 is written as True and reads back as 1. The integer
// keeps its sign.
TEST_F(Fields, SettersWriteCanonicalLines) {
    open(preset_text({"PresetName=S"}));
    ASSERT_EQ(doc_setamplitude(h.doc, 2.123456789049, nullptr, 0), 1);
    ASSERT_EQ(doc_setduty(h.doc, 0.5, nullptr, 0), 1);
    ASSERT_EQ(doc_setout2follow(h.doc, 7, nullptr, 0), 1);
    ASSERT_EQ(doc_setlock(h.doc, -3, nullptr, 0), 1);
    std::string text = saved_text();
    EXPECT_NE(text.find("\"Out1_Amplitude=2.123456789\"\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\"Duty_Cycle=0.5\"\r\n"), std::string::npos);
    EXPECT_NE(text.find("\"Out2_Follow_Out1_Frequency=True\"\r\n"), std::string::npos);
    EXPECT_NE(text.find("\"Padlock=-3\"\r\n"), std::string::npos);
    EXPECT_EQ(doc_out2follow(h.doc), 1);
}

// Without a stored value of its own the second amplitude reads the first one's 3 instead of the
// default 5. Setting it to 4 ends that and leaves the first at 3.
TEST_F(Fields, Out2AmplitudeFollowsOut1UntilSet) {
    open(preset_text({"PresetName=S", "Out1_Amplitude=3"}));
    EXPECT_EQ(doc_amplitude2(h.doc), 3.0);
    ASSERT_EQ(doc_setamplitude2(h.doc, 4.0, nullptr, 0), 1);
    EXPECT_EQ(doc_amplitude2(h.doc), 4.0);
    EXPECT_EQ(doc_amplitude(h.doc), 3.0);
}

// Two accessor families can work on one stored key, so a set through one shows in the other. The
// third getter still reads 0, so its value is separate.
TEST_F(Fields, TissueFactorFamiliesShareKeys) {
    open(preset_text({"PresetName=S"}));
    ASSERT_EQ(doc_set_mw_tissue(h.doc, 1, nullptr, 0), 1);
    EXPECT_EQ(doc_applydisintegrative(h.doc), 1);
    EXPECT_EQ(doc_dna_tissue(h.doc), 0);
}

// With nothing selected the setter still succeeds, marks the document edited and adds an undo
// step, though no child changes.
TEST_F(Fields, EmptySelectionOnContainerIsAnUnchangedStep) {
    open(chain_text({{"Out1_Amplitude=1"}, {"Out1_Amplitude=2"}}));
    ASSERT_EQ(doc_setamplitude(h.doc, 9, nullptr, 0), 1);
    EXPECT_EQ(doc_amplitudeat(h.doc, 0), 1.0);
    EXPECT_EQ(doc_amplitudeat(h.doc, 1), 2.0);
    EXPECT_EQ(appstate(h.doc).edited, 1);
    EXPECT_EQ(doc_canundo(h.doc), 1);
}

// Index 5 does not exist among three children. Child 0 is written before the failure and is not
// rolled back, so a caller that gets 0 may still hold a changed document; one undo restores it.
TEST_F(Fields, FailedSetterKeepsPartialChangeInOneUndoStep) {
    open(chain_text({{"Enable_Gate_Out1=0"}, {"Enable_Gate_Out1=0"}, {"Enable_Gate_Out1=0"}}));
    const int sel[2] = {0, 5};
    EXPECT_EQ(doc_setgate1(h.doc, 1, sel, 2), 0);
    EXPECT_EQ(doc_gate1at(h.doc, 0), 1);
    // The open's state: the failed set did not mark the document edited.
    EXPECT_EQ(appstate(h.doc).edited, 0);
    ASSERT_EQ(doc_undo(h.doc, nullptr, 0), 1);
    EXPECT_EQ(doc_gate1at(h.doc, 0), 0);
}

// The refusal comes before an undo step is recorded, so there is nothing to undo afterwards.
TEST_F(Fields, NullTextIsRefusedWithoutAStep) {
    open(preset_text({"PresetName=S"}));
    EXPECT_EQ(doc_setcomment(h.doc, nullptr, nullptr, 0), 0);
    EXPECT_EQ(doc_canundo(h.doc), 0);
}

// Unlike the fields of the table, this setter leaves the edited flag at 0, yet the new value is
// written by the next save.
TEST_F(Fields, RepeatChainSetDoesNotMarkEdited) {
    open(preset_text({"PresetName=S", "Repeat_Chain=4"}));
    EXPECT_EQ(doc_repeatchain(h.doc), 4);
    ASSERT_EQ(doc_setrepeatchain(h.doc, 6, nullptr, 0), 1);
    EXPECT_EQ(doc_repeatchain(h.doc), 6);
    EXPECT_EQ(appstate(h.doc).edited, 0);
    std::string text = saved_text();
    EXPECT_NE(text.find("\"Repeat_Chain=6\"\r\n"), std::string::npos) << text;
}

// The container takes its name from chain.txt, and a child without a PresetName gets the same one.
// Setting a child's name leaves its siblings alone.
TEST_F(Fields, ContainerNameComesFromPathAndChildrenKeepTheirs) {
    open(chain_text({{"PresetName=First", "Out1_Amplitude=1"}, {"Out1_Amplitude=2"}}), "chain.txt");
    EXPECT_STREQ(doc_name(h.doc), "chain");
    EXPECT_STREQ(doc_nameat(h.doc, 0), "First");
    EXPECT_STREQ(doc_nameat(h.doc, 1), "chain");  // derived from the path, stored in the child
    EXPECT_EQ(doc_canundo(h.doc), 0);             // the derived name made no step
    const int sel[1] = {1};
    ASSERT_EQ(doc_setname(h.doc, "Second", sel, 1), 1);
    EXPECT_STREQ(doc_nameat(h.doc, 1), "Second");
    EXPECT_STREQ(doc_nameat(h.doc, 0), "First");
}

// Repeated reads give the same pointer while the value is unchanged. After the set the text is
// fetched again, and the earlier pointer is not used any more.
TEST_F(Fields, CachedTextsReturnTheSamePointer) {
    open(preset_text({"PresetName=S", "Preset_Notes=hello"}));
    const char *a = doc_comment(h.doc);
    ASSERT_NE(a, nullptr);
    EXPECT_STREQ(a, "hello");
    EXPECT_EQ(doc_comment(h.doc), a);
    ASSERT_EQ(doc_setcomment(h.doc, "changed", nullptr, 0), 1);
    EXPECT_STREQ(doc_comment(h.doc), "changed");
}

// The handle needs the base directory to find Common.txt, which Base_Preset names without its
// extension. The duty of 33 comes from the base, the child's own 8 wins over the base's 2, and the
// missing name is taken from child.txt, not from the base.
TEST_F(Fields, BasePresetSuppliesMissingKeysButNotTheName) {
    TempDir base;
    base.write("Common.txt", preset_text({"PresetName=Common", "Duty_Cycle=33", "Out1_Amplitude=2"}));
    DocHandle hb(base.base_dir().c_str());
    std::string path = dir.write("child.txt", preset_text({"Base_Preset=Common", "Out1_Amplitude=8"}));
    ASSERT_TRUE(hb.open(path));
    EXPECT_EQ(doc_duty(hb.doc), 33.0);
    EXPECT_EQ(doc_amplitude(hb.doc), 8.0);
    EXPECT_STREQ(doc_name(hb.doc), "child");
}

}  // namespace
