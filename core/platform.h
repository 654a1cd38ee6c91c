// Every call that differs between the host platforms lives behind these few
// functions: access tests, flushing to disk, replacing a file atomically and
// case-insensitive comparison, and numbers read and written in the C locale.
#pragma once
#include <stddef.h>
#include <stdio.h>

int plat_exists(const char *path);                 // 1 when path exists
int plat_writable(const char *path);               // 1 when path may be written
// Flushes the stream's buffers and the file's data to the disk; 0 or -1 (errno set).
int plat_flush_to_disk(FILE *file);
// Moves source over target, replacing target atomically; 0 or -1 (errno set:
// EISDIR when target is a directory, EACCES when Windows will not replace it,
// e.g. while another program holds it open or it is read-only).
int plat_replace_file(const char *source, const char *target);
// fopen, except that on Windows a directory is refused with EISDIR and a
// path the C runtime cannot reach (past MAX_PATH) with ENAMETOOLONG, before
// anything is opened or created.
FILE *plat_fopen(const char *path, const char *mode);
// 0 when files can be made and opened under path; -1 with errno ENAMETOOLONG
// when the platform's limit on path length refuses it (Windows: MAX_PATH for
// the full path). POSIX has no limit to check up front: the system refuses
// an over-long name when it is opened, before it creates anything.
int plat_check_path(const char *path);
int plat_remove(const char *path);                 // 0 or -1 (errno set)
int plat_stricmp(const char *a, const char *b);
int plat_strnicmp(const char *a, const char *b, size_t n);

// Numbers in files and texts always use "." as the decimal point, whatever
// locale the host program set: the C locale's strtold, and "%.*g" of x into
// buffer (the snprintf result).
long double plat_strtold_c(const char *text, char **end);
int plat_format_real(char *buffer, size_t size, int precision, double x);
