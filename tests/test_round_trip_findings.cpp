// Files on which saving and reopening once changed the copy data (found by
// the session fuzzer; each is also a seed of its corpus): the copy of the
// reopened file is the copy of the file as it was opened.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "freqpreset.h"
#include "test_support.h"

namespace {

void keep(void *user, const char *text) { *static_cast<std::string *>(user) = text; }

std::string copy_all(Document *doc) {
    int n = doc_childrencount(doc);
    std::vector<int> all(n > 0 ? n : 1, 0);
    for (int i = 0; i < n; i++) all[i] = i;
    std::string text;
    EXPECT_EQ(doc_getcopydata(doc, all.data(), (int)all.size(), keep, &text), 1);
    return text;
}

TEST(RoundTripFindings, SavingAndReopeningKeepsTheCopyData) {
    const std::string cases[] = {
        // A CR, "=", a NUL and a quote: the line kept is "\r=", whose CR was
        // once taken for its line end and dropped.
        std::string("\r=\0\"", 4),
        // A later notes line that began with a known key read back as that key.
        "\nPreset_Notes=Loaded_Programs=\n",
        "\"Preset_Notes=a\r\nOut1_Amplitude=9\"\r\n\"Out1_Amplitude=3\"\r\n",
    };
    TempDir dir;
    for (const std::string &text : cases) {
        SCOPED_TRACE(text);
        DocHandle h;
        ASSERT_EQ(h.open(dir.write("a.txt", text)), 1) << h.status;
        // A host's first look stores the derived names and settles the
        // repeat count, which a save then writes.
        h.names();
        doc_repeatchain(h.doc);
        const std::string saved = dir.file("saved.txt");
        ASSERT_EQ(doc_saveas(h.doc, saved.c_str(), h.status, sizeof h.status, nullptr, 0), 1) << h.status;
        const std::string before = copy_all(h.doc);
        DocHandle again;
        ASSERT_EQ(again.open(saved), 1) << again.status;
        EXPECT_EQ(copy_all(again.doc), before);
    }
}

}  // namespace
