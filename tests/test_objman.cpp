// Object manager: registration by type tag, destruction through the type's
// hook exactly once, the base-preset map, interning and the entry cache.
#include <gtest/gtest.h>

#include <string.h>

#include <string>

#include "core/mem.h"
#include "core/msg.h"
#include "freq/entry.h"
#include "preset/objman.h"

namespace {

// Objects of a test type live in static storage; the hook only counts.
struct Counted {
    int freed;
};

void count_free(void *object) { static_cast<Counted *>(object)->freed++; }

const char COUNTED[] = "test_Counted";

struct Manager {
    ObjMan *objman = preset_objman_new();
    ~Manager() { objman_free(objman); }
};

}  // namespace

TEST(Objman, PresetManagerIsReady) {
    Manager m;
    ASSERT_NE(m.objman, nullptr);
    EXPECT_NE(objman_messages(m.objman), nullptr);
    EXPECT_NE(objman_pool(m.objman), nullptr);
    EXPECT_STREQ(msg_text(objman_messages(m.objman)), "");
    EXPECT_NE(objman_single(m.objman, PRESET_MAP), nullptr);
    // The string type exists but holds nothing; unknown tags and a null
    // manager have no single object.
    EXPECT_EQ(objman_single(m.objman, OBJMAN_STRING), nullptr);
    EXPECT_EQ(objman_single(m.objman, "no_Such"), nullptr);
    EXPECT_EQ(objman_single(nullptr, PRESET_MAP), nullptr);
    EXPECT_STREQ(OBJMAN_STRING, "objman_String");
    EXPECT_STREQ(PRESET_PRESET, "preset_Preset");
    EXPECT_STREQ(PRESET_VALUE, "preset_Value");
    EXPECT_STREQ(PRESET_MAP, "preset_Map");
    // A second record for a tag would orphan the first one's objects.
    EXPECT_EQ(objman_add_type(m.objman, PRESET_VALUE, count_free), 0);
}

TEST(Objman, RegistrationAndDestruction) {
    static Counted a, b, c, loose;
    a = b = c = loose = Counted{0};
    ObjMan *objman = objman_new();
    ASSERT_NE(objman, nullptr);
    ASSERT_EQ(objman_add_type(objman, COUNTED, count_free), 1);

    // Unknown tag: refused without a word.
    testing::internal::CaptureStderr();
    EXPECT_EQ(objman_add(objman, "never_Registered", &loose), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

    EXPECT_EQ(objman_add(objman, COUNTED, &a), 1);
    EXPECT_EQ(objman_single(objman, COUNTED), &a);

    // A second registration is refused with the one direct write to stderr,
    // whatever the tag it names.
    testing::internal::CaptureStderr();
    EXPECT_EQ(objman_add(objman, COUNTED, &a), 0);
    EXPECT_EQ(objman_add(objman, "never_Registered", &a), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              std::string("Object added twice\r\nObject added twice\r\n"));

    EXPECT_EQ(objman_add(objman, COUNTED, &b), 1);
    EXPECT_EQ(objman_single(objman, COUNTED), nullptr);   // two objects now
    EXPECT_EQ(objman_add(objman, COUNTED, &c), 1);

    // A removed object is its owner's again: not destroyed by the manager,
    // and its address may be registered anew once the owner is done.
    EXPECT_EQ(objman_remove(objman, COUNTED, &b), 1);
    EXPECT_EQ(objman_remove(objman, "never_Registered", &c), 0);
    objman_free(objman);
    EXPECT_EQ(a.freed, 1);
    EXPECT_EQ(b.freed, 0);
    EXPECT_EQ(c.freed, 1);
    EXPECT_EQ(loose.freed, 0);

    objman = objman_new();
    ASSERT_NE(objman, nullptr);
    ASSERT_EQ(objman_add_type(objman, COUNTED, count_free), 1);
    ASSERT_EQ(objman_add(objman, COUNTED, &b), 1);
    ASSERT_EQ(objman_remove(objman, COUNTED, &b), 1);
    testing::internal::CaptureStderr();
    EXPECT_EQ(objman_add(objman, COUNTED, &b), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    objman_free(objman);
    EXPECT_EQ(b.freed, 1);
}

// Records of a record type come zeroed from the ObjMan and each goes through
// the type's hook exactly once when it goes; a size the arena cannot walk,
// a second type of a tag and a tag of registered objects are refused.
TEST(Objman, RecordsAreFreedThroughTheirHookOnce) {
    struct Record {
        int *freed;
        char filler[36];
    };
    static int freed[3000];
    memset(freed, 0, sizeof freed);
    ObjMan *objman = objman_new();
    ASSERT_NE(objman, nullptr);
    auto hook = [](void *record) { (*static_cast<Record *>(record)->freed)++; };
    ASSERT_EQ(objman_add_record_type(objman, COUNTED, hook, sizeof(Record), alignof(Record)), 1);
    EXPECT_EQ(objman_add_record_type(objman, COUNTED, hook, sizeof(Record), alignof(Record)), 0);
    EXPECT_EQ(objman_add_record_type(objman, "test_Odd", hook, 12, 8), 0);
    EXPECT_EQ(objman_add_record_type(objman, "test_Big", hook, 4096, 8), 0);
    EXPECT_EQ(objman_new_record(objman, OBJMAN_STRING), nullptr);
    for (int i = 0; i < 3000; i++) {
        Record *record = static_cast<Record *>(objman_new_record(objman, COUNTED));
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->freed, nullptr);
        record->freed = &freed[i];
    }
    objman_free(objman);
    for (int i = 0; i < 3000; i++) ASSERT_EQ(freed[i], 1) << i;
}

TEST(Objman, InternSharesOneCopy) {
    Manager m;
    char text[] = "Out1_Amplitude";
    const char *first = objman_intern(m.objman, text);
    text[0] = 'X';   // the pool keeps its own copy
    ASSERT_NE(first, nullptr);
    EXPECT_STREQ(first, "Out1_Amplitude");
    EXPECT_EQ(objman_intern(m.objman, "Out1_Amplitude"), first);
    EXPECT_NE(objman_intern(m.objman, "Out1_Amplitudf"), first);
    const char *empty = objman_intern(m.objman, "");
    ASSERT_NE(empty, nullptr);
    EXPECT_STREQ(empty, "");
    EXPECT_EQ(objman_intern(nullptr, "x"), nullptr);
}

TEST(Objman, EntryCacheKeepsFirstParse) {
    Manager m;
    FreqEntry *first = objman_entry(m.objman, "7.83", 180);
    ASSERT_NE(first, nullptr);
    EXPECT_STREQ(first->first, "7.83");
    EXPECT_EQ(first->dwell, 180);
    // The default given later does not change the entry of a known text.
    EXPECT_EQ(objman_entry(m.objman, "7.83", 300), first);
    EXPECT_EQ(first->dwell, 180);
    FreqEntry *other = objman_entry(m.objman, "7.83 ", 300);
    ASSERT_NE(other, nullptr);
    EXPECT_NE(other, first);
    EXPECT_EQ(other->dwell, 300);

    // A text the parser refuses gives null with the parser's own report,
    // and is not cached: asking again reports again.
    EXPECT_EQ(objman_entry(m.objman, "7.83x", 180), nullptr);
    std::string once = msg_text(objman_messages(m.objman));
    EXPECT_NE(once.find("7.83x"), std::string::npos);
    EXPECT_EQ(objman_entry(m.objman, "7.83x", 180), nullptr);
    EXPECT_GT(strlen(msg_text(objman_messages(m.objman))), once.size());
}

// Every allocation of making a manager and of a first entry parse may fail:
// the result is then null (with "Out of memory" where an area exists), never
// a half-made manager, a crash or a leak.
TEST(Objman, SurvivesEveryAllocationFailure) {
    long before = mem_alloc_calls();
    ObjMan *probe = preset_objman_new();
    long needed = mem_alloc_calls() - before;
    ASSERT_NE(probe, nullptr);
    objman_free(probe);
    ASSERT_GT(needed, 0);
    for (long n = 0; n < needed; n++) {
        mem_fail_after(n);
        ObjMan *objman = preset_objman_new();
        mem_fail_after(-1);
        EXPECT_EQ(objman, nullptr) << "allocation " << n;
        objman_free(objman);
    }

    for (long n = 0;; n++) {
        ObjMan *objman = preset_objman_new();
        ASSERT_NE(objman, nullptr);
        long start = mem_alloc_calls();
        mem_fail_after(n);
        FreqEntry *entry = objman_entry(objman, "10-20=300 W2", 180);
        mem_fail_after(-1);
        long used = mem_alloc_calls() - start;
        if (entry) {
            EXPECT_EQ(objman_entry(objman, "10-20=300 W2", 5), entry);
        } else {
            EXPECT_NE(strstr(msg_text(objman_messages(objman)), "Out of memory"), nullptr)
                << "allocation " << n;
        }
        objman_free(objman);
        if (n >= used) break;
    }
}
