// The fault seam of allocations and file operations. It is built twice: into
// the shipped library without FREQPRESET_FAULTS, where it never injects and
// keeps no state at all (so Documents and merge jobs on different threads
// share nothing through it), and into the tests' archive with
// FREQPRESET_FAULTS, where process-wide counters let a test make one chosen
// call fail. The counters are plain globals: the tests that use them run on
// one thread.
#include <errno.h>

#include "core/mem.h"
#include "core/platform.h"

#ifdef FREQPRESET_FAULTS

namespace {

long g_calls = 0;       // allocation requests of a nonzero size so far
long g_fail_at = -1;    // the request number that fails, or -1
uint64_t g_bytes = 0;   // the bytes they asked for

struct FaultCounter {
    long calls;
    long fail_at;   // call number that fails, or -1
    int error;
};

// One initialiser a kind: a kind added without one would start armed at call 0.
static_assert(PLAT_FAULT_KINDS == 7, "give the new fault kind its {0, -1, 0}");
FaultCounter g_faults[PLAT_FAULT_KINDS] = {
    {0, -1, 0}, {0, -1, 0}, {0, -1, 0}, {0, -1, 0}, {0, -1, 0}, {0, -1, 0}, {0, -1, 0}};

}  // namespace

bool mem_injected_failure(size_t size) {
    if (size == 0) return false;
    g_bytes += size;
    long call = g_calls++;
    if (g_fail_at >= 0 && call == g_fail_at) {
        g_fail_at = -1;
        return true;
    }
    return false;
}

void mem_fail_after(long n) { g_fail_at = n < 0 ? -1 : g_calls + n; }

long mem_alloc_calls(void) { return g_calls; }

uint64_t mem_alloc_bytes(void) { return g_bytes; }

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

#else

bool mem_injected_failure(size_t) { return false; }

int plat_fault(int) { return 0; }

#endif
