#include "common.h"
#include "core/msg.h"
#include "files.h"
#include "probe.h"

#include <cstdio>
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif
#include <iostream>
#include <map>
#include <set>

namespace fpreset {

void Commands::add(CLI::App *sub, Context &ctx, std::function<int()> run) {
    sub->add_option("--base-dir", ctx.base_dir, "Directory of base presets");
    list.push_back({sub, std::move(run)});
}
void binary_stdio() {
#ifdef _WIN32
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
    // Messages too end with LF alone, as every line fpreset writes for a shell.
    _setmode(_fileno(stderr), _O_BINARY);
#endif
}

int fail(const std::string &message) {
    std::cerr << "fpreset: " << message << "\n";
    return 1;
}

int usage(const std::string &message) {
    std::cerr << "fpreset: " << message << "\n";
    return 2;
}

int warn(const std::string &message) {
    std::cerr << "fpreset: warning: " << message << "\n";
    return 0;
}

int run_merge_job(const std::vector<std::string> &paths, const std::string &output, bool append,
                  HashTable *variables, const std::string &base_dir, const std::function<int(MergeJob *)> &op) {
    std::vector<std::string> opened(paths.size());
    std::string error;
    for (size_t i = 0; i < paths.size(); i++)
        if (!input_path(paths[i], opened[i], error)) return fail(error);
    std::vector<const char *> list;
    for (const auto &p : opened) list.push_back(p.c_str());
    // The job writes a temporary file (standard output included), which
    // takes the target's place only when the whole job succeeded.
    StagedOutput out;
    if (!output_begin(out, output.empty() ? "-" : output, append, error)) return fail(error);
    char status[STATUS_SIZE] = "";
    // The temporary file is added to (with --append it starts as the old
    // file); a device or FIFO written directly gets the mode asked for.
    int mode = out.direct ? (append ? 1 : 0) : 1;
    MergeJob *job = merge_new(out.temp.c_str(), (int)list.size(), list.data(), mode, variables, status,
                              STATUS_SIZE, base_dir.empty() ? nullptr : base_dir.c_str());
    if (!job) return fail(shown(status));
    int ok = op(job);
    merge_free(job);
    if (!ok || status[0]) return fail(shown(status[0] ? status : "the command failed; nothing was written"));
    if (!output_commit(out, error)) return fail(error);
    return 0;
}

// Opens path into a new Document; on failure prints the library's message.
DocPtr open_document(const std::string &path, const std::string &base_dir, std::string &error) {
    DocPtr doc(doc_new(base_dir.empty() ? nullptr : base_dir.c_str()));
    if (!doc) {
        error = OUT_OF_MEMORY;
        return nullptr;
    }
    std::string opened;
    if (!input_path(path, opened, error)) return nullptr;
    char status[STATUS_SIZE] = "";
    if (!doc_openfile(doc.get(), opened.c_str(), status, STATUS_SIZE, nullptr, 0)) {
        error = shown(status);
        return nullptr;
    }
    return doc;
}

std::string text_or(const char *text, const char *fallback) { return text ? text : fallback; }

std::string runtime_of(Document *doc, int index, bool child) {
    char buffer[64];
    // index counts only when child is true. The text is copied into the returned string before
    // buffer goes out of scope.
    const char *text = child ? doc_runtimestr_at(doc, buffer, index) : doc_runtimestr(doc, buffer);
    return text_or(text, "?");
}

// Saves through the library: temporary file, flushed, renamed over the file.
// A Document read from standard input ("-") is written to standard output,
// and so is one saved to "-". A device or FIFO (-o /dev/stdout, a named pipe)
// gets the saved text written into it, as the merge outputs do: the save's
// rename would put a plain file in its place.
int save_as(Document *doc, const std::string &path, const std::string &out_path, const int *sel, int n) {
    char status[STATUS_SIZE] = "";
    std::string target = out_path.empty() ? path : out_path;
    bool device = output_is_device(target);
    if (target != "-" && !device) {
        int ok = out_path.empty() ? doc_save(doc, status, STATUS_SIZE, sel, n)
                                  : doc_saveas(doc, out_path.c_str(), status, STATUS_SIZE, sel, n);
        return ok ? 0 : fail(shown(status));
    }
    StagedOutput out;
    std::string error;
    if (!output_begin(out, "-", false, error)) return fail(error);
    if (!doc_saveas(doc, out.temp.c_str(), status, STATUS_SIZE, sel, n)) return fail(shown(status));
    if (device) return output_copy_to_device(out.temp, target, error) ? 0 : fail(error);
    if (!output_commit(out, error)) return fail(error);
    return 0;
}

int save(Document *doc, const std::string &path) { return save_as(doc, path, "", nullptr, 0); }

// The presets the file holds: the children of a chain, or the one preset.
int presets_held(Document *doc) {
    int n = doc_childrencount(doc);
    return n == 0 ? 1 : n;
}

// Checks a selection against the chain and gives it back ascending and
// without repeats, which is the order the library's operations expect.
bool check_indices(Document *doc, const std::vector<int> &given, std::vector<int> &out,
                   bool allow_single, std::string &error) {
    // out is written only once every index has passed. With three children, {2, 0, 2} gives {0,
    // 2}, while {0, 3} fails and leaves out as it was; an empty selection passes and gives an
    // empty out.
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
    // A position may equal the count, unlike an index: with three presets, 3 is accepted as the
    // place after the last one and 4 is refused.
    if (at < -1 || at > limit) {
        error = "position " + std::to_string(at) + " is out of range (0 to " + std::to_string(limit) +
                ", or -1 for the end)";
        return false;
    }
    return true;
}

namespace {

// Opens a chain and checks the command's arguments against it with
// check(doc, error); null after a message.
// An edit is refused first of all when the file holds no preset, whatever
// its arguments.
template <typename Check>
DocPtr open_checked(const std::string &chain, const std::string &base_dir, const EditGuard &guard, Check check) {
    std::string error;
    DocPtr doc = open_document(chain, base_dir, error);
    if (!doc) {
        fail(error);
        return nullptr;
    }
    if (guard.editing && !editable(doc.get(), chain, guard.force)) return nullptr;
    if (!check(doc.get(), error)) {
        fail(error);
        return nullptr;
    }
    return doc;
}

}  // namespace

DocPtr open_with_selection(const std::string &chain, const std::vector<int> &given, bool allow_single,
                           const std::string &base_dir, std::vector<int> &sel, EditGuard guard) {
    return open_checked(chain, base_dir, guard, [&](Document *doc, std::string &error) {
        return check_indices(doc, given, sel, allow_single, error);
    });
}

DocPtr open_with_position(const std::string &chain, int at, const std::string &base_dir, EditGuard guard) {
    return open_checked(chain, base_dir, guard,
                        [&](Document *doc, std::string &error) { return check_position(doc, at, error); });
}


const char *plural(long long n) { return n == 1 ? "" : "s"; }

std::string shell_lines(const std::string &text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); i++)
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) out += text[i];
    return out;
}

// Decided from what the library's reader kept: the name line is the one the
// reader adds itself to every preset, and notes take any text, so neither
// says that the file was meant as a preset.
bool child_holds_a_preset(Document *doc, int index) {
    for (const PresetLine &l : preset_lines(doc, index))
        if (l.key != "Preset_Notes" && l.key != "PresetName" && is_known_key(l.key)) return true;
    return false;
}

bool holds_a_preset(Document *doc) { return doc_childrencount(doc) > 0 || child_holds_a_preset(doc, 0); }

void add_force_flag(CLI::App *sub, Context &ctx) {
    sub->add_flag("--force", ctx.force, "Edit the file even when it holds no preset");
}

const char *const NOT_A_PRESET = "not a preset file: no line has a known key and it holds no [Preset] block";

bool editable(Document *doc, const std::string &path, bool force) {
    if (force || holds_a_preset(doc)) return true;
    fail(path + ": " + NOT_A_PRESET + "; nothing was changed (--force edits it all the same)");
    return false;
}

void warn_missing_bases(Document *doc, const std::string &base_dir) {
    int n = doc_childrencount(doc);
    // Each name once, with the first child that names it and how many do.
    std::vector<std::string> order;
    std::map<std::string, std::pair<int, int>> named;
    for (int i = 0; i < presets_held(doc); i++) {
        std::vector<std::string> base = lines_of(preset_lines(doc, i), "Base_Preset");
        if (base.empty() || base.back().empty()) continue;
        auto it = named.find(base.back());
        if (it != named.end()) {
            it->second.second++;
            continue;
        }
        named[base.back()] = {i, 1};
        order.push_back(base.back());
    }
    for (const std::string &name : order) {
        BaseChain chain = walk_bases(base_dir, name);
        if (chain.problem.empty()) continue;
        auto [first, count] = named[name];
        std::string where = n == 0 ? ""
                            : "child " + std::to_string(first) +
                                  (count > 1 ? " (and " + std::to_string(count - 1) + " more)" : "") + ": ";
        warn(where + chain.problem + "; its keys come from the defaults");
    }
}

}  // namespace fpreset
