// fpreset diff: the values that differ between two presets or chains, child
// by child (matched by position) and key by key, compared as every reader of
// the file sees them (own, inherited or default), with each side's run time.
// Exit status as diff's: 0 the same, 1 different, 2 trouble.
#include "key_cmds.h"

#include "json_out.h"
#include "key_view.h"

#include "core/msg.h"

#include <cstdio>
#include <map>

namespace fpreset {
namespace {

// Opens the two files as Sides, reads their values into lists held by cmd_diff, and gathers
// Difference records whose pointers lead into those lists. compare_values handles one pair of
// lists per call: the chains' own values first, when both files are chains, then the presets at
// each index. Nothing is printed on standard output until the gathering is done, so trouble midway
// leaves no partial report. The same records then feed either the JSON document or the text lines,
// and whether there are any decides between SAME and DIFFERENT.
enum { SAME = 0, DIFFERENT = 1, TROUBLE = 2 };

struct Side {
    std::string path;
    DocPtr doc;
    int presets = 0;  // children of a chain, or 1
    bool chain = false;
    std::string runtime;
};

// Prints its own message and returns only a flag: the 1 that fail() returns would read as
// DIFFERENT here, so cmd_diff turns false into TROUBLE.
bool open_side(Side &side, const std::string &base_dir) {
    std::string error;
    side.doc = open_document(side.path, base_dir, error);
    if (!side.doc) {
        std::fprintf(stderr, "fpreset: %s\n", error.c_str());
        return false;
    }
    // Kept apart from the count, because presets_held gives 1 both for a single preset and for a
    // chain of one child.
    side.chain = doc_childrencount(side.doc.get()) > 0;
    side.presets = presets_held(side.doc.get());
    side.runtime = runtime_of(side.doc.get(), 0, false);
    return true;
}

std::string preset_name(Side &side, int index) {
    Document *d = side.doc.get();
    return text_or(side.chain ? doc_nameat(d, index) : doc_name(d), "");
}

// Owns no values: a and b point into cmd_diff's kept lists. A key's record has at least one of
// them set; a record with only_in has neither.
struct Difference {
    int child;  // -1: the file itself (a single preset, or a chain's own values)
    std::string name;
    std::string key;  // "": a child only one side has
    const ShownValue *a = nullptr, *b = nullptr;
    char only_in = 0;  // 'a' or 'b' for a child one side lacks
};

std::string side_text(const ShownValue *v) {
    if (!v) return "(none)";
    std::string line = shown_line(*v);
    // Cuts after the first '=' only, so "K=1=2" gives "1=2". Without any '=', npos + 1 wraps to 0
    // and the whole line is returned.
    return line.substr(line.find('=') + 1);
}

Json side_json(const ShownValue *v) {
    if (!v) return nullptr;
    Json j = shown_json(*v);
    j.erase("key");
    return j;
}

// The keys of both lists, a's order first and then b's other keys.
void compare_values(int child, const std::string &name, const std::vector<ShownValue> &a,
                    const std::vector<ShownValue> &b, std::vector<Difference> &out) {
    // If b repeats a key, the last entry wins and is the one a's value is compared with.
    std::map<std::string, const ShownValue *> in_b;
    for (const ShownValue &v : b) in_b[v.key] = &v;
    std::map<std::string, bool> seen;
    for (const ShownValue &v : a) {
        seen[v.key] = true;
        auto it = in_b.find(v.key);
        const ShownValue *other = it == in_b.end() ? nullptr : it->second;
        // Only the text decides; values that agree in text but differ in another field give no
        // record.
        if (!other || other->text != v.text) out.push_back({child, name, v.key, &v, other, 0});
    }
    for (const ShownValue &v : b)
        if (!seen.count(v.key)) out.push_back({child, name, v.key, nullptr, &v, 0});
}

int cmd_diff(const std::string &path_a, const std::string &path_b, bool json, const std::string &base_dir) {
    Side a, b;
    a.path = path_a;
    b.path = path_b;
    if (!open_side(a, base_dir) || !open_side(b, base_dir)) return TROUBLE;
    // Kept until the output is written: the differences point into them.
    std::vector<std::vector<ShownValue>> kept;
    // values() hands out pointers to elements of kept, so kept must not reallocate: va would
    // dangle once values(b, i) grew it. With 3 and 5 presets this reserves 12 lists, and at most 2
    // + 2 * 3 = 8 are used.
    kept.reserve(2 * (size_t)(std::max(a.presets, b.presets) + 1));
    std::vector<Difference> diffs;
    auto values = [&](Side &side, int index) -> const std::vector<ShownValue> * {
        kept.emplace_back();
        if (!shown_values(side.doc.get(), index, kept.back())) return nullptr;
        return &kept.back();
    };
    // With a single preset on one side this step is skipped, and that preset is compared with the
    // chain's child 0 below.
    if (a.chain && b.chain) {
        const auto *va = values(a, -1), *vb = values(b, -1);
        // The comma discards fail()'s 1 after the message is printed, so the status is TROUBLE.
        if (!va || !vb) return fail(OUT_OF_MEMORY), TROUBLE;
        compare_values(-1, "", *va, *vb, diffs);
    }
    bool by_child = a.chain || b.chain;
    for (int i = 0; i < std::max(a.presets, b.presets); i++) {
        // A child without a partner gives one record and no key comparison: with 3 and 5 presets,
        // indices 3 and 4 are marked 'b'.
        if (i >= a.presets || i >= b.presets) {
            bool in_a = i < a.presets;
            diffs.push_back({i, preset_name(in_a ? a : b, i), "", nullptr, nullptr, in_a ? 'a' : 'b'});
            continue;
        }
        const auto *va = values(a, i), *vb = values(b, i);
        if (!va || !vb) return fail(OUT_OF_MEMORY), TROUBLE;
        // Two single presets use -1, so their lines carry no child prefix. The name shown is a's,
        // even where b's child is called something else.
        compare_values(by_child ? i : -1, preset_name(a, i), *va, *vb, diffs);
    }
    if (json) {
        Json list = Json::array();
        for (const Difference &d : diffs) {
            Json j = {{"child", d.child < 0 ? Json(nullptr) : Json(d.child)}, {"name", d.name}};
            if (d.only_in) {
                j["only_in"] = std::string(1, d.only_in);
            } else {
                j["key"] = d.key;
                j["a"] = side_json(d.a);
                j["b"] = side_json(d.b);
            }
            list.push_back(j);
        }
        print_json({{"a", {{"file", a.path}, {"chain", a.chain}, {"presets", a.presets},
                           {"runtime", time_json(a.runtime)}}},
                    {"b", {{"file", b.path}, {"chain", b.chain}, {"presets", b.presets},
                           {"runtime", time_json(b.runtime)}}},
                    {"same", diffs.empty()}, {"differences", list}});
        return diffs.empty() ? SAME : DIFFERENT;
    }
    // Equal files print nothing in text form, while --json has already printed its document with
    // "same" true.
    if (diffs.empty()) return SAME;
    std::printf("--- %s  (run time %s)\n", a.path.c_str(), a.runtime.c_str());
    std::printf("+++ %s  (run time %s)\n", b.path.c_str(), b.runtime.c_str());
    for (const Difference &d : diffs) {
        std::string where = d.child < 0 ? (by_child ? "chain: " : "")
                                        : "child " + std::to_string(d.child) + " \"" + d.name + "\": ";
        if (d.only_in) {
            std::printf("%sonly in %s\n", where.c_str(), (d.only_in == 'a' ? a : b).path.c_str());
            continue;
        }
        std::printf("%s%s: %s | %s\n", where.c_str(), d.key.c_str(), side_text(d.a).c_str(),
                    side_text(d.b).c_str());
    }
    return DIFFERENT;
}

}  // namespace

void add_diff_command(CLI::App &app, Context &ctx, Commands &cmds) {
    // Static because the parser fills them, and the lambda reads them, after this function has
    // returned.
    static std::string a, b;
    static bool json = false;
    auto *diff = app.add_subcommand("diff", "Show the values that differ between two presets or chains");
    diff->add_option("A", a, "First preset or chain file")->required();
    diff->add_option("B", b, "Second preset or chain file")->required();
    diff->add_flag("--json", json, "Print one JSON document");
    diff->footer("Children are matched by position; values compared as read (own, inherited or default).\n"
                 "One line per difference: [child N \"name\": ]KEY: A's value | B's value.\n"
                 "Exit status 0 when they are the same, 1 when they differ, 2 on trouble.\n"
                 "Example: fpreset diff examples/evening.txt evening-copy.txt");
    cmds.add(diff, ctx, [&ctx] { return cmd_diff(a, b, json, ctx.base_dir); });
}

}  // namespace fpreset
