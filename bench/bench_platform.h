// What fp_bench measures differently on Linux and on Windows, in one place:
// the heap in use, peer commands (cp, dd) and the peak memory of a step in a
// process of its own. Where the platform gives no such figure, the functions
// answer a negative number and the table says the row is not measured there.
#pragma once
#include <functional>
#include <string>

// Bytes the C heap holds in use now; negative when unknown.
double bench_heap_bytes();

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
