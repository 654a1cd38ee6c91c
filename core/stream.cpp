// CharStream: the reader and the writer of presets see only this table, so
// the same code reads a file or a pasted text and writes a file or a copy.
#include "core/stream.h"

#include <stdint.h>
#include <string.h>

#include "core/mem.h"
#include "core/platform.h"

namespace {

// File slots: thin casts around standard I/O. The writes pass the fault
// seam, so tests can fail any one of them.
int file_vprintf(void *user, const char *format, va_list args) {
    if (plat_fault(PLAT_FAULT_WRITE)) return -1;
    return vfprintf(static_cast<FILE *>(user), format, args);
}
char *file_gets(char *buffer, int size, void *user) { return fgets(buffer, size, static_cast<FILE *>(user)); }
int file_getc(void *user) { return fgetc(static_cast<FILE *>(user)); }
int file_ungetc(int c, void *user) { return ungetc(c, static_cast<FILE *>(user)); }
long file_write(const void *bytes, size_t count, void *user) {
    if (plat_fault(PLAT_FAULT_WRITE)) return -1;
    return static_cast<long>(fwrite(bytes, 1, count, static_cast<FILE *>(user)));
}
int file_seek(void *user, long offset, int whence) { return fseek(static_cast<FILE *>(user), offset, whence); }

// Memory slots over a MessageArea's text and read position.
int memory_vprintf(void *user, const char *format, va_list args) {
    return msg_vprintf(static_cast<MessageArea *>(user), format, args);
}

char *memory_gets(char *buffer, int size, void *user) {
    MessageArea *area = static_cast<MessageArea *>(user);
    if (!buffer || size <= 0 || area->position >= area->length) return nullptr;
    const char *text = msg_text(area);
    int32_t start = area->position;
    int32_t rest = area->length - start;
    const void *lf = memchr(text + start, '\n', static_cast<size_t>(rest));
    int32_t line = lf ? static_cast<int32_t>(static_cast<const char *>(lf) - (text + start)) + 1 : rest;
    int32_t n = line < size - 1 ? line : size - 1;
    memcpy(buffer, text + start, static_cast<size_t>(n));
    buffer[n] = '\0';
    area->position += n;
    return buffer;
}

int memory_getc(void *user) {
    MessageArea *area = static_cast<MessageArea *>(user);
    if (area->position >= area->length) return -1;
    return static_cast<unsigned char>(msg_text(area)[area->position++]);
}

int memory_ungetc(int c, void *user) {
    MessageArea *area = static_cast<MessageArea *>(user);
    if (c == -1 || area->position <= 0) return -1;
    area->position--;
    // A position past the text (after a seek) has no byte to write into.
    if (area->position < area->length) msg_text(area)[area->position] = static_cast<char>(c);
    return c;
}

// The text stays terminated after every write (the area always has room for
// the terminator), so raw writes leave it as readable as formatted ones.
long memory_write(const void *bytes, size_t count, void *user) {
    if (count > INT32_MAX) return -1;
    MessageArea *area = static_cast<MessageArea *>(user);
    int32_t n = msg_append_bytes(area, bytes, static_cast<int32_t>(count));
    if (n >= 0) msg_text(area)[area->length] = '\0';
    return n;
}

int memory_seek(void *user, long offset, int whence) {
    MessageArea *area = static_cast<MessageArea *>(user);
    int64_t base;
    switch (whence) {
        case 0: base = 0; break;
        case 1: base = area->position; break;
        case 2: base = area->length; break;
        default: return 0;
    }
    int64_t position = base + offset;
    // Kept within int32: positions outside the text simply read as the end.
    if (position < 0) position = 0;
    if (position > INT32_MAX) position = INT32_MAX;
    area->position = static_cast<int32_t>(position);
    return 0;
}

CharStream *stream_make(void *user, const CharStream &slots) {
    CharStream *stream = static_cast<CharStream *>(safe_malloc(sizeof(CharStream)));
    if (!stream) return nullptr;
    *stream = slots;
    stream->user = user;
    return stream;
}

}  // namespace

CharStream *stream_on_file(FILE *file) {
    static const CharStream slots = {file_vprintf, file_gets, file_getc, file_ungetc, file_write, file_seek, nullptr};
    return stream_make(file, slots);
}

CharStream *stream_on_memory(MessageArea *area) {
    if (!area) return nullptr;
    static const CharStream slots = {memory_vprintf, memory_gets,  memory_getc, memory_ungetc,
                                     memory_write,   memory_seek, nullptr};
    return stream_make(area, slots);
}

void stream_free(CharStream *stream) { safe_free(stream); }

// The slots are called as (stream->slot)(...) so that a C library defining
// getc and friends as function-like macros cannot rewrite the calls.
int stream_printf(CharStream *stream, const char *format, ...) {
    if (!stream) return -1;
    va_list args;
    va_start(args, format);
    int n = (stream->vprintf)(stream->user, format, args);
    va_end(args);
    return n;
}

char *stream_gets(char *buffer, int size, CharStream *stream) {
    return stream ? (stream->gets)(buffer, size, stream->user) : nullptr;
}

int stream_getc(CharStream *stream) { return stream ? (stream->getc)(stream->user) : -1; }

int stream_ungetc(int c, CharStream *stream) { return stream ? (stream->ungetc)(c, stream->user) : -1; }

long stream_write(const void *bytes, size_t count, CharStream *stream) {
    return stream ? (stream->write)(bytes, count, stream->user) : -1;
}

int stream_seek(CharStream *stream, long offset, int whence) {
    return stream ? (stream->seek)(stream->user, offset, whence) : -1;
}
