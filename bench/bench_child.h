// Measurements made in a process of their own, as a host meets the library:
// its first open pays the page faults of a fresh heap and finds no cache
// warm. fp_bench runs itself as the child (fp_bench --child WHAT FILE ...),
// which prints one line of name=value figures for the parent to read.
#pragma once
#include <map>
#include <string>

// A run of deletes or moves stops once the heap its steps added passes this
// many MiB (deleting a 20,000-child chain a child at a time took 3.7 GB),
// and says how far it came.
const double BENCH_STEP_HEAP_CAP_MIB = 1536;

// The figures of one child run by name; empty when the child failed (the
// reason is printed on stderr).
typedef std::map<std::string, double> Figures;

// Runs self (the bench's own path) with --child, what and the arguments.
Figures bench_child(const std::string &self, const std::string &what, const std::string &file,
                    const std::string &extra = "");

// The least of each figure over runs of the same measurement, each in a
// fresh process: a first open is measured once a process, and the machine's
// other work shows in any one of them.
Figures bench_child_best(const std::string &self, const std::string &what, const std::string &file, int runs);

// The child's side: the measurement named by argv[2] on argv[3]. Returns the
// process's exit code.
int bench_child_main(int argc, char **argv);
