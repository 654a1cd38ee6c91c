// Templates: a preset's Preset_Notes rebuilt from a template file with $(name)
// references replaced by the texts of its variables.
#pragma once
#include <stdint.h>

struct HashTable;
struct MessageArea;
struct Preset;

struct TemplateContext {
    HashTable *variables;
    const char *open;    // "$("
    char close;          // ')'
};

enum { TEMPLATE_PIECE_SIZE = 10240, TEMPLATE_NAME_LIMIT = 1022 };

// Appends the text of the file at path to *area (made when null). A null or
// empty path reads nothing, makes no area and succeeds. 1, or 0 after a report
// into the preset's message area.
int template_read(Preset *preset, MessageArea **area, const char *path);
// Appends text[0 .. length) to output with every reference (open, a name of
// at most TEMPLATE_NAME_LIMIT characters, close) replaced by its variable's
// text, or by nothing for an unknown name; an open without a close, or with a
// longer name, stays as it is. add_terminator appends one zero byte (counted
// in the area's length). 1, or 0 when an append failed.
int template_expand(const TemplateContext *context, const char *text, int32_t length,
                    MessageArea *output, int add_terminator);
// Sets the variable name of the preset's variables to text, which the table
// keeps whatever becomes of the caller's text (a table that only borrows its
// values gets a pooled copy). 1, or 0 without variables or after "Out of memory".
int template_set_variable(Preset *preset, const char *name, const char *text);
// Replaces the preset's own Preset_Notes by one line made from its template,
// offering the current notes to it as the variable "Preset_Notes" (left in
// the variables for the next write). The variables should be a table that
// copies its values (hash_new_strvals). Does not set the changed flag. 1 or 0.
int template_expand_notes(Preset *preset);
