// The key-level commands: get and set of keys without a field, unset, show
// and new. Every read and write goes through the library; nothing here reads
// the file format.
#include "key_cmds.h"

#include "json_out.h"
#include "key_view.h"

#include "core/msg.h"
#include "core/platform.h"
#include "doc/doc_keys.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#if defined(_WIN32)
#include <io.h>
#define fp_open _open
#define fp_fdopen _fdopen
#define fp_close _close
#define FP_CREATE_NEW (_O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY)
#else
#include <unistd.h>
#define fp_open open
#define fp_fdopen fdopen
#define fp_close close
#define FP_CREATE_NEW (O_WRONLY | O_CREAT | O_EXCL)
#endif

namespace fpreset {
namespace {

// The presets a Where names, as indices for the key-level reads.
std::vector<int> where_indices(const Where &where) {
    if (where.shape == Where::CHILD) return {where.child};
    if (where.shape == Where::SELECTION) return where.selection;
    return {0};
}

int cmd_unset(const std::string &path, const std::vector<std::string> &keys, const std::vector<int> &children,
              const std::string &base_dir) {
    std::string error;
    DocPtr doc = open_document(path, base_dir, error);
    if (!doc) return fail(error);
    Document *d = doc.get();
    std::vector<int> sel;
    if (!check_indices(d, children, sel, true, error)) return fail(error);
    int n = doc_childrencount(d);
    if (n > 0 && sel.empty())
        for (int i = 0; i < n; i++) sel.push_back(i);
    // A misspelt key would otherwise remove nothing and report success.
    for (const std::string &key : keys)
        if (!key_reachable(d, key))
            return fail("unknown key \"" + key + "\": neither a key of the format nor one the file holds; "
                        "nothing was changed");
    std::vector<const char *> names;
    for (const std::string &key : keys) names.push_back(key.c_str());
    char status[STATUS_SIZE] = "";
    if (!doc_key_remove(d, names.data(), (int)names.size(), sel.data(), (int)sel.size(), status, STATUS_SIZE))
        return fail(std::string(status) + "; nothing was changed");
    // Saved as set saves: a preset read from standard input ("-") goes to
    // standard output, and the report then to standard error.
    if (int rc = save_as(d, path, "", sel.data(), (int)sel.size())) return rc;
    std::fprintf(path == "-" ? stderr : stdout, "Unset %zu key%s in %s%s.\n", keys.size(), plural((long long)keys.size()), path.c_str(),
                n > 0 ? (" (" + std::to_string(sel.size()) + " preset" + plural((long long)sel.size()) + ")").c_str()
                      : "");
    return 0;
}

Json values_json(const std::vector<ShownValue> &values) {
    Json list = Json::array();
    for (const ShownValue &v : values) list.push_back(shown_json(v));
    return list;
}

void print_values(const std::vector<ShownValue> &values) {
    for (const ShownValue &v : values) std::printf("%s\n", shown_line(v).c_str());
}

// Text output: one value a line, a chain's children each under a "[child N]
// name" line. No path is printed: as a git textconv the file is a
// temporary copy, and the lines of two versions should differ only where
// their values do.
int cmd_show(const std::string &path, int child, bool json, const std::string &base_dir) {
    std::string error;
    DocPtr doc = open_document(path, base_dir, error);
    if (!doc) return fail(error);
    Document *d = doc.get();
    int n = doc_childrencount(d);
    if (child >= 0 && child >= (n > 0 ? n : 1))
        return fail("index " + std::to_string(child) + " is out of range (the file holds " +
                    std::to_string(n > 0 ? n : 1) + (n > 1 ? " presets)" : " preset)"));
    std::vector<ShownValue> values;
    auto oom = [] { return fail(OUT_OF_MEMORY); };
    if (n == 0 || child >= 0) {
        if (!shown_values(d, child < 0 ? 0 : child, values)) return oom();
        if (json) {
            Json out = {{"file", path}, {"values", values_json(values)}};
            if (n > 0) {
                out["child"] = child;
                out["name"] = text_or(doc_nameat(d, child), "");
            }
            print_json(out);
        } else {
            print_values(values);
        }
        return 0;
    }
    if (!shown_values(d, -1, values)) return oom();
    Json children = Json::array();
    if (!json) {
        std::printf("[chain] %d preset%s\n", n, plural(n));
        print_values(values);
    }
    for (int i = 0; i < n; i++) {
        std::vector<ShownValue> own;
        if (!shown_values(d, i, own)) return oom();
        std::string name = text_or(doc_nameat(d, i), "");
        if (json) {
            children.push_back({{"index", i}, {"name", name}, {"values", values_json(own)}});
            continue;
        }
        std::printf("[child %d] %s\n", i, name.c_str());
        print_values(own);
    }
    if (json) print_json({{"file", path}, {"values", values_json(values)}, {"children", children}});
    return 0;
}

// ---- new ----------------------------------------------------------------

// Writes text into a file of that name that did not exist (O_EXCL): two
// runs, or another program, cannot both think they made it.
bool create_exclusive(const std::string &path, const std::string &text, std::string &error) {
    int fd = fp_open(path.c_str(), FP_CREATE_NEW, 0666);
    if (fd < 0) {
        error = errno == EEXIST ? path + " exists; new never replaces a file (--force does)"
                                : path + ": " + std::strerror(errno);
        return false;
    }
    FILE *out = fp_fdopen(fd, "wb");
    bool ok = out && std::fwrite(text.data(), 1, text.size(), out) == text.size();
    if (out ? plat_close(out) != 0 : fp_close(fd) != 0) ok = false;
    if (!ok) {
        error = path + ": " + std::strerror(errno);
        plat_remove(path.c_str());
    }
    return ok;
}

// The same text in a temporary file beside path, for --force, which leaves
// path alone until the library's save replaces it. The name, or "".
std::string create_temporary(const std::string &path, const std::string &text, std::string &error) {
    char *temp = nullptr;
    FILE *out = plat_create_temp(path.c_str(), &temp);
    std::string name = temp ? temp : "";
    std::free(temp);
    bool ok = out && std::fwrite(text.data(), 1, text.size(), out) == text.size();
    if (out && plat_close(out) != 0) ok = false;
    if (!ok) {
        error = path + ": " + std::strerror(errno);
        if (out) plat_remove(name.c_str());
        return "";
    }
    return name;
}

// The file's name without folder and ".txt": the name a new preset gets
// when none is given.
std::string stem_of(const std::string &path) {
    size_t slash = path.find_last_of("/\\");
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".txt") == 0) name.resize(name.size() - 4);
    return name;
}

// The few lines of the new preset (or the chain's blocks, each named) are
// written under the new name, then opened and saved by the library, so the
// file is what the library reads and writes.
int cmd_new(const std::string &path, int children, const std::string &given_name, bool force,
            const std::string &base_dir) {
    // "-" would name standard input when the new file is opened again, and
    // the file made would hold whatever that gave: there is no new file to
    // write to standard output, so it is refused as paste refuses it.
    if (path == "-") return usage("new: FILE cannot be \"-\": new creates a file of that name");
    if (children < 0) return fail("--children needs a count of 0 or more");
    std::string name = given_name.empty() ? stem_of(path) : given_name;
    char status[STATUS_SIZE] = "";
    if (!doc_key_check("PresetName", name.c_str(), status, STATUS_SIZE)) return fail(status);
    std::string text;
    for (int i = 0; i < children; i++)
        text += "\"[Preset]\"\r\n\"PresetName=" + name + " " + std::to_string(i + 1) + "\"\r\n\"[/Preset]\"\r\n";
    if (children == 0) text = "\"PresetName=" + name + "\"\r\n";
    std::string error, temp;
    if (force) {
        temp = create_temporary(path, text, error);
        if (temp.empty()) return fail(error);
    } else if (!create_exclusive(path, text, error)) {
        return fail(error);
    }
    std::string opened = force ? temp : path;
    DocPtr doc = open_document(opened, base_dir, error);
    bool ok = doc != nullptr;
    if (ok && !doc_saveas(doc.get(), path.c_str(), status, STATUS_SIZE, nullptr, 0)) {
        ok = false;
        error = status;
    }
    // What this run made goes again whatever happened; a file that was
    // there before (--force) is left as it was unless the save replaced it.
    if (force) plat_remove(temp.c_str());
    else if (!ok) plat_remove(path.c_str());
    if (!ok) return fail(error);
    std::printf("Created %s: %s.\n", path.c_str(),
                children > 0 ? ("a chain of " + std::to_string(children) + " preset" + plural(children)).c_str()
                             : "a preset");
    return 0;
}

}  // namespace

bool check_key_text(const std::string &key, const std::string &text, char *status, int status_size) {
    // The merge tool's List5 lines live only in memory: a save never writes
    // them, so a set of it would report a change the file never gets.
    if (plat_stricmp(key.c_str(), "List5") == 0) {
        std::snprintf(status, (size_t)status_size, "%s is never written by a save, so it cannot be set",
                      key.c_str());
        return false;
    }
    return doc_key_check(key.c_str(), text.c_str(), status, status_size) != 0;
}

int set_key(Document *doc, const std::string &key, const std::string &text, const std::vector<int> &sel) {
    char status[STATUS_SIZE] = "";
    if (!doc_key_set(doc, key.c_str(), text.c_str(), sel.data(), (int)sel.size(), status, STATUS_SIZE))
        return fail("setting " + key + " failed: " + status + "; nothing was saved");
    return 0;
}

int get_key(Document *doc, const std::string &path, const std::string &key, const Where &where, bool own,
            bool json) {
    if (!own && !key_reachable(doc, key))
        return fail("unknown key \"" + key + "\": neither a key of the format nor one the file holds "
                    "(fpreset keys lists the fields, fpreset show what a preset holds)");
    bool found = false, mixed = false, first = true;
    ShownValue value;
    for (int i : where_indices(where)) {
        ShownValue v;
        bool has = shown_value(doc, i, key, own, v);
        if (first) {
            found = has;
            value = v;
            first = false;
        } else if (has != found || (has && v.text != value.text)) {
            mixed = true;
        }
    }
    if (own && !found && !mixed) return fail(key + " is not set by the preset itself");
    if (json) {
        Json out = {{"file", path}, {"key", key}, {"value", mixed || !found ? Json(nullptr) : Json(value.text)},
                    {"origin", mixed || !found ? Json(nullptr) : Json(value.origin)}, {"mixed", mixed}};
        if (!mixed && value.origin == "inherited") out["from"] = value.from;
        if (where.shape == Where::CHILD) out["children"] = {where.child};
        if (where.shape == Where::SELECTION) out["children"] = where.selection;
        print_json(out);
        return 0;
    }
    std::printf("%s\n", mixed ? "<mixed>" : value.text.c_str());
    return 0;
}

void add_key_commands(CLI::App &app, Context &ctx, Commands &cmds) {
    // The parsed arguments live as long as the program.
    static std::string file, name;
    static std::vector<std::string> keys;
    static std::vector<int> children;
    static int child = -1, count = 0;
    static bool json = false, force = false;

    auto *unset = app.add_subcommand("unset", "Remove keys, so a base preset's value or the default shows");
    unset->add_option("FILE", file, "Preset or chain file")->required();
    unset->add_option("KEY", keys, "Keys to remove")->required();
    unset->add_option("--children", children, "Indices of children (default: all)");
    unset->footer("One undoable step for all the keys; saved with the library's safe save.\n"
                  "Example: fpreset unset chain.txt Out2_Amplitude --children 1");
    cmds.add(unset, ctx, [&ctx] { return cmd_unset(file, keys, children, ctx.base_dir); });

    auto *show = app.add_subcommand("show", "Print every value a preset holds: own, inherited or default");
    show->add_option("FILE", file, "Preset or chain file")->required();
    auto *child_opt = show->add_option("--child", child, "Index of one child (from 0)");
    show->add_flag("--json", json, "Print one JSON document");
    show->footer("One KEY=VALUE line per value, in the file's write order, each marked (own),\n"
                 "(inherited from BASE) or (default); a chain's children each under \"[child N] name\".\n"
                 "As a git diff filter: git config diff.fpreset.textconv \"fpreset show\"\n"
                 "Example: fpreset show examples/session-chain.txt --child 1");
    cmds.add(show, ctx, [&ctx, child_opt] {
        // -1 stands for "no --child"; a negative index given is refused, not read as none.
        if (child_opt->count() > 0 && child < 0)
            return fail("index " + std::to_string(child) + " is out of range (indices count from 0)");
        return cmd_show(file, child, json, ctx.base_dir);
    });

    auto *make = app.add_subcommand("new", "Create a preset, or a chain of presets, that no file had");
    make->add_option("FILE", file, "File to create")->required();
    make->add_option("--children", count, "Make a chain of this many presets (default: one preset)");
    make->add_option("--name", name, "Name of the preset (children: NAME 1, NAME 2 ...); default: the file's");
    make->add_flag("--force", force, "Replace a file that exists");
    make->footer("Example: fpreset new morning.txt --name \"Morning\"");
    cmds.add(make, ctx, [&ctx] { return cmd_new(file, count, name, force, ctx.base_dir); });

    add_diff_command(app, ctx, cmds);
}

}  // namespace fpreset
