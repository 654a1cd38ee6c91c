// Allocation failures for the tests: fail the n-th allocation from now, once.
// In a plain test build every malloc, calloc, realloc and operator new of the
// process is counted (the library's own allocator calls malloc, and so do the
// C library's streams); under the sanitizers, which own malloc, only the
// library's allocator is. Arm only around the call under test: the test's own
// allocations count as well.
#pragma once
#include <stdint.h>

void alloc_fail_after(long n);      // n < 0: off
long alloc_calls(void);             // allocations counted so far
bool alloc_failure_happened(void);  // the armed failure has been given out
bool alloc_hooks_malloc(void);      // whether malloc itself is counted
// Bytes the process's allocator has handed out and not yet had back, or -1
// where that is not known (only where malloc is counted, see above).
long long alloc_live_bytes(void);
// The bytes the library's allocator was asked for so far, in every build
// (nothing freed is taken off): compare it before and after a call to see
// what the call cost.
uint64_t alloc_bytes(void);
