// Reader of the preset file format: bytes of a file or pasted text become
// line lists (one per [Preset] block), through a CharStream.
#pragma once
#include <stddef.h>
#include <stdint.h>

struct CharStream;
struct MessageArea;
struct ObjMan;
struct PtrArray;

// A file is read READER_CHUNK bytes at a time into a window that is used
// again (the parse is that of its whole text).
enum { READER_LINE_SIZE = 2097152, READER_CHUNK = 262144 };

// Reads the next line into buffer; null at the end of input (a last line with
// neither a line end nor a closing quote is dropped). too_long is set (and
// reported) when a line does not fit in size - 2 bytes; counter counts the
// LF characters read, so a physical line given back to the stream (the
// known-key line that ends unclosed notes) has its LF counted again when it
// is read again.
char *preset_read_line(char *buffer, int32_t size, CharStream *stream, MessageArea *messages,
                       int *too_long, const char *path, int32_t *counter);
// A line list (multi 0) or a list of line lists (multi 1); null on failure,
// with the reason appended to messages. Every list of a result holds at least
// one line: a dropped block (only notes or unknown keys) leaves no entry.
PtrArray *preset_parse(CharStream *stream, const char *path, MessageArea *messages, int *multi,
                       ObjMan *objman);
// preset_parse over length bytes of text in memory, read in place (the text
// is not copied and not changed).
PtrArray *preset_parse_text(const char *text, size_t length, const char *path, MessageArea *messages,
                            int *multi, ObjMan *objman);
// preset_parse of the file at path. A file of OBJMAN_BULK_BYTES or more switches its
// ObjMan to bulk mode (objman_set_bulk) and leaves it on, success or not, for
// the build of the presets that follows: the caller ends it.
PtrArray *preset_read_file(const char *path, int *multi, ObjMan *objman);
const char *name_from_path(const char *path, ObjMan *objman);
// Frees a result of preset_parse (the lists, not the pooled lines).
void preset_free_lines(PtrArray *lines, int multi);
