// The Document handle: snapshots, undo and redo, the AppState of each step,
// the edited flag, open and save through the StatusBuffer.
#include <gtest/gtest.h>
#include <errno.h>
#include <stdio.h>
#include <string.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "core/mem.h"
#include "core/parray.h"
#include "doc/document.h"
#include "test_support.h"
#include "freqpreset.h"
#include "preset/preset.h"

namespace {

std::string print_appstate(Document *doc) {
    return capture_stream([&](FILE *f) { doc_print_appstate(doc, f); });
}

class DocumentTest : public ::testing::Test {
protected:
    TempDir dir;
    DocHandle h;
    std::string chain_path;
    void SetUp() override {
        chain_path = dir.write("chain.txt", chain_text({{"PresetName=A", "Out1_Amplitude=1"},
                                                        {"PresetName=B", "Out1_Amplitude=2"},
                                                        {"PresetName=C", "Out1_Amplitude=3"}}));
    }
};

TEST_F(DocumentTest, NewDocumentHasNothing) {
    EXPECT_EQ(doc_canundo(h.doc), 0);
    EXPECT_EQ(doc_canredo(h.doc), 0);
    EXPECT_EQ(doc_filename(h.doc), nullptr);
    AppStateView v = appstate(h.doc);
    EXPECT_EQ(v.edited, 0);
    EXPECT_EQ(v.selcount, 0);
    EXPECT_EQ(v.index, -1);
    EXPECT_EQ(v.redo, 0);
    EXPECT_TRUE(v.list.empty());
    char status[64] = "";
    EXPECT_EQ(doc_save(h.doc, status, sizeof status, nullptr, 0), 0);
    EXPECT_STREQ(status, "No preset opened");
    EXPECT_EQ(doc_saveas(h.doc, dir.file("x.txt").c_str(), status, sizeof status, nullptr, 0), 0);
    EXPECT_STREQ(status, "No preset opened");
    EXPECT_EQ(doc_undo(h.doc, nullptr, 0), 0);
    EXPECT_EQ(doc_redo(h.doc), 0);
    EXPECT_EQ(doc_print_appstate(h.doc, stdout), 0);
}

TEST_F(DocumentTest, OpenFailureExplainsInStatusBuffer) {
    char status[256] = "";
    std::string missing = dir.file("missing.txt");
    EXPECT_EQ(doc_openfile(h.doc, missing.c_str(), status, sizeof status, nullptr, 0), 0);
    EXPECT_EQ(std::string(status), "Unable to open preset file " + missing + ": No such file or directory");
    // A short buffer gets the cut, terminated text.
    char small[10];
    memset(small, 'x', sizeof small);
    EXPECT_EQ(doc_openfile(h.doc, missing.c_str(), small, sizeof small, nullptr, 0), 0);
    EXPECT_EQ(strlen(small), 9u);
    EXPECT_EQ(doc_canundo(h.doc), 0);
}

TEST_F(DocumentTest, UndoRestoresSelectionAndRedoTheOneRecordedAtUndo) {
    ASSERT_TRUE(h.open(chain_path));
    const int two[1] = {2};
    ASSERT_EQ(doc_setamplitude(h.doc, 9, two, 1), 1);
    EXPECT_EQ(appstate(h.doc).edited, 1);  // no record yet for the newest step: the flag itself
    const int undo_sel[2] = {0, 1};
    ASSERT_EQ(doc_undo(h.doc, undo_sel, 2), 1);
    AppStateView v = appstate(h.doc);
    EXPECT_EQ(v.index, 0);
    EXPECT_EQ(v.edited, 0);
    EXPECT_EQ(v.list, std::vector<int>({2}));
    EXPECT_EQ(v.redo, 1);
    EXPECT_EQ(doc_amplitudeat(h.doc, 2), 3.0);
    ASSERT_EQ(doc_redo(h.doc), 1);
    v = appstate(h.doc);
    EXPECT_EQ(v.index, 1);
    EXPECT_EQ(v.edited, 1);
    EXPECT_EQ(v.list, std::vector<int>({0, 1}));
    EXPECT_EQ(doc_amplitudeat(h.doc, 2), 9.0);
}

TEST_F(DocumentTest, EditAfterUndoCutsTheRedoEnd) {
    ASSERT_TRUE(h.open(chain_path));
    const int one[1] = {1};
    ASSERT_TRUE(doc_setamplitude(h.doc, 5, one, 1));
    ASSERT_TRUE(doc_setamplitude(h.doc, 6, one, 1));
    ASSERT_TRUE(doc_undo(h.doc, nullptr, 0));
    ASSERT_TRUE(doc_undo(h.doc, nullptr, 0));
    ASSERT_TRUE(doc_setamplitude(h.doc, 7, one, 1));
    EXPECT_EQ(doc_canredo(h.doc), 0);
    AppStateView v = appstate(h.doc);
    EXPECT_EQ(v.index, 1);
    EXPECT_EQ(v.redo, 0);
    EXPECT_EQ(doc_print_appstate(h.doc, stdout), 2);
    EXPECT_EQ(doc_amplitudeat(h.doc, 1), 7.0);
    ASSERT_TRUE(doc_undo(h.doc, nullptr, 0));
    EXPECT_EQ(doc_amplitudeat(h.doc, 1), 2.0);
}

TEST_F(DocumentTest, PrintAppStateLines) {
    ASSERT_TRUE(h.open(chain_path));
    // A Snapshot that was never left has no AppState yet.
    EXPECT_EQ(print_appstate(h.doc), "  *1: edited: 0, selcount:0, list:NULL\r\n");
    const int many[5] = {4, 7, 9, 12, 15};
    const int three[3] = {0, 1, 2};
    ASSERT_TRUE(doc_setamplitude(h.doc, 5, three, 3));     // records {0,1,2} on step 1
    EXPECT_EQ(doc_setamplitude(h.doc, 6, many, 5), 0);     // records the five on step 2, then fails: out of range
    ASSERT_TRUE(doc_undo(h.doc, nullptr, 0));
    EXPECT_EQ(print_appstate(h.doc),
              "  1: edited: 0, selcount:3, list:0, 1, 2\r\n"
              "  *2: edited: 1, selcount:5, list:4, ..., 12, 15\r\n"
              "  3: edited: 1, selcount:0, list:\r\n");
}

TEST_F(DocumentTest, SaveAsThenUndoGivesTheOldPathBack) {
    ASSERT_TRUE(h.open(chain_path));
    std::string other = dir.file("other.txt");
    char status[256] = "";
    ASSERT_EQ(doc_saveas(h.doc, other.c_str(), status, sizeof status, nullptr, 0), 1) << status;
    EXPECT_STREQ(doc_filename(h.doc), other.c_str());
    EXPECT_EQ(appstate(h.doc).edited, 0);
    ASSERT_TRUE(doc_undo(h.doc, nullptr, 0));
    EXPECT_STREQ(doc_filename(h.doc), chain_path.c_str());
    // The saved file reads back to the same children.
    DocHandle again;
    ASSERT_TRUE(again.open(other));
    EXPECT_EQ(doc_childrencount(again.doc), 3);
    EXPECT_STREQ(doc_nameat(again.doc, 2), "C");
}

TEST_F(DocumentTest, FailedSaveKeepsEditedAndLeavesAStep) {
    ASSERT_TRUE(h.open(chain_path));
    const int one[1] = {1};
    ASSERT_TRUE(doc_setamplitude(h.doc, 5, one, 1));
    std::string into_missing_dir = dir.file("no/such/dir/p.txt");
    char status[512] = "";
    EXPECT_EQ(doc_saveas(h.doc, into_missing_dir.c_str(), status, sizeof status, nullptr, 0), 0);
    EXPECT_NE(std::string(status).find("Unable to open " + into_missing_dir + ".tmp"), std::string::npos)
        << status;
    EXPECT_EQ(appstate(h.doc).index, 2);
    ASSERT_TRUE(doc_undo(h.doc, nullptr, 0));
    EXPECT_EQ(appstate(h.doc).edited, 1);  // the save failed: still edited when it was left
}

TEST_F(DocumentTest, SaveClearsEditedAndWritesTheFile) {
    ASSERT_TRUE(h.open(chain_path));
    const int sel[2] = {0, 2};
    ASSERT_TRUE(doc_setamplitude(h.doc, 4.5, sel, 2));
    char status[256] = "";
    ASSERT_EQ(doc_save(h.doc, status, sizeof status, sel, 2), 1) << status;
    EXPECT_EQ(h.doc->edited, 0);
    DocHandle again;
    ASSERT_TRUE(again.open(chain_path));
    EXPECT_EQ(doc_amplitudechildren(again.doc, sel, 2), 4.5);
    EXPECT_EQ(doc_amplitudeat(again.doc, 1), 2.0);
}

TEST_F(DocumentTest, OpeningASecondFileCanBeUndone) {
    ASSERT_TRUE(h.open(chain_path));
    std::string single = dir.write("single.txt", preset_text({"PresetName=Solo"}));
    ASSERT_TRUE(h.open(single));
    EXPECT_STREQ(doc_name(h.doc), "Solo");
    ASSERT_TRUE(doc_undo(h.doc, nullptr, 0));
    EXPECT_EQ(doc_childrencount(h.doc), 3);
}

// Unchanged presets are copied by sharing their pooled lines; a changed one
// is rebuilt from its values, and older snapshots keep what they had.
TEST_F(DocumentTest, SnapshotsShareLinesAndStayUnchanged) {
    ASSERT_TRUE(h.open(chain_path));
    Preset *first = current_snapshot(h.doc);
    const int none[1] = {0};
    ASSERT_TRUE(doc_setrepeatchain(h.doc, 3, none, 0));
    Preset *second = current_snapshot(h.doc);
    ASSERT_NE(first, second);
    EXPECT_EQ(first->children, second->children);  // an unchanged container shares its children
    EXPECT_EQ(second->repeat_chain, 3);
    ASSERT_TRUE(doc_setamplitude(h.doc, 8, none, 1));
    Preset *third = current_snapshot(h.doc);
    EXPECT_EQ(third->repeat_chain, 3);
    const int sel[1] = {0};
    ASSERT_TRUE(doc_setduty(h.doc, 20, sel, 1));
    Preset *fourth = current_snapshot(h.doc);
    EXPECT_EQ(preset_get_real(preset_child(fourth, 0), "Out1_Amplitude", 0), 8);
    EXPECT_EQ(preset_get_real(preset_child(fourth, 0), "Duty_Cycle", 0), 20);
    EXPECT_EQ(preset_get_real(preset_child(first, 0), "Out1_Amplitude", 0), 1);
    EXPECT_EQ(preset_get_real(preset_child(third, 0), "Duty_Cycle", 0), 0);
}

// A copy carries the content, the path, the variables, the base directory
// and the repeat chain count, and nothing else: whether it shares the lines
// (unchanged) or is rebuilt from the values (changed), its caches start
// empty, it is unchanged and it has no notes template.
TEST_F(DocumentTest, SnapshotCopyCarriesContentAndRepeatChainOnly) {
    DocHandle based(dir.base_dir().c_str());
    std::string path = dir.write("single.txt", preset_text({"PresetName=S", "Preset_Notes=note",
                                                            "Loaded_Frequencies=7.83,10=300"}));
    ASSERT_TRUE(based.open(path));
    for (int changed : {0, 1}) {
        SCOPED_TRACE(changed);
        if (changed) {
            ASSERT_TRUE(doc_setduty(based.doc, 20, nullptr, 0));
        }
        Preset *p = current_snapshot(based.doc);
        ASSERT_EQ(p->changed, changed);
        ASSERT_STREQ(doc_comment(based.doc), "note");
        ASSERT_EQ(doc_runtime(based.doc), 480);
        ASSERT_EQ(doc_repeatchain(based.doc), 1);
        p->template_path = "notes-template.txt";
        p->repeat_chain = 4;
        Preset *copy = snapshot_copy(p);
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(copy->path, p->path);
        EXPECT_EQ(copy->variables, p->variables);
        EXPECT_STREQ(copy->base_dir, dir.base_dir().c_str());
        EXPECT_EQ(copy->repeat_chain, 4);
        EXPECT_EQ(copy->changed, 0);
        EXPECT_EQ(copy->template_path, nullptr);
        EXPECT_EQ(copy->notes_cache, nullptr);
        EXPECT_EQ(copy->name_cache, nullptr);
        EXPECT_EQ(copy->program_time, 0);
        EXPECT_EQ(copy->total_time, 0);
        EXPECT_EQ(copy->owns_lines, 1);
        EXPECT_EQ(preset_get_real(copy, "Duty_Cycle", 50), changed ? 20 : 50);
        EXPECT_STREQ(preset_get_text(copy, "Preset_Notes", nullptr), "note");
        p->template_path = nullptr;
        p->repeat_chain = -1;
    }
}

// A chain of a few MiB opens, edits and saves in time linear in its size,
// and a line that stands in every block is kept once for the whole document.
TEST_F(DocumentTest, LargeChainIsFastAndSharesEqualLines) {
    std::string text;
    int children = 0;
    while (text.size() < (3u << 20)) {
        text += "\"[Preset]\"\r\n\"PresetName=P" + std::to_string(children) +
                "\"\r\n\"Out1_Amplitude=5\"\r\n\"Duty_Cycle=50\"\r\n\"Loaded_Frequencies=";
        for (int f = 0; f < 60; f++) text += std::to_string(100 + f) + ",";
        text += "7.83=300\"\r\n\"[/Preset]\"\r\n";
        children++;
    }
    std::string path = dir.write("large.txt", text);
    auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(h.open(path));
    std::vector<int> all(children);
    for (int i = 0; i < children; i++) all[i] = i;
    ASSERT_TRUE(doc_setduty(h.doc, 25, all.data(), children));
    char runtime[64];
    ASSERT_NE(doc_runtimestr(h.doc, runtime), nullptr);
    char status[256] = "";
    ASSERT_EQ(doc_save(h.doc, status, sizeof status, nullptr, 0), 1) << status;
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(seconds, 30.0);  // a few tenths in a release build; generous for the sanitizers

    Preset *current = current_snapshot(h.doc);
    PresetValue *a = preset_find(preset_child(current, 0), "Out1_Amplitude", 0);
    PresetValue *b = preset_find(preset_child(current, children - 1), "Out1_Amplitude", 0);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(parray_get(a->lines, 0), parray_get(b->lines, 0));
    EXPECT_EQ(doc_dutyat(h.doc, children - 1), 25.0);
}

// A Snapshot never changes once made, so an edit shares every child it does
// not change with the Snapshot before it and copies the one it changes; undo
// and redo see each step as it was made.
TEST_F(DocumentTest, EditSharesUnchangedChildrenAndCopiesTheChangedOne) {
    ASSERT_TRUE(h.open(chain_path));
    Preset *first = current_snapshot(h.doc);
    const int one[1] = {1};
    ASSERT_TRUE(doc_setamplitude(h.doc, 7, one, 1));
    Preset *second = current_snapshot(h.doc);
    EXPECT_EQ(preset_child(second, 0), preset_child(first, 0));
    EXPECT_EQ(preset_child(second, 2), preset_child(first, 2));
    ASSERT_NE(preset_child(second, 1), preset_child(first, 1));
    ASSERT_TRUE(doc_setamplitude(h.doc, 9, one, 1));   // the shared copy is copied again
    Preset *third = current_snapshot(h.doc);
    EXPECT_NE(preset_child(third, 1), preset_child(second, 1));
    EXPECT_EQ(preset_get_real(preset_child(first, 1), "Out1_Amplitude", 0), 2);
    EXPECT_EQ(preset_get_real(preset_child(second, 1), "Out1_Amplitude", 0), 7);
    EXPECT_EQ(doc_amplitudeat(h.doc, 1), 9.0);
    ASSERT_TRUE(doc_undo(h.doc, one, 1));
    ASSERT_TRUE(doc_undo(h.doc, one, 1));
    EXPECT_EQ(doc_amplitudeat(h.doc, 1), 2.0);
    ASSERT_TRUE(doc_redo(h.doc));
    EXPECT_EQ(doc_amplitudeat(h.doc, 1), 7.0);

    // The save writes every child, shared or not.
    char status[256] = "";
    std::string saved = dir.file("saved.txt");
    ASSERT_EQ(doc_saveas(h.doc, saved.c_str(), status, sizeof status, nullptr, 0), 1) << status;
    DocHandle back;
    ASSERT_TRUE(back.open(saved));
    EXPECT_EQ(back.names(), "A B C");
    EXPECT_EQ(doc_amplitudeat(back.doc, 1), 7.0);
}

// An edited child is a copy that files the child's own PresetValues: the
// values it does not change are the same records as in the Snapshot before,
// while a set or a removal in the copy leaves that Snapshot's child, its
// values and its run time as they were.
TEST_F(DocumentTest, ACopiedChildSharesTheValuesItDoesNotChange) {
    ASSERT_TRUE(h.open(dir.write("timed.txt", chain_text({{"PresetName=A", "Loaded_Frequencies=10=60,20=120", "Duty_Cycle=20"},
                                                           {"PresetName=B", "Loaded_Frequencies=7.83=300"}}))));
    const double before = doc_runtime(h.doc);
    ASSERT_GT(before, 0);
    Preset *first = current_snapshot(h.doc);
    const int zero[1] = {0};
    ASSERT_TRUE(doc_setamplitude(h.doc, 4, zero, 1));
    Preset *second = current_snapshot(h.doc);
    Preset *old_child = preset_child(first, 0), *copy = preset_child(second, 0);
    ASSERT_NE(old_child, copy);
    EXPECT_EQ(preset_find(copy, "Loaded_Frequencies", 0), preset_find(old_child, "Loaded_Frequencies", 0));
    EXPECT_EQ(preset_find(copy, "Duty_Cycle", 0), preset_find(old_child, "Duty_Cycle", 0));
    EXPECT_EQ(preset_find(old_child, "Out1_Amplitude", 0), nullptr);
    EXPECT_EQ(doc_runtime(h.doc), before);   // the shared list, expanded once already

    // A removal and a set in the copy (as a step would make them).
    ASSERT_TRUE(preset_remove_key(copy, "Duty_Cycle"));
    ASSERT_TRUE(preset_set_string(copy, "Loaded_Frequencies", "10=30"));
    copy->program_time = 0;
    second->total_time = 0;
    EXPECT_EQ(doc_dutyat(h.doc, 0), 50.0);
    EXPECT_LT(doc_runtime(h.doc), before);
    ASSERT_TRUE(doc_undo(h.doc, nullptr, 0));
    EXPECT_EQ(doc_dutyat(h.doc, 0), 20.0);
    EXPECT_EQ(doc_amplitudeat(h.doc, 0), 5.0);
    first->total_time = 0;
    old_child->program_time = 0;
    EXPECT_EQ(doc_runtime(h.doc), before);
}

// Children take the container's path when a copy is made; after a save under
// a new path, the next step's children derive their names from that path,
// while the Snapshot of the save keeps the names of the old one.
TEST_F(DocumentTest, ChildrenOfTheStepAfterASaveAsTakeTheNewPath) {
    ASSERT_TRUE(h.open(dir.write("old.txt", chain_text({{"Out1_Amplitude=1"}, {"Out1_Amplitude=2"}}))));
    char status[256] = "";
    ASSERT_EQ(doc_saveas(h.doc, dir.file("new.txt").c_str(), status, sizeof status, nullptr, 0), 1)
        << status;
    const int zero[1] = {0};
    ASSERT_TRUE(doc_setamplitude(h.doc, 4, zero, 1));
    EXPECT_EQ(h.names(), "new new");
    ASSERT_TRUE(doc_undo(h.doc, nullptr, 0));
    EXPECT_EQ(h.names(), "old old");
}

// What an edit of one child allocates does not grow with the chain.
TEST_F(DocumentTest, AnEditAllocatesTheSameWhateverTheChainLength) {
    long calls[2] = {0, 0};
    const int sizes[2] = {4, 400};
    for (int k = 0; k < 2; k++) {
        std::string text;
        for (int i = 0; i < sizes[k]; i++)
            text += chain_text({{"PresetName=P", "Out1_Amplitude=1", "Duty_Cycle=50"}});
        DocHandle d;
        ASSERT_TRUE(d.open(dir.write("chain" + std::to_string(k) + ".txt", text)));
        const int sel[1] = {1};
        ASSERT_TRUE(doc_setamplitude(d.doc, 3, sel, 1));   // the first step may grow the history
        long before = mem_alloc_calls();
        ASSERT_TRUE(doc_setamplitude(d.doc, 4, sel, 1));
        calls[k] = mem_alloc_calls() - before;
    }
    // The document's object registry grows by doubling, so one step may pay
    // a growth or two; rebuilding the chain would cost hundreds.
    EXPECT_LE(calls[1], calls[0] + 4);
}

// Fails the n-th allocation of the calls made between arm() and pause(), n
// counted over all of them: the checks between the calls allocate freely.
struct OneFailure {
    long left;            // allocations still to go before the failing one
    bool fired = false;
    long armed_at = 0;
    explicit OneFailure(long n) : left(n) {}
    void arm() {
        if (fired) return;
        armed_at = mem_alloc_calls();
        mem_fail_after(left);
    }
    // Stops the injection; true when the failure was given out since arm().
    bool pause() {
        mem_fail_after(-1);
        if (fired) return false;
        long used = mem_alloc_calls() - armed_at;
        if (used > left) return fired = true;
        left -= used;
        return false;
    }
};

// Any single allocation of a session may fail: the call that meets it fails
// and says so, the Document stays as it was and usable, the others do their
// work, and what the save writes is what the Document holds.
TEST_F(DocumentTest, EveryAllocationFailureIsReportedAndLeavesTheDocumentWhole) {
    typedef std::vector<std::string> State;   // "name amplitude" of each child
    auto state_of = [](Document *doc) {
        State state;
        for (int i = 0; i < doc_childrencount(doc); i++) {
            const char *name = doc_nameat(doc, i);
            state.push_back(std::string(name ? name : "(null)") + " " + std::to_string(doc_amplitudeat(doc, i)));
        }
        return state;
    };
    const State opened = {"A 1.000000", "B 2.000000", "C 3.000000"};
    const State amplified = {"A 3.500000", "B 2.000000", "C 3.500000"};
    const State renamed = {"Renamed 3.500000", "B 2.000000", "Renamed 3.500000"};
    const std::string saved_path = dir.file("fault.txt");
    const std::string enomem = strerror(ENOMEM);
    const int sel[2] = {0, 2};
    long n = 0;
    for (;; n++) {
        SCOPED_TRACE("failing allocation " + std::to_string(n));
        remove(saved_path.c_str());
        OneFailure failure(n);
        char status[256] = "";
        failure.arm();
        Document *doc = doc_new(nullptr);
        bool met = failure.pause();
        if (!doc) {
            EXPECT_TRUE(met) << "doc_new failed with memory to spare";
            continue;
        }
        failure.arm();
        int opened_ok = doc_openfile(doc, chain_path.c_str(), status, sizeof status, nullptr, 0);
        met = failure.pause();
        if (!opened_ok) {
            EXPECT_TRUE(met) << status;
            EXPECT_TRUE(made_of(status, {"Out of memory", "Unable to open preset file " + chain_path + ": " + enomem}))
                << status;
            EXPECT_EQ(doc_filename(doc), nullptr);
            doc_free(doc);
            continue;
        }
        ASSERT_EQ(state_of(doc), opened);

        // Each edit either does its work or fails. A failure before its step
        // is made leaves the Document as it was; one in the write itself
        // keeps the new step with the children written so far (each child
        // then holds its old or its new state), one undo away from the old.
        // `history` is what undo and redo walk.
        std::vector<State> history = {opened};
        size_t step = 0;
        auto edit = [&](const char *what, const std::function<int()> &call, const State &after) {
            SCOPED_TRACE(what);
            const State before = history[step];
            const int index = appstate(doc).index;
            failure.arm();
            int ok = call();
            bool here = failure.pause();
            State now = state_of(doc);
            if (ok) {
                history.resize(step + 1);
                history.push_back(after);
                step++;
            } else {
                EXPECT_TRUE(here) << "failed with memory to spare";
                if (appstate(doc).index != index) {
                    for (size_t i = 0; i < now.size() && i < before.size(); i++)
                        EXPECT_TRUE(now[i] == before[i] || now[i] == after[i]) << now[i];
                    history.resize(step + 1);
                    history.push_back(now);
                    step++;
                }
            }
            EXPECT_EQ(now, history[step]);
        };
        edit("amplitude", [&] { return doc_setamplitude(doc, 3.5, sel, 2); }, amplified);
        State named = history[step];
        for (int i : sel) named[i] = "Renamed" + named[i].substr(named[i].find(' '));
        edit("name", [&] { return doc_setname(doc, "Renamed", sel, 2); }, named);

        size_t newest = history.size() - 1;
        failure.arm();
        int undone = doc_undo(doc, sel, 2);
        bool here = failure.pause();
        if (undone) step--;
        EXPECT_TRUE(undone || here || step == 0);
        EXPECT_EQ(state_of(doc), history[step]);
        failure.arm();
        int redone = doc_redo(doc);
        here = failure.pause();
        if (redone) step++;
        EXPECT_TRUE(redone || here || step == newest);
        EXPECT_EQ(state_of(doc), history[step]);

        failure.arm();
        int saved = doc_saveas(doc, saved_path.c_str(), status, sizeof status, sel, 2);
        here = failure.pause();
        met = failure.fired;
        if (saved) {
            DocHandle again;
            ASSERT_TRUE(again.open(saved_path)) << again.status;
            EXPECT_EQ(state_of(again.doc), history[step]);
        } else {
            EXPECT_TRUE(here) << status;
            EXPECT_TRUE(made_of(status, {"Out of memory", "Write error: " + enomem,
                                         "Unable to save " + saved_path + ": Out of memory",
                                         "Unable to open " + saved_path + ".tmp: " + enomem}))
                << status;
            FILE *left = fopen(saved_path.c_str(), "rb");
            EXPECT_EQ(left, nullptr) << "a failed save left " << saved_path;
            if (left) fclose(left);
        }
        doc_free(doc);
        if (!met) {
            // The session ran through without meeting the failure: all done,
            // and the whole session's work was saved.
            EXPECT_EQ(history[step], renamed);
            break;
        }
        if (HasFailure()) break;   // one broken n is enough to look at
        ASSERT_LT(n, 5000) << "the session never stops allocating";
    }
    EXPECT_GT(n, 20) << "the session made suspiciously few allocations";
}

}  // namespace
