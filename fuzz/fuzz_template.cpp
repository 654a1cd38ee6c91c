// libFuzzer target: notes templates as a user can feed them. The input gives
// a template file, the template variables and a preset's notes; the preset is
// written, which expands the template into its notes. Beside never crashing,
// a text without a reference must come out of the expansion unchanged.
#include <fuzzer/FuzzedDataProvider.h>

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>

#include "core/hash.h"
#include "core/msg.h"
#include "core/parray.h"
#include "core/stream.h"
#include "preset/objman.h"
#include "preset/preset.h"
#include "preset/template.h"
#include "preset/writer.h"
#include "fuzz_support.h"

namespace {

std::string template_file() { return fuzz_scratch_dir("fptemplate") + "/notes.tpl"; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    FuzzedDataProvider in(data, size);
    const std::string path = template_file();
    std::string text = in.ConsumeRandomLengthString(8192);
    fuzz_write_file(path, text);

    HashTable *variables = hash_new_strvals(0);
    if (!variables) abort();
    hash_put(variables, "template", path.c_str());
    int count = in.ConsumeIntegralInRange<int>(0, 6);
    for (int i = 0; i < count; i++) {
        std::string name = in.ConsumeRandomLengthString(32);
        std::string value = in.ConsumeRandomLengthString(256);
        hash_put(variables, name.c_str(), value.c_str());
    }

    // The expansion alone: a text without "$(" is copied as it is.
    TemplateContext context = {variables, "$(", ')'};
    MessageArea *out = msg_new();
    if (!out) abort();
    if (template_expand(&context, text.data(), (int32_t)text.size(), out, 0) &&
        text.find("$(") == std::string::npos &&
        std::string(msg_text(out), (size_t)out->length) != text) {
        fprintf(stderr, "a text without references changed in the expansion\n");
        abort();
    }
    msg_free(out);

    // A preset with notes, written: the template takes the notes' place.
    ObjMan *objman = preset_objman_new();
    if (!objman) abort();
    std::string notes = "\"Preset_Notes=" + in.ConsumeRemainingBytesAsString() + "\"\r\n";
    PtrArray *lines = parray_new_ptrs(0);
    parray_add(lines, objman_intern(objman, "\"PresetName=T\"\r\n"));
    parray_add(lines, objman_intern(objman, notes.c_str()));
    Preset *preset = preset_new(lines, "", nullptr, 0, objman, nullptr);
    if (preset) {
        preset_adopt_lines(preset);
        preset_set_variables(preset, variables);
        MessageArea *written = msg_new();
        CharStream *stream = stream_on_memory(written);
        if (stream) {
            preset_write_block(preset, stream);
            preset_write_block(preset, stream);   // again, with the notes variable now set
        }
        stream_free(stream);
        msg_free(written);
    } else {
        parray_free(lines);
    }
    objman_free(objman);
    hash_free(variables);
    return 0;
}
