// Small helpers for the Document tests: a private temporary directory and
// whole-file reads and writes.
#pragma once
#include <stdio.h>
#include <stdlib.h>
#include <string>

#include "freqpreset.h"

class DocTempDir {
public:
    DocTempDir() {
        // mkdtemp replaces the X's in place, so this must be a writable array and not a pointer to
        // a literal.
        char pattern[] = "/tmp/fpdoc-XXXXXX";
        const char *made = mkdtemp(pattern);
        path_ = made ? made : "/tmp";
    }
    ~DocTempDir() {
        std::string command = "rm -rf '" + path_ + "'";
        if (system(command.c_str()) != 0) { /* best effort */ }
    }
    std::string file(const std::string &name) const { return path_ + "/" + name; }
    std::string write(const std::string &name, const std::string &content) const {
        std::string p = file(name);
        // Binary mode keeps CR LF and zero bytes exactly as given on every platform. The path is
        // returned even when the open fails, so a caller notices that only when it uses the file.
        FILE *f = fopen(p.c_str(), "wb");
        if (f) {
            fwrite(content.data(), 1, content.size(), f);
            fclose(f);
        }
        return p;
    }

private:
    std::string path_;
};

// A file that cannot be opened and an empty file both give an empty string, so a test that must
// tell them apart needs another check.
inline std::string doc_read_file(const std::string &path) {
    std::string out;
    FILE *f = fopen(path.c_str(), "rb");
    if (!f) return out;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, f)) > 0) out.append(buffer, n);
    fclose(f);
    return out;
}

// Preset text from Key=Value lines: each quoted and ended with CR LF.
inline std::string preset_text(std::initializer_list<const char *> lines) {
    std::string out;
    // The line A=1 becomes "A=1" in quotes followed by CR LF. Quotes inside a line are not
    // escaped.
    for (const char *line : lines) out += std::string("\"") + line + "\"\r\n";
    return out;
}

// A chain: one [Preset] block per child.
inline std::string chain_text(std::initializer_list<std::initializer_list<const char *>> blocks) {
    std::string out;
    for (const auto &block : blocks) out += "\"[Preset]\"\r\n" + preset_text(block) + "\"[/Preset]\"\r\n";
    return out;
}

// Owns its Document and frees it at scope end, even when a test returns early. Copying is deleted
// because two handles would free the same document.
struct DocHandle {
    Document *doc;
    explicit DocHandle(const char *base_dir = nullptr) : doc(doc_new(base_dir)) {}
    ~DocHandle() { doc_free(doc); }
    DocHandle(const DocHandle &) = delete;
    DocHandle &operator=(const DocHandle &) = delete;
    int open(const std::string &path, std::string *status = nullptr) {
        // Starts empty so that status receives a valid string even if the call writes nothing. It
        // is copied on success and on failure alike.
        char buffer[2048] = "";
        int ok = doc_openfile(doc, path.c_str(), buffer, sizeof buffer, nullptr, 0);
        if (status) *status = buffer;
        return ok;
    }
};
