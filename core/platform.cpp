// The few calls that differ between the host platforms.
#include "core/platform.h"

#include <errno.h>
#include <string.h>

#include "core/mem.h"

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#else
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#ifdef _WIN32

int plat_exists(const char *path) { return path && _access(path, 0) == 0; }

int plat_writable(const char *path) { return path && _access(path, 2) == 0; }

int plat_flush_to_disk(FILE *file) {
    if (!file || plat_fault(PLAT_FAULT_FLUSH) || fflush(file) != 0) return -1;
    if (plat_fault(PLAT_FAULT_SYNC)) return -1;
    return _commit(_fileno(file)) == 0 ? 0 : -1;
}

int plat_replace_file(const char *source, const char *target) {
    if (plat_fault(PLAT_FAULT_RENAME)) return -1;
    if (MoveFileExA(source, target, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return 0;
    switch (GetLastError()) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND: errno = ENOENT; break;
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION: errno = EACCES; break;
        case ERROR_DISK_FULL: errno = ENOSPC; break;
        default: errno = EIO; break;
    }
    return -1;
}

int plat_stricmp(const char *a, const char *b) { return _stricmp(a, b); }

int plat_strnicmp(const char *a, const char *b, size_t n) { return _strnicmp(a, b, n); }

#else

int plat_exists(const char *path) { return path && access(path, F_OK) == 0; }

int plat_writable(const char *path) { return path && access(path, W_OK) == 0; }

int plat_flush_to_disk(FILE *file) {
    if (!file || plat_fault(PLAT_FAULT_FLUSH) || fflush(file) != 0) return -1;
    if (plat_fault(PLAT_FAULT_SYNC)) return -1;
    if (fsync(fileno(file)) == 0) return 0;
    // A stream that is not a disk file (a pipe, a terminal) has nothing to sync.
    return errno == EINVAL || errno == EROFS ? 0 : -1;
}

// rename replaces an existing target atomically on POSIX.
int plat_replace_file(const char *source, const char *target) {
    if (plat_fault(PLAT_FAULT_RENAME)) return -1;
    return rename(source, target) == 0 ? 0 : -1;
}

int plat_stricmp(const char *a, const char *b) { return strcasecmp(a, b); }

int plat_strnicmp(const char *a, const char *b, size_t n) { return strncasecmp(a, b, n); }

#endif

int plat_remove(const char *path) { return remove(path) == 0 ? 0 : -1; }

// ---- Saving through a temporary file ------------------------------------------

namespace {

// Tries this many names for a temporary file before giving up: the plain
// one, then numbered ones. Each is created exclusively, so a name someone
// else holds (a file, or a link planted there) is never opened.
enum { TEMP_ATTEMPTS = 100 };

char *text_copy(const char *text, size_t extra) {
    size_t n = strlen(text);
    char *copy = static_cast<char *>(safe_malloc(n + extra + 1));
    if (!copy) {
        errno = ENOMEM;
        return nullptr;
    }
    memcpy(copy, text, n + 1);
    return copy;
}

FILE *open_new_exclusive(const char *name, const char *target);

}  // namespace

FILE *plat_create_temp(const char *target, char **temp) {
    *temp = nullptr;
    if (!target) {
        errno = EINVAL;
        return nullptr;
    }
    size_t size = strlen(target) + sizeof(".000.tmp");
    char *name = text_copy(target, sizeof(".000.tmp"));
    if (!name) return nullptr;
    *temp = name;
    snprintf(name, size, "%s.tmp", target);
    if (plat_fault(PLAT_FAULT_OPEN)) return nullptr;
    for (int attempt = 1;; attempt++) {
        FILE *file = open_new_exclusive(name, target);
        if (file || errno != EEXIST || attempt == TEMP_ATTEMPTS) return file;
        snprintf(name, size, "%s.%d.tmp", target, attempt);
    }
}

int plat_close(FILE *file) {
    int injected = plat_fault(PLAT_FAULT_CLOSE);
    int saved = errno;
    int closed = fclose(file);
    if (injected) {
        errno = saved;
        return -1;
    }
    return closed == 0 ? 0 : -1;
}

#ifdef _WIN32

char *plat_save_target(const char *path) { return path ? text_copy(path, 0) : nullptr; }

namespace {

FILE *open_new_exclusive(const char *name, const char *target) {
    (void)target;
    int fd = _open(name, _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
    if (fd < 0) return nullptr;
    FILE *file = _fdopen(fd, "wb");
    if (!file) {
        int saved = errno;
        _close(fd);
        remove(name);
        errno = saved;
    }
    return file;
}

}  // namespace

// Opening a directory fails on Windows, so an open stream never reads one.
int plat_stream_is_directory(FILE *file) {
    (void)file;
    return 0;
}

#else

namespace {

// Links are followed no further than the system itself would.
enum { MAX_LINK_HOPS = 40 };

// The text of the link at path, from safe_malloc; null with errno set.
char *read_link(const char *path, size_t hint) {
    size_t size = hint + 1 > 64 ? hint + 1 : 64;
    for (;;) {
        char *text = static_cast<char *>(safe_malloc(size));
        if (!text) {
            errno = ENOMEM;
            return nullptr;
        }
        ssize_t n = readlink(path, text, size);
        if (n < 0) {
            int saved = errno;
            safe_free(text);
            errno = saved;
            return nullptr;
        }
        if (static_cast<size_t>(n) < size) {
            text[n] = '\0';
            return text;
        }
        safe_free(text);   // the link grew or its size was not known: try a larger buffer
        size *= 2;
    }
}

FILE *open_new_exclusive(const char *name, const char *target) {
    struct stat old;
    int replaces = stat(target, &old) == 0 && S_ISREG(old.st_mode);
    // A file that replaces another is private until it has that file's mode.
    int fd = open(name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, replaces ? 0600 : 0666);
    if (fd < 0) return nullptr;
    if (replaces) {
        // The owner can be given only with the privilege for it; the group
        // where the saving user belongs to it. Without either the file stays
        // the saving user's. The owner is set before the mode, since a change
        // of owner may clear the set-id bits.
        if (fchown(fd, old.st_uid, old.st_gid) != 0 && fchown(fd, (uid_t)-1, old.st_gid) != 0) {
        }
        if (fchmod(fd, old.st_mode & 07777) != 0) {
            // It keeps the private mode it was made with.
        }
    }
    FILE *file = fdopen(fd, "wb");
    if (!file) {
        int saved = errno;
        close(fd);
        unlink(name);
        errno = saved;
    }
    return file;
}

}  // namespace

char *plat_save_target(const char *path) {
    if (!path) {
        errno = EINVAL;
        return nullptr;
    }
    char *current = text_copy(path, 0);
    for (int hop = 0; current && hop < MAX_LINK_HOPS; hop++) {
        struct stat st;
        // A missing file (a link to nowhere included) is made where it is named.
        if (lstat(current, &st) != 0 || !S_ISLNK(st.st_mode)) return current;
        char *link = read_link(current, st.st_size > 0 ? static_cast<size_t>(st.st_size) : 0);
        if (!link) {
            int saved = errno;
            safe_free(current);
            errno = saved;
            return nullptr;
        }
        char *next = nullptr;
        const char *slash = strrchr(current, '/');
        if (link[0] == '/' || !slash) {
            next = link;
            link = nullptr;
        } else {
            // A relative link is read from the folder that holds it.
            size_t folder = static_cast<size_t>(slash - current) + 1;
            size_t n = strlen(link);
            next = static_cast<char *>(safe_malloc(folder + n + 1));
            if (next) {
                memcpy(next, current, folder);
                memcpy(next + folder, link, n + 1);
            } else {
                errno = ENOMEM;
            }
        }
        safe_free(link);
        safe_free(current);
        current = next;
    }
    if (current) {
        safe_free(current);
        errno = ELOOP;
    }
    return nullptr;
}

int plat_stream_is_directory(FILE *file) {
    struct stat st;
    return file && fstat(fileno(file), &st) == 0 && S_ISDIR(st.st_mode);
}

#endif

// ---- Fault seam for tests ----------------------------------------------------

namespace {

struct FaultCounter {
    long calls;
    long fail_at;   // call number that fails, or -1
    int error;
};

FaultCounter g_faults[PLAT_FAULT_KINDS] = {
    {0, -1, 0}, {0, -1, 0}, {0, -1, 0}, {0, -1, 0}, {0, -1, 0}, {0, -1, 0}};

}  // namespace

void plat_fault_inject(int kind, long n, int error) {
    if (kind < 0 || kind >= PLAT_FAULT_KINDS) return;
    g_faults[kind].fail_at = n < 0 ? -1 : g_faults[kind].calls + n;
    g_faults[kind].error = error;
}

long plat_fault_calls(int kind) { return kind < 0 || kind >= PLAT_FAULT_KINDS ? 0 : g_faults[kind].calls; }

int plat_fault(int kind) {
    if (kind < 0 || kind >= PLAT_FAULT_KINDS) return 0;
    FaultCounter &f = g_faults[kind];
    if (f.calls++ != f.fail_at) return 0;
    f.fail_at = -1;
    errno = f.error;
    return 1;
}
