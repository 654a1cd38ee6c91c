// Writer of the preset file format, to a stream or to a file saved safely
// through a temporary file that replaces the target.
//
// Every value line goes out between double quotes and ends with CR LF; the
// values of a preset are written in value_compare order, "List5" never.
// A failed write reports "Write error" with the system's text into the
// preset's message area and returns 0.
#pragma once
#include <stdint.h>
#include <stdio.h>

struct CharStream;
struct MessageArea;
struct Preset;
struct PresetValue;

// The preset's own values, no markers. A preset with a template path and
// variables first gets its Preset_Notes rebuilt from the template.
int preset_write_values(Preset *preset, CharStream *stream);
// "[Preset]" marker, the preset's own values, "[/Preset]" marker. A container
// is written with its own values too: callers that want one block per child
// (preset_save, copy) loop over the children themselves.
int preset_write_block(Preset *preset, CharStream *stream);
// preset_write_block onto a FILE. The FILE stays open whatever happens: the
// caller opened it and closes it (a merge job's output outlives one write).
int preset_write_file_block(Preset *preset, FILE *file);
int value_write(PresetValue *value, CharStream *stream);
// Writes one stored line: its content (the line without one leading quote and
// without its ending), preceded by a double quote when open_quote, followed
// by "\"\r\n" when close_quote and "\r\n" otherwise. Reports nothing: 1, or 0
// when a write failed (errno tells why).
int line_write(CharStream *stream, const char *line, int open_quote, int close_quote);
// Stores the preset's Repeat_Chain count as a value (in the first child of a
// container) when it differs from what the stored lines say.
int repeat_chain_sync(Preset *preset);
// Writes the preset to "<path>.tmp", flushes it to disk and moves it over
// path in one step, then makes path the preset's path. On any failure the
// file at path keeps its old content and the temporary file is removed.
int preset_save(Preset *preset, const char *path);

// ---- Outside text made safe for the format --------------------------------------
// A text that a host or a user gave (a setter's value, a frequency set's
// name, a template variable) is written between quotes as a line's value; it
// must read back as itself and as nothing else. These make it so.

// 1 when text can be the value of a one-line field as it is: it holds no CR,
// no LF and no double quote (each would end the line, and what followed
// would read as lines of its own: other settings, block markers).
int text_is_one_line(const char *text);
// Makes text one line's value in place: a CR or LF becomes a blank and a
// double quote an apostrophe (as the reader reads a quote inside notes).
// Returns text.
char *text_make_one_line(char *text);
// The same into a new text from safe_malloc (null when memory runs out).
char *text_one_line_copy(const char *text);
// msg_append of text made one line's value (what is appended, not what the
// area held before): the merge tool's lines built from a file's names and
// comments. As msg_append: the new length, or -1 when memory ran out.
int32_t text_append_one_line(MessageArea *area, const char *text);
// 1 when text, as the value of Preset_Notes, reads back as itself: it holds
// no double quote, and no physical line after the first begins with a known
// key and "=" (the reader would end the notes before that line and read it
// as the setting it names).
int notes_are_safe(const char *text);
// The notes as they read back, in a new text from safe_malloc (null when
// memory runs out): each double quote an apostrophe, and each physical line
// after the first that would read as a key line with one blank in front.
char *notes_safe_copy(const char *text);
