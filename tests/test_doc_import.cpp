// Import of preset files and copy/paste of children through the public API:
// where inserted children land, untitled documents, conversion of a single
// preset into a container, copy text and its round trip, failures.
#include <errno.h>
#include <string.h>

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/mem.h"
#include "core/parray.h"
#include "doc/document.h"
#include "freqpreset.h"
#include "preset/preset.h"
#include "test_support.h"

namespace {

// A Document with the import and paste calls of these tests, which take
// fixtures of tests/data and use the handle's StatusBuffer.
struct TestDoc : DocHandle {
    int import(const char *name, int position, int advance = 0) {
        return doc_import(doc, data_path(name).c_str(), position, status, sizeof status, nullptr, 0,
                          advance);
    }
    int paste(const std::string &text, int position = -1) {
        return doc_paste(doc, text.c_str(), position, status, sizeof status, nullptr, 0);
    }
    double amplitude(int child) {
        Preset *p = preset_child(current_snapshot(doc), child);
        return p ? static_cast<double>(preset_get_real(p, "Out1_Amplitude", -1)) : NAN;
    }
};

void keep_text(void *user, const char *text) {
    auto *calls = static_cast<std::vector<std::string> *>(user);
    calls->push_back(text);
}

std::vector<std::string> copy_data(Document *doc, std::vector<int> selection, int *result) {
    std::vector<std::string> calls;
    *result = doc_getcopydata(doc, selection.data(), static_cast<int>(selection.size()), keep_text, &calls);
    return calls;
}

TEST(DocImport, FilesLandAtThePositionInOrder) {
    struct Case {
        int position;
        int advance;
        const char *names;
    } cases[] = {
        {0, 1, "A B1 B2 B3 X Y"},
        {0, 0, "B1 B2 B3 A X Y"},
        {1, 1, "X A B1 B2 B3 Y"},
        {2, 0, "X Y B1 B2 B3 A"},
        // The end stays the end while advancing, so the files keep their order.
        {-1, 1, "X Y A B1 B2 B3"},
        {-3, 1, "X Y A B1 B2 B3"},
        {-1, 0, "X Y A B1 B2 B3"},
        {99, 0, "X Y A B1 B2 B3"},
        {99, 1, "X Y A B1 B2 B3"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.names);
        TestDoc t;
        ASSERT_TRUE(t.open(data_path("chain_two.txt"))) << t.status;
        std::string a = data_path("chain_single.txt"), b = data_path("chain_three.txt");
        const char *paths[] = {a.c_str(), b.c_str()};
        int sel[] = {1};
        int imported = -1;
        EXPECT_EQ(doc_importfiles(t.doc, paths, 2, c.position, t.status, sizeof t.status, sel, 1,
                                  c.advance, &imported),
                  1);
        EXPECT_EQ(imported, 4);
        EXPECT_EQ(t.names(), c.names);
        EXPECT_EQ(doc_childrencount(t.doc), 6);
        EXPECT_EQ(t.doc->edited, 1);
        EXPECT_STREQ(doc_filename(t.doc), data_path("chain_two.txt").c_str());
        // One undoable step; the old Snapshot keeps its two children and the selection.
        ASSERT_EQ(doc_undo(t.doc, nullptr, 0), 1);
        EXPECT_EQ(t.names(), "X Y");
        AppStateView state = appstate(t.doc);
        ASSERT_EQ(state.selcount, 1);
        EXPECT_EQ(state.list, std::vector<int>({1}));
    }
}

TEST(DocImport, IntoEmptyDocumentMakesUntitledContainer) {
    struct Case {
        const char *file;
        int imported;
        const char *names;
    } cases[] = {{"chain_single.txt", 1, "A"}, {"chain_three.txt", 3, "B1 B2 B3"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        TestDoc t;
        EXPECT_EQ(t.import(c.file, 0), c.imported) << t.status;
        EXPECT_STREQ(doc_filename(t.doc), "");
        EXPECT_EQ(doc_childrencount(t.doc), c.imported);
        EXPECT_EQ(t.names(), c.names);
        EXPECT_EQ(t.doc->edited, 1);
        EXPECT_EQ(doc_canundo(t.doc), 0);   // the import made the first Snapshot
    }
}

TEST(DocImport, IntoSinglePresetMakesItChildZero) {
    // The single preset becomes child 0 before the position is looked at, so
    // position 0 lands in front of it and 1 or the end behind it.
    struct Case {
        int position;
        const char *names;
        double first, second;
    } cases[] = {{-1, "A Solo", 7, 8}, {1, "A Solo", 7, 8}, {0, "Solo A", 8, 7}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.position);
        TestDoc t;
        ASSERT_TRUE(t.open(data_path("chain_single.txt")));
        EXPECT_EQ(doc_childrencount(t.doc), 0);
        EXPECT_EQ(t.import("chain_solo.txt", c.position), 1) << t.status;
        EXPECT_EQ(t.names(), c.names);
        EXPECT_EQ(t.amplitude(0), c.first);
        EXPECT_EQ(t.amplitude(1), c.second);
        EXPECT_STREQ(doc_filename(t.doc), data_path("chain_single.txt").c_str());
        ASSERT_EQ(doc_undo(t.doc, nullptr, 0), 1);
        EXPECT_EQ(doc_childrencount(t.doc), 0);
        EXPECT_EQ(t.names(), "A");
    }
}

TEST(DocImport, FailedFileStopsAndKeepsEarlierOnes) {
    std::string a = data_path("chain_single.txt"), missing = data_path("chain_missing.txt"),
                b = data_path("chain_three.txt");
    const char *paths[] = {a.c_str(), missing.c_str(), b.c_str()};
    std::string message = "Unable to open preset file " + missing + ": ";

    TestDoc t;
    ASSERT_TRUE(t.open(data_path("chain_two.txt")));
    int imported = -1;
    EXPECT_EQ(doc_importfiles(t.doc, paths, 3, -1, t.status, sizeof t.status, nullptr, 0, 1, &imported), 0);
    EXPECT_EQ(imported, 1);
    EXPECT_EQ(std::string(t.status).rfind(message, 0), 0u) << t.status;
    EXPECT_GT(std::string(t.status).size(), message.size());   // the system's text follows
    EXPECT_EQ(t.names(), "X Y A");
    EXPECT_EQ(t.doc->edited, 1);
    EXPECT_EQ(doc_canundo(t.doc), 1);

    // Into an empty Document the failing first file leaves it empty.
    TestDoc empty;
    const char *first_missing[] = {missing.c_str(), a.c_str()};
    EXPECT_EQ(doc_importfiles(empty.doc, first_missing, 2, 0, empty.status, sizeof empty.status,
                              nullptr, 0, 0, &imported),
              0);
    EXPECT_EQ(imported, 0);
    EXPECT_EQ(std::string(empty.status).rfind(message, 0), 0u) << empty.status;
    EXPECT_EQ(doc_filename(empty.doc), nullptr);
    EXPECT_EQ(empty.doc->edited, 0);
}

TEST(DocImport, CopyTextIsOneBlockPerSelectedChild) {
    TestDoc t;
    ASSERT_TRUE(t.open(data_path("chain_five.txt")));
    int result = 0;
    auto calls = copy_data(t.doc, {1, 3}, &result);
    EXPECT_EQ(result, 1);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0],
              "\"[Preset]\"\r\n\"PresetName=B\"\r\n\"Out1_Amplitude=2\"\r\n\"[/Preset]\"\r\n"
              "\"[Preset]\"\r\n\"PresetName=D\"\r\n\"Out1_Amplitude=4\"\r\n\"[/Preset]\"\r\n");
    // Copying changes nothing in the Document.
    EXPECT_EQ(doc_canundo(t.doc), 0);
    EXPECT_EQ(t.doc->edited, 0);
}

TEST(DocImport, CopySkipsIndicesOutsideTheChildren) {
    struct Case {
        const char *file;
        std::vector<int> selection;
        const char *text;
    } cases[] = {
        {"chain_three.txt", {7}, ""},
        {"chain_three.txt", {-1, 2, 3}, "\"[Preset]\"\r\n\"PresetName=B3\"\r\n\"Out1_Amplitude=22\"\r\n\"[/Preset]\"\r\n"},
        {"chain_three.txt", {}, ""},
        {"chain_single.txt", {0}, "\"[Preset]\"\r\n\"PresetName=A\"\r\n\"Out1_Amplitude=7\"\r\n\"[/Preset]\"\r\n"},
        {"chain_single.txt", {1}, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        TestDoc t;
        ASSERT_TRUE(t.open(data_path(c.file)));
        int result = 0;
        auto calls = copy_data(t.doc, c.selection, &result);
        EXPECT_EQ(result, 1);
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0], c.text);
    }
    // Without a Snapshot there is nothing to copy and no callback.
    TestDoc empty;
    int result = 1;
    EXPECT_TRUE(copy_data(empty.doc, {0}, &result).empty());
    EXPECT_EQ(result, 0);
}

// The copied text is handed to the callback and is then gone: the status of
// a later failed call holds that call's message alone, whichever call it is.
TEST(DocImport, CopyTextNeverReachesALaterStatus) {
    TempDir dir;
    const std::string missing = dir.file("missing.txt");
    const std::string gone = "Unable to open preset file " + missing + ": " + strerror(ENOENT);
    struct Case {
        const char *name;
        int (*fail)(TestDoc &t, const std::string &missing);
    } cases[] = {
        {"open", [](TestDoc &t, const std::string &m) { return t.open(m); }},
        {"import",
         [](TestDoc &t, const std::string &m) {
             return doc_import(t.doc, m.c_str(), -1, t.status, sizeof t.status, nullptr, 0, 0);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TestDoc t;
        ASSERT_TRUE(t.open(data_path("chain_three.txt"))) << t.status;
        int copied = 0;
        std::vector<std::string> calls = copy_data(t.doc, {0, 1, 2}, &copied);
        ASSERT_EQ(copied, 1);
        ASSERT_EQ(calls.size(), 1u);
        ASSERT_NE(calls[0].find("[Preset]"), std::string::npos);
        EXPECT_EQ(c.fail(t, missing), 0);
        EXPECT_EQ(std::string(t.status), gone);
    }
}

TEST(DocImport, PasteOfCopyTextGivesBackTheChildren) {
    struct Case {
        std::vector<int> selection;
        const char *names;
        std::vector<double> amplitudes;
        const char *alone;   // the same text pasted into an empty Document
    } cases[] = {
        {{1, 3}, "X B D Y", {10, 2, 4, 11}, "B D"},
        {{1}, "X B Y", {10, 2, 11}, "B"},
        {{0, 1, 2, 3, 4}, "X A B C D E Y", {10, 1, 2, 3, 4, 5, 11}, "A B C D E"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.names);
        TestDoc source;
        ASSERT_TRUE(source.open(data_path("chain_five.txt")));
        int result = 0;
        auto calls = copy_data(source.doc, c.selection, &result);
        ASSERT_EQ(calls.size(), 1u);

        TestDoc target;
        ASSERT_TRUE(target.open(data_path("chain_two.txt")));
        int sel[] = {0};
        EXPECT_EQ(doc_paste(target.doc, calls[0].c_str(), 1, target.status, sizeof target.status, sel, 1), 1)
            << target.status;
        EXPECT_EQ(target.names(), c.names);
        for (size_t i = 0; i < c.amplitudes.size(); i++) EXPECT_EQ(target.amplitude(static_cast<int>(i)), c.amplitudes[i]);
        EXPECT_EQ(target.doc->edited, 1);
        ASSERT_EQ(doc_undo(target.doc, nullptr, 0), 1);
        EXPECT_EQ(target.names(), "X Y");

        TestDoc empty;
        EXPECT_EQ(empty.paste(calls[0]), 1) << empty.status;
        EXPECT_EQ(empty.names(), c.alone);
        EXPECT_STREQ(doc_filename(empty.doc), "");
        EXPECT_EQ(empty.amplitude(0), c.amplitudes[1]);
    }
}

TEST(DocImport, PasteWithoutNameIsPasteData) {
    const std::string text = "\"Out1_Amplitude=3\"\r\n";
    TestDoc t;
    ASSERT_TRUE(t.open(data_path("chain_two.txt")));
    EXPECT_EQ(t.paste(text, 0), 1) << t.status;
    EXPECT_EQ(t.names(), "Paste data X Y");
    EXPECT_EQ(t.amplitude(0), 3.0);

    // Into an empty Document: an untitled container with one child, and the
    // paste is the first Snapshot, so there is nothing to undo.
    TestDoc empty;
    EXPECT_EQ(empty.paste(text), 1) << empty.status;
    EXPECT_STREQ(doc_filename(empty.doc), "");
    EXPECT_EQ(doc_childrencount(empty.doc), 1);
    EXPECT_EQ(empty.names(), "Paste data");
    EXPECT_EQ(empty.doc->edited, 1);
    EXPECT_EQ(doc_canundo(empty.doc), 0);
    EXPECT_EQ(doc_undo(empty.doc, nullptr, 0), 0);
    // A second paste goes into that container.
    EXPECT_EQ(empty.paste(text), 1);
    EXPECT_EQ(empty.names(), "Paste data Paste data");
}

TEST(DocImport, PasteOfUnreadableTextChangesNothing) {
    TestDoc t;
    ASSERT_TRUE(t.open(data_path("chain_two.txt")));
    EXPECT_EQ(t.paste(""), 0);
    EXPECT_STREQ(t.status, "Internal inconsistency in  file Paste data");
    EXPECT_EQ(doc_canundo(t.doc), 0);
    EXPECT_EQ(t.doc->edited, 0);
    EXPECT_EQ(t.names(), "X Y");

    TestDoc empty;
    EXPECT_EQ(empty.paste("\"[Preset]\"\r\n\"[Preset]\"\r\n\"Out1_Amplitude=1\"\r\n"), 0);
    EXPECT_STREQ(empty.status, "Empty child preset in file Paste data");
    EXPECT_EQ(doc_filename(empty.doc), nullptr);
}

TEST(DocImport, InsertsInTheMiddleKeepTheirOrderInLaterCopies) {
    // After inserts in the middle and at the front, an unchanged copy (which
    // shares the children) must show the same order, and every child owns
    // the list it was read into.
    TestDoc t;
    ASSERT_TRUE(t.open(data_path("chain_two.txt")));
    ASSERT_EQ(t.import("chain_three.txt", 1), 3);
    ASSERT_EQ(t.import("chain_solo.txt", 0), 1);
    EXPECT_EQ(t.names(), "Solo X B1 B2 B3 Y");
    Preset *current = current_snapshot(t.doc);
    for (int32_t i = 0; i < preset_child_count(current); i++) {
        ASSERT_NE(preset_child(current, i)->lines, nullptr) << i;
        EXPECT_EQ(preset_child(current, i)->owns_lines, 1) << i;
    }
    int none[] = {0};
    ASSERT_EQ(doc_move_up(t.doc, none, 0), 1);   // a plain copy of the container
    EXPECT_EQ(t.names(), "Solo X B1 B2 B3 Y");
}

// Every allocation of a paste or an import, failed in turn. A failed call
// says why and leaves what the Document held: nothing of a failed paste, and
// of a failed import of two files only the children the first file gave
// (imported counts them). The Snapshot it started from is never touched.
TEST(DocImport, ExhaustedMemoryFailsCleanly) {
    enum { PASTE, PASTE_EMPTY, IMPORT, IMPORT_EMPTY };
    std::string copy_text =
        "\"[Preset]\"\r\n\"PresetName=P\"\r\n\"Out1_Amplitude=2\"\r\n\"[/Preset]\"\r\n"
        "\"[Preset]\"\r\n\"PresetName=Q\"\r\n\"Out1_Amplitude=4\"\r\n\"[/Preset]\"\r\n";
    std::string a = data_path("chain_single.txt"), b = data_path("chain_three.txt");
    const char *paths[] = {a.c_str(), b.c_str()};
    for (int op : {PASTE, PASTE_EMPTY, IMPORT, IMPORT_EMPTY}) {
        bool finished = false;
        for (long n = 0; !finished && n < 100000; n++) {
            SCOPED_TRACE(testing::Message() << "op " << op << " failing allocation " << n);
            TestDoc t;
            if (op == PASTE || op == IMPORT) {
                ASSERT_TRUE(t.open(data_path("chain_two.txt")));
            }
            const int children = doc_childrencount(t.doc);
            long before = mem_alloc_calls();
            mem_fail_after(n);
            int result = 0, imported = -1;
            if (op == PASTE || op == PASTE_EMPTY)
                result = t.paste(copy_text, 1);
            else
                result = doc_importfiles(t.doc, paths, 2, 1, t.status, sizeof t.status, nullptr, 0, 1, &imported);
            mem_fail_after(-1);
            finished = mem_alloc_calls() - before <= n;   // the failure was never reached
            if (finished) {
                EXPECT_EQ(result, 1);
                continue;
            }
            if (result) continue;   // absorbed where nothing depended on it
            EXPECT_NE(std::string(t.status), "");
            int kept = (op == IMPORT || op == IMPORT_EMPTY) ? imported : 0;
            if (op == IMPORT || op == IMPORT_EMPTY) {
                EXPECT_TRUE(imported == 0 || imported == 1) << imported;
            }
            if (op == PASTE_EMPTY || (op == IMPORT_EMPTY && kept == 0)) {
                EXPECT_EQ(doc_filename(t.doc), nullptr) << "a failed first paste or import left a preset";
            } else {
                EXPECT_EQ(doc_childrencount(t.doc), children + kept);
            }
            // The Snapshot it started from is untouched.
            if (op == PASTE || op == IMPORT) {
                while (doc_undo(t.doc, nullptr, 0)) {
                }
                EXPECT_EQ(t.names(), "X Y");
            }
        }
        EXPECT_TRUE(finished) << "op " << op;
    }
}

}  // namespace
