// What fp_bench measures differently on Linux and on Windows, in one place:
// the heap in use, peer commands (cp, dd) and the peak memory of a step in a
// process of its own. Where the platform gives no such figure, the functions
// answer a negative number and the table says the row is not measured there.
#pragma once
#include <functional>
#include <string>

// Bytes the C heap holds in use now; negative when unknown.
double bench_heap_bytes();

// What a phase that reads a whole file adds to the memory in use. Such a
// read takes its blocks from slabs of large pages that the library maps
// itself (core/blocks.h), which malloc's figures do not show; the resident
// anonymous memory (RssAnon) does, and it also counts a large page whole
// once any of it is touched. A phase's figure is the larger of the two
// growths; steps after a read allocate from malloc alone, and
// bench_heap_bytes counts them to the byte.
struct BenchMemory {
    double heap = -1, resident = -1;
};
BenchMemory bench_memory();
double bench_memory_added(const BenchMemory &since);   // negative when unknown

// Page faults this process has taken that needed no read from disk (fresh
// memory touched for the first time, mostly); negative when unknown.
double bench_minor_faults();

// Best time of runs of a shell command of the POSIX peers; negative when the
// command fails or the platform has no such peers.
double bench_time_command(const std::string &command, int runs);

// The peak memory a step adds, in MiB, measured in a child process of its
// own; negative when the platform cannot measure it.
long bench_peak_growth_mib(const std::function<void()> &step);

// Runs a command line through the shell (cmd on Windows) and returns what it
// wrote to its standard output; ok says whether it ran and exited with 0.
std::string bench_run_capture(const std::string &command, bool *ok);
