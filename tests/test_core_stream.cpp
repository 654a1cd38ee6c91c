/*
 * Runs the character stream calls over two backings, a MessageArea in memory and a stdio FILE. The
 * memory tests share a small fixture that fills an area and puts a stream on it; the file test
 * writes through one stream and reads the bytes back through another. On a memory stream, reads
 * move a position while writes append after the text. In both setups the stream is freed first,
 * and the area or FILE under it is released separately afterwards.
 */
#include <string.h>

#include <gtest/gtest.h>

#include <string>

#include "core/msg.h"
#include "core/stream.h"
#include "test_support.h"

namespace {

struct MemoryStream {
    MessageArea *area = msg_new();
    CharStream *stream = nullptr;
    // A negative n measures the text up to its first NUL; an explicit n lets the text hold NUL
    // bytes.
    explicit MemoryStream(const char *text, int32_t n = -1) {
        if (n < 0) n = static_cast<int32_t>(strlen(text));
        msg_append_bytes(area, text, n);
        msg_append(area, "");
        stream = stream_on_memory(area);
    }
    ~MemoryStream() {
        stream_free(stream);
        msg_free(area);
    }
};

}  // namespace

TEST(CoreStream, MemoryReadCharAndPushBack) {
    MemoryStream m("ab");
    ASSERT_NE(m.stream, nullptr);
    EXPECT_EQ(stream_ungetc('x', m.stream), -1);   // nothing read yet
    EXPECT_EQ(stream_getc(m.stream), 'a');
    EXPECT_EQ(stream_getc(m.stream), 'b');
    EXPECT_EQ(stream_getc(m.stream), -1);
    // The failed read did not move the position, so this steps back from 2 to 1 and b is read
    // again.
    EXPECT_EQ(stream_ungetc('b', m.stream), 'b');
    EXPECT_EQ(stream_getc(m.stream), 'b');
    // Refusing the end value keeps the position after b, so the Z below replaces index 1.
    EXPECT_EQ(stream_ungetc(-1, m.stream), -1);
    // Pushing back another character writes it into the text.
    EXPECT_EQ(stream_ungetc('Z', m.stream), 'Z');
    EXPECT_STREQ(msg_text(m.area), "aZ");
    EXPECT_EQ(stream_getc(m.stream), 'Z');
}

TEST(CoreStream, MemoryHighBytesAreNotEndOfData) {
    const char bytes[] = {'\xff', '\0', 'q'};
    MemoryStream m(bytes, 3);
    // Must come back as 255: sign-extended, the byte 0xff would be -1 and look like the end.
    EXPECT_EQ(stream_getc(m.stream), 255);
    EXPECT_EQ(stream_getc(m.stream), 0);
    EXPECT_EQ(stream_getc(m.stream), 'q');
    EXPECT_EQ(stream_getc(m.stream), -1);
}

TEST(CoreStream, MemorySeek) {
    MemoryStream m("0123456789");
    for (int i = 0; i < 5; i++) stream_getc(m.stream);
    // Five reads leave the position at 5, and 5 - 3 = 2.
    EXPECT_EQ(stream_seek(m.stream, -3, 1), 0);
    EXPECT_EQ(stream_getc(m.stream), '2');
    EXPECT_EQ(stream_seek(m.stream, -1, 2), 0);
    EXPECT_EQ(stream_getc(m.stream), '9');
    EXPECT_EQ(stream_seek(m.stream, 7, 0), 0);
    EXPECT_EQ(stream_seek(m.stream, 1, 9), 0);   // unknown whence: no move
    EXPECT_EQ(stream_getc(m.stream), '7');
    EXPECT_EQ(stream_seek(m.stream, 50, 0), 0);
    EXPECT_EQ(stream_getc(m.stream), -1);
    EXPECT_EQ(stream_ungetc('x', m.stream), 'x');   // back into the gap past the text
    EXPECT_STREQ(msg_text(m.area), "0123456789");
}

TEST(CoreStream, MemoryReadLineHonoursBufferSize) {
    MemoryStream m("abcdef\nxy\r\nz");
    char small[4];
    // Four bytes hold three characters and the NUL, so the first line takes three calls and its
    // newline arrives alone.
    const char *expected[] = {"abc", "def", "\n"};
    for (const char *e : expected) {
        ASSERT_EQ(stream_gets(small, sizeof small, m.stream), small);
        EXPECT_STREQ(small, e);
    }
    char line[64];
    ASSERT_NE(stream_gets(line, sizeof line, m.stream), nullptr);
    EXPECT_STREQ(line, "xy\r\n");
    ASSERT_NE(stream_gets(line, sizeof line, m.stream), nullptr);
    EXPECT_STREQ(line, "z");
    EXPECT_EQ(stream_gets(line, sizeof line, m.stream), nullptr);
}

TEST(CoreStream, MemoryWritesAppendAfterTheText) {
    MemoryStream m("head ");
    stream_getc(m.stream);   // the read position does not matter for writes
    EXPECT_EQ(stream_printf(m.stream, "%s=%d", "k", 5), 3);
    EXPECT_EQ(stream_write("\r\n", 2, m.stream), 2);
    // 5 characters of text, 3 printed and 2 written.
    EXPECT_EQ(m.area->length, 10);
    msg_append(m.area, "");
    EXPECT_STREQ(msg_text(m.area), "head k=5\r\n");
}

TEST(CoreStream, NullStreamResults) {
    char buffer[8];
    EXPECT_EQ(stream_printf(nullptr, "%d", 1), -1);
    EXPECT_EQ(stream_gets(buffer, sizeof buffer, nullptr), nullptr);
    EXPECT_EQ(stream_getc(nullptr), -1);
    EXPECT_EQ(stream_ungetc('a', nullptr), -1);
    EXPECT_EQ(stream_write("a", 1, nullptr), -1);
    EXPECT_EQ(stream_seek(nullptr, 0, 0), -1);
    stream_free(nullptr);
}

TEST(CoreStream, FileStreamRoundTrip) {
    TempDir dir;
    ASSERT_FALSE(dir.path.empty());
    std::string path = dir.file("s.txt");

    FILE *out = fopen(path.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    CharStream *w = stream_on_file(out);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(stream_printf(w, "\"%s=%d\"\r\n", "Key", 7), 9);
    // The literal is split because the hex escape would otherwise take the e of "end" as another
    // digit.
    EXPECT_EQ(stream_write("\xff" "end", 4, w), 4);
    stream_free(w);
    fclose(out);

    FILE *in = fopen(path.c_str(), "rb");
    ASSERT_NE(in, nullptr);
    CharStream *r = stream_on_file(in);
    char line[64];
    ASSERT_NE(stream_gets(line, sizeof line, r), nullptr);
    EXPECT_STREQ(line, "\"Key=7\"\r\n");   // binary mode keeps CR LF
    EXPECT_EQ(stream_getc(r), 255);
    EXPECT_EQ(stream_ungetc(255, r), 255);
    EXPECT_EQ(stream_getc(r), 255);
    // The line took 9 bytes and 0xff one more, so 10 - 2 = 8, the index of the LF.
    EXPECT_EQ(stream_seek(r, -2, 1), 0);
    EXPECT_EQ(stream_getc(r), '\n');
    stream_free(r);
    fclose(in);
}
