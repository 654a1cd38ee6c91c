// libFuzzer target: any bytes, pasted as preset text into a Document, must
// never crash the library. The input goes through the reader, the store, the
// frequency expansion and run time, the accessors, the writer (copy data),
// an edit with undo and redo, and a save.
#include <freqpreset.h>

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>

static void ignore_copy(void *user, const char *text) {
    size_t *total = static_cast<size_t *>(user);
    *total += strlen(text);
}

static std::string scratch_path() {
    static std::string path;
    if (path.empty()) {
        char pattern[] = "/tmp/fpfuzz-XXXXXX";
        const char *dir = mkdtemp(pattern);
        path = std::string(dir ? dir : "/tmp") + "/saved.txt";
    }
    return path;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::string text(reinterpret_cast<const char *>(data), size);   // stops at the first zero byte
    Document *doc = doc_new(nullptr);
    if (!doc) return 0;
    char status[256];
    if (doc_paste(doc, text.c_str(), -1, status, sizeof status, nullptr, 0)) {
        int n = doc_childrencount(doc);
        int sel[3] = {0, 1, n > 2 ? 2 : 0};
        char buffer[64];
        doc_runtime(doc);
        doc_runtimestr(doc, buffer);
        for (int i = 0; i < n && i < 4; i++) {
            doc_runtimestr_at(doc, buffer, i);
            doc_nameat(doc, i);
            doc_commentat(doc, i);
            doc_amplitude2at(doc, i);
        }
        doc_timechildren(doc, sel, n < 3 ? n : 3);
        size_t total = 0;
        doc_getcopydata(doc, sel, 2, ignore_copy, &total);
        doc_setamplitude(doc, 3.25, sel, n < 2 ? n : 2);
        doc_setrepeatchain(doc, 2, nullptr, 0);
        doc_move_down(doc, sel, 1);
        doc_undo(doc, nullptr, 0);
        doc_redo(doc);
        doc_saveas(doc, scratch_path().c_str(), status, sizeof status, nullptr, 0);
        NameEnumerator *e = doc_enum_names(doc);
        while (enum_next(e)) {
        }
        enum_free(e);
        doc_deletechildren(doc, sel, 1);
    }
    doc_free(doc);
    return 0;
}
