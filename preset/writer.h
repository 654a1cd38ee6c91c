// Writer of the preset file format, to a stream or to a file saved safely
// through a temporary file that replaces the target.
//
// Every value line goes out between double quotes and ends with CR LF; the
// values of a preset are written in value_compare order, "List5" never.
// A failed write reports "Write error" with the system's text into the
// preset's message area and returns 0.
#pragma once
#include <stdio.h>

struct CharStream;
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
