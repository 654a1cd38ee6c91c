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
// Moves source over target, replacing target atomically; 0 or -1 (errno set).
int plat_replace_file(const char *source, const char *target);
int plat_remove(const char *path);                 // 0 or -1 (errno set)
int plat_stricmp(const char *a, const char *b);
int plat_strnicmp(const char *a, const char *b, size_t n);

// Numbers in files and texts always use "." as the decimal point, whatever
// locale the host program set: the C locale's strtold, and "%.*g" of x into
// buffer (the snprintf result).
long double plat_strtold_c(const char *text, char **end);
int plat_format_real(char *buffer, size_t size, int precision, double x);
