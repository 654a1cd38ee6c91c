// Day plans: the packed and unpacked layouts as one table, the expansion of
// a slot into passes and filler entries, and the durations and pass lengths
// that cannot be laid out.
#include <gtest/gtest.h>

#include <math.h>
#include <stdio.h>

#include <string>
#include <vector>

#include "core/msg.h"
#include "core/parray.h"
#include "freq/entry.h"
#include "merge/dayplan.h"
#include "merge/freqset.h"
#include "preset/objman.h"
#include "test_support.h"

namespace {

struct Plan {
    ObjMan *manager = preset_objman_new();
    TempDir dir;
    std::string path;
    FreqSetFile *file = nullptr;
    DayPlan *plan = nullptr;
    ~Plan() {
        freqset_free(file);
        objman_free(manager);
    }
    std::string messages() { return msg_text(objman_messages(manager)); }
    // Sets named A, B, C ... of the given durations, each with the entries given.
    bool build(const char *pause, const std::vector<const char *> &hours, const char *entries = "1") {
        std::string text = "Count:" + std::to_string(hours.size()) + "\nPause:" + pause + "\n";
        for (size_t i = 0; i < hours.size(); i++)
            text += std::string("Set:") + entries + "\nName:" + (char)('A' + i) + "\nDuration:" + hours[i] + "\n";
        path = dir.write("sets.txt", text);
        file = freqset_load(path.c_str(), 0, manager);
        if (!file) return false;
        plan = dayplan_build(file);
        return plan != nullptr;
    }
    // "[A24][A6 B10 C8][C12]": each day's slots as set name and hours.
    std::string layout() {
        std::string out;
        for (int32_t i = 0; i < dayplan_day_count(plan); i++) {
            Day *day = dayplan_day(plan, i);
            out += "[";
            for (int32_t j = 0; j < day_slot_count(day); j++) {
                Slot *slot = day_slot(day, j);
                char hours[32];
                snprintf(hours, sizeof hours, "%Lg", slot->hours);
                out += (j ? " " : "") + std::string(slot->set->name) + hours;
            }
            out += "]";
        }
        return out;
    }
};

TEST(DayPlan, Layouts) {
    struct Case {
        const char *pause;
        std::vector<const char *> hours;
        const char *layout;
        int32_t day_count;
    } cases[] = {
        {"0", {"30", "10", "20"}, "[A24][A6 B10 C8][C12]", 3},
        {"0", {"24", "24"}, "[A24][B24]", 2},
        {"0", {"12", "12"}, "[A12 B12]", 1},
        {"0", {"12", "12", "5"}, "[A12 B12][C5]", 2},
        {"0", {"50"}, "[A24][A24][A2]", 3},
        {"0", {"0", "6"}, "[B6]", 1},          // nothing for 0 hours on an empty day
        {"0", {"6", "0", "6"}, "[A6 B0 C6]", 1},
        {"0", {"20", "52"}, "[A20 B4][B24][B24]", 3},
        {"0", {"0.1"}, "[A0.1]", 1},
        {"1", {"30", "10"}, "[A30][B10]", 2},
        {"1", {"20", "30"}, "[A20][B30]", 3},   // the day count does not follow the mode
        {"x", {"5"}, "[A5]", 1},
    };
    for (const Case &c : cases) {
        Plan p;
        ASSERT_TRUE(p.build(c.pause, c.hours)) << p.messages();
        EXPECT_EQ(p.layout(), c.layout) << c.layout;
        EXPECT_EQ(freqset_day_count(p.file), c.day_count) << c.layout;
    }
}

TEST(DayPlan, SlotExpansion) {
    // Entries of 180, 180 and 240 seconds: a pass takes 600 seconds.
    struct Case {
        const char *pause;
        const char *hours;
        int passes;
        int fillers;
        freal scale;
    } cases[] = {
        {"0", "1", 6, 0, 0},
        {"0", "1.1", 6, 2, 0},             // 3960 s: 360 s left, two fillers
        {"1", "1.1", 6, 1, 1.1L},          // stretched, then the pause
        {"1", "1.0277777777777777", 6, 1, 0},  // 3700 s: 100 s left is dropped
        {"0", "0.1", 1, 0, 0.6L},          // shorter than one pass
        {"1", "0.1", 1, 1, 0.6L},
        {"0", "1.04", 6, 0, 0},            // 3744 s: 144 s left, under one filler
        {"1", "0", 1, 1, 0},
    };
    for (const Case &c : cases) {
        Plan p;
        ASSERT_TRUE(p.build(c.pause, {c.hours}, "1,2,3=240")) << p.messages();
        Slot *slot = day_slot(dayplan_day(p.plan, 0), 0);
        PtrArray *set = slot->set->entries;
        ASSERT_EQ(parray_count(slot->entries), c.passes * 3 + c.fillers) << c.pause << " " << c.hours;
        for (int32_t i = 0; i < parray_count(slot->entries); i++) {
            void *expected = i < c.passes * 3 ? parray_get(set, i % 3) : (void *)p.file->filler;
            EXPECT_EQ(parray_get(slot->entries, i), expected) << c.hours << " at " << i;
        }
        EXPECT_NEAR((double)slot->dwell_scale, (double)c.scale, 1e-12) << c.pause << " " << c.hours;
    }
}

TEST(DayPlan, DaysListTheirSlotsOneAfterTheOther) {
    Plan p;
    ASSERT_TRUE(p.build("0", {"0.05", "0.05"}, "1"));   // 180 s: one entry each
    Day *day = dayplan_day(p.plan, 0);
    ASSERT_EQ(parray_count(day->entries), 2);
    EXPECT_EQ(parray_get(day->entries, 0), parray_get(day_slot(day, 0)->entries, 0));
    EXPECT_EQ(parray_get(day->entries, 1), parray_get(day_slot(day, 1)->entries, 0));
    EXPECT_EQ(dayplan_day(p.plan, 1), nullptr);
    EXPECT_EQ(day_slot(day, 2), nullptr);
}

TEST(DayPlan, RefusesWhatCannotBeLaidOut) {
    struct Case {
        const char *pause;
        const char *hours;
        const char *entries;
        const char *message;   // %p: the path
    } cases[] = {
        {"0", "x", "1", "Invalid Duration nan for set 2 in %p"},
        {"1", "-1", "1", "Invalid Duration -1 for set 2 in %p"},
        {"0", "596524", "1", "Invalid Duration 596524 for set 2 in %p"},
        {"0", "inf", "1", "Invalid Duration inf for set 2 in %p"},
        {"0", "1", "1=0,2=0", "Invalid pass length 0 for set 1 in %p"},
        {"1", "1", "1=0", "Invalid pass length 0 for set 1 in %p"},
    };
    for (const Case &c : cases) {
        Plan p;
        EXPECT_FALSE(p.build(c.pause, {"1", c.hours}, c.entries)) << c.hours;
        std::string expected = c.message;
        expected.replace(expected.find("%p"), 2, p.path);
        EXPECT_EQ(p.messages(), expected);
        EXPECT_EQ(p.file->plan, nullptr);
    }
    // The largest Duration whose seconds still fit in 32 bits is laid out.
    Plan p;
    ASSERT_TRUE(p.build("1", {"596523"}, "1=3600000"));
    EXPECT_EQ(p.layout(), "[A596523]");
}

TEST(DayPlan, NegativeDwellsCountIntoThePass) {
    // A negative default dwell makes a pass of 600 - 100 seconds.
    Plan p;
    std::string text = "Count:1\nSet:1=600,2\nDwell:-100\nDuration:1\n";
    p.path = p.dir.write("sets.txt", text);
    p.file = freqset_load(p.path.c_str(), 0, p.manager);
    ASSERT_NE(p.file, nullptr) << p.messages();
    ASSERT_NE(dayplan_build(p.file), nullptr) << p.messages();
    Slot *slot = day_slot(dayplan_day(p.file->plan, 0), 0);
    EXPECT_EQ(parray_count(slot->entries), 7 * 2);   // 3600 = 7 * 500 + 100, too little for a filler
}

TEST(DayPlan, EntryLimitCoversThePlan) {
    int32_t old = freqset_set_entry_limit(100);
    Plan p;
    EXPECT_TRUE(p.build("0", {"5"}, "1=180"));   // 100 entries
    Plan q;
    EXPECT_FALSE(q.build("0", {"5", "0.05"}, "1=180"));
    EXPECT_EQ(q.messages(), "Too many entries in " + q.path);
    // A sweep counts one entry per 180 seconds: the steps it is written as.
    Plan sweep;
    EXPECT_TRUE(sweep.build("0", {"5"}, "1-2=18000"));
    Plan longer;
    EXPECT_FALSE(longer.build("0", {"5"}, "1-2=18180"));
    freqset_set_entry_limit(old);
    Plan forever;
    EXPECT_FALSE(forever.build("1", {"1"}, "1-2=1e15"));
    EXPECT_EQ(forever.messages(), "Too many entries in " + forever.path);
}

}  // namespace
