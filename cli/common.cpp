/*
 * Registers subcommands, opens documents, checks indices and positions from the command line
 * against them, and turns library failures into a message on stderr with exit code 1. Failures
 * travel in two ways: open_document and the two check functions only fill an error string, while
 * run_merge_job, save and the open_with functions print through fail themselves. A null DocPtr
 * from an open_with function therefore means the message is already out.
 */
#include "common.h"

#include <cstdio>
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif
#include <iostream>
#include <set>

namespace fpreset {

void Commands::add(CLI::App *sub, Context &ctx, std::function<int()> run) {
    // CLI11 keeps a reference to ctx.base_dir and writes it while parsing, so ctx must outlive the
    // parse.
    sub->add_option("--base-dir", ctx.base_dir, "Directory of base presets (ending with a separator)");
    list.push_back({sub, std::move(run)});
}
// In Windows text mode the C runtime would turn CRLF into LF on input and LF into CRLF on output,
// changing the bytes of piped data.
void binary_stdio() {
#ifdef _WIN32
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
#endif
}

int fail(const std::string &message) {
    std::cerr << "fpreset: " << message << "\n";
    return 1;
}

int run_merge_job(const std::vector<std::string> &paths, const std::string &output, bool append,
                  HashTable *variables, const std::string &base_dir, const std::function<int(MergeJob *)> &op) {
    // These pointers borrow the strings in paths, which stay unchanged for the whole call.
    std::vector<const char *> list;
    for (const auto &p : paths) list.push_back(p.c_str());
    char status[STATUS_SIZE] = "";
    MergeJob *job = merge_new(output.empty() ? nullptr : output.c_str(), (int)list.size(), list.data(),
                              append ? 1 : 0, variables, status, STATUS_SIZE,
                              base_dir.empty() ? nullptr : base_dir.c_str());
    if (!job) return fail(status);
    int ok = op(job);
    merge_free(job);
    // Success needs both a nonzero result from op and an empty status; text left in status gives
    // exit code 1 even when op reports success.
    return ok && !status[0] ? 0 : fail(status);
}

// Opens path into a new Document; on failure prints the library's message.
DocPtr open_document(const std::string &path, const std::string &base_dir, std::string &error) {
    DocPtr doc(doc_new(base_dir.empty() ? nullptr : base_dir.c_str()));
    if (!doc) {
        error = "Out of memory";
        return nullptr;
    }
    char status[STATUS_SIZE] = "";
    // The message is handed back in error, and open_checked is what prints it.
    if (!doc_openfile(doc.get(), path.c_str(), status, STATUS_SIZE, nullptr, 0)) {
        error = status;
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
template <typename Check>
DocPtr open_checked(const std::string &chain, const std::string &base_dir, Check check) {
    std::string error;
    DocPtr doc = open_document(chain, base_dir, error);
    // The check runs only on an opened document, so error holds the message of whichever step
    // failed and is printed once.
    if (doc && !check(doc.get(), error)) doc.reset();
    if (!doc) fail(error);
    return doc;
}

}  // namespace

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

}  // namespace fpreset
