// Allocation that never aborts. Every request passes the fault seam
// (core/faults.cpp), so that tests can make exactly one chosen request fail
// and check that the code above it unwinds cleanly.
#include "core/mem.h"

#include "core/platform.h"

#include <errno.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

namespace {

// Also an injected failure leaves errno as the system's allocator would, so
// a report made with the system's text names the real reason.
void *exhausted(void) {
    errno = ENOMEM;
    out_of_memory_hook("Virtual memory exhausted", 12);
    return nullptr;
}

}  // namespace

void out_of_memory_hook(const char *text, int code) {
    (void)text;
    (void)code;
}

namespace {

// A request of size bytes from allocate (malloc, or the platform's large
// allocation), null when fault injection fails it or the system has no room.
void *malloc_checked(size_t size, void *(*allocate)(size_t)) {
    if (mem_injected_failure(size)) return exhausted();
    void *p = allocate(size);
    if (!p && size != 0) return exhausted();
    return p;
}

}  // namespace

void *safe_malloc(size_t size) { return malloc_checked(size, malloc); }

void *safe_malloc_large(size_t size) { return malloc_checked(size, plat_malloc_large); }

void *safe_realloc(void *pointer, size_t size) {
    if (mem_injected_failure(size)) return exhausted();
    // realloc(p, 0) may free p and return null, which a caller would read as
    // a failure and then free p again; a zero request keeps a 1-byte block.
    void *p = realloc(pointer, size == 0 ? 1 : size);
    if (!p) return size != 0 ? exhausted() : nullptr;
    return p;
}

namespace {

// The zeroed request of both callocs: count * size bytes from clear (calloc,
// or the platform's large-table allocation), null when the product
// overflows, when fault injection fails it or when the system has no room.
void *calloc_checked(size_t count, size_t size, void *(*clear)(size_t count, size_t size)) {
    size_t total = count * size;
    if (count != 0 && total / count != size) {
        mem_injected_failure(1);
        return exhausted();
    }
    if (mem_injected_failure(total)) return exhausted();
    void *p = clear(count, size);
    if (!p && total != 0) return exhausted();
    return p;
}

void *calloc_large(size_t count, size_t size) { return plat_calloc_large(count * size); }

}  // namespace

void *safe_calloc(size_t count, size_t size) { return calloc_checked(count, size, calloc); }

void *safe_calloc_large(size_t count, size_t size) { return calloc_checked(count, size, calloc_large); }

char *safe_strdup(const char *text) {
    if (!text) return nullptr;
    size_t n = strlen(text) + 1;
    char *copy = static_cast<char *>(safe_malloc(n));
    if (!copy) return nullptr;
    memcpy(copy, text, n);
    return copy;
}

void safe_free(void *pointer) { free(pointer); }

void safe_free_large(void *table, size_t count, size_t size) { plat_free_large(table, count * size); }
