// The performance table of the README, measured in one run against peers
// measured in the same run: a generic INI reader (inih) on the same keys and
// values, cp and dd conv=fsync of the same bytes.
//
//   fp_bench [--dir DIR] [--check32] [--check-session] [--children] [--only chain|programs]
//
// It writes its own files (bench_corpus.h): chains of 5,000 and 20,000
// presets in two kinds, one whose settings repeat from child to child and one
// whose every settings line differs, each with the same content as an INI
// file, and two programs of 1,000,000 frequency entries, one over a catalogue
// of 40,000 texts and one of 70 % distinct texts.
//
// What a host sees is measured in a process of its own (bench_child.h): the
// first open in a fresh process (the best of five such processes), beside
// the best of the warm ones after it;
// the first run time; the scaling steps on a whole chain. A few rows that
// only compare steps on a warm document (one setter, a paste) are measured
// here, the best of a few runs. Heap figures, the command peers and peak
// memory come from bench_platform.h; a row the platform cannot measure (on
// Windows: heap, cp, dd, peaks) says so. A row that is not met is followed by
// the figures of the same run that show why.
//
// --check32 only opens the 5,000-child chain, edits it 1,000 times and fails
// when the heap passes 512 MiB: the check the 32-bit build runs. --only chain
// opens that chain alone and says its time and heap, for a profiler; --only
// programs prints the rows of the two programs alone.
// --check-session makes 10,000 one-child edits on a chain of 20,000 children
// (an undo after every third) and fails above 1.5 times the open's heap: the
// 32-bit build's second check. --children prints the steps on chains of 5,000
// and 20,000 children in this one process (bench_children.h).
#include <freqpreset.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <system_error>
#include <vector>

#include "bench_child.h"
#include "bench_children.h"
#include "bench_corpus.h"
#include "bench_platform.h"

#ifdef FP_BENCH_INIH
#include <ini.h>
#endif

namespace {

const int SMALL_CHAIN = 5000;
const int LARGE_CHAIN = 20000;
// Fresh processes a first open or first run time is the best of. A first
// open's page faults cost what the kernel's page allocator costs at that
// moment: on the shared development machine one fresh process's open of
// the same file took 49 to 92 ms, inih's 108 to 171. Five takes the noise
// of the neighbours out of both sides of a ratio where three did not.
const int FRESH_RUNS = 5;

double now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Best of runs: the least disturbed measurement of a step.
double best_of(int runs, const std::function<void()> &step) {
    double best = 1e30;
    for (int i = 0; i < runs; i++) {
        double t0 = now();
        step();
        best = std::min(best, now() - t0);
    }
    return best;
}

bool write_file(const std::string &path, const std::string &bytes) {
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

// The whole of a file the bench wrote.
bool read_whole_file(const std::string &path, std::string *bytes) {
    FILE *f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    char buf[65536];
    size_t n;
    bytes->clear();
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes->append(buf, n);
    bool ok = !std::ferror(f);
    return std::fclose(f) == 0 && ok;
}

// The bench's own folder in the system's temporary one, removed with its
// files at the end.
struct BenchDir {
    std::string path;
    BenchDir() {
        namespace fs = std::filesystem;
        std::error_code ec;
        fs::path base = fs::temp_directory_path(ec);
        if (ec) return;
        std::random_device seed;
        for (int attempt = 0; attempt < 100; attempt++) {
            fs::path candidate = base / ("fp_bench-" + std::to_string(seed()));
            if (fs::create_directory(candidate, ec)) {
                path = candidate.string();
                return;
            }
        }
    }
    ~BenchDir() {
        std::error_code ec;
        if (!path.empty()) std::filesystem::remove_all(path, ec);
    }
    BenchDir(const BenchDir &) = delete;
    BenchDir &operator=(const BenchDir &) = delete;
};

// The pieces of the bare loop below: a word of a text, the hash of a short
// text's two words, and where a piece ends.
uint64_t bare_word(const char *p) {
    uint64_t w;
    std::memcpy(&w, p, sizeof w);
    return w;
}

uint32_t bare_hash(uint64_t a, uint64_t b) {
    uint64_t h = a * 0x9e3779b97f4a7c15ull ^ (b + 0x632be59bd9b4e019ull) * 0xc2b2ae3d27d4eb4full;
    h ^= h >> 31;
    h *= 0xbf58476d1ce4e5b9ull;
    return static_cast<uint32_t>(h ^ (h >> 32));
}

// The high bit of each byte of w that is a ',' or a terminator (and maybe of
// bytes after the first such one: only the lowest bit set is exact).
uint64_t bare_stops(uint64_t w) {
    const uint64_t ones = 0x0101010101010101ull;
    uint64_t c = w ^ (ones * ',');
    return ((w - ones) & ~w & (ones << 7)) | ((c - ones) & ~c & (ones << 7));
}

// A lower bound for the run-time row, the least any expansion of the program
// must do for each of its pieces, none of the library's other work in it (no
// parse, no dwell, no list that grows, no allocation at all): cut the stored
// text at its commas, hash the piece's bytes, and find it in an open-addressing
// table of the texts seen, or file it there, keeping its number. The pieces are
// read a word at a time and looked up a batch at a time, each batch's slots
// asked of the memory before it is looked up, as the library does. It is
// written here, apart from the library, so that the bound is what any reader
// of these texts pays, not what this one happens to. Every piece of the
// generated program is at most 16 bytes, and the loop takes no others.
// Returns the best of five runs (timed here, not by best_of: the table is
// emptied before each run, outside its time) and the number of distinct
// texts, or -1 where it cannot run.
double time_bare_pieces(const std::string &program, long *distinct) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ && (defined(__GNUC__) || defined(__clang__))
    std::vector<std::string> lines;   // the stored values, 16 zero bytes after each
    std::vector<uint64_t> table;      // a slot is two words and a number, 0 when empty
    std::vector<uint32_t> kept;       // each piece's number, in order
    size_t pieces = 0;
    const std::string key = "\"Loaded_Frequencies=";
    for (size_t at = program.find(key); at != std::string::npos; at = program.find(key, at)) {
        size_t start = at + key.size(), end = program.find('"', start);
        if (end == std::string::npos) return -1;
        std::string line = program.substr(start, end - start);
        pieces += 1 + static_cast<size_t>(std::count(line.begin(), line.end(), ','));
        lines.push_back(line + std::string(16, '\0'));
        at = end;
    }
    const uint32_t mask = (1u << 17) - 1;   // 131,072 slots for 40,000 texts
    kept.resize(pieces);
    bool cannot = false;   // a piece too long, or more texts than the table takes
    uint32_t count = 0;
    double best = 1e30;
    for (int run = 0; run < 5; run++) {
        table.assign(3 * (static_cast<size_t>(mask) + 1), 0);
        count = 0;
        size_t held = 0;
        uint64_t *slots = table.data();
        uint32_t *numbers = kept.data();
        double t0 = now();
        struct Piece {
            uint64_t a, b;
            uint32_t hash;
        } batch[16];
        auto look_up = [&](int n) {
            for (int k = 0; k < n; k++) {
                const Piece &piece = batch[k];
                for (uint32_t i = piece.hash & mask;; i = (i + 1) & mask) {
                    uint64_t *slot = slots + 3 * static_cast<size_t>(i);
                    if (slot[2] == 0) {
                        if (count == mask / 2) {
                            cannot = true;
                            break;
                        }
                        slot[0] = piece.a, slot[1] = piece.b, slot[2] = ++count;
                    } else if (slot[0] != piece.a || slot[1] != piece.b) {
                        continue;
                    }
                    numbers[held++] = static_cast<uint32_t>(slot[2]);
                    break;
                }
            }
        };
        for (const std::string &line : lines) {
            const char *p = line.data();
            int n = 0;
            for (bool more = true; more;) {
                uint64_t w0 = bare_word(p), w1 = bare_word(p + 8);
                uint64_t s0 = bare_stops(w0), s1 = bare_stops(w1), stop = s0 ? s0 : s1;
                if (stop == 0) {
                    cannot = true;
                    break;
                }
                uint64_t before = ((stop & (0 - stop)) >> 7) - 1;
                size_t length = static_cast<size_t>(__builtin_ctzll(stop) + (s0 ? 0 : 64)) >> 3;
                Piece &piece = batch[n++];
                piece.a = w0 & (s0 ? before : ~0ull);
                piece.b = s0 ? 0 : w1 & before;
                piece.hash = bare_hash(piece.a, piece.b);
                __builtin_prefetch(slots + 3 * static_cast<size_t>(piece.hash & mask));
                more = p[length] != '\0';
                p += length + 1;
                if (n == 16 || !more) {
                    look_up(n);
                    n = 0;
                }
            }
        }
        best = std::min(best, now() - t0);
        if (held != kept.size()) cannot = true;
    }
    *distinct = count;
    return cannot ? -1 : best;
#else
    (void)program;
    *distinct = 0;
    return -1;
#endif
}

void row(const char *what, double value, const char *unit, const char *target, bool met) {
    // A row for information has no target to meet.
    const char *verdict = !std::strcmp(target, "(info)") ? "" : met ? "met" : "NOT MET";
    std::printf("%-66s %10.4f %-14s %-10s %s\n", what, value, unit, target, verdict);
}

// A row whose figures the platform may not give: a negative part means
// "not measured here" (bench_platform.h). Returns whether it was met (a row
// not measured counts as met: there is nothing to explain).
bool row_of(const char *what, double part, double whole, const char *unit, const char *target, double limit) {
    if (part < 0 || whole <= 0) {
        std::printf("%-66s %10s %-14s %-10s (not measured on this platform)\n", what, "n/a", unit, target);
        return true;
    }
    row(what, part / whole, unit, target, part / whole <= limit);
    return part / whole <= limit;
}

// The measured reason below a row that was not met.
void why(const char *format, ...) __attribute__((format(printf, 1, 2)));
void why(const char *format, ...) {
    va_list args;
    va_start(args, format);
    std::printf("%-4s", "");
    std::vprintf(format, args);
    std::printf("\n");
    va_end(args);
}

double figure(const Figures &figures, const char *name) {
    auto it = figures.find(name);
    return it == figures.end() ? -1 : it->second;
}

#ifdef FP_BENCH_INIH
// The bare parse, for comparison: every key and value looked at once.
int count_key_value(void *user, const char *, const char *name, const char *value) {
    *static_cast<long *>(user) += static_cast<long>(std::strlen(name) + std::strlen(value));
    return 1;
}
#endif

int check32(const std::string &chain_path, size_t chain_bytes) {
    Document *doc = doc_new(nullptr);
    char status[512] = "";
    BenchMemory before = bench_memory();
    if (!doc_openfile(doc, chain_path.c_str(), status, sizeof status, nullptr, 0)) {
        std::fprintf(stderr, "open failed: %s\n", status);
        return 1;
    }
    double heap_open = bench_memory_added(before), opened = bench_heap_bytes();
    for (int i = 0; i < 1000; i++) {
        int sel[1] = {(i * 37) % SMALL_CHAIN};
        if (!doc_setamplitude(doc, 1 + i % 9, sel, 1)) {
            std::fprintf(stderr, "edit %d failed\n", i);
            return 1;
        }
    }
    double edited = bench_heap_bytes();
    doc_free(doc);
    if (heap_open < 0 || opened < 0) {
        std::printf("heap not measured on this platform: 1,000 edits done\n");
        return 0;
    }
    double session = heap_open + (edited - opened);
    std::printf("pointer size %zu: heap after open %.1f MiB (%.2f B per file byte), after 1,000 edits %.1f MiB\n",
                sizeof(void *), heap_open / 1048576, heap_open / (double)chain_bytes, session / 1048576);
    return session < 512.0 * 1048576 ? 0 : 1;
}

// The best of five opens of the file at path in this process (warm), and
// the heap a Document holds after its open, from the first: memory that a
// freed Document gave back to malloc stays resident, so a later open's growth
// of resident memory leaves out what it reuses.
double time_open(const std::string &path, double *heap) {
    char status[512] = "";
    bool first = true;
    return best_of(5, [&] {
        BenchMemory before = bench_memory();
        Document *doc = doc_new(nullptr);
        if (!doc_openfile(doc, path.c_str(), status, sizeof status, nullptr, 0)) {
            std::fprintf(stderr, "open failed: %s\n", status);
            std::exit(1);
        }
        if (first) *heap = bench_memory_added(before);
        first = false;
        doc_free(doc);
    });
}

// The rows of steps on a warm document, on the 5,000-child chain whose
// settings repeat: one setter's time and memory, a paste of every child
// against an open of the same text.
int warm_rows(const std::string &dir, const std::string &chain_path, long chain_lines) {
    char status[512] = "";
    double heap_open = 0;
    double t_open = time_open(chain_path, &heap_open);
    double t_inih_parse = -1;
#ifdef FP_BENCH_INIH
    long seen = 0;
    std::string ini_path = chain_path.substr(0, chain_path.size() - 4) + ".ini";
    t_inih_parse = best_of(5, [&] {
        if (ini_parse(ini_path.c_str(), count_key_value, &seen) < 0) std::exit(1);
    });
#endif

    // One setter on one child, many times over: time and new heap per step.
    Document *doc = doc_new(nullptr);
    if (!doc_openfile(doc, chain_path.c_str(), status, sizeof status, nullptr, 0)) return 1;
    const int edits = 200;
    double heap0 = bench_heap_bytes();
    double t0 = now();
    double t_set = 1e30;
    for (int i = 0; i < edits; i++) {
        int sel[1] = {(i * 37) % SMALL_CHAIN};
        double s0 = now();
        if (!doc_setamplitude(doc, 1 + i % 9, sel, 1)) return 1;
        t_set = std::min(t_set, now() - s0);
    }
    double t_set_mean = (now() - t0) / edits;
    double heap_per_edit = (bench_heap_bytes() - heap0) / edits;

    // Paste of the whole chain against its open, each in a process of its
    // own for the peak memory.
    std::string copied;
    std::vector<int> all(SMALL_CHAIN);
    for (int i = 0; i < SMALL_CHAIN; i++) all[i] = i;
    doc_getcopydata(doc, all.data(), SMALL_CHAIN,
                    [](void *user, const char *text) { *static_cast<std::string *>(user) = text; }, &copied);
    doc_free(doc);
    std::string one_path = dir + "/one.txt";
    write_file(one_path, "\"PresetName=One\"\r\n\"Out1_Amplitude=1\"\r\n");
    auto paste_once = [&] {
        Document *d = doc_new(nullptr);
        doc_openfile(d, one_path.c_str(), status, sizeof status, nullptr, 0);
        double p0 = now();
        if (!doc_paste(d, copied.c_str(), -1, status, sizeof status, nullptr, 0)) {
            std::fprintf(stderr, "paste failed: %s\n", status);
            std::exit(1);
        }
        double p = now() - p0;
        doc_free(d);
        return p;
    };
    double t_paste = 1e30;
    for (int i = 0; i < 5; i++) t_paste = std::min(t_paste, paste_once());
    std::string copied_path = dir + "/copied.txt";
    write_file(copied_path, copied);
    double t_open_copied = best_of(5, [&] {
        Document *d = doc_new(nullptr);
        doc_openfile(d, copied_path.c_str(), status, sizeof status, nullptr, 0);
        doc_free(d);
    });
    long peak_paste = bench_peak_growth_mib([&] { paste_once(); });
    long peak_open = bench_peak_growth_mib([&] {
        Document *d = doc_new(nullptr);
        doc_openfile(d, copied_path.c_str(), status, sizeof status, nullptr, 0);
        doc_free(d);
    });
    const bool heap_known = bench_heap_bytes() >= 0;
    char inih_text[32] = "n/a";
    if (t_inih_parse >= 0) std::snprintf(inih_text, sizeof inih_text, "%.1f ms", t_inih_parse * 1e3);
    std::printf("\nsteps on a warm document in this process, the 5,000-child chain whose settings repeat: open "
                "%.1f ms (inih's bare parse %s), setter %.3f ms (mean %.3f ms), paste %.1f ms, open of the pasted "
                "text %.1f ms\n",
                t_open * 1e3, inih_text,
                t_set * 1e3, t_set_mean * 1e3, t_paste * 1e3, t_open_copied * 1e3);
    row_of("new memory of one setter on one child", heap_known ? heap_per_edit : -1, static_cast<double>(chain_lines),
           "B/stored line", "<= 1", 1);
    row("time of that setter / open (mean of 200)", t_set_mean / t_open, "", "<= 0.01", t_set_mean / t_open <= 0.01);
    row("paste of 5,000 children / open of the same text", t_paste / t_open_copied, "", "<= 1",
        t_paste / t_open_copied <= 1);
    row_of("peak memory of that paste / of that open", peak_open < 0 ? -1 : static_cast<double>(peak_paste),
           static_cast<double>(peak_open), "MiB/MiB", "~1", 1.1);
    return 0;
}

struct ChainFiles {
    std::string path, ini;
    size_t bytes = 0;
    long lines = 0, distinct = 0;
};

// Every row of a kind of chain, each figure from a process of its own.
void chain_rows(const std::string &self, const std::string &dir, ChainKind kind, const ChainFiles &small,
                const ChainFiles &large) {
    std::printf("\nchains whose settings %s (5,000 children: %.1f MB, %ld of %ld lines distinct; 20,000: %.1f MB, "
                "%ld of %ld)\n",
                kind == ChainKind::REPEATING ? "repeat" : "all differ", small.bytes / 1e6, small.distinct,
                small.lines, large.bytes / 1e6, large.distinct, large.lines);
    const ChainFiles *both[] = {&small, &large};
    for (const ChainFiles *chain : both) {
        const char *size = chain == &small ? "5,000" : "20,000";
        Figures open = bench_child_best(self, "open", chain->path, FRESH_RUNS),
                inih = bench_child_best(self, "inih", chain->ini, FRESH_RUNS);
        double first = figure(open, "first"), warm = figure(open, "warm");
        double inih_first = figure(inih, "first"), inih_warm = figure(inih, "warm");
        char what[128];
        std::snprintf(what, sizeof what, "first open / inih, each in its own process (%s)", size);
        if (inih_first > 0) {
            if (!row_of(what, first, inih_first, "", "<= 0.5", 0.5)) {
                why("open %.1f ms (warm %.1f ms) against inih %.1f ms (warm %.1f ms), %.2f us a distinct line",
                    first * 1e3, warm * 1e3, inih_first * 1e3, inih_warm * 1e3, first / chain->distinct * 1e6);
                // What the first open pays beyond a warm one: the page faults
                // of the fresh memory it touches (its heap, the file's text,
                // the tables it outgrows on the way).
                double faults = figure(open, "faults");
                if (faults > 0)
                    why("the first open took %.0f page faults of fresh memory and %.1f ms more than a warm one "
                        "(%.2f us a fault)",
                        faults, (first - warm) * 1e3, (first - warm) / faults * 1e6);
            }
            std::snprintf(what, sizeof what, "  warm open / warm inih, best of four after those (%s)", size);
            row_of(what, warm, inih_warm, "", "(info)", 1e30);
        } else {
            std::printf("%-66s %10s (built without inih)\n", what, "n/a");
        }
        std::snprintf(what, sizeof what, "heap after open per file byte (%s)", size);
        if (!row_of(what, figure(open, "heap"), static_cast<double>(chain->bytes), "B/B", "<= 2.5", 2.5))
            why("%.1f MiB for %.1f MB of file, %.0f B a stored line, %.0f B a distinct one (of which a "
                "line's own bytes, which its pooled copy keeps, are %.0f B)",
                figure(open, "heap") / 1048576, chain->bytes / 1e6, figure(open, "heap") / chain->lines,
                figure(open, "heap") / chain->distinct, static_cast<double>(chain->bytes) / chain->lines + 1);
    }
    Figures edit_small = bench_child(self, "edit", small.path), edit_large = bench_child(self, "edit", large.path);
    double edit_heap = figure(edit_large, "heap_per_edit");
    if (!row_of("new heap of a one-child edit on a 20,000-child chain", edit_heap, 1024, "KiB", "<= 4", 4))
        why("%.1f KiB an edit on 5,000 children, %.1f KiB on 20,000: it grows with the chain's length",
            figure(edit_small, "heap_per_edit") / 1024, edit_heap / 1024);
    const char *names[] = {"delete", "move"};
    const char *titles[] = {"delete every child, one call each", "move the last child to the front, one step each"};
    for (int k = 0; k < 2; k++) {
        Figures s = bench_child(self, names[k], small.path), l = bench_child(self, names[k], large.path);
        double done_s = figure(s, "done"), done_l = figure(l, "done"), steps_l = figure(l, "steps");
        char what[128];
        std::snprintf(what, sizeof what, "%s: time 20,000 / 5,000", titles[k]);
        bool whole = done_l == steps_l && done_s == figure(s, "steps");
        if (whole) {
            if (!row_of(what, figure(l, "time"), figure(s, "time"), "x", "<= 6", 6))
                why("%.3f ms a step on 5,000 children, %.3f ms on 20,000: a step costs the chain's length",
                    figure(s, "time") / done_s * 1e3, figure(l, "time") / done_l * 1e3);
        } else {
            std::printf("%-66s %10s %-14s %-10s NOT MET\n", what, "stopped", "x", "<= 6");
            why("the 20,000-child run stopped after %.0f of %.0f steps, its heap past %.0f MiB: %.1f s so far, "
                "against %.1f s for all of the 5,000-child run (%.3f against %.3f ms a step)",
                done_l, steps_l, BENCH_STEP_HEAP_CAP_MIB, figure(l, "time"), figure(s, "time"), figure(l, "time") / done_l * 1e3,
                figure(s, "time") / done_s * 1e3);
        }
        std::snprintf(what, sizeof what, "  its heap added / the open's heap (20,000)");
        if (!row_of(what, figure(l, "heap_added"), figure(l, "heap_open"), "x", "<= 2", 2))
            why("%.1f MiB added over %.0f steps, %.1f KiB a step, against an open of %.1f MiB", figure(l, "heap_added") / 1048576,
                done_l, figure(l, "heap_added") / done_l / 1024, figure(l, "heap_open") / 1048576);
    }
    Figures save = bench_child(self, "save", large.path, dir + "/saved.txt");
    double t_dd = bench_time_command("dd if='" + large.path + "' of='" + dir + "/dd.txt' bs=1M conv=fsync status=none", 5);
    double t_cp = bench_time_command("cp '" + large.path + "' '" + dir + "/cp.txt'", 5);
    char what[128];
    std::snprintf(what, sizeof what, "save after an edit / dd conv=fsync, the %.0f MB chain", large.bytes / 1e6);
    if (!row_of(what, t_dd < 0 ? -1 : figure(save, "best"), t_dd, "", "<= 2", 2))
        why("save %.1f ms (the first after the open %.1f ms), dd conv=fsync %.1f ms, cp %.1f ms",
            figure(save, "best") * 1e3, figure(save, "first") * 1e3, t_dd * 1e3, t_cp * 1e3);
    row_of("  the first save after the open / dd conv=fsync", t_dd < 0 ? -1 : figure(save, "first"), t_dd, "",
           "(info)", 1e30);
}

// The rows of both programs: the first run time against the first open, in a
// process of their own, and the memory both hold per entry.
void program_rows(const std::string &self, const std::string &catalogue_path, const BenchProgram &catalogue,
                  const std::string &varied_path, const BenchProgram &varied) {
    Figures c = bench_child_best(self, "program", catalogue_path, FRESH_RUNS),
            v = bench_child_best(self, "program", varied_path, FRESH_RUNS);
    std::printf("\nprograms of 1,000,000 entries: the bench's own (%ld distinct texts, %.1f MB), a varied one (%ld "
                "distinct texts, %.1f MB)\n",
                catalogue.distinct, catalogue.text.size() / 1e6, varied.distinct, varied.text.size() / 1e6);
    struct Program {
        const char *name;
        const Figures &f;
        const BenchProgram &program;
        const char *target;
        double limit;
    } programs[] = {{"the bench's own", c, catalogue, "<= 2", 2}, {"70 % distinct texts", v, varied, "<= 4", 4}};
    for (const Program &p : programs) {
        char what[128];
        double entries = static_cast<double>(p.program.entries);
        std::snprintf(what, sizeof what, "first run time / first open, %s", p.name);
        bool met = row_of(what, figure(p.f, "run"), figure(p.f, "open"), "", p.target, p.limit);
        // The times themselves, met or not: a ratio hides which side moved.
        why("run time %.1f ms against an open of %.1f ms, %.0f ns an entry", figure(p.f, "run") * 1e3,
            figure(p.f, "open") * 1e3, figure(p.f, "run") / entries * 1e9);
        if (!met) {
            // What the distinct texts cost: the same number of entries over
            // few texts runs in the other program's time.
            if (p.program.distinct > catalogue.distinct)
                why("beyond the run time of the bench's own program (as many entries, %ld texts), %.0f ns a "
                    "distinct text",
                    catalogue.distinct,
                    (figure(p.f, "run") - figure(c, "run")) / (p.program.distinct - catalogue.distinct) * 1e9);
            // Its index of texts is fresh memory, which the system clears
            // as it is first touched.
            if (figure(p.f, "heap_open") >= 0)
                why("the run time kept %.1f MiB of new memory (%.1f B a distinct text), besides the tables its "
                    "index grew through",
                    (figure(p.f, "heap") - figure(p.f, "heap_open")) / 1048576,
                    (figure(p.f, "heap") - figure(p.f, "heap_open")) / p.program.distinct);
        }
        std::snprintf(what, sizeof what, "  warm: run time / open, %s", p.name);
        row_of(what, figure(p.f, "warm_run"), figure(p.f, "warm_open"), "", "(info)", 1e30);
        std::snprintf(what, sizeof what, "memory of its open and run time per entry, %s", p.name);
        if (!row_of(what, figure(p.f, "heap"), entries, "B/entry", "<= 64", 64))
            why("the open holds %.1f B an entry, the run time adds %.1f B an entry (%.1f B a distinct text)",
                figure(p.f, "heap_open") / entries, (figure(p.f, "heap") - figure(p.f, "heap_open")) / entries,
                (figure(p.f, "heap") - figure(p.f, "heap_open")) / p.program.distinct);
    }
    long bare_distinct = 0;
    double t_bare = time_bare_pieces(catalogue.text, &bare_distinct);
    row_of("  a bare loop over the bench's own program's pieces / its first open", t_bare, figure(c, "open"), "",
           "(info)", 1e30);
}

ChainFiles write_chain(const std::string &dir, int children, ChainKind kind) {
    BenchChain chain = bench_make_chain(children, kind);
    ChainFiles files;
    std::string base = dir + "/chain-" + chain_kind_name(kind) + "-" + std::to_string(children);
    files.path = base + ".txt";
    files.ini = base + ".ini";
    files.bytes = chain.text.size();
    files.lines = chain.lines;
    files.distinct = chain.distinct_lines;
    if (!write_file(files.path, chain.text) || !write_file(files.ini, chain.ini)) {
        std::fprintf(stderr, "cannot write %s\n", files.path.c_str());
        std::exit(1);
    }
    return files;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc > 1 && !std::strcmp(argv[1], "--child")) return bench_child_main(argc, argv);
    std::string dir;
    bool only32 = false, only_chain = false, only_programs = false, session = false, children = false;
    for (int i = 1; i < argc; i++) {
        if (!std::strcmp(argv[i], "--dir") && i + 1 < argc) dir = argv[++i];
        if (!std::strcmp(argv[i], "--check32")) only32 = true;
        if (!std::strcmp(argv[i], "--check-session")) session = true;
        if (!std::strcmp(argv[i], "--children")) children = true;
        if (!std::strcmp(argv[i], "--only") && i + 1 < argc && !std::strcmp(argv[i + 1], "chain")) only_chain = ++i;
        if (!std::strcmp(argv[i], "--only") && i + 1 < argc && !std::strcmp(argv[i + 1], "programs"))
            only_programs = ++i;
    }
    BenchDir own;   // removed with its files at the end, unless --dir names one
    if (dir.empty()) dir = own.path;
    if (dir.empty()) return 1;
    ChainFiles repeating = write_chain(dir, SMALL_CHAIN, ChainKind::REPEATING);
    if (only32) return check32(repeating.path, repeating.bytes);
    if (session || children) {
        // The long edit session and the steps on long chains (bench_children.h)
        // build their chains from the 5,000-child one.
        std::string text;
        if (!read_whole_file(repeating.path, &text)) return 1;
        if (session) return bench_check_session(dir, text);
        return bench_children_rows(dir, text) ? 1 : 0;
    }
    if (only_chain) {
        // The open of the chain alone and the heap it holds, for a profiler
        // to look at.
        double heap_open = 0;
        double t_open = time_open(repeating.path, &heap_open);
        std::printf("open %.1f ms, heap after open %.1f MiB (%.4f B per file byte)\n", t_open * 1e3,
                    heap_open / 1048576, heap_open / static_cast<double>(repeating.bytes));
        return 0;
    }
    // The bench runs itself for what is measured in a fresh process.
    const std::string self = argv[0];
    std::printf("%-66s %10s %-14s %-10s %s\n", "what", "ratio", "unit", "target", "");
    if (!only_programs) {
        if (warm_rows(dir, repeating.path, repeating.lines) != 0) return 1;
        for (ChainKind kind : {ChainKind::REPEATING, ChainKind::VARIED}) {
            ChainFiles small = kind == ChainKind::REPEATING ? repeating : write_chain(dir, SMALL_CHAIN, kind);
            ChainFiles large = write_chain(dir, LARGE_CHAIN, kind);
            chain_rows(self, dir, kind, small, large);
        }
    }
    BenchProgram catalogue = bench_make_program(ProgramKind::CATALOGUE);
    BenchProgram varied = bench_make_program(ProgramKind::VARIED);
    std::string catalogue_path = dir + "/program.txt", varied_path = dir + "/program-varied.txt";
    if (!write_file(catalogue_path, catalogue.text) || !write_file(varied_path, varied.text)) return 1;
    program_rows(self, catalogue_path, catalogue, varied_path, varied);
    return 0;
}
