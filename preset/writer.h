// Writer of the preset file format, to a stream or to a file saved safely
// through a temporary file that replaces the target.
#pragma once
#include <stdio.h>

struct CharStream;
struct Preset;
struct PresetValue;

int preset_write_values(Preset *preset, CharStream *stream);
int preset_write_block(Preset *preset, CharStream *stream);
int preset_write_file_block(Preset *preset, FILE *file);
int value_write(PresetValue *value, CharStream *stream);
int line_write(CharStream *stream, const char *line, int open_quote, int close_quote);
int repeat_chain_sync(Preset *preset);
int preset_save(Preset *preset, const char *path);
