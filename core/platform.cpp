// The few calls that differ between the host platforms.
#include "core/platform.h"

#include <errno.h>

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#include <io.h>
#include <string.h>
#else
#include <strings.h>
#include <unistd.h>
#endif

#ifdef _WIN32

int plat_exists(const char *path) { return path && _access(path, 0) == 0; }

int plat_writable(const char *path) { return path && _access(path, 2) == 0; }

int plat_flush_to_disk(FILE *file) {
    if (!file || fflush(file) != 0) return -1;
    return _commit(_fileno(file)) == 0 ? 0 : -1;
}

int plat_replace_file(const char *source, const char *target) {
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
    if (!file || fflush(file) != 0) return -1;
    if (fsync(fileno(file)) == 0) return 0;
    // A stream that is not a disk file (a pipe, a terminal) has nothing to sync.
    return errno == EINVAL || errno == EROFS ? 0 : -1;
}

// rename replaces an existing target atomically on POSIX.
int plat_replace_file(const char *source, const char *target) { return rename(source, target) == 0 ? 0 : -1; }

int plat_stricmp(const char *a, const char *b) { return strcasecmp(a, b); }

int plat_strnicmp(const char *a, const char *b, size_t n) { return strncasecmp(a, b, n); }

#endif

int plat_remove(const char *path) { return remove(path) == 0 ? 0 : -1; }
