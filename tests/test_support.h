// Helpers shared by the tests: a private temporary directory, whole-file
// reads, the fixtures of tests/data, a fixed random generator, preset text
// from Key=Value lines, a Document handle for the tests of the public
// interface, and a locale whose decimal point is a comma. What differs
// between Linux and Windows in the tests is kept here.
#pragma once
#include <locale.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#ifndef _WIN32
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <random>
#include <string>
#include <system_error>
#include <vector>

#include "freqpreset.h"

// The one place where the tests know which platform they run on: a few
// behaviours of Windows itself (it will not replace a file that is held open
// or read-only; paths end at MAX_PATH) are expected there and nowhere else.
#ifdef _WIN32
constexpr bool kOnWindows = true;
constexpr char kNativeSeparator = '\\';
#else
constexpr bool kOnWindows = false;
constexpr char kNativeSeparator = '/';
#endif

// A fresh directory in the system's temporary folder, removed with
// everything in it (read-only files included) when the test is done.
struct TempDir {
    std::string path;   // without a trailing separator

    TempDir() {
        namespace fs = std::filesystem;
        std::error_code ec;
        fs::path base = fs::temp_directory_path(ec);
        if (ec) return;
        static unsigned serial = 0;
        std::random_device seed;
        for (int attempt = 0; attempt < 100; attempt++) {
            fs::path candidate = base / ("fptest-" + std::to_string(seed()) + "-" + std::to_string(++serial));
            if (fs::create_directory(candidate, ec)) {
                path = candidate.string();
                return;
            }
        }
    }
    ~TempDir() {
        if (path.empty()) return;
        namespace fs = std::filesystem;
        std::error_code ec;
        for (auto it = fs::recursive_directory_iterator(path, ec); !ec && it != fs::recursive_directory_iterator();
             it.increment(ec))
            fs::permissions(it->path(), fs::perms::owner_write, fs::perm_options::add, ec);
        fs::remove_all(path, ec);
    }
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;

    std::string file(const std::string &name) const { return path + "/" + name; }
    // The directory as a directory of base presets, which ends with its separator.
    std::string base_dir() const { return path + "/"; }
    // The same written the platform's own way: on Windows with a drive
    // letter and backslashes only ("C:\\...\\fptest-1\\").
    std::string native_base_dir() const {
        std::string native = std::filesystem::absolute(path).make_preferred().string();
        return native + kNativeSeparator;
    }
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
    // Makes the folder name in the directory and returns its path.
    std::string make_dir(const std::string &name) const {
        std::error_code ec;
        std::filesystem::create_directory(file(name), ec);
        return file(name);
    }
};

// Takes the write permission away (on Windows: the read-only attribute).
inline bool make_read_only(const std::string &path) {
    std::error_code ec;
    std::filesystem::permissions(path, std::filesystem::perms::owner_write | std::filesystem::perms::group_write | std::filesystem::perms::others_write, std::filesystem::perm_options::remove, ec);
    return !ec;
}

// The names in a folder, sorted.
// Whether text is one or more of reports, one after the other (a failure
// met by several layers is reported by each, with no separator).
inline bool made_of(const std::string &text, const std::vector<std::string> &reports) {
    if (text.empty()) return false;
    for (size_t at = 0; at < text.size();) {
        size_t before = at;
        for (const std::string &r : reports) {
            if (!r.empty() && text.compare(at, r.size(), r) == 0) {
                at += r.size();
                break;
            }
        }
        if (at == before) return false;
    }
    return true;
}

inline std::vector<std::string> dir_entries(const std::string &dir) {
    std::vector<std::string> names;
    std::error_code ec;
    for (auto it = std::filesystem::directory_iterator(dir, ec); !ec && it != std::filesystem::directory_iterator();
         it.increment(ec))
        names.push_back(it->path().filename().string());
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

// What write puts into a FILE stream, read back (through a file in a private
// directory: memory streams are not to be had everywhere).
template <typename Write>
std::string capture_stream(Write write) {
    TempDir dir;
    std::string path = dir.file("stream.txt");
    FILE *f = fopen(path.c_str(), "wb");
    if (!f) return "<no stream>";
    write(f);
    fclose(f);
    return read_file(path);
}

// ---- File modes, owners and links ----------------------------------------
// What POSIX has and Windows lacks or has in part: each helper says false
// (or gives 0) where the system cannot do it, and the test skips that part.

// Sets the permission bits (Windows keeps only the write bit, as the
// read-only attribute).
inline bool set_mode(const std::string &path, unsigned mode) {
    std::error_code ec;
    std::filesystem::permissions(path, static_cast<std::filesystem::perms>(mode & 07777),
                                 std::filesystem::perm_options::replace, ec);
    return !ec;
}

// The permission bits of path (its link's target), or 0 when it cannot be read.
inline unsigned file_mode(const std::string &path) {
    std::error_code ec;
    auto status = std::filesystem::status(path, ec);
    return ec ? 0u : static_cast<unsigned>(status.permissions()) & 07777u;
}

// A symbolic link at link to target (as given: relative stays relative).
inline bool make_symlink(const std::string &target, const std::string &link) {
    std::error_code ec;
    std::filesystem::create_symlink(target, link, ec);
    return !ec;
}

inline bool is_symlink(const std::string &path) {
    std::error_code ec;
    return std::filesystem::is_symlink(std::filesystem::symlink_status(path, ec));
}

// Whether the tests may give files away to other owners (root on POSIX).
inline bool may_change_owner() {
#ifdef _WIN32
    return false;
#else
    return geteuid() == 0;
#endif
}

// Gives path to uid and gid; false where that is not allowed or not had.
inline bool change_owner(const std::string &path, unsigned uid, unsigned gid) {
#ifdef _WIN32
    (void)path, (void)uid, (void)gid;
    return false;
#else
    return chown(path.c_str(), uid, gid) == 0;
#endif
}

// The owner and group of path; false where the system has none to give.
inline bool file_owner(const std::string &path, unsigned *uid, unsigned *gid) {
#ifdef _WIN32
    (void)path, (void)uid, (void)gid;
    return false;
#else
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return false;
    *uid = st.st_uid;
    *gid = st.st_gid;
    return true;
#endif
}

// Runs check where file modes hold: in this process, or, when it runs as root
// (which may write and read any file), in a child process turned into the
// unprivileged user "nobody" (65534). check says whether what it looked at
// held, and reports on stderr why not. The result is 1 when it held, 0 when
// it did not, -1 when root could not change its user. (Windows has no root
// to step down from: check runs in this process.)
inline int where_modes_hold(const std::function<bool()> &check) {
#ifdef _WIN32
    return check() ? 1 : 0;
#else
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
#endif
}

// A fixed pseudo-random generator, the same on every platform and standard
// library: tests that draw their cases from it draw the same ones everywhere.
struct TestRng {
    uint32_t state;
    uint32_t below(uint32_t n) {
        state = state * 1664525u + 1013904223u;
        return (state >> 8) % n;
    }
};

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

// Sets, for its lifetime, a locale whose decimal point is a comma (as a host
// program in Germany or France has it); active() is false when the machine
// has none of them. The previous locale is restored at the end.
class CommaLocale {
public:
    CommaLocale() {
        const char *previous = setlocale(LC_ALL, nullptr);
        saved_ = previous ? previous : "C";
        // POSIX names first, then the names of the Windows C runtime.
        const char *names[] = {"de_DE.UTF-8", "de_DE.utf8", "de_DE", "fr_FR.UTF-8", "fr_FR.utf8",
                               "German_Germany.1252", "de-DE", "French_France.1252"};
        for (const char *name : names) {
            if (setlocale(LC_ALL, name) && strcmp(localeconv()->decimal_point, ",") == 0) {
                name_ = name;
                return;
            }
        }
        setlocale(LC_ALL, saved_.c_str());
    }
    ~CommaLocale() { setlocale(LC_ALL, saved_.c_str()); }
    CommaLocale(const CommaLocale &) = delete;
    CommaLocale &operator=(const CommaLocale &) = delete;
    bool active() const { return !name_.empty(); }
    const std::string &name() const { return name_; }

private:
    std::string saved_, name_;
};

// Skips the test, with the reason, when no comma locale can be set.
#define REQUIRE_COMMA_LOCALE(locale)                                                              \
    if (!(locale).active())                                                                       \
    GTEST_SKIP() << "no locale with a comma as decimal point on this machine (scripts/deps.sh makes de_DE.UTF-8)"
