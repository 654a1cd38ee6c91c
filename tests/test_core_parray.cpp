#include <string.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/mem.h"
#include "core/parray.h"

namespace {

PtrArray *strings_of(std::initializer_list<const char *> texts) {
    PtrArray *list = strlist_new(0);
    for (const char *t : texts) parray_add(list, t);
    return list;
}

std::string joined(PtrArray *list) {
    std::string out;
    for (int32_t i = 0; i < parray_count(list); i++) {
        const char *s = static_cast<const char *>(parray_get(list, i));
        out += i ? "|" : "";
        out += s ? s : "(null)";
    }
    return out;
}

}  // namespace

TEST(CoreParray, CreationAndGrowth) {
    PtrArray *words = parray_new(4, 0);
    ASSERT_NE(words, nullptr);
    EXPECT_EQ(parray_count(words), 0);
    EXPECT_EQ(words->capacity, 10);
    for (int32_t i = 0; i < 10; i++) EXPECT_EQ(parray_add(words, &i), i + 1);
    EXPECT_EQ(words->capacity, 10);
    int32_t eleven = 11;
    EXPECT_EQ(parray_add(words, &eleven), 11);
    EXPECT_EQ(words->capacity, 20);
    for (int32_t i = 0; i < 10; i++) EXPECT_EQ(*static_cast<int32_t *>(parray_get(words, i)), i);
    parray_free(words);

    PtrArray *bytes = parray_new(1, 2);
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(parray_count(bytes), 2);
    EXPECT_EQ(static_cast<char *>(parray_data(bytes))[0], 0);
    EXPECT_EQ(static_cast<char *>(parray_data(bytes))[1], 0);
    parray_free(bytes);

    PtrArray *hundred = parray_new_ptrs(100);
    ASSERT_NE(hundred, nullptr);
    EXPECT_EQ(hundred->capacity, 130);
    EXPECT_EQ(parray_resize(hundred, 200), 200);
    EXPECT_EQ(hundred->capacity, 250);
    EXPECT_EQ(parray_get(hundred, 199), nullptr);
    parray_free(hundred);
    EXPECT_EQ(parray_count(nullptr), 0);
}

TEST(CoreParray, InsertRemoveAndSwap) {
    PtrArray *list = strlist_new(0);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(parray_insert(list, "a", 0), -1);   // appending is parray_add's job
    parray_add(list, "b");
    EXPECT_EQ(parray_insert(list, "a", 0), 2);
    EXPECT_EQ(parray_insert(list, "z", 2), -1);
    EXPECT_EQ(parray_insert(list, "z", -1), -1);
    parray_add(list, "c");
    EXPECT_EQ(joined(list), "a|b|c");

    parray_remove_at(list, 3);
    EXPECT_EQ(joined(list), "a|b|c");
    parray_remove_at(list, 1);
    EXPECT_EQ(joined(list), "a|c");
    parray_swap(list, 0, 1);
    EXPECT_EQ(joined(list), "c|a");
    EXPECT_EQ(parray_set(list, "q", 0), 0);
    EXPECT_EQ(joined(list), "q|a");
    EXPECT_EQ(parray_set(list, parray_get(list, 1), 1), 0);   // its own pointer: no free, no copy
    EXPECT_EQ(joined(list), "q|a");
    parray_remove(list, "a");
    parray_remove(list, "absent");
    EXPECT_EQ(joined(list), "q");
    parray_free(list);

    PtrArray *records = parray_new(3, 0);
    parray_add(records, "abc");
    parray_add(records, "def");
    parray_swap(records, 0, 1);
    EXPECT_EQ(memcmp(parray_data(records), "defabc", 6), 0);
    EXPECT_EQ(parray_find(records, "abc"), 1);
    EXPECT_EQ(parray_find(records, "abd"), -1);
    parray_free(records);
}

TEST(CoreParray, StringListOwnsCopiesAndResizeDropsThem) {
    char source[] = "one";
    PtrArray *list = strlist_new(0);
    ASSERT_NE(list, nullptr);
    parray_add(list, source);
    EXPECT_NE(parray_get(list, 0), static_cast<void *>(source));
    source[0] = 'X';
    EXPECT_STREQ(static_cast<const char *>(parray_get(list, 0)), "one");

    parray_add(list, "two");
    parray_add(list, "three");
    EXPECT_EQ(parray_resize(list, 1), 1);   // frees "two" and "three" (checked by the leak sanitizer)
    EXPECT_EQ(parray_resize(list, 3), 3);
    EXPECT_EQ(joined(list), "one|(null)|(null)");
    parray_free(list);
}

TEST(CoreParray, FindMatchesPointerOrEqualText) {
    PtrArray *list = strings_of({"alpha", "beta"});
    char other[] = "beta";
    EXPECT_EQ(parray_find(list, other), 1);
    EXPECT_EQ(parray_find(list, parray_get(list, 0)), 0);
    EXPECT_EQ(parray_find(list, "Beta"), -1);
    parray_free(list);

    // A hookless pointer array compares the pointers only.
    PtrArray *ptrs = parray_new_ptrs(0);
    const char *kept = "beta";
    parray_add(ptrs, kept);
    EXPECT_EQ(parray_find(ptrs, kept), 0);
    EXPECT_EQ(parray_find(ptrs, other), -1);
    parray_free(ptrs);
}

namespace {

// Matches an element whose first byte equals the key's, and counts its calls.
int first_byte_equals(PtrArray *, const void *key, const void *element, void *user) {
    ++*static_cast<int *>(user);
    return *static_cast<const char *>(key) == *static_cast<const char *>(element);
}

PtrArray *new_records(int32_t n, void *) { return parray_new(3, n); }

const ArrayHooks kFirstByte = {nullptr, nullptr, nullptr, first_byte_equals};
const ArrayHooks kFirstByteRecords = {new_records, nullptr, nullptr, first_byte_equals};

}  // namespace

TEST(CoreParray, FindUsesTheEqualsHookInBothModes) {
    int calls = 0;
    // Pointer mode: the very pointer matches before the hook is asked; the
    // hook sees the stored pointer.
    PtrArray *ptrs = parray_new_hooked(&kFirstByte, 0, &calls);
    ASSERT_NE(ptrs, nullptr);
    parray_set_ptr_mode(ptrs, 1);
    const char *alpha = "alpha", *beta = "beta";
    parray_add(ptrs, alpha);
    parray_add(ptrs, beta);
    EXPECT_EQ(parray_find(ptrs, alpha), 0);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(parray_find(ptrs, "bx"), 1);
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(parray_find(ptrs, "q"), -1);
    parray_free(ptrs);

    // Byte mode: the hook gets each element's address, one element size
    // apart, in place of the byte comparison.
    calls = 0;
    PtrArray *records = parray_new_hooked(&kFirstByteRecords, 0, &calls);
    ASSERT_NE(records, nullptr);
    EXPECT_EQ(records->element_size, 3);   // made by the create hook
    parray_add(records, "abc");
    parray_add(records, "def");
    EXPECT_EQ(parray_find(records, "dzz"), 1);
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(parray_find(records, "def"), 1);
    EXPECT_EQ(parray_find(records, "x"), -1);
    parray_free(records);
}

// A hooked array with user data gets a binding of its own, made with it:
// when that cannot be made the array is not made either (and nothing leaks);
// string lists share theirs and cost no allocation for it.
TEST(CoreParray, HookedArrayWithUserDataOrNothing) {
    int calls = 0;
    for (long n = 0; n < 4; n++) {
        mem_fail_after(n);
        PtrArray *array = parray_new_hooked(&kFirstByte, 0, &calls);
        mem_fail_after(-1);
        if (!array) continue;
        parray_set_ptr_mode(array, 1);
        parray_add(array, "alpha");
        EXPECT_EQ(parray_find(array, "ax"), 0) << n;
        parray_free(array);
    }
    EXPECT_GT(calls, 0);
    long before = mem_alloc_calls();
    PtrArray *plain = parray_new_ptrs(0);
    long plain_calls = mem_alloc_calls() - before;
    before = mem_alloc_calls();
    PtrArray *strings = strlist_new(0);
    EXPECT_EQ(mem_alloc_calls() - before, plain_calls);
    parray_free(plain);
    parray_free(strings);
}

TEST(CoreParray, SortStrings) {
    struct Case {
        int ascending, ignore_case;
        const char *first;
    };
    const Case cases[] = {{1, 0, "A|a|b"}, {0, 0, "b|a|A"}};
    for (const Case &c : cases) {
        PtrArray *list = strings_of({"b", "A", "a"});
        parray_sort_strings(list, c.ascending, c.ignore_case);
        EXPECT_EQ(joined(list), c.first);
        parray_free(list);
    }
    // Ignoring case, "a" and "A" are equal and may come in either order.
    PtrArray *list = strings_of({"a", "c", "B", "A"});
    parray_sort_strings(list, 0, 1);
    EXPECT_EQ(joined(list).substr(0, 3), "c|B");
    parray_sort_strings(list, 1, 1);
    EXPECT_EQ(joined(list).substr(4), "B|c");
    parray_free(list);
}

TEST(CoreParray, PopHandsOverWithoutRemoveHook) {
    PtrArray *list = strings_of({"x"});
    char *popped = static_cast<char *>(parray_pop(list));
    ASSERT_NE(popped, nullptr);
    EXPECT_STREQ(popped, "x");
    free(popped);   // the caller owns it now
    EXPECT_EQ(parray_pop(list), nullptr);
    EXPECT_EQ(parray_count(list), 0);
    parray_free(list);
}

namespace {

struct Visit {
    std::string log;
    int stop_at = -1;
};

int record_zip(void *user, void *a, void *b, int32_t index) {
    Visit *v = static_cast<Visit *>(user);
    v->log += std::to_string(index) + (a ? static_cast<const char *>(a) : "-") +
              (b ? static_cast<const char *>(b) : "-") + " ";
    return index == v->stop_at;
}

int record_each(void *user, void *element, int32_t index) {
    Visit *v = static_cast<Visit *>(user);
    v->log += static_cast<const char *>(element);
    return index == v->stop_at;
}

}  // namespace

TEST(CoreParray, WalksStopAtFirstNonzeroVisit) {
    PtrArray *x = strings_of({"a", "b", "c"});
    PtrArray *y = strings_of({"p"});
    Visit v;
    EXPECT_EQ(parray_zip(x, y, record_zip, &v), 0);
    EXPECT_EQ(v.log, "0ap 1b- 2c- ");
    v = Visit{};
    EXPECT_EQ(parray_zip(nullptr, x, record_zip, &v), 0);
    EXPECT_EQ(v.log, "0-a 1-b 2-c ");
    v = Visit{};
    v.stop_at = 1;
    EXPECT_EQ(parray_zip(y, x, record_zip, &v), 1);
    EXPECT_EQ(v.log, "0pa 1-b ");

    v = Visit{};
    v.stop_at = 1;
    EXPECT_EQ(parray_foreach(x, record_each, &v), 1);
    EXPECT_EQ(v.log, "ab");
    v = Visit{};
    EXPECT_EQ(parray_foreach(nullptr, record_each, &v), 0);

    EXPECT_EQ(parray_append_all(y, x), 0);
    EXPECT_EQ(joined(y), "p|a|b|c");
    v = Visit{};
    EXPECT_EQ(parray_foreach_free(y, record_each, &v), 0);
    EXPECT_EQ(v.log, "pabc");
    parray_free(x);
}

namespace {

// A hook that refuses one text, as a failed copy would.
int refuse_bad(PtrArray *, void *slot, void *user) {
    ++*static_cast<int *>(user);
    const char *text;
    memcpy(&text, slot, sizeof text);
    return strcmp(text, "bad") != 0;
}

const ArrayHooks kRefusing = {nullptr, refuse_bad, nullptr, nullptr};

}  // namespace

TEST(CoreParray, RefusedAddIsUndone) {
    int calls = 0;
    PtrArray *list = parray_new_hooked(&kRefusing, 0, &calls);
    ASSERT_NE(list, nullptr);
    parray_set_ptr_mode(list, 1);
    parray_add(list, "a");
    parray_add(list, "c");
    EXPECT_EQ(parray_add(list, "bad"), -1);
    EXPECT_EQ(parray_insert(list, "bad", 1), -1);
    EXPECT_EQ(parray_insert(list, "b", 1), 3);
    EXPECT_EQ(calls, 5);
    EXPECT_EQ(joined(list), "a|b|c");
    EXPECT_EQ(parray_set(list, "bad", 0), -1);
    EXPECT_EQ(parray_get(list, 0), nullptr);
    parray_free(list);
}

// An array placed in a caller's record uses the record's room first and moves
// its elements to storage of its own as it grows; freeing it gives back only
// that storage (the sanitizers check that nothing else is freed or lost).
TEST(CoreParray, EmbeddedArrayGrowsOutOfItsRoom) {
    struct Record {
        PtrArray array;
        void *room[2];
    } record;
    parray_init_embedded(&record.array, record.room, 2);
    static int items[25];
    for (int i = 0; i < 25; i++) {
        ASSERT_EQ(parray_add(&record.array, &items[i]), i + 1);
        if (i < 2) {
            EXPECT_EQ(parray_data(&record.array), static_cast<void *>(record.room));
        }
    }
    EXPECT_NE(parray_data(&record.array), static_cast<void *>(record.room));
    for (int i = 0; i < 25; i++) EXPECT_EQ(parray_get(&record.array, i), &items[i]);
    parray_remove_at(&record.array, 0);
    EXPECT_EQ(parray_get(&record.array, 0), &items[1]);
    parray_free(&record.array);

    // One that never grew frees nothing at all.
    parray_init_embedded(&record.array, record.room, 2);
    parray_add(&record.array, &items[0]);
    parray_free(&record.array);
}

// An array that shares another's slot reads its one element there and never
// writes it: every change takes storage of its own first, or lets the slot
// go when it leaves no element, so the other array keeps what it held.
TEST(CoreParray, SharedSlotIsNeverWritten) {
    static int items[4];
    void *const other[2] = {&items[0], &items[1]};
    struct Change {
        const char *what;
        void (*apply)(PtrArray *);
        std::vector<int> left;   // indices into items
    } changes[] = {
        {"add", [](PtrArray *a) { parray_add(a, &items[2]); }, {1, 2}},
        {"push", [](PtrArray *a) { parray_push_ptr(a, &items[2]); }, {1, 2}},
        {"insert", [](PtrArray *a) { parray_insert(a, &items[2], 0); }, {2, 1}},
        {"set", [](PtrArray *a) { parray_set(a, &items[3], 0); }, {3}},
        {"remove", [](PtrArray *a) { parray_remove_at(a, 0); }, {}},
        {"pop", [](PtrArray *a) { EXPECT_EQ(parray_pop(a), &items[1]); }, {}},
        {"resize", [](PtrArray *a) { parray_resize(a, 0); }, {}},
        {"resize, then add", [](PtrArray *a) { parray_resize(a, 0), parray_add(a, &items[3]); }, {3}},
        {"remove, then set", [](PtrArray *a) { parray_remove(a, &items[1]), parray_add(a, &items[2]); }, {2}},
    };
    for (const Change &c : changes) {
        SCOPED_TRACE(c.what);
        PtrArray array;
        parray_init_shared(&array, &other[1]);
        ASSERT_EQ(parray_count(&array), 1);
        EXPECT_EQ(parray_get(&array, 0), &items[1]);
        c.apply(&array);
        EXPECT_EQ(other[0], &items[0]);
        EXPECT_EQ(other[1], &items[1]);
        ASSERT_EQ(parray_count(&array), static_cast<int32_t>(c.left.size()));
        for (size_t i = 0; i < c.left.size(); i++) EXPECT_EQ(parray_get(&array, static_cast<int32_t>(i)), &items[c.left[i]]);
        parray_free(&array);   // only what it took of its own
    }
    // A change that needs memory and finds none leaves both as they were.
    PtrArray array;
    parray_init_shared(&array, &other[1]);
    mem_fail_after(0);
    EXPECT_EQ(parray_set(&array, &items[3], 0), -1);
    mem_fail_after(0);
    EXPECT_EQ(parray_add(&array, &items[3]), -1);
    mem_fail_after(-1);
    EXPECT_EQ(parray_count(&array), 1);
    EXPECT_EQ(parray_get(&array, 0), &items[1]);
    EXPECT_EQ(other[1], &items[1]);
    parray_free(&array);
}
