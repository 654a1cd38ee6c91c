// Key-level access: origins through base presets, the write order of
// show, and that a key set or removal is one undoable step that, when
// refused, leaves the Document as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "doc/doc_keys.h"
#include "freqpreset.h"
#include "alloc_faults.h"
#include "test_support.h"

namespace {

// Runs key lookups, sets and removals against Documents opened from files in a temporary
// directory. Opened writes two base presets there, then the text under test, and must have been
// opened before a test uses doc; its destructor frees the Document while the directory still
// exists. The helpers lookup and all_values flatten a result and its origin into strings, so one
// comparison checks both. Tests that change something undo it and compare again. The last two arm
// an allocation to fail, make one call, disarm, and repeat with the next allocation until a call
// gets through without meeting the failure.
struct Opened {
    TempDir dir;
    Document *doc = nullptr;
    ~Opened() { doc_free(doc); }
    void open(const std::string &text, bool with_base = true) {
        // Soft supplies the values found one step away and names Other, so List5 is reachable only
        // through both files.
        dir.write("Soft.txt", preset_text({"PresetName=Soft", "Out1_Amplitude=2", "Custom_Key=7",
                                                "Base_Preset=Other"}));
        dir.write("Other.txt", preset_text({"PresetName=Other", "List5=deep"}));
        std::string path = dir.write("p.txt", text);
        // The directory is passed with its trailing slash; a null one is for the tests that use no
        // base presets.
        doc = doc_new(with_base ? (dir.path + "/").c_str() : nullptr);
        char status[512] = "";
        ASSERT_TRUE(doc_openfile(doc, path.c_str(), status, sizeof status, nullptr, 0)) << status;
    }
};

// Gives "10,20 own" for a key of the preset itself, "2 from Soft" for an inherited one and
// "<absent>" when the lookup fails. kv starts uninitialised, so it is read only after a successful
// lookup.
std::string lookup(Document *doc, int index, const char *key, int inherit) {
    KeyValue kv;
    if (!doc_key_lookup(doc, index, key, inherit, &kv)) return "<absent>";
    return std::string(kv.text) + (kv.origin == KEY_OWN ? " own" : std::string(" from ") + kv.from);
}

std::vector<std::string> all_values(Document *doc, int index) {
    std::vector<std::string> out;
    // The lambda captures nothing, so that it can serve as a plain callback; the vector reaches it
    // through user. Values are appended in the order of the calls, which is what the write order
    // checks rely on.
    EXPECT_TRUE(doc_key_values(doc, index, [](void *user, const KeyValue *kv) {
        static_cast<std::vector<std::string> *>(user)->push_back(
            std::string(kv->key) + "=" + kv->text + (kv->origin == KEY_OWN ? "" : std::string(" <") + kv->from));
    }, &out));
    return out;
}

TEST(DocKeys, OriginFollowsBasePresetsAsTypedReadsDo) {
    Opened o;
    o.open(preset_text({"PresetName=Mine", "Base_Preset=Soft", "Loaded_Frequencies=10,20"}));
    EXPECT_EQ(lookup(o.doc, -1, "Loaded_Frequencies", 1), "10,20 own");
    EXPECT_EQ(lookup(o.doc, -1, "Out1_Amplitude", 1), "2 from Soft");
    EXPECT_EQ(doc_amplitude(o.doc), 2.0);
    // Two steps down, named by the base that names it.
    EXPECT_EQ(lookup(o.doc, -1, "List5", 1), "deep from Other");
    // The amplitude just found in Soft is absent once inherit is 0, because the preset has no such
    // line itself.
    EXPECT_EQ(lookup(o.doc, -1, "Out1_Amplitude", 0), "<absent>");
    // A base's own Base_Preset only steers the search.
    EXPECT_EQ(lookup(o.doc, -1, "Base_Preset", 1), "Soft own");
    // Own values first in write order, the inherited ones among them, the
    // base's Base_Preset never.
    std::vector<std::string> values = all_values(o.doc, -1);
    // The text under test has PresetName before Base_Preset, yet Base_Preset is expected first:
    // the order is not that of the file. Soft's own PresetName is missing because the preset's
    // value hides it.
    std::vector<std::string> want = {"Base_Preset=Soft", "PresetName=Mine", "Out1_Amplitude=2 <Soft",
                                     "Loaded_Frequencies=10,20", "Custom_Key=7 <Soft", "List5=deep <Other"};
    EXPECT_EQ(values, want);
}

TEST(DocKeys, BasePresetsLoopingEndWithoutRepeats) {
    Opened o;
    o.open(preset_text({"PresetName=Loop", "Base_Preset=Soft"}));
    // Replaces Other before the values are read, closing the circle Soft, Other, Soft. Custom_Key
    // must then be reported once, although the search could come back to Soft.
    o.dir.write("Other.txt", preset_text({"PresetName=Other", "Base_Preset=Soft"}));
    std::vector<std::string> values = all_values(o.doc, -1);
    EXPECT_EQ(std::count(values.begin(), values.end(), "Custom_Key=7 <Soft"), 1);
}

TEST(DocKeys, SetIsOneUndoableStepAndARefusedProgramChangesNothing) {
    Opened o;
    o.open(chain_text({{"PresetName=A", "Loaded_Frequencies=1"}, {"PresetName=B", "Loaded_Frequencies=2"}}), false);
    char status[512] = "";
    double before = doc_runtime(o.doc);
    int one = 1;
    // The first entry, 100, is fine and the second is not; the message counts entries from 1 and
    // quotes the offending one.
    EXPECT_FALSE(doc_key_set(o.doc, "Loaded_Frequencies", "100,7.83x", &one, 1, status, sizeof status));
    EXPECT_NE(std::string(status).find("Entry 2 \"7.83x\""), std::string::npos) << status;
    EXPECT_FALSE(doc_canundo(o.doc));
    // A double quote inside the value makes the set fail.
    EXPECT_FALSE(doc_key_set(o.doc, "List5", "a\"b", &one, 1, status, sizeof status));
    // The chain has two children, so index 5 is out of range.
    int bad = 5;
    EXPECT_FALSE(doc_key_set(o.doc, "List5", "x", &bad, 1, status, sizeof status));
    while (doc_canundo(o.doc)) doc_undo(o.doc, nullptr, 0);

    // The accepted text must come back character for character, including its comment and its
    // empty entry.
    ASSERT_TRUE(doc_key_set(o.doc, "Loaded_Frequencies", "5=600,# a comment,,6", &one, 1, status, sizeof status))
        << status;
    EXPECT_EQ(lookup(o.doc, 1, "Loaded_Frequencies", 1), "5=600,# a comment,,6 own");
    EXPECT_EQ(lookup(o.doc, 0, "Loaded_Frequencies", 1), "1 own");
    EXPECT_NE(doc_runtime(o.doc), before);   // the cached time is not kept
    // A single undo has to restore both the value and the runtime, and leave nothing more to undo.
    ASSERT_TRUE(doc_undo(o.doc, nullptr, 0));
    EXPECT_EQ(lookup(o.doc, 1, "Loaded_Frequencies", 1), "2 own");
    EXPECT_EQ(doc_runtime(o.doc), before);
    EXPECT_FALSE(doc_canundo(o.doc));
}

TEST(DocKeys, RemovingKeysIsOneStepAndLetsTheBaseShowThrough) {
    Opened o;
    o.open(preset_text({"PresetName=Mine", "Base_Preset=Soft", "Out1_Amplitude=4", "Custom_Key=1"}));
    // Not_There is in neither the preset nor its bases; naming it must not make the removal fail.
    const char *keys[] = {"Out1_Amplitude", "Custom_Key", "Not_There"};
    char status[512] = "";
    ASSERT_TRUE(doc_key_remove(o.doc, keys, 3, nullptr, 0, status, sizeof status)) << status;
    // With the preset's own 4 gone, the typed read falls back to Soft's 2.
    EXPECT_EQ(doc_amplitude(o.doc), 2.0);
    EXPECT_EQ(lookup(o.doc, -1, "Custom_Key", 1), "7 from Soft");
    ASSERT_TRUE(doc_undo(o.doc, nullptr, 0));
    EXPECT_EQ(doc_amplitude(o.doc), 4.0);
    EXPECT_EQ(lookup(o.doc, -1, "Custom_Key", 1), "1 own");
    EXPECT_FALSE(doc_canundo(o.doc));
}

TEST(DocKeys, RemovingFromAChildLeavesTheOthersAndRefusesABadIndex) {
    Opened o;
    o.open(chain_text({{"PresetName=A", "Duty_Cycle=40"}, {"PresetName=B", "Duty_Cycle=30"}}), false);
    const char *keys[] = {"Duty_Cycle"};
    char status[512] = "";
    // Index 0 is valid and 7 is not. Child 0 must keep its 40, so a valid index ahead of a bad one
    // is not acted upon.
    int bad[] = {0, 7};
    EXPECT_FALSE(doc_key_remove(o.doc, keys, 1, bad, 2, status, sizeof status));
    EXPECT_FALSE(doc_canundo(o.doc));
    EXPECT_EQ(doc_dutyat(o.doc, 0), 40);
    int second = 1;
    ASSERT_TRUE(doc_key_remove(o.doc, keys, 1, &second, 1, status, sizeof status)) << status;
    EXPECT_EQ(doc_dutyat(o.doc, 0), 40);
    EXPECT_EQ(doc_dutyat(o.doc, 1), 50);   // the default
}

}  // namespace

namespace {

// Every allocation of a key set and of a removal may fail: the call then
// fails, and the Document keeps its values and has no new step.
TEST(DocKeys, AFailedAllocationLeavesTheDocumentAsItWas) {
    for (int removal = 0; removal < 2; removal++) {
        Opened o;
        o.open(chain_text({{"PresetName=A", "Duty_Cycle=40"}, {"PresetName=B", "Duty_Cycle=30", "List5=x"}}),
               false);
        // Read once first, so that what the reads intern is there already.
        ASSERT_EQ(lookup(o.doc, 1, "Duty_Cycle", 1), "30 own");
        ASSERT_EQ(lookup(o.doc, 1, "List5", 1), "x own");
        int both[] = {0, 1};
        const char *keys[] = {"Duty_Cycle", "List5"};
        bool done = false;
        // n is the allocation that fails. The same Document serves all rounds, so each must end in
        // the state it began with; the limit of 10000 only stops a loop that would not end.
        for (long n = 0; !done && n < 10000; n++) {
            char status[512] = "";
            alloc_fail_after(n);
            int ok = removal ? doc_key_remove(o.doc, keys, 2, both, 2, status, sizeof status)
                             : doc_key_set(o.doc, "Loaded_Frequencies", "5,6=60", both, 2, status, sizeof status);
            bool failed_alloc = alloc_failure_happened();
            // Disarmed before the checks, whose own lookups must not run into the failure.
            alloc_fail_after(-1);
            if (ok) {
                // A call can succeed although an allocation failed, so success alone does not end
                // the loop; it ends when no failure was met. The undo then takes the change back
                // for the next round.
                done = !failed_alloc;
                doc_undo(o.doc, nullptr, 0);
            } else {
                // Without an injected failure these arguments are valid, so a refusal would be an
                // error of its own.
                EXPECT_TRUE(failed_alloc) << status;
            }
            ASSERT_FALSE(doc_canundo(o.doc)) << "allocation " << n << (removal ? " (removal)" : " (set)");
            ASSERT_EQ(lookup(o.doc, 1, "Duty_Cycle", 1), "30 own") << n;
            ASSERT_EQ(lookup(o.doc, 0, "Loaded_Frequencies", 1), "<absent>") << n;
        }
        EXPECT_TRUE(done);
    }
}

}  // namespace

namespace {

// A step undone stays to be redone when a later change fails: a failed key
// set or removal, or field setter, leaves the redo step and every value as
// they were.
TEST(DocKeys, AFailedChangeKeepsTheStepToRedo) {
    for (int change = 0; change < 2; change++) {
        const char *name[] = {"key set", "removal", "field setter"};
        SCOPED_TRACE(name[change]);
        bool done = false;
        for (long n = 0; !done && n < 10000; n++) {
            // Each round needs a fresh Document, because a change that succeeds does not leave the
            // undone step in place for the next round.
            Opened o;
            o.open(chain_text({{"PresetName=A", "Duty_Cycle=40"}, {"PresetName=B", "Duty_Cycle=30", "List5=x"}}),
                   false);
            char status[512] = "";
            int one = 1, both[] = {0, 1};
            // Child 1 goes from 30 to 55 and back, which leaves 30 current and 55 waiting to be
            // redone.
            ASSERT_TRUE(doc_key_set(o.doc, "Duty_Cycle", "55", &one, 1, status, sizeof status)) << status;
            ASSERT_TRUE(doc_undo(o.doc, nullptr, 0));
            ASSERT_EQ(lookup(o.doc, 1, "List5", 1), "x own");   // what the reads intern is there already
            const char *keys[] = {"List5"};
            alloc_fail_after(n);
            int ok = change == 0   ? doc_key_set(o.doc, "List5", "y", both, 2, status, sizeof status)
                     : change == 1 ? doc_key_remove(o.doc, keys, 1, both, 2, status, sizeof status)
                                   : doc_setduty(o.doc, 20, both, 2);
            bool failed_alloc = alloc_failure_happened();
            alloc_fail_after(-1);
            if (ok) {
                done = !failed_alloc;
                // The checks below concern failed calls only.
                continue;
            }
            ASSERT_TRUE(failed_alloc) << status;
            ASSERT_TRUE(doc_canredo(o.doc)) << "allocation " << n;
            ASSERT_FALSE(doc_canundo(o.doc)) << "allocation " << n;
            EXPECT_EQ(lookup(o.doc, 1, "List5", 1), "x own") << n;
            EXPECT_EQ(lookup(o.doc, 1, "Duty_Cycle", 1), "30 own") << n;
            // Redoing must bring back 55, which shows that the kept step still holds its contents
            // and is not merely reported as available.
            ASSERT_TRUE(doc_redo(o.doc));
            EXPECT_EQ(lookup(o.doc, 1, "Duty_Cycle", 1), "55 own") << n;
        }
        // Stays false if the limit was reached before any call ran without a failed allocation.
        EXPECT_TRUE(done);
    }
}

}  // namespace
