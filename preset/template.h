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

int template_read(Preset *preset, MessageArea **area, const char *path);
int template_expand(const TemplateContext *context, const char *text, int32_t length,
                    MessageArea *output, int add_terminator);
int template_expand_notes(Preset *preset);
