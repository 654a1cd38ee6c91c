// fp_bench's platform layer (see bench_platform.h). On glibc the heap comes
// from mallinfo2, peers run through the shell, and a step's peak memory is
// the high-water mark of a forked child. Elsewhere (the Windows build) these
// figures are not measured.
#include "bench_platform.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#if defined(__GLIBC__)
#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#define FP_BENCH_POSIX 1
#endif

// Both C libraries have a pipe from a command, under their own names.
#ifdef _WIN32
#define bench_popen _popen
#define bench_pclose _pclose
#else
#define bench_popen popen
#define bench_pclose pclose
#endif

std::string bench_run_capture(const std::string &command, bool *ok) {
    std::string out;
    *ok = false;
    std::fflush(stdout);
#ifdef _WIN32
    // cmd takes the first and the last quote of its line away when there
    // are more than two: the whole line is quoted once more for it.
    FILE *pipe = bench_popen(("\"" + command + "\"").c_str(), "r");
#else
    FILE *pipe = bench_popen(command.c_str(), "r");
#endif
    if (!pipe) return out;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    *ok = bench_pclose(pipe) == 0;
    return out;
}

#ifdef FP_BENCH_POSIX
namespace {

double now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// A field of /proc/self/status in KiB (VmRSS, VmHWM), 0 when unknown.
long status_kib(const char *field) {
    FILE *f = std::fopen("/proc/self/status", "r");
    if (!f) return 0;
    char line[256];
    long value = 0;
    size_t n = std::strlen(field);
    while (std::fgets(line, sizeof line, f))
        if (!std::strncmp(line, field, n) && line[n] == ':') value = std::atol(line + n + 1);
    std::fclose(f);
    return value;
}

}  // namespace

// Blocks in use from the heap's arenas and the large ones glibc maps on its
// own (a block of 128 KiB and more, such as a table of a large document):
// uordblks alone leaves those out.
double bench_heap_bytes() {
    struct mallinfo2 info = mallinfo2();
    return static_cast<double>(info.uordblks) + static_cast<double>(info.hblkhd);
}

BenchMemory bench_memory() {
    BenchMemory now_in_use;
    now_in_use.heap = bench_heap_bytes();
    long kib = status_kib("RssAnon");
    now_in_use.resident = kib > 0 ? static_cast<double>(kib) * 1024 : -1;
    return now_in_use;
}

double bench_memory_added(const BenchMemory &since) {
    if (since.heap < 0) return -1;
    BenchMemory now_in_use = bench_memory();
    double added = now_in_use.heap - since.heap;
    if (since.resident >= 0 && now_in_use.resident >= 0)
        added = std::max(added, now_in_use.resident - since.resident);
    return added;
}

double bench_minor_faults() {
    struct rusage usage;
    if (getrusage(RUSAGE_SELF, &usage) != 0) return -1;
    return static_cast<double>(usage.ru_minflt);
}

double bench_time_command(const std::string &command, int runs) {
    double best = 1e30;
    for (int i = 0; i < runs; i++) {
        double t0 = now();
        if (std::system(command.c_str()) != 0) return -1;
        best = std::min(best, now() - t0);
    }
    return best;
}

long bench_peak_growth_mib(const std::function<void()> &step) {
    std::fflush(stdout);
    pid_t pid = fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        // The high-water mark starts again from here (Linux: clear_refs 5).
        if (FILE *f = std::fopen("/proc/self/clear_refs", "w")) {
            std::fputs("5", f);
            std::fclose(f);
        }
        malloc_trim(0);   // free heap pages are given back, so growth shows
        long start = status_kib("VmRSS");
        step();
        long peak = status_kib("VmHWM");
        _exit(static_cast<int>(std::min<long>(std::max<long>(peak - start, 0) / 1024, 250)));
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

#else

double bench_heap_bytes() { return -1; }
BenchMemory bench_memory() { return BenchMemory{}; }
double bench_memory_added(const BenchMemory &) { return -1; }
double bench_minor_faults() { return -1; }
double bench_time_command(const std::string &, int) { return -1; }
long bench_peak_growth_mib(const std::function<void()> &) { return -1; }

#endif
