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
// The same for an extended real: "%.*Lf" (conversion 'f') or "%.*Lg" ('g').
int plat_format_long(char *buffer, size_t size, char conversion, int precision, long double x);

// ---- Saving through a temporary file ------------------------------------------
// A save writes a new file beside the one it replaces and renames it over
// that file, so a failure at any step leaves the old file as it was.

// The file a save of path replaces: path itself, or, when path is a symbolic
// link, the end of its chain of links (the link is kept and still points at
// the saved file). A new text from safe_malloc, or null with errno set
// (ENOMEM, ELOOP, ENAMETOOLONG, or what reading a link gave).
char *plat_save_target(const char *path);
// Creates the temporary file for a save of target, exclusively and without
// following a link planted in its place: target".tmp" when that name is
// free, otherwise another unused name in the same folder. When target exists
// the new file gets its permission bits (and owner, where that is allowed).
// A name past the platform's limit on paths fails with ENAMETOOLONG.
// *temp receives the name (from safe_malloc; the caller frees it), also on
// failure when the name could be made. The stream, or null with errno set.
FILE *plat_create_temp(const char *target, char **temp);
// Closes a stream; 0, or -1 with errno set (the stream is closed either way).
int plat_close(FILE *file);
// Standard output of a merge job: on Windows a stream in text mode writes
// every LF as CR LF, so the CR LF the library writes would reach the file as
// CR CR LF. plat_binary_mode flushes the stream and puts it into binary
// mode, returning the mode it had (-1 when it was not changed);
// plat_restore_mode flushes it and gives it that mode back (nothing for -1).
// Elsewhere streams have no such mode, and both do nothing (-1).
int plat_binary_mode(FILE *file);
void plat_restore_mode(FILE *file, int mode);
// Reads up to size bytes of file into buffer: the count read (more than 0),
// 0 at the end of the file, or -1 with errno set when the read failed. A
// read interrupted by a signal (EINTR) is tried again, so a slow source (a
// FIFO, a terminal) is read whole whatever signals the host receives.
long plat_read(FILE *file, void *buffer, size_t size);
// 1 when the open stream reads a directory (which opens like a file on some
// systems and then reads as nothing).
int plat_stream_is_directory(FILE *file);

// bytes of zeroed memory for a large table, which the system may back with
// large pages (on Linux: 2 MiB aligned and advised so, from 2 MiB on; a
// table of tens of megabytes filled in random order otherwise takes a page
// fault every 4 KiB, the most of what filling it costs). A table of whole
// large pages is a region of its own (plat_map_large), fresh and so zero
// already: clearing it again was a pass over megabytes. Freed with
// plat_free_large and the same size; null when there is no memory. Not
// counted: safe_calloc_large is the library's way to it.
void *plat_calloc_large(size_t bytes);
void plat_free_large(void *table, size_t bytes);
// The same without the zeroing, for memory that is written before it is
// read. Not counted: safe_malloc_large is the library's way to it.
void *plat_malloc_large(size_t bytes);

// A region of bytes (a multiple of PLAT_LARGE_PAGE) of zeroed memory at a
// multiple of PLAT_LARGE_PAGE, advised to be backed by large pages, for an
// allocator that carves it into blocks while a whole file is read: each
// large page is one page fault where 4 KiB pages took 512, and on a fresh
// heap those faults were most of what a first open of a large file cost.
// Null where the system offers no such region (only Linux does here) or has
// no memory: the caller then takes its blocks from malloc as before. Not
// counted by the fault seam: the caller asks it. Given back with
// plat_unmap_large and the same size, never with free().
enum { PLAT_LARGE_PAGE = 2 << 20 };
void *plat_map_large(size_t bytes);
void plat_unmap_large(void *region, size_t bytes);
// Gives the system back the memory of bytes at region (both multiples of
// 4 KiB), a part of such a region that will not be used: a large page it
// lies in is split, and the part no longer counts as the process's. Its
// addresses stay mapped (they read as zeros). Only advice; nothing where the
// system has no such regions.
void plat_discard_large(void *region, size_t bytes);

// ---- Fault seam for tests ----------------------------------------------------
// Each file operation of a save asks plat_fault first; a test makes the n-th
// call of one kind (0 = the next) fail with an error code, once. Off unless
// a test switches it on, and then only one counter is compared. Only the test
// builds (FREQPRESET_FAULTS) count calls and can inject; the shipped
// library's plat_fault is always 0 (core/faults.cpp).
enum PlatFaultKind {
    PLAT_FAULT_OPEN,     // creating the temporary file
    PLAT_FAULT_WRITE,    // each write into a file stream
    PLAT_FAULT_FLUSH,    // emptying a stream's buffer
    PLAT_FAULT_SYNC,     // forcing the data to the disk
    PLAT_FAULT_CLOSE,
    PLAT_FAULT_RENAME,   // replacing the target
    PLAT_FAULT_READ,     // each read of plat_read
    PLAT_FAULT_KINDS
};
#ifdef FREQPRESET_FAULTS
void plat_fault_inject(int kind, long n, int error);   // n < 0 switches it off
long plat_fault_calls(int kind);                       // calls of that kind so far
#endif
// 1 (with errno set to the injected code) when this call must fail.
int plat_fault(int kind);
