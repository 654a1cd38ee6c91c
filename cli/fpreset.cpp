// fpreset: a small command-line host of the library. It uses only the public
// header, the way any host program does: open a preset or chain, show it, and
// edit a chain (import, delete, move, copy, paste), saving through the
// library's safe save.
#include <freqpreset.h>

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr int STATUS_SIZE = 4096;

struct DocCloser {
    void operator()(Document *doc) const { doc_free(doc); }
};
using DocPtr = std::unique_ptr<Document, DocCloser>;

int fail(const std::string &message) {
    std::cerr << "fpreset: " << message << "\n";
    return 1;
}

// Opens path into a new Document; on failure prints the library's message.
DocPtr open_document(const std::string &path, const std::string &base_dir, std::string &error) {
    DocPtr doc(doc_new(base_dir.empty() ? nullptr : base_dir.c_str()));
    if (!doc) {
        error = "Out of memory";
        return nullptr;
    }
    char status[STATUS_SIZE] = "";
    if (!doc_openfile(doc.get(), path.c_str(), status, STATUS_SIZE, nullptr, 0)) {
        error = status;
        return nullptr;
    }
    return doc;
}

std::string text_or(const char *text, const char *fallback) { return text ? text : fallback; }

std::string runtime_of(Document *doc, int index, bool child) {
    char buffer[64];
    const char *text = child ? doc_runtimestr_at(doc, buffer, index) : doc_runtimestr(doc, buffer);
    return text_or(text, "?");
}

// Saves through the library: temporary file, flushed, renamed over the file.
int save(Document *doc) {
    char status[STATUS_SIZE] = "";
    if (!doc_save(doc, status, STATUS_SIZE, nullptr, 0)) return fail(status);
    return 0;
}

// The presets the file holds: the children of a chain, or the one preset.
int presets_held(Document *doc) {
    int n = doc_childrencount(doc);
    return n == 0 ? 1 : n;
}

// Checks a selection against the chain and gives it back ascending and
// without repeats, which is the order the library's operations expect.
bool check_indices(Document *doc, const std::vector<int> &given, std::vector<int> &out,
                   bool allow_single, std::string &error) {
    if (doc_childrencount(doc) == 0 && !allow_single) {
        error = "the file is a single preset, not a chain";
        return false;
    }
    int limit = presets_held(doc);
    std::set<int> sorted;
    for (int i : given) {
        if (i < 0 || i >= limit) {
            error = "index " + std::to_string(i) + " is out of range (the file holds " +
                    std::to_string(limit) + (limit == 1 ? " preset)" : " presets)");
            return false;
        }
        sorted.insert(i);
    }
    out.assign(sorted.begin(), sorted.end());
    return true;
}

bool check_position(Document *doc, int at, std::string &error) {
    int limit = presets_held(doc);
    if (at < -1 || at > limit) {
        error = "position " + std::to_string(at) + " is out of range (0 to " + std::to_string(limit) +
                ", or -1 for the end)";
        return false;
    }
    return true;
}

// Opens a chain and checks the command's arguments against it with
// check(doc, error); null after a message.
template <typename Check>
DocPtr open_checked(const std::string &chain, const std::string &base_dir, Check check) {
    std::string error;
    DocPtr doc = open_document(chain, base_dir, error);
    if (doc && !check(doc.get(), error)) doc.reset();
    if (!doc) fail(error);
    return doc;
}

DocPtr open_with_selection(const std::string &chain, const std::vector<int> &given, bool allow_single,
                           const std::string &base_dir, std::vector<int> &sel) {
    return open_checked(chain, base_dir, [&](Document *doc, std::string &error) {
        return check_indices(doc, given, sel, allow_single, error);
    });
}

DocPtr open_with_position(const std::string &chain, int at, const std::string &base_dir) {
    return open_checked(chain, base_dir,
                        [&](Document *doc, std::string &error) { return check_position(doc, at, error); });
}

const char *plural(long long n) { return n == 1 ? "" : "s"; }

int cmd_info(const std::string &path, const std::string &base_dir) {
    std::string error;
    DocPtr doc = open_document(path, base_dir, error);
    if (!doc) return fail(error);
    Document *d = doc.get();
    std::printf("Name: %s\n", text_or(doc_name(d), "").c_str());
    int n = doc_childrencount(d);
    if (n > 0) {
        std::printf("Children: %d\n", n);
        for (int i = 0; i < n; i++)
            std::printf("  %3d  %-40s %s\n", i, text_or(doc_nameat(d, i), "").c_str(),
                        runtime_of(d, i, true).c_str());
    }
    std::printf("Total run time: %s\n", runtime_of(d, 0, false).c_str());
    return 0;
}

int cmd_import(const std::string &chain, const std::vector<std::string> &files, int at,
               const std::string &base_dir) {
    DocPtr doc = open_with_position(chain, at, base_dir);
    if (!doc) return 1;
    std::vector<const char *> paths;
    for (const auto &f : files) paths.push_back(f.c_str());
    char status[STATUS_SIZE] = "";
    int imported = 0;
    if (!doc_importfiles(doc.get(), paths.data(), (int)paths.size(), at, status, STATUS_SIZE, nullptr, 0, 1,
                         &imported))
        return fail(status);
    if (int rc = save(doc.get())) return rc;
    std::printf("Imported %d preset%s into %s; it now holds %d.\n", imported, plural(imported),
                chain.c_str(), doc_childrencount(doc.get()));
    return 0;
}

int cmd_delete(const std::string &chain, const std::vector<int> &given, const std::string &base_dir) {
    std::vector<int> sel;
    DocPtr doc = open_with_selection(chain, given, false, base_dir, sel);
    if (!doc) return 1;
    if (!doc_deletechildren(doc.get(), sel.data(), (int)sel.size())) return fail("delete failed");
    if (int rc = save(doc.get())) return rc;
    std::printf("Deleted %zu preset%s from %s; it now holds %d.\n", sel.size(), plural(sel.size()),
                chain.c_str(), doc_childrencount(doc.get()));
    return 0;
}

int cmd_move(const std::string &chain, const std::vector<int> &given, bool up, const std::string &base_dir) {
    std::vector<int> sel;
    DocPtr doc = open_with_selection(chain, given, false, base_dir, sel);
    if (!doc) return 1;
    int ok = up ? doc_move_up(doc.get(), sel.data(), (int)sel.size())
                : doc_move_down(doc.get(), sel.data(), (int)sel.size());
    if (!ok) return fail("move failed");
    if (int rc = save(doc.get())) return rc;
    std::printf("Moved %zu preset%s %s in %s. Order now:\n", sel.size(), plural(sel.size()), up ? "up" : "down",
                chain.c_str());
    NameEnumerator *e = doc_enum_names(doc.get());
    int i = 0;
    for (const char *name = enum_next(e); name; name = enum_next(e)) std::printf("  %3d  %s\n", i++, name);
    enum_free(e);
    return 0;
}

void write_to_stdout(void *, const char *text) { std::fputs(text, stdout); }

int cmd_copy(const std::string &chain, const std::vector<int> &given, const std::string &base_dir) {
    std::vector<int> sel;
    DocPtr doc = open_with_selection(chain, given, true, base_dir, sel);
    if (!doc) return 1;
    if (!doc_getcopydata(doc.get(), sel.data(), (int)sel.size(), write_to_stdout, nullptr))
        return fail("copy failed");
    std::fprintf(stderr, "Copied %zu preset%s from %s.\n", sel.size(), plural(sel.size()), chain.c_str());
    return 0;
}

int cmd_paste(const std::string &chain, int at, const std::string &base_dir) {
    DocPtr doc = open_with_position(chain, at, base_dir);
    if (!doc) return 1;
    std::string text((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
    int before = doc_childrencount(doc.get());
    char status[STATUS_SIZE] = "";
    if (!doc_paste(doc.get(), text.c_str(), at, status, STATUS_SIZE, nullptr, 0))
        return fail(status[0] ? status : "paste failed");
    if (int rc = save(doc.get())) return rc;
    int after = doc_childrencount(doc.get());
    int added = before == 0 ? after - 1 : after - before;
    std::printf("Pasted %d preset%s into %s; it now holds %d.\n", added, plural(added), chain.c_str(),
                after);
    return 0;
}

}  // namespace

int main(int argc, char **argv) {
    CLI::App app{"fpreset: show and edit frequency generator presets and chains"};
    app.require_subcommand(1);
    std::string base_dir;

    std::string file;
    auto *info = app.add_subcommand("info", "Show a preset's name, its children and run time");
    info->add_option("FILE", file, "Preset or chain file")->required();

    std::string chain;
    std::vector<std::string> files;
    std::vector<int> indices;
    int at = -1;
    bool up = false, down = false;

    auto *import = app.add_subcommand("import", "Import preset files into a chain");
    import->add_option("CHAIN", chain, "Chain file to edit")->required();
    import->add_option("FILE", files, "Preset files to import")->required();
    import->add_option("--at", at, "Position to insert at (default: the end)");

    auto *del = app.add_subcommand("delete", "Delete presets from a chain");
    del->add_option("CHAIN", chain, "Chain file to edit")->required();
    del->add_option("INDEX", indices, "Indices of the presets to delete (from 0)")->required();

    auto *move = app.add_subcommand("move", "Move presets of a chain one place up or down");
    move->add_option("CHAIN", chain, "Chain file to edit")->required();
    move->add_option("INDEX", indices, "Indices of the presets to move (from 0)")->required();
    auto *up_flag = move->add_flag("--up", up, "Move one place towards the start");
    auto *down_flag = move->add_flag("--down", down, "Move one place towards the end");
    up_flag->excludes(down_flag);

    auto *copy = app.add_subcommand("copy", "Write presets of a chain as preset text to standard output");
    copy->add_option("CHAIN", chain, "Chain file to read")->required();
    copy->add_option("INDEX", indices, "Indices of the presets to copy (from 0)")->required();

    auto *paste = app.add_subcommand("paste", "Insert preset text from standard input into a chain");
    paste->add_option("CHAIN", chain, "Chain file to edit")->required();
    paste->add_option("--at", at, "Position to insert at (default: the end)");

    for (auto *sub : {info, import, del, move, copy, paste})
        sub->add_option("--base-dir", base_dir, "Directory of base presets (ending with a separator)");

    CLI11_PARSE(app, argc, argv);

    if (*info) return cmd_info(file, base_dir);
    if (*import) return cmd_import(chain, files, at, base_dir);
    if (*del) return cmd_delete(chain, indices, base_dir);
    if (*move) {
        if (!up && !down) return fail("move needs --up or --down");
        return cmd_move(chain, indices, up, base_dir);
    }
    if (*copy) return cmd_copy(chain, indices, base_dir);
    if (*paste) return cmd_paste(chain, at, base_dir);
    return 0;
}
