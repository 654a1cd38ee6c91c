// fp_bench's measurements in a process of their own (see bench_child.h).
#include "bench_child.h"

#include <freqpreset.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench_platform.h"

#ifdef FP_BENCH_INIH
#include <ini.h>
#endif

namespace {

double now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

const double STEP_HEAP_CAP = BENCH_STEP_HEAP_CAP_MIB * 1048576;

Document *open_or_exit(const char *path) {
    char status[512] = "";
    Document *doc = doc_new(nullptr);
    if (!doc || !doc_openfile(doc, path, status, sizeof status, nullptr, 0)) {
        std::fprintf(stderr, "open of %s failed: %s\n", path, status);
        std::exit(1);
    }
    return doc;
}

// The first open in this process, then the best of four more.
int child_open(const char *path) {
    BenchMemory before = bench_memory();
    double faults_before = bench_minor_faults();
    double t0 = now();
    Document *doc = open_or_exit(path);
    double first = now() - t0;
    double heap = bench_memory_added(before);
    double faults = faults_before < 0 ? -1 : bench_minor_faults() - faults_before;
    doc_free(doc);
    double warm = 1e30;
    for (int i = 0; i < 4; i++) {
        t0 = now();
        doc = open_or_exit(path);
        warm = std::min(warm, now() - t0);
        doc_free(doc);
    }
    std::printf("first=%.9g warm=%.9g heap=%.9g faults=%.9g\n", first, warm, heap, faults);
    return 0;
}

#ifdef FP_BENCH_INIH
// The INI peer opens the file as a reader's user must to have a document:
// inih's buffers last one call, so every section, key and value is kept.
struct IniPair {
    std::string section, key, value;
};

int keep_key_value(void *user, const char *section, const char *name, const char *value) {
    static_cast<std::vector<IniPair> *>(user)->push_back({section, name, value});
    return 1;
}
#endif

int child_inih(const char *path) {
#ifdef FP_BENCH_INIH
    double first = 0, warm = 1e30;
    for (int i = 0; i < 5; i++) {
        double t0 = now();
        std::vector<IniPair> pairs;
        if (ini_parse(path, keep_key_value, &pairs) < 0) return 1;
        double t = now() - t0;
        if (i == 0)
            first = t;
        else
            warm = std::min(warm, t);
    }
    std::printf("first=%.9g warm=%.9g\n", first, warm);
    return 0;
#else
    (void)path;
    std::printf("first=-1 warm=-1\n");
    return 0;
#endif
}

// A program's first open and first run time in this process, the heap both
// leave, then the same again warm (best of two).
int child_program(const char *path) {
    double first_open = 0, first_run = 0, heap = 0, heap_open = 0, warm_open = 1e30, warm_run = 1e30;
    for (int i = 0; i < 3; i++) {
        BenchMemory before = bench_memory();
        double t0 = now();
        Document *doc = open_or_exit(path);
        double t1 = now();
        double opened = bench_memory_added(before);
        double seconds = doc_runtime(doc);
        double t2 = now();
        if (!(seconds > 0)) {
            std::fprintf(stderr, "no run time for %s\n", path);
            return 1;
        }
        if (i == 0) {
            first_open = t1 - t0;
            first_run = t2 - t1;
            heap = bench_memory_added(before);
            heap_open = opened;
        } else {
            warm_open = std::min(warm_open, t1 - t0);
            warm_run = std::min(warm_run, t2 - t1);
        }
        doc_free(doc);
    }
    std::printf("open=%.9g run=%.9g heap=%.9g heap_open=%.9g warm_open=%.9g warm_run=%.9g\n", first_open,
                first_run, heap, heap_open, warm_open, warm_run);
    return 0;
}

// 100 one-child edits over the chain: the heap each adds, and its time.
int child_edit(const char *path) {
    Document *doc = open_or_exit(path);
    int children = doc_childrencount(doc);
    const int edits = 100;
    double heap0 = bench_heap_bytes();
    double t0 = now();
    for (int i = 0; i < edits; i++) {
        int sel[1] = {static_cast<int>((i * 7919L) % children)};
        if (!doc_setamplitude(doc, 1 + i % 9, sel, 1)) return 1;
    }
    double t = (now() - t0) / edits;
    double heap = heap0 < 0 ? -1 : (bench_heap_bytes() - heap0) / edits;
    doc_free(doc);
    std::printf("heap_per_edit=%.9g time_per_edit=%.9g\n", heap, t);
    return 0;
}

// Deletes the first child, one call each, until one is left; or moves the
// last child to the front, one place up a step. The heap the steps add is
// against the open's; a run that passes STEP_HEAP_CAP stops there.
int child_steps(const char *path, bool move) {
    BenchMemory before = bench_memory();
    Document *doc = open_or_exit(path);
    double heap_open = bench_memory_added(before), opened = bench_heap_bytes();
    int children = doc_childrencount(doc);
    int steps = children - 1, done = 0;
    double t0 = now();
    for (; done < steps; done++) {
        int sel[1] = {move ? children - 1 - done : 0};
        if (!(move ? doc_move_up(doc, sel, 1) : doc_deletechildren(doc, sel, 1))) {
            std::fprintf(stderr, "step %d failed\n", done);
            return 1;
        }
        if (opened >= 0 && done % 256 == 255 && bench_heap_bytes() - opened > STEP_HEAP_CAP) {
            done++;
            break;
        }
    }
    double t = now() - t0;
    double added = opened < 0 ? -1 : bench_heap_bytes() - opened;
    std::printf("time=%.9g heap_open=%.9g heap_added=%.9g done=%d steps=%d\n", t, heap_open, added, done, steps);
    doc_free(doc);
    return 0;
}

// A save after an edit, as a host saves: the first after the open, then the
// best of five more, each after an edit of one child.
int child_save(const char *path, const char *saved) {
    char status[512] = "";
    Document *doc = open_or_exit(path);
    int children = doc_childrencount(doc);
    double first = 0, best = 1e30;
    for (int i = 0; i < 6; i++) {
        int sel[1] = {static_cast<int>((i * 997L) % children)};
        if (!doc_setamplitude(doc, 2 + i, sel, 1)) return 1;
        double t0 = now();
        if (!doc_saveas(doc, saved, status, sizeof status, nullptr, 0)) {
            std::fprintf(stderr, "save failed: %s\n", status);
            return 1;
        }
        double t = now() - t0;
        if (i == 0)
            first = t;
        else
            best = std::min(best, t);
    }
    doc_free(doc);
    std::printf("first=%.9g best=%.9g\n", first, best);
    return 0;
}

}  // namespace

Figures bench_child(const std::string &self, const std::string &what, const std::string &file,
                    const std::string &extra) {
    Figures figures;
    std::string command = "\"" + self + "\" --child " + what + " \"" + file + "\"";
    if (!extra.empty()) command += " \"" + extra + "\"";
    bool ok = false;
    std::string out = bench_run_capture(command, &ok);
    if (!ok) {
        std::fprintf(stderr, "the measurement %s of %s failed\n", what.c_str(), file.c_str());
        return figures;
    }
    // name=value pairs, separated by blanks; the numbers are the C locale's
    // (the bench sets no other).
    size_t at = 0;
    while (at < out.size()) {
        size_t end = out.find_first_of(" \r\n", at);
        if (end == std::string::npos) end = out.size();
        std::string pair = out.substr(at, end - at);
        size_t equals = pair.find('=');
        if (equals != std::string::npos)
            figures[pair.substr(0, equals)] = std::strtod(pair.c_str() + equals + 1, nullptr);
        at = end + 1;
    }
    return figures;
}

Figures bench_child_best(const std::string &self, const std::string &what, const std::string &file, int runs) {
    Figures best;
    for (int i = 0; i < runs; i++) {
        Figures run = bench_child(self, what, file);
        if (run.empty()) return run;
        for (const auto &figure : run) {
            auto it = best.find(figure.first);
            if (it == best.end() || figure.second < it->second) best[figure.first] = figure.second;
        }
    }
    return best;
}

int bench_child_main(int argc, char **argv) {
    if (argc < 4) return 2;
    const char *what = argv[2], *path = argv[3];
    if (!std::strcmp(what, "open")) return child_open(path);
    if (!std::strcmp(what, "inih")) return child_inih(path);
    if (!std::strcmp(what, "program")) return child_program(path);
    if (!std::strcmp(what, "edit")) return child_edit(path);
    if (!std::strcmp(what, "delete")) return child_steps(path, false);
    if (!std::strcmp(what, "move")) return child_steps(path, true);
    if (!std::strcmp(what, "save") && argc > 4) return child_save(path, argv[4]);
    return 2;
}
