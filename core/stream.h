// CharStream: six operations and user data over a FILE or a MessageArea.
// The reader and the writer of presets only ever see this table.
#pragma once
#include <stdarg.h>
#include <stddef.h>
#include <stdio.h>
#include "core/msg.h"

struct CharStream {
    int (*vprintf)(void *user, const char *format, va_list args);
    char *(*gets)(char *buffer, int size, void *user);
    int (*getc)(void *user);
    int (*ungetc)(int c, void *user);
    long (*write)(const void *bytes, size_t count, void *user);
    int (*seek)(void *user, long offset, int whence);
    void *user;   // the FILE or the MessageArea, not owned
};

CharStream *stream_on_file(FILE *file);
CharStream *stream_on_memory(MessageArea *area);
void stream_free(CharStream *stream);

int stream_printf(CharStream *stream, const char *format, ...) FP_PRINTF(2, 3);
char *stream_gets(char *buffer, int size, CharStream *stream);
int stream_getc(CharStream *stream);
int stream_ungetc(int c, CharStream *stream);
long stream_write(const void *bytes, size_t count, CharStream *stream);
int stream_seek(CharStream *stream, long offset, int whence);
