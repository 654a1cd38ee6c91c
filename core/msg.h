// MessageArea: growable zero-terminated text into which code at any depth
// writes what went wrong; also the in-memory file behind a memory stream.
// StatusBuffer helpers write a caller's (buffer, size) pair.
#pragma once
#include <stdarg.h>
#include <stdint.h>

struct PtrArray;

#if defined(__MINGW32__)
// MinGW builds use its C99 printf (%jd, %zu), not the old system one.
#define FP_PRINTF(f, a) __attribute__((format(gnu_printf, f, a)))
#elif defined(__GNUC__)
#define FP_PRINTF(f, a) __attribute__((format(printf, f, a)))
#else
#define FP_PRINTF(f, a)
#endif

struct MessageArea {
    PtrArray *buffer;   // byte-mode, element size 1; its count is the usable size
    int32_t length;     // text bytes
    int32_t position;   // read position of a memory stream
};

enum { MSG_PRINTF_LIMIT = 102400, MSG_REPORTF_LIMIT = 8192 };

MessageArea *msg_new(void);
void msg_free(MessageArea *area);                  // null allowed
char *msg_clear(MessageArea *area);
// Drops what was written after the first length bytes (a length at or past
// the end changes nothing); the text, as msg_text gives it.
char *msg_cut(MessageArea *area, int32_t length);
char *msg_text(MessageArea *area);
int32_t msg_append(MessageArea *area, const char *text);
int32_t msg_append_bytes(MessageArea *area, const void *bytes, int32_t n);
// Formats straight into the area, so no argument may point into the area's
// own text (growth may move it). A text is cut to MSG_PRINTF_LIMIT - 1 characters.
int32_t msg_printf(MessageArea *area, const char *format, ...) FP_PRINTF(2, 3);
int32_t msg_vprintf(MessageArea *area, const char *format, va_list args);
int msg_report(MessageArea *area, const char *text, int with_errno);
int msg_reportf(MessageArea *area, int with_errno, const char *format, ...) FP_PRINTF(3, 4);
// Records "Out of memory", the one text every exhausted allocation gives; 0.
int msg_out_of_memory(MessageArea *area);
extern const char OUT_OF_MEMORY[];   // "Out of memory", for a status or a job's report
PtrArray *msg_new_list(MessageArea *area);
int status_printf(char *buffer, int size, const char *format, ...) FP_PRINTF(3, 4);
