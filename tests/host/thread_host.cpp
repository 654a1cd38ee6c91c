/* Two threads, each with its own Document and MergeJob, working at the same
 * time through the shipped library: every round opens its own copy of a
 * chain, edits, undoes and redoes, asks for the run times, copies, saves,
 * reopens the save, and writes a CSV with a merge job. Built with
 * ThreadSanitizer (scripts/tsan.sh) it shows that nothing the library keeps
 * for the whole process is shared unsafely; in any build it checks that
 * every round of both threads gives the same results as the first.
 *
 *   fp_thread_host CHAIN_FILE SCRATCH_PREFIX [ROUNDS]
 *
 * The scratch files are SCRATCH_PREFIX-<thread>-*.txt. Exit status 0 when
 * every check held, 1 otherwise (each failed check is printed).
 */
#include <freqpreset.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace {

std::atomic<int> failures(0);

void fail(int thread, int round, const std::string &what) {
    std::fprintf(stderr, "fp_thread_host: thread %d, round %d: %s\n", thread, round, what.c_str());
    failures++;
}

bool read_file(const std::string &path, std::string &out) {
    out.clear();
    FILE *file = std::fopen(path.c_str(), "rb");
    if (!file) return false;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) out.append(buffer, n);
    bool ok = !std::ferror(file);
    std::fclose(file);
    return ok;
}

bool write_file(const std::string &path, const std::string &bytes) {
    FILE *file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && ok;
}

void take_copy(void *user, const char *text) { *static_cast<std::string *>(user) = text; }

// What one round gives; every round must give the first round's results.
struct Results {
    std::string runtime, time, child_time, copy, saved, csv;
    double seconds = 0;
    int children = 0;
};

bool same(const Results &a, const Results &b) {
    return a.runtime == b.runtime && a.time == b.time && a.child_time == b.child_time && a.copy == b.copy &&
           a.saved == b.saved && a.csv == b.csv && a.seconds == b.seconds && a.children == b.children;
}

bool one_round(int thread, int round, const std::string &chain, const std::string &prefix, Results &r) {
    char status[1024] = "";
    const std::string own = prefix + "-" + std::to_string(thread) + "-chain.txt";
    const std::string csv = prefix + "-" + std::to_string(thread) + "-out.csv";
    if (!write_file(own, chain)) {
        fail(thread, round, "cannot write " + own);
        return false;
    }

    Document *doc = doc_new(nullptr);
    if (!doc) {
        fail(thread, round, "doc_new");
        return false;
    }
    bool ok = true;
    auto check = [&](bool cond, const char *what) {
        if (!cond) {
            fail(thread, round, std::string(what) + (status[0] ? std::string(": ") + status : ""));
            ok = false;
        }
    };
    const int selection[2] = {0, 1};
    check(doc_openfile(doc, own.c_str(), status, sizeof status, nullptr, 0) == 1, "doc_openfile");
    r.children = doc_childrencount(doc);
    check(r.children >= 2, "the chain has at least two children");
    check(doc_setamplitude(doc, 4.5, selection, 2) == 1, "doc_setamplitude");
    check(doc_setname(doc, "Edited on a thread", selection, 1) == 1, "doc_setname");
    check(doc_undo(doc, selection, 2) == 1, "doc_undo");
    check(doc_redo(doc) == 1, "doc_redo");
    r.seconds = doc_runtime(doc);
    char buffer[64];
    const char *text = doc_runtimestr(doc, buffer);
    r.runtime = text ? text : "(null)";
    text = doc_time(doc);
    r.time = text ? text : "(null)";
    text = doc_timeat(doc, 1);
    r.child_time = text ? text : "(null)";
    check(doc_getcopydata(doc, selection, 2, take_copy, &r.copy) == 1 && !r.copy.empty(), "doc_getcopydata");
    check(doc_save(doc, status, sizeof status, selection, 2) == 1, "doc_save");
    check(read_file(own, r.saved) && r.saved.find("Edited on a thread") != std::string::npos, "the save holds the edit");
    check(doc_openfile(doc, own.c_str(), status, sizeof status, nullptr, 0) == 1, "reopen of the save");
    doc_free(doc);

    const char *paths[1] = {own.c_str()};
    MergeJob *job = merge_new(csv.c_str(), 1, paths, 0, nullptr, status, sizeof status, nullptr);
    check(job != nullptr, "merge_new");
    if (job) {
        check(merge_makecsv(job) == 1, "merge_makecsv");
        merge_free(job);
        check(read_file(csv, r.csv) && !r.csv.empty(), "the CSV is written");
    }
    return ok;
}

void worker(int thread, int rounds, const std::string &chain, const std::string &prefix,
            std::atomic<int> &ready) {
    // Both threads start together, so that their first calls (which build
    // the library's shared tables) meet.
    ready++;
    while (ready.load() < 2) std::this_thread::yield();
    Results first;
    for (int round = 0; round < rounds; ++round) {
        Results r;
        if (!one_round(thread, round, chain, prefix, r)) return;
        if (round == 0)
            first = r;
        else if (!same(first, r)) {
            fail(thread, round, "results differ from the first round's");
            return;
        }
    }
}

}  // namespace

int main(int argc, char **argv) {
    if (argc < 3 || argc > 4) {
        std::fprintf(stderr, "usage: fp_thread_host CHAIN_FILE SCRATCH_PREFIX [ROUNDS]\n");
        return 2;
    }
    std::string chain;
    if (!read_file(argv[1], chain)) {
        std::fprintf(stderr, "fp_thread_host: cannot read %s\n", argv[1]);
        return 2;
    }
    int rounds = argc == 4 ? std::atoi(argv[3]) : 50;
    if (rounds < 1) rounds = 1;
    std::atomic<int> ready(0);
    std::thread a(worker, 0, rounds, std::cref(chain), std::string(argv[2]), std::ref(ready));
    std::thread b(worker, 1, rounds, std::cref(chain), std::string(argv[2]), std::ref(ready));
    a.join();
    b.join();
    if (failures.load() != 0) return 1;
    std::printf("fp_thread_host: 2 threads x %d rounds, all checks held\n", rounds);
    return 0;
}
