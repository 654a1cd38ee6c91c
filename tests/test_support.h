// Helpers shared by the tests: a private temporary directory, whole-file
// reads, the fixtures of tests/data, preset text from Key=Value lines, and a
// Document handle for the tests of the public interface.
#pragma once
#include <dirent.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "freqpreset.h"

// A fresh directory under /tmp, removed with everything in it (read-only
// files included) when the test is done.
struct TempDir {
    std::string path;   // without a trailing separator

    TempDir() {
        char pattern[] = "/tmp/fptest-XXXXXX";
        const char *made = mkdtemp(pattern);
        path = made ? made : "";
    }
    ~TempDir() {
        if (path.empty()) return;
        std::string command = "chmod -R u+w '" + path + "' 2>/dev/null; rm -rf '" + path + "'";
        if (system(command.c_str()) != 0) { /* best effort */ }
    }
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;

    std::string file(const std::string &name) const { return path + "/" + name; }
    // The directory as a directory of base presets, which ends with its separator.
    std::string base_dir() const { return path + "/"; }
    // Writes bytes to name in the directory and returns the file's path.
    std::string write(const std::string &name, const std::string &bytes) const {
        std::string full = file(name);
        FILE *f = fopen(full.c_str(), "wb");
        if (f) {
            fwrite(bytes.data(), 1, bytes.size(), f);
            fclose(f);
        }
        return full;
    }
};

// The names in a directory, sorted, without "." and "..".
inline std::vector<std::string> dir_entries(const std::string &dir) {
    std::vector<std::string> names;
    if (DIR *d = opendir(dir.c_str())) {
        while (dirent *e = readdir(d))
            if (strcmp(e->d_name, ".") && strcmp(e->d_name, "..")) names.push_back(e->d_name);
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

inline std::string read_file(const std::string &path) {
    std::string out;
    FILE *f = fopen(path.c_str(), "rb");
    if (!f) return out;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, f)) > 0) out.append(buffer, n);
    fclose(f);
    return out;
}

// Runs check where file modes hold: in this process, or, when it runs as root
// (which may write and read any file), in a child process turned into the
// unprivileged user "nobody" (65534). check says whether what it looked at
// held, and reports on stderr why not. The result is 1 when it held, 0 when
// it did not, -1 when root could not change its user.
inline int where_modes_hold(const std::function<bool()> &check) {
    if (geteuid() != 0) return check() ? 1 : 0;
    fflush(nullptr);
    pid_t child = fork();
    if (child < 0) return -1;
    if (child == 0) {
        if (setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
        _exit(check() ? 0 : 1);
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return 0;
    return WEXITSTATUS(status) == 0 ? 1 : WEXITSTATUS(status) == 2 ? -1 : 0;
}

// The path of a fixture file in tests/data.
inline std::string data_path(const std::string &name) { return std::string(FP_TEST_DATA) + "/" + name; }

// Preset text from Key=Value lines: each quoted and ended with CR LF.
inline std::string preset_text(std::initializer_list<const char *> lines) {
    std::string out;
    for (const char *line : lines) out += std::string("\"") + line + "\"\r\n";
    return out;
}

// A chain: one [Preset] block per child.
inline std::string chain_text(std::initializer_list<std::initializer_list<const char *>> blocks) {
    std::string out;
    for (const auto &block : blocks) out += "\"[Preset]\"\r\n" + preset_text(block) + "\"[/Preset]\"\r\n";
    return out;
}

// The names doc_enum_names yields, blank-separated, as a host fills its list.
inline std::string doc_names(Document *doc) {
    std::string all;
    NameEnumerator *e = doc_enum_names(doc);
    for (const char *name; (name = enum_next(e));) all += (all.empty() ? "" : " ") + std::string(name);
    enum_free(e);
    return all;
}

// What doc_appstate reports for the current Snapshot.
struct AppStateView {
    int edited = -1, selcount = -1, index = -2, redo = -1;
    std::vector<int> list;
};

inline AppStateView appstate(Document *doc) {
    AppStateView v;
    const int *ix = doc_appstate(doc, &v.edited, &v.selcount, &v.index, &v.redo);
    if (ix) v.list.assign(ix, ix + v.selcount);
    return v;
}

// A Document with a StatusBuffer of its own, which the calls that take one
// are given (written only on failure, so it holds the last failure's text).
struct DocHandle {
    Document *doc;
    char status[2048] = "";
    explicit DocHandle(const char *base_dir = nullptr) : doc(doc_new(base_dir)) {}
    ~DocHandle() { doc_free(doc); }
    DocHandle(const DocHandle &) = delete;
    DocHandle &operator=(const DocHandle &) = delete;
    int open(const std::string &path) {
        return doc_openfile(doc, path.c_str(), status, sizeof status, nullptr, 0);
    }
    std::string names() const { return doc_names(doc); }
};
