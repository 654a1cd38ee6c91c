// MessageArea: a zero-terminated text that only grows, with the read
// position a memory stream uses. Failures are appended here at the point
// where they happen and copied out at the API boundary.
#include "core/msg.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>

#include "core/mem.h"
#include "core/parray.h"

namespace {

// Makes room for n more text bytes and a terminator, doubling the buffer's
// byte count until it fits. 0 when the area cannot grow (it is unchanged).
int make_room(MessageArea *area, int64_t n) {
    int64_t needed = static_cast<int64_t>(area->length) + n + 1;
    if (needed > INT32_MAX) return 0;
    int64_t size = parray_count(area->buffer);
    if (size >= needed) return 1;
    if (size < 1) size = 1;
    while (size < needed) size *= 2;
    if (size > INT32_MAX) size = needed;
    return parray_resize(area->buffer, static_cast<int32_t>(size)) >= 0;
}

}  // namespace

MessageArea *msg_new(void) {
    MessageArea *area = static_cast<MessageArea *>(safe_malloc(sizeof(MessageArea)));
    if (!area) return nullptr;
    area->buffer = parray_new(1, 2);
    if (!area->buffer) {
        safe_free(area);
        return nullptr;
    }
    area->length = 0;
    area->position = 0;
    return area;
}

void msg_free(MessageArea *area) {
    if (!area) return;
    parray_free(area->buffer);
    safe_free(area);
}

char *msg_clear(MessageArea *area) { return msg_cut(area, 0); }

char *msg_cut(MessageArea *area, int32_t length) {
    if (!area) return nullptr;
    if (length >= 0 && length < area->length) area->length = length;
    char *text = msg_text(area);
    text[area->length] = '\0';
    return text;
}

char *msg_text(MessageArea *area) {
    if (!area) return nullptr;
    return static_cast<char *>(parray_data(area->buffer));
}

int32_t msg_append_bytes(MessageArea *area, const void *bytes, int32_t n) {
    if (!area || n < 0 || (n > 0 && !bytes)) return -1;
    if (!make_room(area, n)) return -1;
    if (n > 0) memcpy(msg_text(area) + area->length, bytes, static_cast<size_t>(n));
    area->length += n;
    return n;
}

int32_t msg_append(MessageArea *area, const char *text) {
    if (!area || !text) return -1;
    size_t n = strlen(text);
    if (n > INT32_MAX - 1) return -1;
    // The room made for the bytes always includes one for the terminator.
    int32_t added = msg_append_bytes(area, text, static_cast<int32_t>(n));
    if (added >= 0) msg_text(area)[area->length] = '\0';
    return added;
}

int32_t msg_vprintf(MessageArea *area, const char *format, va_list args) {
    if (!area || !format) return -1;
    // Measure first, then format straight into the area: a text is cut to
    // its first MSG_PRINTF_LIMIT - 1 characters, and no big stack buffer is
    // needed on a host with small thread stacks.
    va_list measure;
    va_copy(measure, args);
    int full = vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    if (full < 0) return -1;
    int32_t n = full < MSG_PRINTF_LIMIT - 1 ? full : MSG_PRINTF_LIMIT - 1;
    if (!make_room(area, n)) return -1;
    char *at = msg_text(area) + area->length;
    va_list write;
    va_copy(write, args);
    vsnprintf(at, static_cast<size_t>(n) + 1, format, write);
    va_end(write);
    // The result is appended as a string: a zero byte produced by the format
    // (a %c of 0) ends it, and the bytes after it are cleared again so that
    // everything past the text stays zero.
    size_t text = strlen(at);
    if (text < static_cast<size_t>(n)) memset(at + text, 0, static_cast<size_t>(n) - text);
    n = static_cast<int32_t>(text);
    area->length += n;
    return n;
}

int32_t msg_printf(MessageArea *area, const char *format, ...) {
    va_list args;
    va_start(args, format);
    int32_t n = msg_vprintf(area, format, args);
    va_end(args);
    return n;
}

int msg_report(MessageArea *area, const char *text, int with_errno) {
    if (!area) return 0;
    if (!text) text = "";
    if (with_errno) {
        int error = errno;
        msg_printf(area, "%s: %s", text, strerror(error));
    } else {
        msg_printf(area, "%s", text);
    }
    return 0;
}

int msg_reportf(MessageArea *area, int with_errno, const char *format, ...) {
    if (!area || !format) return 0;
    int error = errno;   // formatting must not change the errno reported
    char text[MSG_REPORTF_LIMIT];
    va_list args;
    va_start(args, format);
    int n = vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (n < 0) text[0] = '\0';
    errno = error;
    return msg_report(area, text, with_errno);
}

const char OUT_OF_MEMORY[] = "Out of memory";

int msg_out_of_memory(MessageArea *area) { return msg_report(area, OUT_OF_MEMORY, 0); }

PtrArray *msg_new_list(MessageArea *area) {
    PtrArray *list = parray_new_ptrs(0);
    if (!list) msg_out_of_memory(area);
    return list;
}

int status_printf(char *buffer, int size, const char *format, ...) {
    if (!buffer || size <= 0) return 0;
    if (!format) {
        buffer[0] = '\0';
        return 0;
    }
    va_list args;
    va_start(args, format);
    int n = vsnprintf(buffer, static_cast<size_t>(size), format, args);
    va_end(args);
    if (n < 0) {
        buffer[0] = '\0';
        return 0;
    }
    return n < size - 1 ? n : size - 1;
}
