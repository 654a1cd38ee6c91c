// Reader of the preset file format: bytes of a file or pasted text become
// line lists (one per [Preset] block), through a CharStream.
#pragma once
#include <stddef.h>
#include <stdint.h>

struct CharStream;
struct MessageArea;
struct ObjMan;
struct PtrArray;

enum { READER_LINE_SIZE = 2097152 };

// Reads the next line into buffer; null at the end of input. too_long is set
// (and reported) when a line does not fit; counter counts LF characters read.
char *preset_read_line(char *buffer, int32_t size, CharStream *stream, MessageArea *messages,
                       int *too_long, const char *path, int32_t *counter);
// A line list (multi 0) or a list of line lists (multi 1); null on failure.
PtrArray *preset_parse(CharStream *stream, const char *path, MessageArea *messages, int *multi,
                       ObjMan *objman);
PtrArray *preset_read_file(const char *path, int *multi, ObjMan *objman);
const char *name_from_path(const char *path, ObjMan *objman);
// Frees a result of preset_parse (the lists, not the pooled lines).
void preset_free_lines(PtrArray *lines, int multi);
