// The performance table of the README, measured in one run against peers
// measured in the same run: a generic INI reader (inih) on the same keys and
// values, cp and dd conv=fsync of the same bytes, and for the program's run
// time a bare loop over its pieces, a lower bound (time_bare_pieces).
//
//   fp_bench [--dir DIR] [--check32] [--check-session] [--children] [--only chain]
//
// It writes its own files: a chain of 5,000 presets (about 9 MB, 200,000
// stored lines) with the same content as an INI file, and one program of
// 1,000,000 frequency entries. Every time is the best of a few runs, so that
// other work on the machine shows as little as it can. Heap figures, the
// command peers and peak memory come from bench_platform.h; a row the
// platform cannot measure (on Windows: heap, cp, dd, peaks) says so.
// --check32 only opens the chain, edits it 1,000 times and fails when the
// heap passes 512 MiB: the check the 32-bit build runs. --check-session and
// --children run the steps on long chains of bench_children.h: the long
// edit session (the 32-bit build's second check) and the rows of steps on
// chains of 5,000 and 20,000 children. --only chain opens
// the chain alone and says its time and heap, for a profiler.
#include <freqpreset.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "bench_children.h"
#include "bench_platform.h"
#include "test_support.h"

#ifdef FP_BENCH_INIH
#include <ini.h>
#endif

namespace {

const int CHAIN_PRESETS = 5000;
const int LINES_PER_PRESET = 40;
const int PROGRAM_ENTRIES = 1000000;
const int ENTRIES_PER_LINE = 8000;

// Settings keys of a generated preset beside its name, program, frequencies
// and notes: 36 of them, so that a preset stores 40 lines.
const char *const SETTING_KEYS[] = {
    "Repeat_Each_Frequency", "Repeat_Each_Program", "Repeat_Sequence", "Frequency_Multiplier",
    "Frequency_Constant", "Out1_Phase_Angle", "Duty_Cycle", "Out1_Amplitude", "Out1_Offset",
    "Out2_Hz_Factor", "Out2_Hz_Constant", "Swap_Waveform_Time", "Out2_Amplitude", "Out2_Offset",
    "Out2_Phase_Angle", "Out1_Max_Freq", "Out1_Min_Freq", "Out2_Max_Freq", "Out2_Min_Freq", "Hz_Gate",
    "Ramp_Amplitude_Up_Rate", "Ramp_Amplitude_Down_Rate", "Gating_Out1_ms_On", "Gating_Out1_ms_Off",
    "Dwell_Multiplier", "Frequency_Sort_Option", "Amplitude_Wobble_Type", "Frequency_Wobble_Type",
    "Out2_Follow_Out1_Frequency", "Gate_Hz_Option", "Out1_Sine", "Out1_Square", "Out2_Sine",
    "Enable_Gate_Out1", "Stop_When_Complete", "Advance_When_Complete"};
static_assert(sizeof SETTING_KEYS / sizeof SETTING_KEYS[0] == LINES_PER_PRESET - 4, "40 lines a preset");

// A small fixed generator, so every run writes the same files.
struct Rng {
    uint32_t state = 12345;
    uint32_t next() {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    }
    uint32_t below(uint32_t n) { return next() % n; }
};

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

// The chain as preset text and the same keys and values as an INI file.
struct Chain {
    std::string text, ini;
    long lines = 0;
};

Chain make_chain() {
    Chain chain;
    Rng rng;
    char buffer[256];
    auto add = [&](const std::string &key, const std::string &value) {
        chain.text += "\"" + key + "=" + value + "\"\r\n";
        chain.ini += key + "=" + value + "\r\n";
        chain.lines++;
    };
    for (int p = 0; p < CHAIN_PRESETS; p++) {
        chain.text += "\"[Preset]\"\r\n";
        chain.ini += "[Preset]\r\n";
        std::snprintf(buffer, sizeof buffer, "Program %05d", p);
        add("PresetName", buffer);
        add("Loaded_Programs", buffer);
        std::string freqs;
        for (int f = 0; f < 92; f++) {
            std::snprintf(buffer, sizeof buffer, "%u.%u", 1 + rng.below(20000), rng.below(10));
            freqs += buffer;
            if (f % 4 == 0) freqs += "=" + std::to_string(60 * (1 + rng.below(5)));
            freqs += ",";
        }
        freqs += "7.83";
        add("Loaded_Frequencies", freqs);
        std::snprintf(buffer, sizeof buffer, "Generated program %d for the benchmark", p);
        add("Preset_Notes", buffer);
        for (const char *key : SETTING_KEYS) {
            // Settings take one of a few values each, as real chains have them.
            std::snprintf(buffer, sizeof buffer, "%u.%u", rng.below(12), rng.below(4) * 25);
            add(key, buffer);
        }
        chain.text += "\"[/Preset]\"\r\n";
    }
    return chain;
}

// One program of PROGRAM_ENTRIES entries over stored lines of ENTRIES_PER_LINE,
// drawn from a catalogue of 20,000 frequencies, each written with a dwell a
// quarter of the time: 40,000 entry texts.
std::string make_program(long *distinct) {
    Rng rng;
    std::string text = "\"PresetName=Long program\"\r\n\"Out1_Amplitude=5\"\r\n\"Repeat_Sequence=1\"\r\n";
    std::vector<char> seen(20000 * 2, 0);   // a frequency with or without its dwell
    *distinct = 0;
    char buffer[64];
    for (int done = 0; done < PROGRAM_ENTRIES;) {
        text += "\"Loaded_Frequencies=";
        for (int i = 0; i < ENTRIES_PER_LINE && done < PROGRAM_ENTRIES; i++, done++) {
            uint32_t f = rng.below(20000), d = rng.below(4);
            if (!seen[f * 2 + (d == 0)]++) ++*distinct;
            if (d == 0)
                std::snprintf(buffer, sizeof buffer, "%u.%u=120,", 1 + f / 2, f % 2 * 5);
            else
                std::snprintf(buffer, sizeof buffer, "%u.%u,", 1 + f / 2, f % 2 * 5);
            text += buffer;
        }
        text += "7.83\"\r\n";
    }
    return text;
}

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

// The bare parse, for comparison: every key and value looked at once.
int count_key_value(void *user, const char *, const char *name, const char *value) {
    *static_cast<long *>(user) += static_cast<long>(std::strlen(name) + std::strlen(value));
    return 1;
}
#endif

void row(const char *what, double value, const char *unit, const char *target, bool met) {
    // A row for information has no target to meet.
    const char *verdict = !std::strcmp(target, "(info)") ? "" : met ? "met" : "NOT MET";
    std::printf("%-58s %10.4f %-14s %-10s %s\n", what, value, unit, target, verdict);
}

// A row whose figures the platform may not give: a negative part means
// "not measured here" (bench_platform.h).
void row_of(const char *what, double part, double whole, const char *unit, const char *target, double limit) {
    if (part < 0 || whole <= 0)
        std::printf("%-58s %10s %-14s %-10s (not measured on this platform)\n", what, "n/a", unit, target);
    else
        row(what, part / whole, unit, target, part / whole <= limit);
}

int check32(const std::string &chain_path, size_t chain_bytes) {
    Document *doc = doc_new(nullptr);
    char status[512] = "";
    double before = bench_heap_bytes();
    if (!doc_openfile(doc, chain_path.c_str(), status, sizeof status, nullptr, 0)) {
        std::fprintf(stderr, "open failed: %s\n", status);
        return 1;
    }
    double opened = bench_heap_bytes();
    for (int i = 0; i < 1000; i++) {
        int sel[1] = {(i * 37) % CHAIN_PRESETS};
        if (!doc_setamplitude(doc, 1 + i % 9, sel, 1)) {
            std::fprintf(stderr, "edit %d failed\n", i);
            return 1;
        }
    }
    double edited = bench_heap_bytes();
    doc_free(doc);
    if (before < 0) {
        std::printf("heap not measured on this platform: 1,000 edits done\n");
        return 0;
    }
    std::printf("pointer size %zu: heap after open %.1f MiB (%.2f B per file byte), after 1,000 edits %.1f MiB\n",
                sizeof(void *), (opened - before) / 1048576, (opened - before) / (double)chain_bytes,
                (edited - before) / 1048576);
    return edited - before < 512.0 * 1048576 ? 0 : 1;
}

// The best of five opens of the file at path, and the heap a Document holds
// after its open.
double time_open(const std::string &path, double *heap) {
    char status[512] = "";
    return best_of(5, [&] {
        double before = bench_heap_bytes();
        Document *doc = doc_new(nullptr);
        if (!doc_openfile(doc, path.c_str(), status, sizeof status, nullptr, 0)) {
            std::fprintf(stderr, "open failed: %s\n", status);
            std::exit(1);
        }
        *heap = bench_heap_bytes() - before;
        doc_free(doc);
    });
}

}  // namespace

int main(int argc, char **argv) {
    std::string dir;
    bool only32 = false, only_chain = false, session = false, children = false;
    for (int i = 1; i < argc; i++) {
        if (!std::strcmp(argv[i], "--dir") && i + 1 < argc) dir = argv[++i];
        if (!std::strcmp(argv[i], "--check32")) only32 = true;
        if (!std::strcmp(argv[i], "--check-session")) session = true;
        if (!std::strcmp(argv[i], "--children")) children = true;
        if (!std::strcmp(argv[i], "--only") && i + 1 < argc && !std::strcmp(argv[i + 1], "chain")) only_chain = ++i;
    }
    TempDir own;   // removed with its files at the end, unless --dir names one
    if (dir.empty()) dir = own.path;
    if (dir.empty()) return 1;
    Chain chain = make_chain();
    std::string chain_path = dir + "/chain.txt", ini_path = dir + "/chain.ini";
    if (!write_file(chain_path, chain.text) || !write_file(ini_path, chain.ini)) return 1;
    if (only32) {
        return check32(chain_path, chain.text.size());
    }
    if (session) return bench_check_session(dir, chain.text);
    if (children) return bench_children_rows(dir, chain.text) ? 1 : 0;
    if (only_chain) {
        // The open of the chain alone and the heap it holds, for a profiler
        // to look at.
        double heap_open = 0;
        double t_open = time_open(chain_path, &heap_open);
        std::printf("open %.1f ms, heap after open %.1f MiB (%.4f B per file byte)\n", t_open * 1e3,
                    heap_open / 1048576, heap_open / static_cast<double>(chain.text.size()));
        return 0;
    }
    long distinct = 0;
    std::string program = make_program(&distinct);
    std::string program_path = dir + "/program.txt";
    if (!write_file(program_path, program)) return 1;
    const double file_bytes = static_cast<double>(chain.text.size());
    std::printf("chain: %d presets, %ld stored lines, %.1f MB; program: %d entries (%ld distinct texts), %.1f MB\n",
                CHAIN_PRESETS, chain.lines, file_bytes / 1e6, PROGRAM_ENTRIES, distinct, program.size() / 1e6);

    char status[512] = "";
    // Open, and the heap a Document holds after it.
    double heap_open = 0;
    double t_open = time_open(chain_path, &heap_open);

    double t_inih = -1, t_inih_parse = -1;
#ifdef FP_BENCH_INIH
    t_inih = best_of(5, [&] {
        std::vector<IniPair> pairs;
        if (ini_parse(ini_path.c_str(), keep_key_value, &pairs) < 0) std::exit(1);
    });
    long seen = 0;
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
        int sel[1] = {(i * 37) % CHAIN_PRESETS};
        double s0 = now();
        if (!doc_setamplitude(doc, 1 + i % 9, sel, 1)) return 1;
        t_set = std::min(t_set, now() - s0);
    }
    double t_set_mean = (now() - t0) / edits;
    double heap_per_edit = (bench_heap_bytes() - heap0) / edits;

    // Save against cp and dd conv=fsync of the same bytes.
    // A save after an edit, as a host saves: the first one after the open
    // (it sorts every preset's values for the first time) and the best of
    // five more, each after an edit of one child.
    std::string saved = dir + "/saved.txt";
    auto save = [&] {
        if (!doc_saveas(doc, saved.c_str(), status, sizeof status, nullptr, 0)) {
            std::fprintf(stderr, "save failed: %s\n", status);
            std::exit(1);
        }
    };
    double t_save_first = best_of(1, save);
    double t_save = 1e30;
    for (int i = 0; i < 5; i++) {
        int sel[1] = {(i * 997) % CHAIN_PRESETS};
        if (!doc_setamplitude(doc, 2 + i, sel, 1)) return 1;
        t_save = std::min(t_save, best_of(1, save));
    }
    double t_cp = bench_time_command("cp '" + chain_path + "' '" + dir + "/cp.txt'", 5);
    double t_dd = bench_time_command("dd if='" + chain_path + "' of='" + dir + "/dd.txt' bs=1M conv=fsync status=none", 5);

    // Paste of the whole chain against its open, each in a process of its
    // own for the peak memory.
    std::string copied;
    std::vector<int> all(CHAIN_PRESETS);
    for (int i = 0; i < CHAIN_PRESETS; i++) all[i] = i;
    doc_getcopydata(doc, all.data(), CHAIN_PRESETS,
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

    // The long program: its open and its first run time.
    double t_popen = 1e30, t_run = 1e30, heap_program = 0;
    for (int i = 0; i < 3; i++) {
        double before = bench_heap_bytes();
        Document *d = doc_new(nullptr);
        double p0 = now();
        if (!doc_openfile(d, program_path.c_str(), status, sizeof status, nullptr, 0)) return 1;
        double p1 = now();
        double seconds = doc_runtime(d);
        double p2 = now();
        heap_program = bench_heap_bytes() - before;
        if (!(seconds > 0)) return 1;
        doc_free(d);
        t_popen = std::min(t_popen, p1 - p0);
        t_run = std::min(t_run, p2 - p1);
    }
    long bare_distinct = 0;
    double t_bare = time_bare_pieces(program, &bare_distinct);

    // A peer that was not measured (no inih, no cp or dd) shows as n/a.
    auto ms = [](double seconds) {
        char text[32] = "n/a";
        if (seconds >= 0) std::snprintf(text, sizeof text, "%.1f ms", seconds * 1e3);
        return std::string(text);
    };
    std::printf("\nmeasured: open %.1f ms, inih %s (its bare parse %s), setter %.3f ms (mean %.3f ms), save %.1f ms (first %.1f ms), cp %s, "
                "dd conv=fsync %s,\n          paste %.1f ms, open of the pasted text %.1f ms, "
                "program open %.1f ms, first run time %.1f ms, bare piece loop %s (%ld texts)\n\n",
                t_open * 1e3, ms(t_inih).c_str(), ms(t_inih_parse).c_str(), t_set * 1e3, t_set_mean * 1e3, t_save * 1e3,
                t_save_first * 1e3, ms(t_cp).c_str(), ms(t_dd).c_str(), t_paste * 1e3, t_open_copied * 1e3, t_popen * 1e3,
                t_run * 1e3, ms(t_bare).c_str(), bare_distinct);
    // Heap figures are negative where the platform gives no heap.
    const bool heap_known = bench_heap_bytes() >= 0;
    auto heap = [&](double bytes) { return heap_known ? bytes : -1.0; };
    std::printf("%-58s %10s %-14s %-10s %s\n", "what", "ratio", "unit", "target", "");
    row_of("new memory of one setter on one child", heap(heap_per_edit), chain.lines, "B/stored line", "<= 1", 1);
    row("time of that setter / open (mean of 200)", t_set_mean / t_open, "", "<= 0.01", t_set_mean / t_open <= 0.01);
    if (t_inih > 0)
        row("open / inih on the same key/values", t_open / t_inih, "", "<= 0.5", t_open / t_inih <= 0.5);
    else
        std::printf("%-58s %10s (built without inih)\n", "open / inih on the same key/values", "n/a");
    row_of("heap after open per file byte", heap(heap_open), file_bytes, "B/B", "<= 3", 3);
    row_of("doc_saveas / dd conv=fsync of the same bytes", t_dd < 0 ? -1 : t_save, t_dd, "", "<= 2", 2);
    row_of("first doc_saveas after the open / dd conv=fsync", t_dd < 0 ? -1 : t_save_first, t_dd, "", "(info)", 1e30);
    row_of("doc_saveas / cp of the same bytes", t_cp < 0 ? -1 : t_save, t_cp, "", "(info)", 1e30);
    row("first run time of the 1M-entry program / its open", t_run / t_popen, "", "<= 2", t_run / t_popen <= 2);
    row_of("  its bare piece loop alone / its open (a lower bound)", t_bare, t_popen, "", "(info)", 1e30);
    row_of("memory of the 1M-entry program per entry (open + run time)", heap(heap_program), PROGRAM_ENTRIES,
           "B/entry", "<= 64", 64);
    row("paste of 5,000 children / open of the same text", t_paste / t_open_copied, "", "<= 1",
        t_paste / t_open_copied <= 1);
    row_of("peak memory of that paste / of that open", peak_open < 0 ? -1 : static_cast<double>(peak_paste),
           static_cast<double>(peak_open), "MiB/MiB", "~1", 1.1);
    return 0;
}
