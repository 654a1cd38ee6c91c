// Files as a hostile user (or a broken disk) would hand them to the reader:
// each is either read soundly or refused with a message that says why.
#include <errno.h>
#include <string.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "freqpreset.h"
#include "test_support.h"

namespace {

// Builds one odd file per case in a temporary directory, opens it through a DocHandle and judges
// the outcome. A case with a message expects a refusal whose status begins with that text; a case
// without one hands the opened document to its check. A second test takes away a file's read
// permission and opens it where the mode bits take effect.
struct Hostile {
    const char *name;
    std::function<std::string(const TempDir &)> make;   // returns the path to open
    // For a refused file: how the message begins (a long line is reported
    // once for each piece), with %P standing for the path.
    // Null when the file must open; check then looks at what was read.
    const char *message;
    // Must be set when message is null, since it is then called without a test; refused cases
    // leave it empty.
    std::function<void(Document *)> check;
};

std::string blocks(int n) {
    std::string text;
    // Block i has amplitude i % 10, so the last of 100,000 blocks, number 99999, must read 9.
    for (int i = 0; i < n; i++) text += "\"[Preset]\"\r\n\"Out1_Amplitude=" + std::to_string(i % 10) + "\"\r\n\"[/Preset]\"\r\n";
    return text;
}

// Base presets D0 -> D1 -> ... -> D<n-1>; the last one sets the duty cycle.
std::string base_chain(const TempDir &dir, int n) {
    // With n = 200 the files run from D0 to D199, and only D199 carries the duty cycle. Reading 12
    // from main.txt therefore proves that the whole chain was followed.
    for (int i = 0; i < n; i++) {
        std::string next = i + 1 < n ? "Base_Preset=D" + std::to_string(i + 1) : "Duty_Cycle=12";
        dir.write("D" + std::to_string(i) + ".txt", preset_text({"PresetName=Deep", next.c_str()}));
    }
    return dir.write("main.txt", preset_text({"PresetName=Main", "Base_Preset=D0"}));
}

// The length 38 for the NUL case is spelled out because a plain literal would end at the NUL; the
// name then stops at "a", but the next line is still read. The long line has 10485760 x's against
// a limit of 2097152. In the unterminated case the amplitude stays 5, so the line without its
// closing quote has no effect.
TEST(HostileFiles, EachIsReadSoundlyOrRefusedWithAReason) {
    const Hostile cases[] = {
        {"NUL bytes inside a line", [](const TempDir &d) { return d.write("zero-byte.txt", std::string("\"PresetName=a\0b\"\r\n\"Out1_Amplitude=3\"\r\n", 38)); },
         nullptr, [](Document *doc) { EXPECT_STREQ(doc_name(doc), "a"); EXPECT_EQ(doc_amplitude(doc), 3); }},
        {"a 10 MB line", [](const TempDir &d) { return d.write("long.txt", "\"PresetName=" + std::string(10 << 20, 'x') + "\"\r\n"); },
         "line too long (length > 2097152) on line 0", nullptr},
        {"CR-only line ends", [](const TempDir &d) { return d.write("cr.txt", "\"PresetName=X\"\r\"Out1_Amplitude=3\"\r"); },
         nullptr, [](Document *doc) { EXPECT_EQ(std::string(doc_name(doc)).substr(0, 1), "X"); }},
        {"mixed line ends", [](const TempDir &d) { return d.write("mixed.txt", "\"PresetName=X\"\r\n\"Out1_Amplitude=3\"\n\"Duty_Cycle=20\"\r\n"); },
         nullptr, [](Document *doc) { EXPECT_EQ(doc_amplitude(doc), 3); EXPECT_EQ(doc_duty(doc), 20); }},
        {"invalid UTF-8", [](const TempDir &d) { return d.write("utf.txt", "\"PresetName=\xff\xfe\xc3\"\r\n\"Out1_Amplitude=3\"\r\n"); },
         nullptr, [](Document *doc) { EXPECT_STREQ(doc_name(doc), "\xff\xfe\xc3"); }},
        {"an unterminated quote at the end", [](const TempDir &d) { return d.write("quote.txt", "\"PresetName=X\"\r\n\"Out1_Amplitude=3"); },
         nullptr, [](Document *doc) { EXPECT_STREQ(doc_name(doc), "X"); EXPECT_EQ(doc_amplitude(doc), 5); }},
        {"100,000 blocks", [](const TempDir &d) { return d.write("many.txt", blocks(100000)); },
         nullptr, [](Document *doc) { EXPECT_EQ(doc_childrencount(doc), 100000); EXPECT_EQ(doc_amplitudeat(doc, 99999), 9); }},
        {"200 base presets deep", [](const TempDir &d) { return base_chain(d, 200); },
         nullptr, [](Document *doc) { EXPECT_EQ(doc_duty(doc), 12); }},
        {"base presets in a loop",
         [](const TempDir &d) {
             // L0 names L1 and L1 names L0, so opening must come to an end by itself. None of the
             // three files sets a duty cycle, and the document reports 50.
             d.write("L0.txt", preset_text({"PresetName=L0", "Base_Preset=L1"}));
             d.write("L1.txt", preset_text({"PresetName=L1", "Base_Preset=L0"}));
             return d.write("loop.txt", preset_text({"PresetName=Main", "Base_Preset=L0"}));
         },
         nullptr, [](Document *doc) { EXPECT_EQ(doc_duty(doc), 50); }},
        {"a directory", [](const TempDir &d) { return d.make_dir("adir"); },
         "Unable to open preset file %P: Is a directory", nullptr},
        {"an empty file", [](const TempDir &d) { return d.write("empty.txt", ""); },
         "Internal inconsistency in  file %P", nullptr},
        {"a missing file", [](const TempDir &d) { return d.file("missing.txt"); },
         "Unable to open preset file %P: No such file or directory", nullptr},
    };
    for (const Hostile &c : cases) {
        SCOPED_TRACE(c.name);
        // A new directory for each case keeps the files of one from being found by another. It is
        // declared before the handle, so the handle is destroyed first.
        TempDir dir;
        std::string path = c.make(dir);
        DocHandle h(dir.base_dir().c_str());
        int opened = h.open(path);
        if (c.message) {
            std::string expected = c.message;
            size_t at = expected.find("%P");
            // The path is known only at run time, so the placeholder is filled in here; one
            // replacement is enough, as no message has two.
            if (at != std::string::npos) expected.replace(at, 2, path);
            EXPECT_EQ(opened, 0);
            // Only as many characters as expected are compared, which lets further pieces of a
            // repeated message follow.
            EXPECT_EQ(std::string(h.status).substr(0, expected.size()), expected);
            EXPECT_EQ(doc_filename(h.doc), nullptr);
        } else {
            // Fatal, because the check would otherwise look at a document that was not opened.
            ASSERT_EQ(opened, 1) << h.status;
            c.check(h.doc);
        }
    }
}

// Root may read any file, so the refusal is shown as the user "nobody".
TEST(HostileFiles, UnreadableFileIsRefusedWithTheSystemsReason) {
    if (kOnWindows) GTEST_SKIP() << "Windows has no mode bit that makes a file unreadable";
    TempDir dir;
    // The directory must stay open to other users; otherwise the same EACCES would come from the
    // directory and say nothing about the file.
    set_mode(dir.path, 0755);
    std::string path = dir.write("secret.txt", preset_text({"PresetName=Secret"}));
    set_mode(path, 0);
    // The outcome is returned as a bool and any mismatch goes to stderr, leaving the assertions to
    // the code after the call. A negative result means the attempt could not be made, which skips
    // the test.
    int held = where_modes_hold([&] {
        DocHandle h;
        // The reason is taken from strerror, so the expectation follows the system's own wording.
        std::string expected = "Unable to open preset file " + path + ": " + strerror(EACCES);
        bool good = !h.open(path) && h.status == expected;
        if (!good) fprintf(stderr, "open said \"%s\"\n", h.status);
        return good;
    });
    if (held < 0) GTEST_SKIP() << "running as root and unable to become an unprivileged user";
    EXPECT_EQ(held, 1);
}

}  // namespace
