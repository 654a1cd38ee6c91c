// libFuzzer target: base presets as a user can feed them. The input makes a
// preset file and up to six base preset files in the base folder, each of
// which may name another (or itself) as its base: deep chains, loops, chains
// of several blocks, missing and unreadable bases. Every getter of every
// field is read through the inheritance, for the preset and each child, and
// run times are computed; nothing may crash, hang or leak.
#include <fuzzer/FuzzedDataProvider.h>
#include <freqpreset.h>

#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "fuzz_support.h"

namespace {

std::string folder() { return fuzz_scratch_dir("fpbase"); }

void write_file(const std::string &path, const std::string &bytes) { fuzz_write_file(path, bytes); }

size_t g_sink;
void use(int v) { g_sink += (size_t)v; }
void use(double v) { g_sink += isnan(v) ? 1 : 0; }
void use(const char *v) { g_sink += v ? strlen(v) : 0; }

struct Field {
    void (*get)(Document *);
    void (*at)(Document *, int);
};
#define FP_FIELD(getter, at_getter, children_getter, setter, key, kind, def, special) \
    {[](Document *d) { use(getter(d)); }, [](Document *d, int i) { use(at_getter(d, i)); }},
const Field FIELDS[] = {
#include "doc/field_table.def"
};
#undef FP_FIELD

enum { BASES = 6 };

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    FuzzedDataProvider in(data, size);
    const std::string dir = folder() + "/";
    for (int i = 0; i < BASES; i++) {
        std::string text;
        // Most bases name another one, so that chains and loops form.
        if (in.ConsumeIntegralInRange<int>(0, 3) != 0)
            text += "\"Base_Preset=B" + std::to_string(in.ConsumeIntegralInRange<int>(0, BASES)) + "\"\r\n";
        text += in.ConsumeRandomLengthString(512);
        write_file(dir + "B" + std::to_string(i) + ".txt", text);
    }
    std::string main_text;
    if (in.ConsumeBool()) main_text += "\"Base_Preset=B" + std::to_string(in.ConsumeIntegralInRange<int>(0, BASES - 1)) + "\"\r\n";
    main_text += in.ConsumeRemainingBytesAsString();
    const std::string path = dir + "main.txt";
    write_file(path, main_text);

    Document *doc = doc_new(dir.c_str());
    if (!doc) abort();
    char status[256];
    if (doc_openfile(doc, path.c_str(), status, sizeof status, nullptr, 0)) {
        int n = doc_childrencount(doc);
        for (const Field &f : FIELDS) {
            f.get(doc);
            for (int i = 0; i < n && i < 4; i++) f.at(doc, i);
        }
        char buffer[64];
        use(doc_runtime(doc));
        doc_runtimestr(doc, buffer);
        for (int i = 0; i < n && i < 4; i++) doc_runtimestr_at(doc, buffer, i);
    }
    doc_free(doc);
    return 0;
}
