// The reading and scripting commands: keys, get, set and check (plot is
// in plot_cmd.cpp). Fields are read and written through the library's own
// accessors, found by key in the library's own field table.
#include "common.h"
#include "fields.h"
#include "key_cmds.h"
#include "key_view.h"
#include "probe.h"
#include "json_out.h"
#include "files.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <set>

namespace fpreset {

// Implements four subcommands: keys, get, set and check. add_tool_commands binds the command-line
// arguments to static variables and registers a lambda per subcommand, which runs the matching
// cmd_ function and returns its exit status. get and set share one path: find the field by key,
// open the Document, let resolve_where turn the children arguments into a Where, then read or
// write through it. check instead gathers Problem records per file from the preset's lines, its
// frequency entries, its base chain and the raw bytes, and prints them as text or as one JSON
// document.
void add_plot_command(CLI::App &app, Context &ctx, Commands &cmds);

namespace {

// In text mode each row is printed as it is met; in JSON mode the rows are gathered first so that
// the output is one array. The column widths only pad, so a key longer than 40 characters shifts
// its row rather than being cut.
int cmd_keys(bool json) {
    Json rows = Json::array();
    for (const Field &f : field_rows()) {
        if (json) {
            rows.push_back({{"key", f.key}, {"kind", kind_name(f.kind)}, {"default", default_text(f)},
                            {"getter", f.getter}});
            continue;
        }
        std::printf("%-40s %-8s %-28s %s\n", f.key, kind_name(f.kind), default_text(f).c_str(), f.getter);
    }
    if (json) print_json(rows);
    return 0;
}

// Where get and set act: in a chain the children named (all of them when
// none are), in a single preset the preset itself.
bool resolve_where(Document *doc, int child, const std::vector<int> &children, Where &where,
                   std::string &error) {
    // A child of 0 or more replaces the list; -1 stands for no single child given.
    std::vector<int> given = children;
    if (child >= 0) given = {child};
    std::vector<int> sel;
    // The indices are checked before the shape is chosen, so indices given for a single preset go
    // through the check too.
    if (!check_indices(doc, given, sel, true, error)) return false;
    int n = doc_childrencount(doc);
    // No children means a single preset. where.selection is not filled in here, and cmd_set then
    // passes a count of 0 to the save.
    if (n == 0) {
        where.shape = Where::CURRENT;
        return true;
    }
    // This shape sets where.child and leaves where.selection alone. cmd_set works from the
    // selection, so it passes -1 for child and never gets here.
    if (child >= 0) {
        where.shape = Where::CHILD;
        where.child = child;
        return true;
    }
    where.shape = Where::SELECTION;
    where.selection = sel;
    // With no children named, every index is added: a chain of three gives 0, 1, 2.
    if (given.empty())
        for (int i = 0; i < n; i++) where.selection.push_back(i);
    return true;
}

// A mixed value and a missing one both become null; cmd_get writes v.mixed beside the value so
// that a reader can tell them apart.
Json value_json(const FieldValue &v) {
    if (v.mixed || v.none) return nullptr;
    switch (v.kind) {
    case FieldKind::INT: return v.integer;
    // Booleans are held in the same integer member as INT; comparing with 0 makes JSON print true
    // or false instead of a number.
    case FieldKind::BOOL: return v.integer != 0;
    case FieldKind::REAL: return v.real;
    case FieldKind::TEXT: return v.text;
    }
    return nullptr;
}

int cmd_get(const std::string &path, const std::string &key, int child, const std::vector<int> &children,
            bool json, bool own, const std::string &base_dir) {
    std::string error;
    DocPtr doc = open_document(path, base_dir, error);
    if (!doc) return fail(error);
    warn_missing_bases(doc.get(), base_dir);
    Where where;
    if (!resolve_where(doc.get(), child, children, where, error)) return fail(error);
    // A field is read through its typed accessor; any other key, and a
    // field's own text (--own), through the library's key-level read.
    const Field *field = find_field(key);
    if (own || !field) return get_key(doc.get(), path, key, where, own, json);
    FieldValue v = read_field(doc.get(), *field, where);
    if (!json) {
        std::printf("%s\n", shell_lines(value_text(v)).c_str());
        return 0;
    }
    Json out = {{"file", path}, {"key", field->key}, {"kind", kind_name(field->kind)},
                {"value", value_json(v)}, {"mixed", v.mixed}};
    if (where.shape == Where::CHILD) out["children"] = {where.child};
    if (where.shape == Where::SELECTION) out["children"] = where.selection;
    print_json(out);
    return 0;
}

struct Assignment {
    const Field *field;  // null: a key without a field, written as its text
    FieldValue value;
    std::string key, text;
};

int cmd_set(const std::string &path, const std::vector<std::string> &pairs, const std::vector<int> &children,
            const std::string &out_path, const std::string &base_dir, bool force) {
    // Every pair is read before the file is touched: one bad pair and nothing changes.
    std::vector<Assignment> todo;
    for (const std::string &pair : pairs) {
        size_t eq = pair.find('=');
        if (eq == std::string::npos) return usage("set: \"" + pair + "\" is not KEY=VALUE (fpreset set --help)");
        std::string key = pair.substr(0, eq), text = pair.substr(eq + 1);
        const Field *field = find_field(key);
        Assignment a{field, {}, key, text};
        if (!field) {
            // Checked as the library will write it: a frequency program entry by entry.
            char status[STATUS_SIZE] = "";
            if (!check_key_text(key, text, status, STATUS_SIZE))
                return fail(std::string(status) + "; nothing was changed");
            todo.push_back(a);
            continue;
        }
        std::string reason;
        if (!parse_value(*field, text, a.value, reason))
            return fail("value \"" + text + "\" for " + key + " (" + kind_name(field->kind) + ") " + reason +
                        "; nothing was changed");
        todo.push_back(a);
    }
    std::string error;
    DocPtr doc = open_document(path, base_dir, error);
    if (!doc) return fail(error);
    if (!editable(doc.get(), path, force)) return 1;
    warn_missing_bases(doc.get(), base_dir);
    Where where;
    if (!resolve_where(doc.get(), -1, children, where, error)) return fail(error);
    for (const Assignment &a : todo)
        if (!a.field && !key_reachable(doc.get(), a.key))
            return fail("unknown key \"" + a.key + "\": neither a key of the format nor one the file holds" +
                        " (fpreset keys lists the fields); nothing was changed");
    for (const Assignment &a : todo) {
        if (a.field) {
            if (!write_field(doc.get(), *a.field, a.value, where.selection))
                return fail(std::string("setting ") + a.field->key + " failed; nothing was saved");
            continue;
        }
        if (int rc = set_key(doc.get(), a.key, a.text, where.selection)) return rc;
    }
    const int *sel = where.selection.data();
    int n = (int)where.selection.size();
    if (int rc = save_as(doc.get(), path, out_path, sel, n)) return rc;
    // With the preset on standard output, the report goes to standard error.
    bool piped = (out_path.empty() ? path : out_path) == "-";
    std::fprintf(piped ? stderr : stdout, "Set %zu field%s in %s%s.\n", todo.size(), plural((long long)todo.size()),
                out_path.empty() ? path.c_str() : out_path.c_str(),
                where.shape == Where::SELECTION
                    ? (" (" + std::to_string(n) + " preset" + plural(n) + ")").c_str()
                    : "");
    return 0;
}

// ---- check --------------------------------------------------------------

struct Problem {
    int child;  // -1: the file itself (a single preset, or not readable)
    std::string key;
    // "open", "not_preset", "line_end", "last_line", "entry", "base",
    // "unknown_key", "legacy_key"
    std::string kind;
    std::string text;
};

// Binary mode keeps "\r\n" as it stands on every platform. The result is false only when the file
// cannot be opened; an empty file gives true and an empty text.
bool read_bytes(const std::string &path, std::string &out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

// The file's text with the opening quote taken off every line whose key is a
// legacy name: the reader renames only quoted lines, so read this way the old
// names stay, in the same presets as in the file.
std::string with_legacy_names_kept(const std::string &text) {
    std::string out;
    size_t pos = 0;
    while (pos < text.size()) {
        // Each piece keeps its own '\n', and a last line without one is taken to the end of the
        // text. Joined again, the pieces equal the input apart from the quotes removed, which the
        // caller relies on when it compares the two.
        size_t eol = text.find('\n', pos);
        size_t end = eol == std::string::npos ? text.size() : eol + 1;
        std::string line = text.substr(pos, end - pos);
        size_t q = line.find_first_not_of(" \t");
        size_t eq = line.find('=');
        // The key is what lies between the quote and the first '='. For "Old=5" in quotes, q is 0
        // and eq is 4, so three characters from index 1 are looked up. Only the opening quote is
        // erased; the closing one stays.
        if (q != std::string::npos && line[q] == '"' && eq != std::string::npos && eq > q &&
            legacy_key_for(line.substr(q + 1, eq - q - 1)))
            line.erase(q, 1);
        out += line;
        pos = end;
    }
    return out;
}

void check_legacy_names(const std::string &path, bool single, std::vector<Problem> &problems) {
    std::string raw, opened, error;
    if (!input_path(path, opened, error) || !read_bytes(opened, raw)) return;
    std::string kept = with_legacy_names_kept(raw);
    if (kept == raw) return;
    DocPtr scratch(doc_new(nullptr));
    char status[STATUS_SIZE] = "";
    if (!scratch || !doc_paste(scratch.get(), kept.c_str(), -1, status, STATUS_SIZE, nullptr, 0)) return;
    // Pasted into an empty Document, even a single preset becomes child 0.
    int n = doc_childrencount(scratch.get());
    for (int i = 0; i < n; i++)
        for (const PresetLine &l : preset_lines(scratch.get(), i))
            if (const char *key = legacy_key_for(l.key))
                problems.push_back({single ? -1 : i, l.key, "legacy_key",
                                    "legacy key name; a save writes it as " + std::string(key)});
}

// The presets the library's paste reader makes of text, as preset text.
std::string as_read(const std::string &text) {
    DocPtr scratch(doc_new(nullptr));
    char status[STATUS_SIZE] = "";
    if (!scratch || !doc_paste(scratch.get(), text.c_str(), -1, status, STATUS_SIZE, nullptr, 0))
        return std::string("\x01") + status;   // never the text of a read that worked
    std::vector<int> all;
    for (int i = 0; i < presets_held(scratch.get()); i++) all.push_back(i);
    std::string out;
    doc_getcopydata(scratch.get(), all.data(), (int)all.size(),
                    [](void *user, const char *t) { static_cast<std::string *>(user)->append(t ? t : ""); }, &out);
    return out;
}

// Line ends that the reader does not read as the writer meant, found by
// asking the reader itself: the text is read as it stands and again with
// the line ends mended; where the two readings differ, a line is lost.
void check_line_ends(const std::string &path, std::vector<Problem> &problems) {
    std::string raw;
    std::string opened;
    std::string error;
    if (!input_path(path, opened, error) || !read_bytes(opened, raw)) return;
    // The reader of pasted text stops at a NUL; no comparison can be made.
    if (raw.empty() || raw.find('\0') != std::string::npos) return;
    std::string mended;
    bool lone_cr = false;
    for (size_t i = 0; i < raw.size(); i++) {
        mended += raw[i];
        if (raw[i] == '\r' && (i + 1 == raw.size() || raw[i + 1] != '\n')) {
            mended += '\n';
            lone_cr = true;
        }
    }
    // Each reading pastes the whole text: only the ones a doubt needs are made.
    if (lone_cr && as_read(mended) != as_read(raw))
        problems.push_back({-1, "", "line_end",
                            "lines end with CR alone, and the reader does not read them all (the last is "
                            "lost): give the file CR LF line ends"});
    if (mended.back() != '\n') {
        std::string whole = mended + "\r\n";
        if (as_read(whole) != as_read(mended)) {
            size_t start = mended.find_last_of('\n');
            std::string last = mended.substr(start == std::string::npos ? 0 : start + 1);
            if (last.size() > 60) last = last.substr(0, 57) + "...";
            problems.push_back({-1, "", "last_line",
                                "the last line has no line end and the reader drops it: " + last});
        }
    }
}

std::vector<Problem> check_file(const std::string &path, const std::string &base_dir) {
    std::vector<Problem> problems;
    std::string error;
    DocPtr doc = open_document(path, base_dir, error);
    if (!doc) {
        problems.push_back({-1, "", "open", error});
        return problems;
    }
    check_line_ends(path, problems);
    if (!holds_a_preset(doc.get())) {
        problems.push_back({-1, "", "not_preset", NOT_A_PRESET});
        return problems;
    }
    int n = doc_childrencount(doc.get());
    for (int i = 0; i < presets_held(doc.get()); i++) {
        int child = n == 0 ? -1 : i;
        std::vector<PresetLine> lines = preset_lines(doc.get(), i);
        std::set<std::string> reported;
        for (const PresetLine &l : lines)
            if (!is_known_key(l.key) && reported.insert(l.key).second)
                problems.push_back({child, l.key, "unknown_key", "unknown key"});
        for (const std::string &text : lines_of(lines, "Loaded_Frequencies"))
            for (const std::string &piece : entry_pieces(text)) {
                EntryReading r = read_entry(piece, 180);
                if (!r.ok) problems.push_back({child, "Loaded_Frequencies", "entry", r.message});
            }
        std::vector<std::string> base = lines_of(lines, "Base_Preset");
        if (!base.empty()) {
            BaseChain chain = walk_bases(base_dir, base.back());
            if (!chain.problem.empty()) problems.push_back({child, "Base_Preset", "base", chain.problem});
        }
    }
    check_legacy_names(path, n == 0, problems);
    // One preset's problems together, in the order of the file.
    std::stable_sort(problems.begin(), problems.end(),
                     [](const Problem &a, const Problem &b) { return a.child < b.child; });
    return problems;
}

int cmd_check(const std::vector<std::string> &paths, bool json, const std::string &base_dir) {
    size_t total = 0;
    Json files = Json::array();
    for (const std::string &path : paths) {
        std::vector<Problem> problems = check_file(path, base_dir);
        total += problems.size();
        if (json) {
            Json list = Json::array();
            for (const Problem &p : problems)
                list.push_back({{"child", p.child < 0 ? Json(nullptr) : Json(p.child)},
                                {"key", p.key.empty() ? Json(nullptr) : Json(p.key)},
                                {"kind", p.kind},
                                {"problem", p.text}});
            files.push_back({{"file", path}, {"ok", problems.empty()}, {"problems", list}});
            continue;
        }
        if (problems.empty()) std::printf("%s: ok\n", path.c_str());
        for (const Problem &p : problems) {
            std::string where = p.child < 0 ? "" : "child " + std::to_string(p.child) + ": ";
            std::string key = p.key.empty() ? "" : p.key + ": ";
            std::printf("%s: %s%s%s\n", path.c_str(), where.c_str(), key.c_str(), shell_lines(p.text).c_str());
        }
    }
    if (json) print_json({{"files", files}, {"problems", total}});
    else if (total) std::printf("%zu problem%s found.\n", total, plural((long long)total));
    return total ? 1 : 0;
}

}  // namespace

void add_tool_commands(CLI::App &app, Context &ctx, Commands &cmds) {
    // The parsed arguments live as long as the program.
    static std::string file, key, out;
    static std::vector<std::string> files, pairs;
    static std::vector<int> children;
    static int child = -1;
    static bool json = false, own = false;

    auto *keys = app.add_subcommand("keys", "List the fields: key, kind, default and getter");
    keys->add_flag("--json", json, "Print one JSON document");
    keys->footer("Example: fpreset keys | grep Amplitude");
    cmds.add(keys, ctx, [] { return cmd_keys(json); });

    auto *get = app.add_subcommand("get", "Print one field of a preset, a child or a selection");
    get->add_option("FILE", file, "Preset or chain file")->required();
    get->add_option("KEY", key, "Key: a field (see fpreset keys) or any key of the file")->required();
    auto *child_opt = get->add_option("--child", child, "Index of one child (from 0)");
    get->add_option("--children", children, "Indices of children (default: all); <mixed> when they differ")
        ->excludes(child_opt);
    get->add_flag("--json", json, "Print one JSON document");
    get->add_flag("--own", own, "Only a value the preset sets itself (no base preset, no default)");
    get->footer("Any key: a field (fpreset keys) or any other key the file or its base presets hold.\n"
                "Example: fpreset get chain.txt Out1_Amplitude --children 0 2");
    cmds.add(get, ctx, [&ctx, child_opt] {
        // -1 stands for "no --child"; a negative index given is refused, not read as none.
        if (child_opt->count() > 0 && child < 0)
            return fail("index " + std::to_string(child) + " is out of range (indices count from 0)");
        return cmd_get(file, key, child, children, json, own, ctx.base_dir);
    });

    auto *set = app.add_subcommand("set", "Set fields, each one undoable step, and save");
    set->add_option("FILE", file, "Preset or chain file")->required();
    set->add_option("KEY=VALUE", pairs, "Fields or other keys to set")->required();
    set->add_option("--children", children, "Indices of children to set (default: all)");
    set->add_option("-o,--output", out, "Save to this file instead of FILE");
    set->footer("Example: fpreset set chain.txt Out1_Amplitude=4.5 Gate_Hz_Option=False --children 1");
    add_force_flag(set, ctx);
    cmds.add(set, ctx, [&ctx] { return cmd_set(file, pairs, children, out, ctx.base_dir, ctx.force); });

    auto *check = app.add_subcommand("check", "Report entries, base presets and keys that need care");
    check->add_option("FILE", files, "Preset or chain files")->required();
    check->add_flag("--json", json, "Print one JSON document");
    check->footer("Reports a file that holds no preset, line ends the reader does not read as meant\n"
                  "(CR alone, a last line that is dropped), frequency entries that do not parse, base\n"
                  "presets that cannot be found or loop, unknown keys and legacy key names; exit\n"
                  "status 1 when it finds any.\n"
                  "Never changes a file.\n"
                  "Example: fpreset check --base-dir presets/base/ presets/*.txt");
    cmds.add(check, ctx, [&ctx] { return cmd_check(files, json, ctx.base_dir); });

    add_plot_command(app, ctx, cmds);
}

}  // namespace fpreset
