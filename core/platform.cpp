// The few calls that differ between the host platforms.
#include "core/platform.h"

#include <errno.h>
#include <locale.h>
#include <stdint.h>
#include <stdlib.h>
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
#ifdef __linux__
#include <sys/mman.h>
#endif

#ifdef _WIN32

int plat_exists(const char *path) { return path && _access(path, 0) == 0; }

int plat_writable(const char *path) { return path && _access(path, 2) == 0; }

int plat_flush_to_disk(FILE *file) {
    if (!file || plat_fault(PLAT_FAULT_FLUSH) || fflush(file) != 0) return -1;
    if (plat_fault(PLAT_FAULT_SYNC)) return -1;
    return _commit(_fileno(file)) == 0 ? 0 : -1;
}

// A directory is named as such, as rename() does on POSIX; Windows itself
// answers "access denied" to that as to a target held open or read-only. A
// read-only target is refused here, as Windows refuses it (wine would
// replace it).
int plat_replace_file(const char *source, const char *target) {
    if (plat_fault(PLAT_FAULT_RENAME)) return -1;
    DWORD attributes = GetFileAttributesA(target);
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        errno = EISDIR;
        return -1;
    }
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY)) {
        errno = EACCES;
        return -1;
    }
    if (plat_check_path(source) != 0 || plat_check_path(target) != 0) return -1;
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

int plat_check_path(const char *path) {
    if (!path) {
        errno = EINVAL;
        return -1;
    }
    // The ANSI calls of the C runtime take at most MAX_PATH characters with
    // the terminator, counted on the full path (a relative path is taken
    // from the current folder). GetFullPathNameA gives the size it needs
    // when the buffer is short.
    char full[MAX_PATH];
    DWORD needed = strlen(path) < MAX_PATH ? GetFullPathNameA(path, MAX_PATH, full, nullptr) : MAX_PATH;
    if (needed == 0 && GetLastError() == ERROR_FILENAME_EXCED_RANGE) needed = MAX_PATH;
    if (needed >= MAX_PATH) {
        errno = ENAMETOOLONG;
        return -1;
    }
    return 0;   // any other fault of the name is for the open to report
}

// msvcrt fails on a directory with EACCES ("Permission denied"), which tells
// the user the wrong thing; POSIX says "Is a directory".
FILE *plat_fopen(const char *path, const char *mode) {
    if (!path || !mode) {
        errno = EINVAL;
        return nullptr;
    }
    if (plat_check_path(path) != 0) return nullptr;
    DWORD attributes = GetFileAttributesA(path);
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        errno = EISDIR;
        return nullptr;
    }
    return fopen(path, mode);
}

int plat_stricmp(const char *a, const char *b) { return _stricmp(a, b); }

int plat_binary_mode(FILE *file) {
    if (!file) return -1;
    fflush(file);
    return _setmode(_fileno(file), _O_BINARY);
}

void plat_restore_mode(FILE *file, int mode) {
    if (!file || mode == -1) return;
    fflush(file);
    _setmode(_fileno(file), mode);
}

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

FILE *plat_fopen(const char *path, const char *mode) { return fopen(path, mode); }

int plat_check_path(const char *path) {
    if (path) return 0;
    errno = EINVAL;
    return -1;
}

int plat_stricmp(const char *a, const char *b) { return strcasecmp(a, b); }

int plat_binary_mode(FILE *file) {
    (void)file;
    return -1;
}

void plat_restore_mode(FILE *file, int mode) {
    (void)file;
    (void)mode;
}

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
        // A name the platform cannot reach is refused before any file is made
        // (Windows could make the temporary file, then fail to move it).
        if (plat_check_path(name) != 0) return nullptr;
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

long plat_read(FILE *file, void *buffer, size_t size) {
    if (!file || !buffer || size == 0) {
        errno = EINVAL;
        return -1;
    }
    // One call reads at most what a long counts, which is plenty for a block.
    if (size > 0x40000000u) size = 0x40000000u;
    for (;;) {
        if (plat_fault(PLAT_FAULT_READ)) return -1;
        errno = 0;
        size_t n = fread(buffer, 1, size, file);
        if (!ferror(file)) return (long)n;
        int error = errno ? errno : EIO;
        // The stream keeps its error flag: cleared, the next read goes on
        // where the interrupted one stopped (the bytes it got are counted).
        if (error == EINTR) {
            clearerr(file);
            if (n > 0) return (long)n;
            continue;
        }
        // Any other error fails the read, bytes got before it or not: what
        // follows them cannot be had.
        errno = error;
        return -1;
    }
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

// ---- Numbers in the C locale ------------------------------------------------
// A host may set a locale whose decimal point is a comma; the file format's
// numbers must not follow it ("1.5" read as 1, "2,25" written into a file).

namespace {

// The locale's decimal point when it is not ".", else null.
const char *foreign_decimal_point() {
    const struct lconv *conv = localeconv();
    const char *point = conv ? conv->decimal_point : nullptr;
    return point && *point && strcmp(point, ".") != 0 ? point : nullptr;
}

bool ascii_number_char(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '.' ||
           c == '+' || c == '-' || c == '(' || c == ')' || c == '_';
}

// strtold under a locale whose decimal point is point: the characters a C
// number can have are copied with each "." turned into point, so strtold
// reads exactly what it reads in the C locale (a comma in the text ends the
// number there), and the end is mapped back onto the text.
long double strtold_translated(const char *text, char **end, const char *point) {
    const char *start = text;
    while (*start == ' ' || (*start >= '\t' && *start <= '\r')) start++;
    size_t length = 0, dots = 0;
    while (ascii_number_char(start[length])) {
        if (start[length] == '.') dots++;
        length++;
    }
    size_t point_length = strlen(point);
    size_t size = length + dots * point_length + 1;
    char small[256];
    char *copy = size <= sizeof small ? small : static_cast<char *>(malloc(size));
    if (!copy) {
        if (end) *end = const_cast<char *>(text);
        return 0.0L;
    }
    char *at = copy;
    for (size_t i = 0; i < length; i++) {
        if (start[i] == '.') {
            memcpy(at, point, point_length);
            at += point_length;
        } else {
            *at++ = start[i];
        }
    }
    *at = '\0';
    char *stop = copy;
    long double value = strtold(copy, &stop);
    if (end) {
        if (stop == copy) {
            *end = const_cast<char *>(text);
        } else {
            size_t used = static_cast<size_t>(stop - copy), i = 0;
            for (size_t n = 0; n < used; i++) n += start[i] == '.' ? point_length : 1;
            *end = const_cast<char *>(start + i);
        }
    }
    if (copy != small) free(copy);
    return value;
}

// A number that snprintf wrote (n bytes, the whole of it in buffer) with the
// locale's decimal point put back to ".": neither "%g" nor "%f" writes any
// other character the locale changes.
int point_to_dot(char *buffer, size_t size, int n, const char *point) {
    if (n < 0 || static_cast<size_t>(n) >= size) return n;
    char *found = strstr(buffer, point);
    if (!found) return n;
    size_t point_length = strlen(point);
    *found = '.';
    memmove(found + 1, found + point_length, strlen(found + point_length) + 1);
    return n - static_cast<int>(point_length) + 1;
}

int format_real_translated(char *buffer, size_t size, int precision, double x, const char *point) {
    return point_to_dot(buffer, size, snprintf(buffer, size, "%.*g", precision, x), point);
}

// "%.*Lf" or "%.*Lg" of x in the current locale.
int format_long_here(char *buffer, size_t size, char conversion, int precision, long double x) {
    if (conversion == 'f') return snprintf(buffer, size, "%.*Lf", precision, x);
    return snprintf(buffer, size, "%.*Lg", precision, x);
}

// Both through the current locale, translating its decimal point.
long double strtold_generic(const char *text, char **end) {
    const char *point = foreign_decimal_point();
    return point ? strtold_translated(text, end, point) : strtold(text, end);
}

int format_real_generic(char *buffer, size_t size, int precision, double x) {
    const char *point = foreign_decimal_point();
    if (!point) return snprintf(buffer, size, "%.*g", precision, x);
    return format_real_translated(buffer, size, precision, x, point);
}

int format_long_generic(char *buffer, size_t size, char conversion, int precision, long double x) {
    int n = format_long_here(buffer, size, conversion, precision, x);
    const char *point = foreign_decimal_point();
    return point ? point_to_dot(buffer, size, n, point) : n;
}

}  // namespace

#if defined(_WIN32)

// msvcrt has no strtold_l, and MinGW's C99 printf and strtold follow
// setlocale: both go through the translation.
long double plat_strtold_c(const char *text, char **end) { return strtold_generic(text, end); }

int plat_format_real(char *buffer, size_t size, int precision, double x) {
    return format_real_generic(buffer, size, precision, x);
}

int plat_format_long(char *buffer, size_t size, char conversion, int precision, long double x) {
    return format_long_generic(buffer, size, conversion, precision, x);
}

#else

// The C locale as an object of its own (made on first use, kept for the
// process), so that reading and writing never depend on the host's setting.
static locale_t c_locale() {
    static locale_t made = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return made;
}

long double plat_strtold_c(const char *text, char **end) {
    if (locale_t c = c_locale()) return strtold_l(text, end, c);
    return strtold_generic(text, end);
}

int plat_format_real(char *buffer, size_t size, int precision, double x) {
    locale_t c = c_locale();
    if (!c) return format_real_generic(buffer, size, precision, x);
    locale_t previous = uselocale(c);
    int n = snprintf(buffer, size, "%.*g", precision, x);
    uselocale(previous);
    return n;
}

int plat_format_long(char *buffer, size_t size, char conversion, int precision, long double x) {
    locale_t c = c_locale();
    if (!c) return format_long_generic(buffer, size, conversion, precision, x);
    locale_t previous = uselocale(c);
    int n = format_long_here(buffer, size, conversion, precision, x);
    uselocale(previous);
    return n;
}

#endif

void *plat_malloc_large(size_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    if (bytes >= PLAT_LARGE_PAGE) {
        void *p = nullptr;
        if (posix_memalign(&p, PLAT_LARGE_PAGE, bytes) != 0) return nullptr;
        // Only advice: where large pages are off, the memory is as any other.
        madvise(p, bytes, MADV_HUGEPAGE);
        return p;
    }
#endif
    return malloc(bytes ? bytes : 1);
}

namespace {

// Whether plat_calloc_large gives a table of bytes a region of its own.
bool table_is_region(size_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    return bytes >= PLAT_LARGE_PAGE && bytes % PLAT_LARGE_PAGE == 0;
#else
    (void)bytes;
    return false;
#endif
}

}  // namespace

void plat_free_large(void *table, size_t bytes) {
    if (!table) return;
    if (table_is_region(bytes)) {
        plat_unmap_large(table, bytes);
    } else {
        free(table);
    }
}

void *plat_calloc_large(size_t bytes) {
    if (table_is_region(bytes)) return plat_map_large(bytes);
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    if (bytes >= PLAT_LARGE_PAGE) {
        void *p = plat_malloc_large(bytes);
        if (p) memset(p, 0, bytes);
        return p;
    }
#endif
    return calloc(bytes ? bytes : 1, 1);
}

void *plat_map_large(size_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    const size_t page = PLAT_LARGE_PAGE;
    if (bytes == 0 || bytes % page || bytes > SIZE_MAX - page) return nullptr;
    // Linux places a mapping of whole large pages on a large-page boundary of
    // its own accord; where it does not, a mapping one page longer is cut
    // down to the aligned part.
    void *p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) return nullptr;
    uintptr_t at = reinterpret_cast<uintptr_t>(p);
    if (at % page) {
        munmap(p, bytes);
        p = mmap(nullptr, bytes + page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED) return nullptr;
        at = reinterpret_cast<uintptr_t>(p);
        size_t head = (page - at % page) % page;
        if (head) munmap(p, head);
        if (page - head) munmap(reinterpret_cast<char *>(p) + head + bytes, page - head);
        p = reinterpret_cast<char *>(p) + head;
    }
    // Only advice: where large pages are off, the region is as any other.
    madvise(p, bytes, MADV_HUGEPAGE);
    return p;
#else
    (void)bytes;
    return nullptr;
#endif
}

void plat_unmap_large(void *region, size_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    if (region) munmap(region, bytes);
#else
    (void)region;
    (void)bytes;
#endif
}

void plat_discard_large(void *region, size_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    if (region && bytes) madvise(region, bytes, MADV_DONTNEED);
#else
    (void)region;
    (void)bytes;
#endif
}
