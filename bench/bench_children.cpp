// Steps on the children of long chains (see bench_children.h). Every figure
// is of one Document opened for it alone, so that what one measure leaves
// on the heap does not count in the next.
#include "bench_children.h"

#include <freqpreset.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bench_platform.h"

namespace {

// Seconds on a clock that never steps back; the zero point is arbitrary, so only differences
// between two calls mean anything.
double now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The bench's chain, presets times over (its text holds 5,000 presets).
std::string write_chain(const std::string &dir, const std::string &chain_text, int presets) {
    // Whole copies of the text are written, so presets has to be a multiple of 5,000: 20,000 gives
    // 4 copies, while 7,000 would give just one. An empty string returned means the file could not
    // be written.
    std::string path = dir + "/children-" + std::to_string(presets) + ".txt";
    // Binary mode keeps the text's CR LF line ends as they are on Windows too.
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f) return "";
    bool ok = true;
    for (int i = 0; i < presets / 5000; i++) ok = ok && std::fwrite(chain_text.data(), 1, chain_text.size(), f) == chain_text.size();
    // Buffered bytes may reach the disk only at the close, so a full disk can first show up here.
    if (std::fclose(f) != 0 || !ok) return "";
    return path;
}

// The caller owns the Document returned and frees it with doc_free. A failed open ends the
// process, so there is no null to check for.
Document *open_or_exit(const std::string &path) {
    char status[512] = "";
    Document *doc = doc_new(nullptr);
    if (!doc || !doc_openfile(doc, path.c_str(), status, sizeof status, nullptr, 0)) {
        std::fprintf(stderr, "open of %s failed: %s\n", path.c_str(), status);
        std::exit(1);
    }
    return doc;
}

// What a run of steps cost: its time, the heap it added and the heap the
// open before it left.
struct StepRun {
    double seconds = 0, heap_added = 0, heap_open = 0;
};

// Opens the chain at path and times steps (called with the number of
// children), each step one export call: the best time of three runs, each
// on a Document of its own, so that other work on the machine shows as
// little as it can; the heap figures of the first.
template <typename Steps>
StepRun run_steps(const std::string &path, Steps steps) {
    StepRun run;
    for (int i = 0; i < 3; i++) {
        BenchMemory before = bench_memory();
        Document *doc = open_or_exit(path);
        // heap_open may count resident growth where that is larger, but opened is the heap count
        // alone. The steps' growth is taken from opened, so that both ends of the subtraction are
        // the same kind of figure.
        double heap_open = bench_memory_added(before), opened = bench_heap_bytes();
        double t0 = now();
        steps(doc, doc_childrencount(doc));
        double seconds = now() - t0;
        if (i == 0 || seconds < run.seconds) run.seconds = seconds;
        // This has to come before doc_free, or the Document's own blocks would drop out of the
        // growth. Without heap figures both readings are -1 and heap_added is 0, which is why the
        // rows test heap_known first.
        if (i == 0) {
            run.heap_added = bench_heap_bytes() - opened;
            run.heap_open = heap_open;
        }
        doc_free(doc);
    }
    return run;
}

void fail_step(const char *what, int i) {
    std::fprintf(stderr, "%s: step %d failed\n", what, i);
    std::exit(1);
}

void one_child_edits(Document *doc, int n) {
    for (int i = 0; i < 200; i++) {
        // The stride of 37 spreads the edits over the chain and wraps at its end: on 5,000
        // children, i = 136 gives 5,032 and so child 32. No child comes up twice in the 200 edits
        // on either chain. n must not be 0.
        int sel[1] = {(i * 37) % n};
        if (!doc_setamplitude(doc, 1 + i % 9, sel, 1)) fail_step("edit", i);
    }
}

void delete_all(Document *doc, int n) {
    for (int i = 0; i < n; i++) {
        // The front child goes each time and the next takes its place, so the index stays 0.
        int sel[1] = {0};
        if (!doc_deletechildren(doc, sel, 1)) fail_step("delete", i);
    }
}

void last_to_front(Document *doc, int n) {
    // The index follows the child as it climbs: 5,000 children take 4,999 calls, from index 4,999
    // down to 1.
    for (int at = n - 1; at > 0; at--) {
        int sel[1] = {at};
        if (!doc_move_up(doc, sel, 1)) fail_step("move up", at);
    }
}

// Returns 1 for a missed target, so that the caller can add the results up into its count.
int row(const char *what, double value, const char *unit, const char *target, bool met) {
    std::printf("%-58s %10.4f %-14s %-10s %s\n", what, value, unit, target, met ? "met" : "NOT MET");
    return met ? 0 : 1;
}

}  // namespace

int bench_children_rows(const std::string &dir, const std::string &chain_text) {
    const bool heap_known = bench_heap_bytes() >= 0;
    std::string paths[2] = {write_chain(dir, chain_text, 5000), write_chain(dir, chain_text, 20000)};
    if (paths[0].empty() || paths[1].empty()) {
        std::fprintf(stderr, "cannot write the chains of 5,000 and 20,000 presets in %s\n", dir.c_str());
        return 1;
    }
    StepRun edit[2], del[2], move[2];
    for (int i = 0; i < 2; i++) {
        edit[i] = run_steps(paths[i], one_child_edits);
        del[i] = run_steps(paths[i], delete_all);
        move[i] = run_steps(paths[i], last_to_front);
    }
    int missed = 0;
    if (heap_known) {
        // The 200 is the number of edits in one_child_edits, and the two must change together.
        // This row has no target, so its result is not added to missed.
        row("new heap of a one-child edit, 5,000 children (mean of 200)", edit[0].heap_added / 200, "B", "(info)", true);
        missed += row("new heap of a one-child edit, 20,000 children (mean of 200)", edit[1].heap_added / 200, "B",
                      "<= 4096", edit[1].heap_added / 200 <= 4096);
    }
    // Four times the children means four times the calls: a steady cost per call gives a ratio
    // near 4, a cost that grows with the chain's length one near 16. The limit of 6 tells them
    // apart.
    missed += row("delete every child, one call each: time 20,000 / 5,000", del[1].seconds / del[0].seconds, "",
                  "<= 6", del[1].seconds / del[0].seconds <= 6);
    if (heap_known)
        missed += row("  heap it added / the open's heap, 20,000 children", del[1].heap_added / del[1].heap_open, "",
                      "<= 2", del[1].heap_added / del[1].heap_open <= 2);
    missed += row("move the last child to the front: time 20,000 / 5,000", move[1].seconds / move[0].seconds, "",
                  "<= 6", move[1].seconds / move[0].seconds <= 6);
    if (heap_known)
        missed += row("  heap it added / the open's heap, 20,000 children", move[1].heap_added / move[1].heap_open, "",
                      "<= 2", move[1].heap_added / move[1].heap_open <= 2);
    std::printf("(delete all: %.1f ms and %.1f ms; move to front: %.1f ms and %.1f ms; heap after open %.1f MiB and %.1f MiB)\n",
                del[0].seconds * 1e3, del[1].seconds * 1e3, move[0].seconds * 1e3, move[1].seconds * 1e3,
                del[0].heap_open / 1048576, del[1].heap_open / 1048576);
    return missed;
}

int bench_check_session(const std::string &dir, const std::string &chain_text) {
    std::string path = write_chain(dir, chain_text, 20000);
    if (path.empty()) return 1;
    BenchMemory before = bench_memory();
    Document *doc = open_or_exit(path);
    double heap_open = bench_memory_added(before), opened = bench_heap_bytes();
    int n = doc_childrencount(doc);
    for (int i = 0; i < 10000; i++) {
        int sel[1] = {(i * 37) % n};
        if (!doc_setamplitude(doc, 1 + i % 9, sel, 1)) fail_step("session edit", i);
        // Undoes the edits at i = 2, 5, 8 and so on, 3,333 of the 10,000.
        if (i % 3 == 2 && !doc_undo(doc, nullptr, 0)) fail_step("session undo", i);
    }
    // Read while the Document is still open, so that its edits and undo history count.
    double edited = bench_heap_bytes();
    doc_free(doc);
    if (heap_open < 0 || opened < 0) {
        std::printf("heap not measured on this platform: 10,000 edits on %d children done\n", n);
        return 0;
    }
    // The edits' growth is added to the open's figure, since edited also counts whatever else the
    // process holds. An open of 40 MiB with 10 MiB of growth gives 50 MiB, a ratio of 1.25.
    double session = heap_open + (edited - opened);
    double ratio = session / heap_open;
    std::printf("pointer size %u, %d children: heap after open %.1f MiB, after 10,000 edits (an undo after every third) "
                "%.1f MiB: %.3f x the open's (target <= 1.5)\n",
                static_cast<unsigned>(sizeof(void *)), n, heap_open / 1048576, session / 1048576, ratio);
    return ratio <= 1.5 ? 0 : 1;
}
