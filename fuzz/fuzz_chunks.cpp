// libFuzzer target: a file is read a chunk at a time, and must give exactly
// what its whole text gives read in place. The input's first bytes choose
// where in the rest the first chunk ends (a padding line before it) and how
// often the rest repeats, so that every kind of line meets a boundary;
// any difference in the lines, the blocks, the result or the messages stops
// the run.
#include <fuzzer/FuzzedDataProvider.h>

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "core/msg.h"
#include "core/parray.h"
#include "fuzz_support.h"
#include "preset/objman.h"
#include "preset/reader.h"

namespace {

struct Read {
    bool ok = false;
    int multi = 0;
    std::vector<std::vector<std::string>> blocks;
    std::string messages;
};

std::vector<std::string> lines_of(PtrArray *list) {
    std::vector<std::string> out;
    for (int32_t i = 0; i < parray_count(list); i++) out.push_back(static_cast<const char *>(parray_get(list, i)));
    return out;
}

// Each read in an ObjMan of its own, so that neither sees what the other
// pooled or noted.
Read read(const std::string &path, const std::string *text) {
    Read r;
    ObjMan *objman = preset_objman_new();
    if (!objman) abort();
    MessageArea *messages = objman_messages(objman);
    PtrArray *result = text ? preset_parse_text(text->data(), text->size(), path.c_str(), messages, &r.multi, objman)
                            : preset_read_file(path.c_str(), &r.multi, objman);
    r.ok = result != nullptr;
    if (result && r.multi) {
        for (int32_t i = 0; i < parray_count(result); i++)
            r.blocks.push_back(lines_of(static_cast<PtrArray *>(parray_get(result, i))));
    } else if (result) {
        r.blocks.push_back(lines_of(result));
    }
    r.messages = msg_text(messages);
    preset_free_lines(result, r.multi);
    objman_set_bulk(objman, 0);   // the file's read may have started it
    objman_free(objman);
    return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    FuzzedDataProvider in(data, size);
    uint16_t where = in.ConsumeIntegral<uint16_t>();
    int copies = in.ConsumeIntegralInRange<int>(1, 3);
    std::string body = in.ConsumeRemainingBytesAsString();
    // The first chunk ends inside the body's first copy.
    size_t before = body.empty() ? 0 : where % (body.size() < 4000 ? body.size() + 1 : 4001);
    // The padding line ends `before` bytes ahead of the first chunk's end.
    std::string text = "\"[Preset]\"\r\n\"Padding=";
    text += std::string(READER_CHUNK - before - text.size() - 3, 'p');
    text += "\"\r\n";
    for (int i = 0; i < copies; i++) text += body;
    const std::string path = fuzz_scratch_dir("fpchunks") + "/chunks.txt";
    fuzz_write_file(path, text);
    Read from_file = read(path, nullptr), in_place = read(path, &text);
    if (from_file.ok != in_place.ok || from_file.multi != in_place.multi || from_file.blocks != in_place.blocks ||
        from_file.messages != in_place.messages)
        abort();
    return 0;
}
