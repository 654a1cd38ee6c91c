// libFuzzer target: a whole session of a host. The input is decoded into two
// preset files, up to two base presets and a sequence of public calls on two
// Documents: setters of every field kind (with NaN, infinities, huge,
// negative, empty and long values), getters, selections, import, copy and
// paste between the two, delete, move, undo, redo, save and reopen. Beside
// "never crashes" it checks what a user relies on:
//   - saving and reopening keeps the number of presets;
//   - saving and reopening gives the same copy data (where a line holds a
//     double quote inside it, or a legacy key on a line read without its
//     opening quote, which the format documents as not surviving, a second
//     save and reopen must change nothing);
//   - undoing back to the start and saving gives the bytes of a save made
//     right after opening (and after the host's first look: listing the
//     names stores the derived ones, reading the repeat count settles
//     whether a save writes it).
// A broken promise aborts with a report on stderr.
#include <fuzzer/FuzzedDataProvider.h>
#include <freqpreset.h>

#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "preset/keys.h"

namespace {

// ---- The scratch folder of this process ----------------------------------------

std::string scratch_dir() {
    static std::string dir;
    if (dir.empty()) {
        dir = fuzz_scratch_dir("fpsession");
        std::string base = dir + "/base";
        std::string folder = dir + "/folder";
        if (mkdir(base.c_str(), 0755) != 0 || mkdir(folder.c_str(), 0755) != 0) abort();
    }
    return dir;
}

std::string scratch(const std::string &name) { return scratch_dir() + "/" + name; }

void write_file(const std::string &path, const std::string &bytes) { fuzz_write_file(path, bytes); }
std::string read_file(const std::string &path) { return fuzz_read_file(path); }

[[noreturn]] void broken(const char *promise, const std::string &a, const std::string &b) {
    fprintf(stderr, "\nbroken promise: %s\n--- expected (%zu bytes)\n%s\n--- got (%zu bytes)\n%s\n", promise,
            a.size(), a.c_str(), b.size(), b.c_str());
    abort();
}

// ---- Values ------------------------------------------------------------------------

// Texts a setter is given: any bytes a host's text box may hold, double
// quotes, lone CR and LF, block markers and, in the notes, lines that begin
// with a known key. The setters store them as they read back, so the round
// trip must hold for them. Long texts reach past the line length the reader
// accepts now and then.
std::string make_text(FuzzedDataProvider &in, bool notes) {
    static const char plain[] = "abcxyz0123456789 .,;:-+_=()[]/\\$'\"\r\n";
    static const char *const pieces[] = {"\r\n", "\r\nOut1_Amplitude=9", "\n'Duty_Cycle=1", "\r\n[/Preset]\r\n[Preset]\r\n",
                                         "\"Preset_Notes=", "\r\n\"Loaded_Programs=x\"\r\n"};
    switch (in.ConsumeIntegralInRange<int>(0, 7)) {
        case 0: return "";
        case 1: return std::string(in.ConsumeIntegralInRange<size_t>(100, 5000), 'w');
        case 2:
            if (in.ConsumeIntegralInRange<int>(0, 31) == 0) return std::string((2u << 20) + 10, 'L');
            return "$(Preset_Notes) $(missing";
        default: break;
    }
    std::string raw = in.ConsumeRandomLengthString(64);
    std::string out;
    for (unsigned char c : raw) {
        if (c % 11 == 0)
            out += pieces[(c / 11) % (sizeof pieces / sizeof pieces[0])];
        else if (notes && c % 7 == 0)
            out += "\r\n";
        else
            out += plain[c % (sizeof plain - 1)];
    }
    return out;
}

int make_int(FuzzedDataProvider &in) {
    static const int specials[] = {0, 1, -1, 2, std::numeric_limits<int>::min(), std::numeric_limits<int>::max(), 1000000};
    if (in.ConsumeBool()) return specials[in.ConsumeIntegralInRange<size_t>(0, 6)];
    return in.ConsumeIntegral<int>();
}

double make_real(FuzzedDataProvider &in) {
    static const double specials[] = {NAN, INFINITY, -INFINITY, 1e308, -1e308, 0.0, -0.0, 4.9e-324, 7.83, -12.5, 1e19};
    if (in.ConsumeBool()) return specials[in.ConsumeIntegralInRange<size_t>(0, 10)];
    return in.ConsumeFloatingPoint<double>();
}

struct Value {
    int i;
    double r;
    std::string t;
    bool null_text;
};

// ---- Fields, from the one table of fields ---------------------------------------

enum Kind { KIND_INT, KIND_REAL, KIND_BOOL, KIND_TEXT };

size_t g_sink;   // keeps results read
void use(int v) { g_sink += (size_t)v; }
void use(double v) { g_sink += isnan(v) ? 1 : 0; }
void use(const char *v) { g_sink += v ? strlen(v) : 0; }

template <typename T> T value_as(const Value &v);
template <> int value_as<int>(const Value &v) { return v.i; }
template <> double value_as<double>(const Value &v) { return v.r; }
template <> const char *value_as<const char *>(const Value &v) { return v.null_text ? nullptr : v.t.c_str(); }

struct Field {
    Kind kind;
    bool notes;
    void (*get)(Document *);
    void (*at)(Document *, int);
    void (*children)(Document *, const int *, int);
    int (*set)(Document *, const Value &, const int *, int);
};

#define KIND_TYPE_INT int
#define KIND_TYPE_BOOL int
#define KIND_TYPE_REAL double
#define KIND_TYPE_TEXT const char *
#define FP_FIELD(getter, at_getter, children_getter, setter, key, kind, def, special)             \
    {KIND_##kind, strcmp(key, "Preset_Notes") == 0, [](Document *d) { use(getter(d)); },             \
     [](Document *d, int i) { use(at_getter(d, i)); },                                              \
     [](Document *d, const int *ix, int n) { use(children_getter(d, ix, n)); },                     \
     [](Document *d, const Value &v, const int *ix, int n) {                                        \
         return setter(d, value_as<KIND_TYPE_##kind>(v), ix, n);                                    \
     }},
const Field FIELDS[] = {
#include "doc/field_table.def"
};
#undef FP_FIELD
const size_t FIELD_COUNT = sizeof FIELDS / sizeof FIELDS[0];

// ---- The session -----------------------------------------------------------------

struct Session {
    Document *docs[2] = {nullptr, nullptr};
    std::string copied;      // the last copy data, pasted later
    int saves = 0;
    char status[512];
};

void on_copy(void *user, const char *text) { *static_cast<std::string *>(user) = text; }

std::string copy_all(Document *doc) {
    int n = doc_childrencount(doc);
    std::vector<int> all(n > 0 ? n : 1);
    for (int i = 0; i < n; i++) all[i] = i;
    if (n == 0) all[0] = 0;
    std::string text;
    if (!doc_getcopydata(doc, all.data(), (int)all.size(), on_copy, &text)) return "<copy failed>";
    return text;
}

// Whether written preset text holds a double quote inside a line: not the
// opening quote of a line, not the closing one before its line end. Inside
// notes, which go on over several physical lines, a quote at the start of a
// later physical line is inside too.
bool has_inner_quote(const std::string &text) {
    bool in_notes = false;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);   // without its LF
        bool closed = line.size() >= 2 && line.compare(line.size() - 2, 2, "\"\r") == 0;
        size_t inner_end = closed ? line.size() - 2 : line.size();
        for (size_t i = in_notes ? 0 : 1; i < inner_end; i++)
            if (line[i] == '"') return true;
        if (!in_notes && line.compare(0, 14, "\"Preset_Notes=") == 0 && !closed) in_notes = true;
        else if (in_notes && closed) in_notes = false;
        start = end + 1;
    }
    return false;
}

// Whether written preset text holds a line whose key is a legacy name: kept
// as it is where the line had no opening quote, and renamed when the
// written, quoted line is read back.
bool has_legacy_key(const std::string &text) {
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        size_t equals = text.find('=', start);
        if (text[start] == '"' && equals < end && legacy_key(text.substr(start + 1, equals - start - 1).c_str()))
            return true;
        start = end + 1;
    }
    return false;
}

// A one-child chain and a single preset are the same file.
int presets_in(Document *doc) {
    if (!doc_filename(doc)) return 0;
    int n = doc_childrencount(doc);
    return n > 0 ? n : 1;
}

// What a host does after opening or changing a Document: it lists the names
// and shows the repeat count. Names are derived and stored by the first look,
// so a save before that look and one after it may differ in these lines.
void host_look(Document *doc) {
    NameEnumerator *e = doc_enum_names(doc);
    while (const char *name = enum_next(e)) use(name);
    enum_free(e);
    use(doc_repeatchain(doc));
}

std::vector<int> make_selection(FuzzedDataProvider &in, Document *doc) {
    int n = doc_childrencount(doc);
    std::vector<int> sel;
    int count = in.ConsumeIntegralInRange<int>(0, 4);
    for (int i = 0; i < count; i++) {
        switch (in.ConsumeIntegralInRange<int>(0, 7)) {
            case 0: sel.push_back(-1); break;
            case 1: sel.push_back(n + 3); break;
            default: sel.push_back(in.ConsumeIntegralInRange<int>(0, n > 0 ? n - 1 : 0)); break;
        }
    }
    // Hosts pass ascending selections without repeats; now and then not.
    if (in.ConsumeIntegralInRange<int>(0, 7) != 0) {
        std::sort(sel.begin(), sel.end());
        sel.erase(std::unique(sel.begin(), sel.end()), sel.end());
    }
    return sel;
}

const int *data_of(const std::vector<int> &v) { return v.empty() ? nullptr : v.data(); }

std::string import_path(FuzzedDataProvider &in, int saves) {
    switch (in.ConsumeIntegralInRange<int>(0, 6)) {
        case 0: return scratch("a.txt");
        case 1: return scratch("b.txt");
        case 2: return scratch("base/B0.txt");
        case 3: return scratch("folder");
        case 4: return scratch("missing.txt");
        default: return scratch("save" + std::to_string(saves > 0 ? in.ConsumeIntegralInRange<int>(0, saves - 1) : 0) + ".txt");
    }
}

// Saving and reopening keeps the number of presets and the copy data.
void check_round_trip(Session &s, Document *doc) {
    if (!doc_filename(doc)) return;
    int presets = presets_in(doc);
    std::string path = scratch("check.txt");
    // Without the host's look first, so blocks nobody has named are saved too.
    if (!doc_saveas(doc, path.c_str(), s.status, sizeof s.status, nullptr, 0)) return;
    Document *again = doc_new(scratch("base/").c_str());
    if (!doc_openfile(again, path.c_str(), s.status, sizeof s.status, nullptr, 0))
        broken("a saved file opens again", read_file(path), s.status);
    if (presets_in(again) != presets)
        broken("saving and reopening keeps the number of presets", std::to_string(presets),
               std::to_string(presets_in(again)) + "\n" + read_file(path));
    doc_free(again);

    // With every name listed (and so stored) the copy data must match too,
    // unless a line holds a double quote inside it: the reader ends a line
    // there (in notes it reads an apostrophe), which the format documents as
    // not surviving a save. Even then a second round must change nothing.
    host_look(doc);
    if (!doc_saveas(doc, path.c_str(), s.status, sizeof s.status, nullptr, 0)) return;
    again = doc_new(scratch("base/").c_str());
    if (!doc_openfile(again, path.c_str(), s.status, sizeof s.status, nullptr, 0))
        broken("a saved file opens again", read_file(path), s.status);
    std::string before = copy_all(doc), after = copy_all(again);
    if (before != after && !has_inner_quote(before) && !has_legacy_key(before))
        broken("saving and reopening gives the same copy data", before, after);
    std::string second = scratch("check2.txt");
    if (doc_saveas(again, second.c_str(), s.status, sizeof s.status, nullptr, 0)) {
        Document *third = doc_new(scratch("base/").c_str());
        if (!doc_openfile(third, second.c_str(), s.status, sizeof s.status, nullptr, 0))
            broken("a saved file opens again", read_file(second), s.status);
        std::string once = copy_all(again), twice = copy_all(third);
        if (once != twice) broken("a second save and reopen changes nothing", once, twice);
        doc_free(third);
    }
    doc_free(again);
}

enum { MAX_CHILDREN = 256, MAX_COPY = 8 << 20 };

void run_op(Session &s, FuzzedDataProvider &in) {
    int which = in.ConsumeIntegralInRange<int>(0, 1);
    Document *doc = s.docs[which];
    Document *other = s.docs[1 - which];
    char *st = s.status;
    const int size = sizeof s.status;
    switch (in.ConsumeIntegralInRange<int>(0, 17)) {
        case 0:
        case 1:
        case 2: {   // a setter
            const Field &f = FIELDS[in.ConsumeIntegralInRange<size_t>(0, FIELD_COUNT - 1)];
            std::vector<int> sel = make_selection(in, doc);
            Value v = {make_int(in), make_real(in), "", false};
            if (f.kind == KIND_TEXT) {
                v.null_text = in.ConsumeIntegralInRange<int>(0, 15) == 0;
                v.t = make_text(in, f.notes);
            }
            f.set(doc, v, data_of(sel), (int)sel.size());
            break;
        }
        case 3: {   // getters of one field
            const Field &f = FIELDS[in.ConsumeIntegralInRange<size_t>(0, FIELD_COUNT - 1)];
            std::vector<int> sel = make_selection(in, doc);
            f.get(doc);
            f.at(doc, sel.empty() ? -1 : sel[0]);
            f.children(doc, data_of(sel), (int)sel.size());
            break;
        }
        case 4: {
            std::vector<int> sel = make_selection(in, doc);
            doc_undo(doc, data_of(sel), (int)sel.size());
            break;
        }
        case 5: doc_redo(doc); break;
        case 6: {
            std::vector<int> sel = make_selection(in, doc);
            std::string text;
            if (doc_getcopydata(doc, data_of(sel), (int)sel.size(), on_copy, &text)) s.copied = text;
            break;
        }
        case 7: {
            // Pasting copies again and again doubles the chain each time;
            // past these bounds a session only measures the machine's memory.
            if (doc_childrencount(other) > MAX_CHILDREN || s.copied.size() > MAX_COPY) break;
            std::vector<int> sel = make_selection(in, other);
            int position = in.ConsumeIntegralInRange<int>(-1, 4);
            const std::string text = in.ConsumeBool() ? s.copied : in.ConsumeRandomLengthString(256);
            doc_paste(other, text.c_str(), position, st, size, data_of(sel), (int)sel.size());
            break;
        }
        case 8: {
            if (doc_childrencount(doc) > MAX_CHILDREN) break;
            std::vector<std::string> paths;
            int count = in.ConsumeIntegralInRange<int>(1, 3);
            for (int i = 0; i < count; i++) paths.push_back(import_path(in, s.saves));
            std::vector<const char *> p;
            for (const std::string &path : paths) p.push_back(path.c_str());
            std::vector<int> sel = make_selection(in, doc);
            int imported = 0;
            doc_importfiles(doc, p.data(), count, in.ConsumeIntegralInRange<int>(-1, 4), st, size, data_of(sel),
                            (int)sel.size(), in.ConsumeBool(), &imported);
            break;
        }
        case 9: {
            std::vector<int> sel = make_selection(in, doc);
            doc_deletechildren(doc, data_of(sel), (int)sel.size());
            break;
        }
        case 10: {
            std::vector<int> sel = make_selection(in, doc);
            if (in.ConsumeBool())
                doc_move_up(doc, data_of(sel), (int)sel.size());
            else
                doc_move_down(doc, data_of(sel), (int)sel.size());
            break;
        }
        case 11: {
            std::string path = scratch("save" + std::to_string(s.saves++) + ".txt");
            doc_saveas(doc, path.c_str(), st, size, nullptr, 0);
            break;
        }
        case 12: doc_save(doc, st, size, nullptr, 0); break;
        case 13: doc_openfile(doc, import_path(in, s.saves).c_str(), st, size, nullptr, 0); break;
        case 14: {
            char buffer[64];
            std::vector<int> sel = make_selection(in, doc);
            use(doc_runtime(doc));
            doc_runtimestr(doc, buffer);
            doc_runtimestr_at(doc, buffer, sel.empty() ? 0 : sel[0]);
            use(doc_time(doc));
            use(doc_timeat(doc, sel.empty() ? 0 : sel[0]));
            use(doc_timechildren(doc, data_of(sel), (int)sel.size()));
            break;
        }
        case 15: host_look(doc); break;
        case 16: {
            std::vector<int> sel = make_selection(in, doc);
            doc_setrepeatchain(doc, make_int(in), data_of(sel), (int)sel.size());
            break;
        }
        case 17: check_round_trip(s, doc); break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    FuzzedDataProvider in(data, size);
    // The files first: two presets and two base presets, which may name
    // each other (B0 and B1 are the names a preset's Base_Preset can give).
    write_file(scratch("a.txt"), in.ConsumeRandomLengthString(4096));
    write_file(scratch("b.txt"), in.ConsumeRandomLengthString(2048));
    write_file(scratch("base/B0.txt"), in.ConsumeRandomLengthString(512));
    write_file(scratch("base/B1.txt"), in.ConsumeRandomLengthString(512));

    Session s;
    std::string base = scratch("base/");
    s.docs[0] = doc_new(base.c_str());
    s.docs[1] = doc_new(base.c_str());
    if (!s.docs[0] || !s.docs[1]) abort();

    // A save right after opening (and the host's first look), to compare
    // with a save after undoing everything at the end.
    std::string start[2];
    for (int k = 0; k < 2; k++) {
        std::string path = scratch(k ? "b.txt" : "a.txt");
        if (!doc_openfile(s.docs[k], path.c_str(), s.status, sizeof s.status, nullptr, 0)) continue;
        host_look(s.docs[k]);
        std::string first = scratch("start" + std::to_string(k) + ".txt");
        if (doc_saveas(s.docs[k], first.c_str(), s.status, sizeof s.status, nullptr, 0)) start[k] = read_file(first);
    }

    for (int steps = 0; steps < 64 && in.remaining_bytes() > 0; steps++) run_op(s, in);

    for (int k = 0; k < 2; k++) {
        Document *doc = s.docs[k];
        check_round_trip(s, doc);
        if (start[k].empty()) continue;
        while (doc_undo(doc, nullptr, 0)) {
        }
        std::string end = scratch("end.txt");
        if (!doc_saveas(doc, end.c_str(), s.status, sizeof s.status, nullptr, 0))
            broken("the first step saves again", start[k], s.status);
        std::string now = read_file(end);
        if (now != start[k]) broken("undo back to the start, then save: the bytes of the first save", start[k], now);
    }
    doc_free(s.docs[0]);
    doc_free(s.docs[1]);
    return 0;
}
