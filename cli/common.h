// Shared pieces of the fpreset commands: opening a Document with the
// library's message on failure, checking indices and positions against a
// chain, saving, and the table through which each command file adds its
// subcommands to the one command line.
#pragma once

#include <freqpreset.h>

#include <CLI/CLI.hpp>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace fpreset {

constexpr int STATUS_SIZE = 4096;

struct DocCloser {
    void operator()(Document *doc) const { doc_free(doc); }
};
using DocPtr = std::unique_ptr<Document, DocCloser>;

// Options every subcommand shares, filled in by the parser.
struct Context {
    std::string base_dir;  // directory of base presets, or "" for none
    bool force = false;    // edit a file that holds no preset
};

// The subcommands, each with what runs when it is chosen. A command file adds
// its subcommands with add(); main runs the one the user named.
struct Commands {
    struct Entry {
        CLI::App *sub;
        std::function<int()> run;
    };
    std::vector<Entry> list;
    // Adds --base-dir to sub and records run for it.
    void add(CLI::App *sub, Context &ctx, std::function<int()> run);
};

// Each command file's registration; all are called from main.
void add_edit_commands(CLI::App &app, Context &ctx, Commands &cmds);
void add_merge_commands(CLI::App &app, Context &ctx, Commands &cmds);
void add_convert_commands(CLI::App &app, Context &ctx, Commands &cmds);
void add_tool_commands(CLI::App &app, Context &ctx, Commands &cmds);

// Puts standard input and output into binary mode, so preset text passes
// through byte for byte (the Windows C runtime would turn CR LF into
// CR CR LF on output and drop CRs on input).
void binary_stdio();

// Prints "fpreset: message" on standard error; returns the exit status 1.
int fail(const std::string &message);
// A usage error: prints "fpreset: message" on standard error; returns the
// exit status 2.
int usage(const std::string &message);
// Prints "fpreset: warning: message" on standard error; returns 0.
int warn(const std::string &message);

// Opens a merge job over paths, writing to output ("" for standard output;
// added to with append), runs op on it and frees it, which closes an output
// file. 0, or 1 after the job's messages: the status is written only when
// something failed, which for an operation whose result is a count is the
// one sign of it. variables may be null.
int run_merge_job(const std::vector<std::string> &paths, const std::string &output, bool append,
                  HashTable *variables, const std::string &base_dir, const std::function<int(MergeJob *)> &op);

// Opens path into a new Document; on failure null, and error holds the
// library's message.
DocPtr open_document(const std::string &path, const std::string &base_dir, std::string &error);

std::string text_or(const char *text, const char *fallback);

// The run-time text of the whole document, or of child index when child.
std::string runtime_of(Document *doc, int index, bool child);

// Saves through the library's safe save, to out_path when it is not "" (the
// selection is the host's, kept with the save's undo step); FILE or OUT "-"
// is standard output. 0, or 1 after a message.
int save_as(Document *doc, const std::string &path, const std::string &out_path, const int *sel, int n);
int save(Document *doc, const std::string &path);

// The presets the file holds: the children of a chain, or the one preset.
int presets_held(Document *doc);

// Checks a selection against the chain and gives it back ascending and
// without repeats, which is the order the library's operations expect.
bool check_indices(Document *doc, const std::vector<int> &given, std::vector<int> &out, bool allow_single,
                   std::string &error);
bool check_position(Document *doc, int at, std::string &error);

// Whether a command that opens a file edits it, and with --force.
struct EditGuard {
    bool editing = false;
    bool force = false;
};

// Opens a chain and checks a selection or an insert position against it
// (for an edit, first that the file holds a preset, see editable); null
// after a message.
DocPtr open_with_selection(const std::string &chain, const std::vector<int> &given, bool allow_single,
                           const std::string &base_dir, std::vector<int> &sel, EditGuard guard = {});
DocPtr open_with_position(const std::string &chain, int at, const std::string &base_dir, EditGuard guard = {});

const char *plural(long long n);

// text with its CR LF line ends made LF: what fpreset prints for a shell
// (get, keys, info, check) ends its lines with LF, a multi-line value
// included; the merge outputs keep the file format's CR LF.
std::string shell_lines(const std::string &text);

// Whether the library read a preset from the file: a [Preset] block, or a
// line of a known key other than Preset_Notes and PresetName. Any text opens
// (lines without a key are notes), so a file that is no preset at all must
// not be rewritten in preset form by mistake.
bool holds_a_preset(Document *doc);
bool child_holds_a_preset(Document *doc, int index);
// Adds --force (ctx.force) to an editing command.
void add_force_flag(CLI::App *sub, Context &ctx);
extern const char *const NOT_A_PRESET;   // what check and the editing commands say
// True when doc may be edited and saved: it holds a preset, or force;
// otherwise false after a message naming path.
bool editable(Document *doc, const std::string &path, bool force);

// Warns on standard error of every base preset named in doc that cannot be
// loaded (missing, a loop, a chain), naming it: its keys then silently come
// from the defaults.
void warn_missing_bases(Document *doc, const std::string &base_dir);

}  // namespace fpreset
