// Children operations (count, delete, move up and down) as undoable steps,
// the order they leave on disk, and the enumeration of preset names.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "doc/document.h"
#include "freqpreset.h"
#include "preset/preset.h"
#include "test_support.h"

namespace {

int word_count(const std::string &text) {
    int words = 0;
    for (size_t i = 0; i < text.size(); i++)
        if (text[i] != ' ' && (i == 0 || text[i - 1] == ' ')) words++;
    return words;
}

typedef int (*ListOperation)(Document *, const int *, int);

struct ListCase {
    const char *what;
    ListOperation operation;
    std::vector<int> selection;
    int result;
    const char *names;
};

// Each case on the five children A B C D E: result, new order, edited flag,
// and undo back to the old order with the selection operated on.
TEST(DocChildren, DeleteAndMoveOnFiveChildren) {
    const ListCase cases[] = {
        {"delete {1,3}", doc_deletechildren, {1, 3}, 1, "A C E"},
        {"delete {3,7} meets 7 first", doc_deletechildren, {3, 7}, 0, "A B C D E"},
        {"delete {-1,3} deletes D first", doc_deletechildren, {-1, 3}, 0, "A B C E"},
        {"delete nothing", doc_deletechildren, {}, 1, "A B C D E"},
        {"delete all", doc_deletechildren, {0, 1, 2, 3, 4}, 1, ""},
        {"up {0,1,3}", doc_move_up, {0, 1, 3}, 1, "A B D C E"},
        {"up {1,2}", doc_move_up, {1, 2}, 1, "B C A D E"},
        {"up {4,9}", doc_move_up, {4, 9}, 1, "A B C E D"},
        {"down {3,4} at the bottom", doc_move_down, {3, 4}, 1, "A B C D E"},
        {"down {0,2}", doc_move_down, {0, 2}, 1, "B A D C E"},
        {"down {-1,1}", doc_move_down, {-1, 1}, 1, "A C B D E"},
    };
    for (const ListCase &c : cases) {
        SCOPED_TRACE(c.what);
        DocHandle t;
        ASSERT_TRUE(t.open(data_path("chain_five.txt"))) << t.status;
        int count = static_cast<int>(c.selection.size());
        EXPECT_EQ(c.operation(t.doc, c.selection.data(), count), c.result);
        EXPECT_EQ(t.names(), c.names);
        EXPECT_EQ(doc_childrencount(t.doc), word_count(c.names));
        EXPECT_EQ(t.doc->edited, c.result);   // a failed step keeps the flag of the open
        ASSERT_EQ(doc_undo(t.doc, nullptr, 0), 1);
        EXPECT_EQ(t.names(), "A B C D E");
        AppStateView state = appstate(t.doc);
        ASSERT_EQ(state.selcount, count);
        EXPECT_EQ(state.list, c.selection);
    }
}

TEST(DocChildren, SinglePresetAndEmptyDocument) {
    const ListOperation operations[] = {doc_deletechildren, doc_move_up, doc_move_down};
    int sel[] = {0};
    for (ListOperation operation : operations) {
        DocHandle t;
        ASSERT_TRUE(t.open(data_path("chain_single.txt")));
        EXPECT_EQ(operation(t.doc, sel, 1), 0);
        // One undo step that changes nothing.
        EXPECT_EQ(doc_canundo(t.doc), 1);
        EXPECT_EQ(t.names(), "A");
        ASSERT_EQ(doc_undo(t.doc, nullptr, 0), 1);
        EXPECT_EQ(doc_canundo(t.doc), 0);
        EXPECT_EQ(doc_childrencount(t.doc), 0);

        DocHandle empty;
        EXPECT_EQ(operation(empty.doc, sel, 1), 0);
        EXPECT_EQ(doc_filename(empty.doc), nullptr);   // no Snapshot made
        EXPECT_EQ(operation(nullptr, sel, 1), 0);
    }
    EXPECT_EQ(doc_childrencount(nullptr), 0);
    DocHandle empty;
    EXPECT_EQ(doc_childrencount(empty.doc), 0);
}

// Moves do not mark the container changed and deletes do; either way a
// later copy shares the children as the step left them, and the order must
// survive further steps and the save.
TEST(DocChildren, OrderSurvivesLaterStepsAndSave) {
    TempDir dir;
    DocHandle t;
    ASSERT_TRUE(t.open(data_path("chain_five.txt")));
    int first[] = {0}, last[] = {4}, none[] = {0};
    ASSERT_EQ(doc_move_down(t.doc, first, 1), 1);     // B A C D E
    ASSERT_EQ(doc_move_up(t.doc, none, 0), 1);        // plain copy of the moved container
    EXPECT_EQ(t.names(), "B A C D E");
    ASSERT_EQ(doc_move_up(t.doc, last, 1), 1);        // B A C E D
    ASSERT_EQ(doc_deletechildren(t.doc, first, 1), 1); // A C E D
    ASSERT_EQ(doc_move_down(t.doc, none, 0), 1);      // copy of the changed container
    EXPECT_EQ(t.names(), "A C E D");

    std::string saved = dir.path + "/saved.txt";
    ASSERT_EQ(doc_saveas(t.doc, saved.c_str(), t.status, sizeof t.status, nullptr, 0), 1) << t.status;
    DocHandle back;
    ASSERT_TRUE(back.open(saved)) << back.status;
    EXPECT_EQ(back.names(), "A C E D");
    Preset *current = current_snapshot(back.doc);
    const double amplitudes[] = {1, 3, 5, 4};
    for (int i = 0; i < 4; i++)
        EXPECT_EQ(static_cast<double>(preset_get_real(preset_child(current, i), "Out1_Amplitude", -1)),
                  amplitudes[i]);
}

// Deleting from a container one of whose children was changed must keep the
// other children whole, and the changed child's value, in every step after
// it (and, under the sanitizers, must not lose the removed children's lists).
TEST(DocChildren, DeleteFromACopyRebuiltFromValues) {
    DocHandle t;
    ASSERT_TRUE(t.open(data_path("chain_five.txt")));
    int c[] = {2}, sel[] = {1, 3};
    ASSERT_EQ(doc_setamplitude(t.doc, 9, c, 1), 1);
    ASSERT_EQ(doc_deletechildren(t.doc, sel, 2), 1);
    EXPECT_EQ(t.names(), "A C E");
    EXPECT_EQ(doc_amplitudeat(t.doc, 1), 9.0);
    ASSERT_EQ(doc_move_up(t.doc, sel, 0), 1);   // one more copy of the changed container
    EXPECT_EQ(t.names(), "A C E");
    EXPECT_EQ(doc_amplitudeat(t.doc, 2), 5.0);
    ASSERT_EQ(doc_undo(t.doc, nullptr, 0), 1);
    ASSERT_EQ(doc_undo(t.doc, nullptr, 0), 1);
    EXPECT_EQ(t.names(), "A B C D E");
    EXPECT_EQ(doc_amplitudeat(t.doc, 2), 9.0);
}

TEST(DocChildren, EnumerationOfSingleAndContainer) {
    DocHandle single;
    ASSERT_TRUE(single.open(data_path("chain_single.txt")));
    NameEnumerator *e = doc_enum_names(single.doc);
    ASSERT_NE(e, nullptr);
    EXPECT_STREQ(enum_next(e), "A");
    EXPECT_EQ(enum_next(e), nullptr);
    EXPECT_EQ(enum_next(e), nullptr);
    enum_free(e);

    DocHandle chain;
    ASSERT_TRUE(chain.open(data_path("chain_three.txt")));
    EXPECT_EQ(chain.names(), "B1 B2 B3");

    DocHandle empty;
    e = doc_enum_names(empty.doc);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(enum_next(e), nullptr);
    enum_free(e);
    EXPECT_EQ(enum_next(nullptr), nullptr);
    enum_free(nullptr);
}

TEST(DocChildren, EnumeratorKeepsWalkingItsSnapshot) {
    DocHandle t;
    ASSERT_TRUE(t.open(data_path("chain_five.txt")));
    NameEnumerator *e = doc_enum_names(t.doc);
    EXPECT_STREQ(enum_next(e), "A");
    int sel[] = {0, 1, 2};
    ASSERT_EQ(doc_deletechildren(t.doc, sel, 3), 1);
    EXPECT_EQ(t.names(), "D E");
    std::string rest;
    for (const char *name; (name = enum_next(e));) rest += name;
    EXPECT_EQ(rest, "BCDE");
    enum_free(e);
}

TEST(DocChildren, ChildWithoutNameIsNamedAfterTheFile) {
    TempDir dir;
    std::string path = dir.write("chain.txt",
                                "\"[Preset]\"\r\n\"Out1_Amplitude=1\"\r\n\"[/Preset]\"\r\n"
                                "\"[Preset]\"\r\n\"PresetName=Named\"\r\n\"Out1_Amplitude=2\"\r\n\"[/Preset]\"\r\n");
    DocHandle t;
    ASSERT_TRUE(t.open(path)) << t.status;
    EXPECT_EQ(t.names(), "chain Named");
    EXPECT_STREQ(doc_nameat(t.doc, 0), "chain");
    EXPECT_STREQ(doc_nameat(t.doc, 1), "Named");
}

}  // namespace
