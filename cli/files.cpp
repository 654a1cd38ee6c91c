// Standard input and output as "-", and outputs that appear whole or not at
// all. The temporary file beside a target is made by the library's own
// platform layer, the one its save uses, so a command's output and a saved
// preset follow links, keep the mode and refuse planted links alike.
#include "files.h"

#include "core/mem.h"
#include "core/platform.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>
#include <sys/stat.h>
#ifdef _WIN32
#include <direct.h>
#include <fcntl.h>
#include <io.h>
#include <process.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace fpreset {
namespace {

// Names that stand for another in messages: a temporary file for its target.
std::vector<std::pair<std::string, std::string>> &aliases() {
    static std::vector<std::pair<std::string, std::string>> list;
    return list;
}

std::string system_error(const std::string &what, int error) { return what + ": " + std::strerror(error); }

// The copy of standard input, removed when the program ends. It is named
// "stdin", in a private folder of its own, since the reader names a preset without a PresetName line after its file.
struct Spool {
    std::string path;
    std::string folder;
    bool taken = false;
    ~Spool() {
        if (!path.empty()) plat_remove(path.c_str());
#ifdef _WIN32
        if (!folder.empty()) _rmdir(folder.c_str());
#else
        if (!folder.empty()) rmdir(folder.c_str());
#endif
    }
};
Spool &spool() {
    static Spool s;
    return s;
}

// A new private file in the temporary folder; null with errno set.
FILE *private_temp(const char *tag, std::string &name) {
    const char *dir = std::getenv("TMPDIR");
#ifdef _WIN32
    if (!dir || !*dir) dir = std::getenv("TEMP");
    if (!dir || !*dir) dir = ".";
    std::string base = std::string(dir) + "\\fpreset-" + std::to_string(_getpid()) + "-" + tag;
    char *temp = nullptr;
    FILE *file = plat_create_temp(base.c_str(), &temp);
    name = temp ? temp : "";
    safe_free(temp);
    return file;
#else
    if (!dir || !*dir) dir = "/tmp";
    std::string pattern = std::string(dir) + "/fpreset-" + tag + "-XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    int fd = mkstemp(buffer.data());   // mode 0600, created exclusively
    if (fd < 0) return nullptr;
    name = buffer.data();
    FILE *file = fdopen(fd, "wb");
    if (!file) {
        int saved = errno;
        close(fd);
        unlink(name.c_str());
        errno = saved;
    }
    return file;
#endif
}

// Copies the rest of in to out; false with errno set on a read or write error.
bool copy_stream(FILE *in, FILE *out) {
    char buffer[1 << 15];
    for (;;) {
        size_t n = std::fread(buffer, 1, sizeof buffer, in);
        if (n > 0 && std::fwrite(buffer, 1, n, out) != n) return false;
        if (n < sizeof buffer) {
            if (std::ferror(in)) return false;
            if (std::feof(in)) return true;
            clearerr(in);   // a short read that is neither: read on
        }
    }
}

// Whether the platform takes path for a device rather than a file: on
// Windows the reserved names (NUL, CON, COM1 ...), with any extension and in
// any folder; elsewhere the file system says so (see output_begin).
bool reserved_device_name(const std::string &path) {
#ifdef _WIN32
    size_t slash = path.find_last_of("\\/:");
    std::string name = path.substr(slash == std::string::npos ? 0 : slash + 1);
    name = name.substr(0, name.find('.'));
    while (!name.empty() && (name.back() == ' ')) name.pop_back();
    for (char &c : name) c = (char)std::toupper((unsigned char)c);
    static const char *const devices[] = {"CON", "PRN", "AUX", "NUL"};
    for (const char *d : devices)
        if (name == d) return true;
    return name.size() == 4 && (name.compare(0, 3, "COM") == 0 || name.compare(0, 3, "LPT") == 0) &&
           name[3] >= '1' && name[3] <= '9';
#else
    (void)path;
    return false;
#endif
}

// Whether real (a target with its links followed) is a device, a FIFO or a
// socket (/dev/null, a pipe a reader waits on), written as it is: renaming
// a file over it would put a plain file in its place, and it holds nothing
// to keep.
bool is_device(const std::string &real) {
    struct stat st;
    return reserved_device_name(real) ||
           (stat(real.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode));
}

}  // namespace

bool output_is_device(const std::string &target) {
    if (target == "-") return false;
    char *real = plat_save_target(target.c_str());
    if (!real) return false;
    // /dev/stdout on a pipe ends at a link text ("pipe:[...]") that names
    // no file: the target itself, its links followed by the system, says it.
    bool device = is_device(real) || is_device(target);
    safe_free(real);
    return device;
}

bool output_copy_to_device(const std::string &from, const std::string &target, std::string &error) {
    FILE *in = std::fopen(from.c_str(), "rb");
    if (!in) {
        error = system_error("Unable to read back the output", errno);
        return false;
    }
    FILE *out = std::fopen(target.c_str(), "wb");
    if (!out) {
        error = system_error("Unable to open " + target, errno);
        std::fclose(in);
        return false;
    }
    bool copied = copy_stream(in, out);
    int saved = errno;
    std::fclose(in);
    if (plat_close(out) != 0 && copied) {
        copied = false;
        saved = errno;
    }
    if (!copied) error = system_error("Unable to write " + target, saved);
    return copied;
}

bool input_path(const std::string &given, std::string &path, std::string &error) {
    if (given != "-") {
        path = given;
        return true;
    }
    Spool &s = spool();
    if (!s.taken) {
        s.taken = true;
        std::string name;
        FILE *file = nullptr;
#ifdef _WIN32
        const char *dir = std::getenv("TEMP");
        std::string base = std::string(dir && *dir ? dir : ".") + "\\fpreset-" + std::to_string(_getpid()) + "-";
        for (int attempt = 0; attempt < 100 && s.folder.empty(); attempt++) {
            std::string folder = base + std::to_string(attempt);
            if (_mkdir(folder.c_str()) == 0) s.folder = folder;
            else if (errno != EEXIST) break;
        }
        if (!s.folder.empty()) {
            name = s.folder + "\\stdin";
            int fd = _open(name.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
            if (fd >= 0 && !(file = _fdopen(fd, "wb"))) _close(fd);
        }
#else
        const char *dir = std::getenv("TMPDIR");
        std::string pattern = std::string(dir && *dir ? dir : "/tmp") + "/fpreset-XXXXXX";
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        if (mkdtemp(buffer.data())) {   // mode 0700
            s.folder = buffer.data();
            name = s.folder + "/stdin";
            int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
            if (fd >= 0 && !(file = fdopen(fd, "wb"))) close(fd);
        }
#endif
        if (!file) {
            error = system_error("Unable to keep a copy of standard input", errno);
            return false;
        }
        s.path = name;
        aliases().push_back({name, "-"});
        bool copied = copy_stream(stdin, file);
        int saved = errno;
        if (plat_close(file) != 0 && copied) {
            copied = false;
            saved = errno;
        }
        if (!copied) {
            error = system_error("Unable to read standard input", saved);
            s.path.clear();
            plat_remove(name.c_str());
            return false;
        }
    }
    if (s.path.empty()) {
        error = "standard input could not be read";
        return false;
    }
    path = s.path;
    return true;
}

std::string shown(const std::string &message) {
    std::string text = message;
    for (const auto &alias : aliases()) {
        if (alias.first.empty()) continue;
        for (size_t at = text.find(alias.first); at != std::string::npos;
             at = text.find(alias.first, at + alias.second.size()))
            text.replace(at, alias.first.size(), alias.second);
    }
    return text;
}

StagedOutput::~StagedOutput() {
    if (!committed && !direct && !temp.empty()) plat_remove(temp.c_str());
}

bool output_begin(StagedOutput &out, const std::string &target, bool append, std::string &error,
                  const char *failure) {
    out.target = target;
    out.to_stdout = target == "-";
    FILE *file = nullptr;
    if (out.to_stdout) {
        file = private_temp("stdout", out.temp);
        if (!file) {
            error = system_error("Unable to make a temporary file for standard output", errno);
            return false;
        }
    } else {
        char *real = plat_save_target(target.c_str());
        if (!real) {
            error = system_error(failure + (" " + target), errno);
            return false;
        }
        out.real = real;
        safe_free(real);
        if (is_device(out.real) || is_device(target)) {
            out.direct = true;
            out.temp = is_device(out.real) ? out.real : target;
            return true;
        }
        char *temp = nullptr;
        file = plat_create_temp(out.real.c_str(), &temp);
        int saved = errno;
        if (file && temp) out.temp = temp;
        safe_free(temp);
        if (!file) {
            error = system_error(failure + (" " + target), saved);
            return false;
        }
        if (append) {
            FILE *old = std::fopen(out.real.c_str(), "rb");
            if (old) {
                bool copied = copy_stream(old, file);
                saved = errno;
                std::fclose(old);
                if (!copied) {
                    plat_close(file);
                    error = system_error("Unable to copy " + target + " to append to it", saved);
                    return false;
                }
            } else if (errno != ENOENT) {
                saved = errno;
                plat_close(file);
                error = system_error("Unable to read " + target + " to append to it", saved);
                return false;
            }
        }
    }
    aliases().push_back({out.temp, out.target});
    if (plat_close(file) != 0) {
        error = system_error("Unable to write " + target, errno);
        return false;
    }
    return true;
}

namespace {

// Forces the data of the file at path to the disk; false with errno set.
bool sync_file(const std::string &path) {
    FILE *file = plat_fopen(path.c_str(), "rb+");
    if (!file) return false;
    bool synced = plat_flush_to_disk(file) == 0;
    int saved = errno;
    if (plat_close(file) != 0 && synced) return false;
    errno = saved;
    return synced;
}

}  // namespace

bool output_commit(StagedOutput &out, std::string &error) {
    if (out.direct) return true;
    if (out.temp.empty() || out.committed) return out.committed;
    if (!out.to_stdout) {
        // What the command wrote reaches the disk before the name does:
        // renamed first, a crash could leave the target empty or half
        // written where the old file was (the library's own save syncs its
        // file, a merge job or a plot only closes theirs).
        if (!sync_file(out.temp)) {
            error = system_error("Unable to write " + out.target, errno);
            return false;
        }
        if (plat_replace_file(out.temp.c_str(), out.real.c_str()) != 0) {
            error = system_error("Unable to write " + out.target, errno);
            return false;
        }
        out.committed = true;
        return true;
    }
    FILE *in = std::fopen(out.temp.c_str(), "rb");
    if (!in) {
        error = system_error("Unable to read back the output", errno);
        return false;
    }
    bool copied = copy_stream(in, stdout);
    int saved = errno;
    std::fclose(in);
    if (copied && std::fflush(stdout) != 0) {
        copied = false;
        saved = errno;
    }
    if (!copied) {
        error = system_error("Unable to write standard output", saved);
        return false;
    }
    // The copy has served; the destructor removes it.
    return true;
}

std::string base_dir_with_separator(const std::string &dir) {
    if (dir.empty()) return dir;
    char last = dir.back();
    if (last == '/' || last == '\\') return dir;
#ifdef _WIN32
    // A folder written with backslashes goes on with one.
    if (last != ':') return dir + (dir.find('\\') != std::string::npos ? "\\" : "/");
    return dir;
#else
    return dir + "/";
#endif
}

}  // namespace fpreset
