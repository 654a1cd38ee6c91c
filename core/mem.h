// Allocation that never aborts: every function returns null on exhaustion
// and the caller turns that into "Out of memory" and a failure return.
#pragma once
#include <stddef.h>
#include <stdint.h>

void *safe_malloc(size_t size);
void *safe_realloc(void *pointer, size_t size);   // null pointer: allocate
void *safe_calloc(size_t count, size_t size);     // count * size zeroed bytes; overflow gives null
// safe_calloc for a large table that is filled in random order: the system
// may back it with large pages (plat_calloc_large). Freed with
// safe_free_large and the same count and size, never with safe_free: a
// table of whole large pages is a region of its own.
void *safe_calloc_large(size_t count, size_t size);
void safe_free_large(void *table, size_t count, size_t size);   // null allowed
// safe_malloc for a large buffer written before it is read (no zeroing),
// from large pages where the system has them (plat_malloc_large). Freed
// with safe_free.
void *safe_malloc_large(size_t size);
char *safe_strdup(const char *text);
void safe_free(void *pointer);                    // null allowed

// Called with "Virtual memory exhausted" and 12 when the system allocator
// fails a non-zero request. Does nothing; the one place for a host-wide reaction.
void out_of_memory_hook(const char *text, int code);

// The fault seam (core/faults.cpp): true when the request of size bytes is
// to fail as if memory were exhausted. The shipped library's seam never says
// so and counts nothing; the one of the test builds (FREQPRESET_FAULTS)
// counts every request of a nonzero size.
bool mem_injected_failure(size_t size);

#ifdef FREQPRESET_FAULTS
// Fault injection for tests: after mem_fail_after(n), the allocation n calls
// from now (0 = the very next one) fails as if memory were exhausted, once.
// A negative n switches injection off. mem_alloc_calls counts every request.
// Process-wide counters, for tests that run on one thread.
void mem_fail_after(long n);
long mem_alloc_calls(void);
// The bytes those requests asked for, all of them (what was freed since is
// not taken off): what a step costs the allocator, for tests of how that
// grows.
uint64_t mem_alloc_bytes(void);
#endif
