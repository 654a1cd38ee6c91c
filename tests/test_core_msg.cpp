/*
 * Exercises a growable message area and a bounded formatter through their visible results. The
 * area tests check the text, the length field and the size of the backing array against each
 * other, because the buffer may hold more bytes than the length counts. Text enters by plain
 * appends, raw bytes, formatted prints or reports, and the tests show where each one ends the
 * text, cuts it or returns a different kind of result. Tests that create an area free it
 * themselves, and errno is set just before a report that reads it.
 */
#include <errno.h>
#include <string.h>

#include <gtest/gtest.h>

#include <string>

#include "core/msg.h"
#include "core/parray.h"

namespace {

int32_t buffer_size(MessageArea *area) { return parray_count(area->buffer); }

}  // namespace

TEST(CoreMsg, NewAreaIsEmptyAndClearKeepsTheBuffer) {
    MessageArea *area = msg_new();
    ASSERT_NE(area, nullptr);
    EXPECT_STREQ(msg_text(area), "");
    EXPECT_EQ(area->length, 0);
    EXPECT_EQ(area->position, 0);
    EXPECT_EQ(buffer_size(area), 2);

    EXPECT_EQ(msg_append(area, "some longer text"), 16);
    int32_t grown = buffer_size(area);
    // A cut keeps what came before it; one past the end changes nothing.
    EXPECT_STREQ(msg_cut(area, 40), "some longer text");
    EXPECT_STREQ(msg_cut(area, 4), "some");
    EXPECT_EQ(area->length, 4);
    EXPECT_STREQ(msg_clear(area), "");
    EXPECT_STREQ(msg_text(area), "");
    EXPECT_EQ(area->length, 0);
    // Clearing resets the length but gives back no room, so a reused area need not grow again for
    // text of the same size.
    EXPECT_EQ(buffer_size(area), grown);
    msg_free(area);
}

TEST(CoreMsg, AppendDoublesTheBufferFromItsSize) {
    struct Case {
        const char *text;
        int32_t size;
    };
    // The size must cover the text and its terminator, doubling from 2: "x" needs 2 and fits, "xy"
    // needs 3 and gets 4, ten characters need 11 and get 16, seventeen need 18 and get 32.
    const Case cases[] = {{"", 2}, {"x", 2}, {"xy", 4}, {"0123456789", 16}, {"0123456789abcdefg", 32}};
    for (const Case &c : cases) {
        MessageArea *area = msg_new();
        ASSERT_NE(area, nullptr);
        EXPECT_EQ(msg_append(area, c.text), static_cast<int32_t>(strlen(c.text)));
        EXPECT_EQ(buffer_size(area), c.size) << c.text;
        EXPECT_STREQ(msg_text(area), c.text);
        msg_free(area);
    }
}

TEST(CoreMsg, AppendBytesLeavesNoTerminator) {
    MessageArea *area = msg_new();
    ASSERT_NE(area, nullptr);
    msg_append(area, "abcdef");
    msg_clear(area);
    EXPECT_EQ(msg_append_bytes(area, "xy", 2), 2);
    EXPECT_EQ(area->length, 2);
    // Compared as raw bytes because no terminator follows "xy": clearing ended the text at byte 0,
    // which "x" then overwrote, so a string read would run on into "cdef".
    EXPECT_EQ(memcmp(msg_text(area), "xycdef", 6), 0);   // old bytes after xy are still there
    // Appending an empty string adds no length but writes the terminator at byte 2, which makes
    // the area readable as a string again.
    EXPECT_EQ(msg_append(area, ""), 0);
    EXPECT_STREQ(msg_text(area), "xy");
    msg_free(area);
}

TEST(CoreMsg, ReportsAppendInOrderWithoutSeparator) {
    MessageArea *area = msg_new();
    ASSERT_NE(area, nullptr);
    EXPECT_EQ(msg_report(area, "a", 0), 0);
    EXPECT_EQ(msg_report(area, "b", 0), 0);
    EXPECT_STREQ(msg_text(area), "ab");

    msg_clear(area);
    errno = ENOSPC;
    msg_report(area, "Write error", 1);
    EXPECT_EQ(std::string(msg_text(area)), std::string("Write error: ") + strerror(ENOSPC));

    msg_clear(area);
    errno = ENOENT;
    EXPECT_EQ(msg_reportf(area, 1, "Unable to open preset file %s", "x.txt"), 0);
    EXPECT_EQ(std::string(msg_text(area)), std::string("Unable to open preset file x.txt: ") + strerror(ENOENT));

    msg_clear(area);
    EXPECT_EQ(msg_printf(area, "%d-%s", 12, "z"), 4);
    EXPECT_STREQ(msg_text(area), "12-z");
    // A formatted text is appended as a string: a zero byte in it ends it.
    EXPECT_EQ(msg_printf(area, "a%cb", 0), 1);
    EXPECT_EQ(area->length, 5);
    EXPECT_EQ(msg_append(area, "q"), 1);
    EXPECT_STREQ(msg_text(area), "12-zaq");
    msg_free(area);
}

TEST(CoreMsg, FormattingLimitsCutLongTexts) {
    std::string huge(200000, 'x');
    MessageArea *area = msg_new();
    ASSERT_NE(area, nullptr);
    msg_append(area, "ab");
    // The limit counts the terminator and applies to the formatted piece, not the whole area, so
    // the two characters already there come on top of it.
    EXPECT_EQ(msg_printf(area, "%s", huge.c_str()), MSG_PRINTF_LIMIT - 1);
    EXPECT_EQ(area->length, 2 + MSG_PRINTF_LIMIT - 1);
    EXPECT_EQ(strlen(msg_text(area)), static_cast<size_t>(area->length));

    msg_clear(area);
    msg_reportf(area, 0, "%s", huge.c_str());
    EXPECT_EQ(area->length, MSG_REPORTF_LIMIT - 1);
    EXPECT_EQ(strlen(msg_text(area)), static_cast<size_t>(MSG_REPORTF_LIMIT - 1));
    msg_free(area);
}

TEST(CoreMsg, NullAreaDoesNothing) {
    EXPECT_EQ(msg_printf(nullptr, "%s", "x"), -1);
    // Both report calls return 0 here just as they do on success, so their result can't tell a
    // caller that the text was dropped; append and printf return -1.
    EXPECT_EQ(msg_reportf(nullptr, 1, "%s", "x"), 0);
    EXPECT_EQ(msg_report(nullptr, "x", 0), 0);
    EXPECT_EQ(msg_append(nullptr, "x"), -1);
    msg_free(nullptr);
}

TEST(CoreMsg, NewListIsAnEmptyPointerArray) {
    MessageArea *area = msg_new();
    ASSERT_NE(area, nullptr);
    PtrArray *list = msg_new_list(area);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(parray_count(list), 0);
    EXPECT_EQ(list->ptr_mode, 1);
    parray_free(list);
    msg_free(area);
}

TEST(CoreStatus, PrintfCutsToTheBuffer) {
    const char *thirty = "abcdefghijklmnopqrstuvwxyz0123";
    struct Case {
        int size;
        const char *expected;
        int written;
    };
    // The size includes the terminator, so 10 keeps nine characters and 31 is the smallest that
    // holds all thirty. The result is the number of characters stored, not the full length
    // snprintf would return.
    const Case cases[] = {
        {10, "abcdefghi", 9}, {1, "", 0}, {31, thirty, 30}, {100, thirty, 30}};
    for (const Case &c : cases) {
        char buffer[128];
        // The filler makes a write at buffer[c.size] visible; sizes must stay below 128 for that
        // index to exist.
        memset(buffer, '#', sizeof buffer);
        EXPECT_EQ(status_printf(buffer, c.size, "%s", thirty), c.written) << c.size;
        EXPECT_STREQ(buffer, c.expected);
        EXPECT_EQ(buffer[c.size], '#') << "wrote past the buffer of size " << c.size;
    }
    // With a zero or negative size not even a terminator may be written.
    char untouched[4] = {'#', '#', '#', '\0'};
    EXPECT_EQ(status_printf(untouched, 0, "%s", thirty), 0);
    EXPECT_EQ(status_printf(untouched, -5, "%s", thirty), 0);
    EXPECT_STREQ(untouched, "###");
}
