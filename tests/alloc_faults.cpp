// The counting hook behind alloc_faults.h.
#include "alloc_faults.h"

#include <errno.h>
#include <stddef.h>
#include <stdlib.h>

#include <new>

#include "core/mem.h"

#if defined(__SANITIZE_ADDRESS__)
#define FP_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define FP_SANITIZED 1
#endif
#endif
#if !defined(FP_SANITIZED) && defined(__GLIBC__)
// Replacing malloc relies on glibc's __libc_ entry points and mallinfo2, so any other C library
// takes the #else branch, which counts through core/mem.h.
#define FP_HOOK_MALLOC 1
#endif

#ifdef FP_HOOK_MALLOC
#include <malloc.h>

namespace {
long g_calls = 0;
long g_fail_at = -1;
bool g_failed = false;

// Compares the count before this request: at g_calls 10, alloc_fail_after(2) sets g_fail_at to 12,
// so two requests pass and the third fails. It then disarms itself, while g_failed stays set until
// the next alloc_fail_after.
bool fail_now() {
    if (g_calls++ != g_fail_at) return false;
    g_fail_at = -1;
    g_failed = true;
    errno = ENOMEM;
    return true;
}
}  // namespace

extern "C" {
// The hooks forward to these because calling malloc from its own replacement would recurse.
void *__libc_malloc(size_t size) noexcept;
void *__libc_calloc(size_t count, size_t size) noexcept;
void *__libc_realloc(void *pointer, size_t size) noexcept;

// The process's allocator, counted; free stays the C library's own.
void *malloc(size_t size) noexcept { return fail_now() ? nullptr : __libc_malloc(size); }
void *calloc(size_t count, size_t size) noexcept { return fail_now() ? nullptr : __libc_calloc(count, size); }
void *realloc(void *pointer, size_t size) noexcept { return fail_now() ? nullptr : __libc_realloc(pointer, size); }
}

void *operator new(size_t size) {
    // Bypasses the malloc above so that one new counts as one request, not two. Size 0 becomes 1
    // because new must not return null.
    void *p = fail_now() ? nullptr : __libc_malloc(size ? size : 1);
    if (!p) throw std::bad_alloc();
    return p;
}
void *operator new[](size_t size) { return operator new(size); }
void operator delete(void *p) noexcept { free(p); }
void operator delete[](void *p) noexcept { free(p); }
void operator delete(void *p, size_t) noexcept { free(p); }
void operator delete[](void *p, size_t) noexcept { free(p); }

void alloc_fail_after(long n) {
    // Disarming also clears g_failed, so ask alloc_failure_happened before calling this with a
    // negative n.
    g_fail_at = n < 0 ? -1 : g_calls + n;
    g_failed = false;
}
long alloc_calls(void) { return g_calls; }
bool alloc_failure_happened(void) { return g_failed; }
bool alloc_hooks_malloc(void) { return true; }
// The C library's own count: small blocks in its arenas, large ones mapped.
long long alloc_live_bytes(void) {
    struct mallinfo2 info = mallinfo2();
    return static_cast<long long>(info.uordblks + info.hblkhd);
}

#else

namespace {
long g_target = -1;   // mem_alloc_calls() value of the failing request
}

void alloc_fail_after(long n) {
    g_target = n < 0 ? -1 : mem_alloc_calls() + n;
    mem_fail_after(n);
}
long alloc_calls(void) { return mem_alloc_calls(); }
// With a target of 12, a count of 13 means that the request numbered 12 was made.
bool alloc_failure_happened(void) { return g_target >= 0 && mem_alloc_calls() > g_target; }
bool alloc_hooks_malloc(void) { return false; }
long long alloc_live_bytes(void) { return -1; }

#endif

uint64_t alloc_bytes(void) { return mem_alloc_bytes(); }
