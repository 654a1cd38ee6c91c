// Templates for generated notes.
#include "preset/template.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>

#include "core/hash.h"
#include "core/mem.h"
#include "core/msg.h"
#include "core/parray.h"
#include "core/platform.h"
#include "core/scope.h"
#include "preset/keys.h"
#include "preset/objman.h"
#include "preset/preset.h"

namespace {


int out_of_memory(Preset *preset) { return msg_out_of_memory(preset->messages); }

// Position of the next reference's open text at or after from, and the
// position of its close; 0 when the rest of the text holds none.
int find_reference(const TemplateContext *context, const char *text, int32_t length, int32_t from,
                   int32_t *open_at, int32_t *close_at) {
    size_t open_length = strlen(context->open);
    for (int32_t i = from; i + (int32_t)open_length < length; i++) {
        if (memcmp(text + i, context->open, open_length) != 0) continue;
        int32_t name = i + (int32_t)open_length;
        // The close is looked for no further than a name may reach, which
        // keeps a text full of unclosed opens linear.
        int32_t limit = length - name;
        if (limit > TEMPLATE_NAME_LIMIT + 1) limit = TEMPLATE_NAME_LIMIT + 1;
        const void *close = memchr(text + name, context->close, (size_t)limit);
        if (!close) {
            if (limit < TEMPLATE_NAME_LIMIT + 1) return 0;   // no close anywhere after
            i = name - 1;                                    // name too long: go on after the open
            continue;
        }
        *open_at = i;
        *close_at = (int32_t)((const char *)close - text);
        return 1;
    }
    return 0;
}

int append(MessageArea *output, const char *bytes, int32_t n) {
    return msg_append_bytes(output, bytes, n) >= 0;
}

}  // namespace

int template_set_variable(Preset *preset, const char *name, const char *text) {
    HashTable *variables = preset->variables;
    if (!variables) return 0;
    const char *value = text;
    if (!variables->copy_values) {
        // A table that borrows its values gets a copy that lives with the document.
        value = objman_intern(preset->objman, text);
        if (!value) return 0;
    }
    intptr_t old = hash_put(variables, name, value);
    if (old == -1) return out_of_memory(preset);
    // A copying table that does not free what it replaces hands its copy back.
    if (old && variables->copy_values && !variables->free_values) safe_free((void *)old);
    return 1;
}

int template_read(Preset *preset, MessageArea **area, const char *path) {
    if (!path || !*path) return 1;
    if (!*area) {
        *area = msg_new();
        if (!*area) return out_of_memory(preset);
    }
    FILE *file = plat_fopen(path, "rb");
    if (!file) {
        msg_reportf(preset->messages, 0, "Unable to open template file %s", path);
        return 0;
    }
    FP_DEFER(fclose(file));
    char piece[TEMPLATE_PIECE_SIZE];
    while (fgets(piece, (int)sizeof(piece), file)) {
        if (msg_printf(*area, "%s", piece) < 0) return out_of_memory(preset);
    }
    if (ferror(file)) {
        msg_report(preset->messages, "Error reading template", 1);
        return 0;
    }
    return 1;
}

int template_expand(const TemplateContext *context, const char *text, int32_t length,
                    MessageArea *output, int add_terminator) {
    int32_t position = 0;
    int32_t open_at = 0;
    int32_t close_at = 0;
    size_t open_length = strlen(context->open);
    while (find_reference(context, text, length, position, &open_at, &close_at)) {
        if (!append(output, text + position, open_at - position)) return 0;
        char name[TEMPLATE_NAME_LIMIT + 1];
        int32_t name_at = open_at + (int32_t)open_length;
        int32_t name_length = close_at - name_at;
        memcpy(name, text + name_at, (size_t)name_length);
        name[name_length] = 0;
        const char *value = context->variables ? (const char *)hash_get(context->variables, name) : nullptr;
        if (value && !append(output, value, (int32_t)strlen(value))) return 0;
        position = close_at + 1;
    }
    if (!append(output, text + position, length - position)) return 0;
    if (add_terminator && !append(output, "", 1)) return 0;
    return 1;
}

int template_expand_notes(Preset *preset) {
    if (!preset->variables) return 0;
    PresetValue *notes = preset_find(preset, NOTES_KEY, 0);

    MessageArea *text = nullptr;
    FP_DEFER(msg_free(text));
    if (!template_read(preset, &text, preset->template_path) || !text) return 0;

    // Notes may be long: the buffer is a heap one, with room for all of them.
    size_t size = value_texts_size(notes);
    char *buffer = (char *)safe_malloc(size);
    if (!buffer) return out_of_memory(preset);
    FP_DEFER(safe_free(buffer));
    buffer[0] = 0;
    if (notes) value_texts(notes, buffer, buffer + size, 0);
    if (!template_set_variable(preset, NOTES_KEY, buffer)) return 0;

    TemplateContext context = {preset->variables, "$(", ')'};
    MessageArea *output = msg_new();
    if (!output) return out_of_memory(preset);
    FP_DEFER(msg_free(output));
    if (msg_append(output, "\"Preset_Notes=") < 0 ||
        !template_expand(&context, msg_text(text), text->length, output, 0) ||
        msg_append(output, "\"\r\n") < 0)
        return out_of_memory(preset);

    // A fresh value takes the place of the old one, which may be shared with
    // what was built before; the old one stays registered.
    const char *line = objman_intern(preset->objman, msg_text(output));
    const char *key = notes ? notes->key : objman_intern(preset->objman, NOTES_KEY);
    if (!line || !key) return 0;
    PresetValue *value = value_new(key, preset);
    if (!value) return 0;
    if (parray_add(value->lines, line) < 0) return out_of_memory(preset);
    if (hash_put(preset->values, key, value) == -1) return out_of_memory(preset);
    return 1;
}
