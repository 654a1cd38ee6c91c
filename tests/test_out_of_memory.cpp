// A host's session with every allocation failed in turn: for N = 0, 1, ...
// the N-th allocation of the session fails, until a session runs through
// without reaching it. At every N the call that met the failure must return
// failure and say why in so many words (its StatusBuffer holds exactly the
// texts it may give, one for each layer that met the failure; a call without
// one adds exactly those to the Document's MessageArea, which the test never
// clears), leave
// the Document's content as it was and the Document usable, and the file on
// disk must be the old one or the complete new one, with no temporary left.
#include <errno.h>
#include <string.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "alloc_faults.h"
#include "core/msg.h"
#include "doc/document.h"
#include "freqpreset.h"
#include "test_support.h"

namespace {

void keep_copy(void *user, const char *text) { *static_cast<std::string *>(user) = text; }

// What a Document holds, as its copy data: every child (or the single
// preset), block by block. The Repeat_Chain line that a save stores in the
// Snapshot it writes is left out and the count itself taken instead, since
// a save that failed later may leave it stored with the same count.
std::string content(Document *doc) {
    if (!doc_filename(doc)) return "<no preset>";
    int n = doc_childrencount(doc);
    std::vector<int> all(n > 0 ? n : 1, 0);
    for (int i = 0; i < n; i++) all[i] = i;
    std::string text;
    if (!doc_getcopydata(doc, all.data(), (int)all.size(), keep_copy, &text)) return "<copy failed>";
    std::string kept;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        end = end == std::string::npos ? text.size() : end + 1;
        std::string line = text.substr(start, end - start);
        if (line.rfind("\"Repeat_Chain=", 0) != 0) kept += line;
        start = end;
    }
    return std::to_string(n) + " children, repeat " + std::to_string(doc_repeatchain(doc)) + "\n" + kept;
}

struct Session {
    Document *doc = nullptr;
    char status[512] = "";
    std::string copied;
};

struct Step {
    const char *name;
    // The texts a failure of the call may give, whole: in its StatusBuffer
    // when it takes one, otherwise appended to the Document's MessageArea
    // (one or more of them: each layer that meets the failure reports it).
    std::vector<std::string> reports;
    std::function<int(Session &)> call;
    bool has_status;
    // The call starts the area afresh (the copy text goes there) instead of
    // appending to what earlier calls recorded.
    bool restarts_area;
};

class OutOfMemory : public ::testing::Test {
  protected:
    TempDir dir;
    std::string chain, single, target, base;
    const std::string old_text = "\"[Preset]\"\r\n\"PresetName=Old\"\r\n\"Out1_Amplitude=1\"\r\n\"[/Preset]\"\r\n";

    void SetUp() override {
        dir.make_dir("base");
        dir.write("base/Common.txt", preset_text({"PresetName=Common", "Duty_Cycle=25", "Out2_Offset=4"}));
        base = dir.base_dir() + "base/";
        chain = dir.write("chain.txt",
                          chain_text({{"PresetName=A", "Loaded_Frequencies=10,20=60", "Out1_Amplitude=2"},
                                      {"PresetName=B", "Base_Preset=Common", "List5=1;;180;;;;;;;;;;;;;;;;;;"},
                                      {"PresetName=C", "Preset_Notes=two\r\nlines", "Custom=1"}}));
        single = dir.write("single.txt", preset_text({"PresetName=Imported", "Out1_Amplitude=9"}));
        target = dir.file("target.txt");
    }

    std::vector<Step> steps() {
        static const int first_and_third[] = {0, 2}, second[] = {1}, pair[] = {0, 1}, two[] = {1, 3},
                         third[] = {2}, first[] = {0};
        const std::string oom = "Out of memory", enomem = strerror(ENOMEM);
        const std::vector<std::string> edit = {oom};
        return {
            {"open", {oom, "Unable to open preset file " + chain + ": " + enomem},
             [this](Session &s) { return doc_openfile(s.doc, chain.c_str(), s.status, sizeof s.status, nullptr, 0); }, true, false},
            {"set amplitude", edit, [](Session &s) { return doc_setamplitude(s.doc, 4.5, first_and_third, 2); }, false, false},
            {"set name", edit, [](Session &s) { return doc_setname(s.doc, "Renamed", second, 1); }, false, false},
            {"undo", edit, [](Session &s) { return doc_undo(s.doc, second, 1); }, false, false},
            {"redo", edit, [](Session &s) { return doc_redo(s.doc); }, false, false},
            // The copy is written into a stream of its own: a failure there is
            // the writer's "Write error".
            {"copy", {oom, "Write error: " + enomem}, [](Session &s) { return doc_getcopydata(s.doc, pair, 2, keep_copy, &s.copied); }, false, true},
            {"paste", {oom}, [](Session &s) { return doc_paste(s.doc, s.copied.c_str(), 1, s.status, sizeof s.status, nullptr, 0); }, true, false},
            {"import", {oom, "Unable to open preset file " + single + ": " + enomem},
             [this](Session &s) { return doc_import(s.doc, single.c_str(), 0, s.status, sizeof s.status, nullptr, 0, 1); }, true, false},
            {"delete", edit, [](Session &s) { return doc_deletechildren(s.doc, two, 2); }, false, false},
            {"move up", edit, [](Session &s) { return doc_move_up(s.doc, third, 1); }, false, false},
            {"move down", edit, [](Session &s) { return doc_move_down(s.doc, first, 1); }, false, false},
            {"save", {oom, "Write error: " + enomem, "Unable to save " + target + ": " + oom,
                      "Unable to open " + target + ".tmp: " + enomem},
             [this](Session &s) { return doc_saveas(s.doc, target.c_str(), s.status, sizeof s.status, nullptr, 0); }, true, false},
        };
    }

    // One session with the fail_at-th allocation failing (-1: none). Returns
    // whether the failure was met, and the target's bytes when all succeeded.
    bool run(long fail_at, std::string *saved) {
        dir.write("target.txt", old_text);
        const std::vector<std::string> before = dir_entries(dir.path);
        long remaining = fail_at;
        bool met = false, all_ok = true;
        auto armed = [&](const std::function<void()> &call) {
            long start = alloc_calls();
            alloc_fail_after(met ? -1 : remaining);
            call();
            bool now = alloc_failure_happened();
            long used = alloc_calls() - start;
            alloc_fail_after(-1);
            if (!met && remaining >= 0) remaining -= used;
            return now;
        };
        Session s;
        // The host's callback must not allocate while allocations fail: the
        // copy goes into room made before.
        s.copied.reserve(1 << 16);
        bool in_new = armed([&] { s.doc = doc_new(base.c_str()); });
        if (!s.doc) {
            EXPECT_TRUE(in_new) << "doc_new failed without a failed allocation";
            return true;
        }
        met = in_new;
        for (const Step &step : steps()) {
            SCOPED_TRACE(step.name);
            std::string was = content(s.doc);
            s.status[0] = '\0';
            // The area keeps what earlier calls recorded (a failure must
            // add its own report to it, not lose or repeat older texts).
            const std::string area_before = msg_text(s.doc->messages);
            int result = 0;
            bool here = false;
            if (met)
                result = step.call(s);
            else
                here = armed([&] { result = step.call(s); });
            if (!here) {
                // With no failure met yet the call must do its work; after a
                // failure it may refuse (the state differs), but never crash.
                if (!met && !result) {
                    ADD_FAILURE() << "failed without a failed allocation: " << s.status << msg_text(s.doc->messages);
                }
                all_ok = all_ok && result;
                continue;
            }
            met = true;
            if (result) continue;   // the failure was absorbed (a cache, an ignored record)
            all_ok = false;
            if (step.has_status) {
                EXPECT_TRUE(made_of(s.status, step.reports))
                    << "failure " << fail_at << " said: \"" << s.status << "\"";
            } else {
                std::string area = msg_text(s.doc->messages);
                std::string added;
                if (area.compare(0, area_before.size(), area_before) == 0)
                    added = area.substr(area_before.size());
                else if (step.restarts_area)
                    added = area;
                EXPECT_TRUE(made_of(added, step.reports))
                    << "failure " << fail_at << " left the area \"" << area << "\" after \"" << area_before << "\"";
            }
            EXPECT_EQ(content(s.doc), was) << "failure " << fail_at << " changed the Document";
        }
        // The file is the old one, or what the Document now holds, complete.
        std::string now = read_file(target);
        if (now != old_text) {
            EXPECT_EQ(now, content_bytes(s.doc)) << "failure " << fail_at;
        }
        if (all_ok && saved) *saved = now;
        EXPECT_EQ(dir_entries(dir.path), before) << "failure " << fail_at << " left a file behind";
        doc_free(s.doc);
        return met;
    }

    // The Document's copy data as it stands: the bytes a save of it writes.
    static std::string content_bytes(Document *doc) {
        int n = doc_childrencount(doc);
        std::vector<int> all(n > 0 ? n : 1, 0);
        for (int i = 0; i < n; i++) all[i] = i;
        std::string text;
        doc_getcopydata(doc, all.data(), (int)all.size(), keep_copy, &text);
        return text;
    }
};

TEST_F(OutOfMemory, EveryAllocationOfASessionFailsCleanly) {
    std::string reference;
    ASSERT_FALSE(run(-1, &reference));
    ASSERT_NE(reference, old_text);
    ASSERT_NE(reference.find("PresetName=Imported"), std::string::npos);
    long n = 0;
    for (;; n++) {
        std::string saved;
        if (!run(n, &saved)) {
            EXPECT_EQ(saved, reference) << "the run that met no failure saved something else";
            break;
        }
        if (HasFailure()) break;   // one broken N is enough to look at
        ASSERT_LT(n, 200000) << "the session never stops allocating";
    }
    EXPECT_GT(n, 100) << "the session made suspiciously few allocations";
    RecordProperty("allocations", std::to_string(n));
    if (!alloc_hooks_malloc()) std::printf("(only the library's allocator is counted in this build)\n");
}

}  // namespace
