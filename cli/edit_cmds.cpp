// The commands that show a preset and edit a chain: info, import, delete,
// move, copy and paste. Each edit saves through the library's safe save.
#include "common.h"
#include "files.h"
#include "json_out.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <iterator>

namespace fpreset {
namespace {

// Seconds as the library writes a run time: "[N day[s] ]HH:MM:SS".
std::string duration_text(double seconds) {
    // Negative input counts as 0, and the rest rounds to the nearest second. For 90061.4, s is
    // 90061 and days is 1, which leaves 3661 seconds and gives "1 day 01:01:01".
    long long s = std::llround(seconds < 0 ? 0 : seconds);
    char buffer[64];
    long long days = s / 86400;
    // The hours need % 24 only in this branch; in the other one days is 0, so s / 3600 is already
    // below 24.
    if (days > 0)
        std::snprintf(buffer, sizeof buffer, "%lld day%s %02lld:%02lld:%02lld", days, plural(days),
                      s / 3600 % 24, s / 60 % 60, s % 60);
    else
        std::snprintf(buffer, sizeof buffer, "%02lld:%02lld:%02lld", s / 3600, s / 60 % 60, s % 60);
    return buffer;
}

int cmd_info(const std::string &path, bool json, const std::string &base_dir) {
    std::string error;
    DocPtr doc = open_document(path, base_dir, error);
    if (!doc) return fail(error);
    Document *d = doc.get();
    // The warnings go to standard error, so with --json standard output still holds a single
    // document.
    warn_missing_bases(d, base_dir);
    if (json) {
        Json children = Json::array();
        for (int i = 0; i < doc_childrencount(d); i++)
            children.push_back({{"index", i}, {"name", text_or(doc_nameat(d, i), "")},
                                {"runtime", time_json(runtime_of(d, i, true))}});
        Json out = {{"file", path}, {"name", text_or(doc_name(d), "")}, {"children", children},
                    {"runtime", time_json(runtime_of(d, 0, false))}};
        // A chain's total is one pass over its children times Repeat_Chain.
        if (doc_childrencount(d) > 0) {
            double pass = doc_runtime(d);
            // A negative pass is no usable time. It becomes null here, because duration_text would
            // turn it into 00:00:00.
            out["pass"] = pass < 0 ? Json(nullptr) : time_json(duration_text(pass));
            out["repeat_chain"] = doc_repeatchain(d);
        }
        print_json(out);
        return 0;
    }
    // The times say what they count, so that a reader can add them up: a
    // child's time is its own run with its repeats; the chain's total is one
    // pass over the children times Repeat_Chain (the plot draws one pass).
    std::printf("Name: %s\n", text_or(doc_name(d), "").c_str());
    int n = doc_childrencount(d);
    if (n > 0) {
        std::printf("Children: %d (each child's run time is its own run, its repeats included)\n", n);
        for (int i = 0; i < n; i++)
            std::printf("  %3d  %-40s %s\n", i, text_or(doc_nameat(d, i), "").c_str(),
                        runtime_of(d, i, true).c_str());
        double pass = doc_runtime(d);
        int repeats = doc_repeatchain(d);
        // Same rule as in the JSON form: a negative pass has no time to show, so the line is left
        // out.
        if (pass >= 0)
            std::printf("One pass of the chain: %s (each child run once, in order)\n",
                        duration_text(pass).c_str());
        // The string built for the repeat count is a temporary; its c_str() stays valid because it
        // lives until the whole printf call is finished.
        std::printf("Total run time: %s (%s)\n", runtime_of(d, 0, false).c_str(),
                    repeats == 0 ? "the chain repeats forever (Repeat_Chain=0)"
                                 : ("one pass times Repeat_Chain=" + std::to_string(repeats)).c_str());
        return 0;
    }
    std::printf("Total run time: %s (the program with its repeats)\n", runtime_of(d, 0, false).c_str());
    return 0;
}

int cmd_import(const std::string &chain, const std::vector<std::string> &files, int at,
               const std::string &base_dir, bool force) {
    // The chain and the position are checked before any preset file is looked at. The import then
    // changes only the open Document, and save() is the step that writes the result, so an error
    // before it ends the command without saving.
    DocPtr doc = open_with_position(chain, at, base_dir, {true, force});
    if (!doc) return 1;
    // Sized up front and left alone afterwards: paths below holds c_str() pointers into these
    // strings, which must stay valid until doc_importfiles returns.
    std::vector<std::string> opened(files.size());
    std::string error;
    for (size_t i = 0; i < files.size(); i++)
        if (!input_path(files[i], opened[i], error)) return fail(error);
    std::vector<const char *> paths;
    for (const auto &f : opened) paths.push_back(f.c_str());
    char status[STATUS_SIZE] = "";
    int imported = 0;
    if (!doc_importfiles(doc.get(), paths.data(), (int)paths.size(), at, status, STATUS_SIZE, nullptr, 0, 1,
                         &imported))
        return fail(shown(status));
    if (int rc = save(doc.get(), chain)) return rc;
    std::fprintf(chain == "-" ? stderr : stdout, "Imported %d preset%s into %s; it now holds %d.\n", imported, plural(imported),
                chain.c_str(), doc_childrencount(doc.get()));
    return 0;
}

int cmd_delete(const std::string &chain, const std::vector<int> &given, const std::string &base_dir,
               bool force) {
    std::vector<int> sel;
    // The false refuses a single preset, which has no children to delete. sel comes back sorted
    // and without repeats, so the indices 3 0 3 become 0 3, and the report below counts 2 presets,
    // not 3.
    DocPtr doc = open_with_selection(chain, given, false, base_dir, sel, {true, force});
    if (!doc) return 1;
    if (!doc_deletechildren(doc.get(), sel.data(), (int)sel.size())) return fail("delete failed");
    if (int rc = save(doc.get(), chain)) return rc;
    std::fprintf(chain == "-" ? stderr : stdout, "Deleted %zu preset%s from %s; it now holds %d.\n", sel.size(), plural(sel.size()),
                chain.c_str(), doc_childrencount(doc.get()));
    return 0;
}

int cmd_move(const std::string &chain, const std::vector<int> &given, bool up, const std::string &base_dir,
             bool force) {
    std::vector<int> sel;
    DocPtr doc = open_with_selection(chain, given, false, base_dir, sel, {true, force});
    if (!doc) return 1;
    // Anything but up moves down, so the caller must already have made sure that one of the two
    // directions was asked for.
    int ok = up ? doc_move_up(doc.get(), sel.data(), (int)sel.size())
                : doc_move_down(doc.get(), sel.data(), (int)sel.size());
    if (!ok) return fail("move failed");
    if (int rc = save(doc.get(), chain)) return rc;
    // With the chain on standard output, the report goes to standard error.
    FILE *report = chain == "-" ? stderr : stdout;
    std::fprintf(report, "Moved %zu preset%s %s in %s. Order now:\n", sel.size(), plural(sel.size()),
                 up ? "up" : "down", chain.c_str());
    // The names are read back from the Document after the move, so the list shows the new order
    // with the indices a following command would use. A null name ends the loop, and the
    // enumerator must then be freed.
    NameEnumerator *e = doc_enum_names(doc.get());
    int i = 0;
    for (const char *name = enum_next(e); name; name = enum_next(e)) std::fprintf(report, "  %3d  %s\n", i++, name);
    enum_free(e);
    return 0;
}

// Ignores its first argument and does not look at the result of fputs; cmd_copy finds a failed
// write afterwards through fflush and ferror.
void write_to_stdout(void *, const char *text) { std::fputs(text, stdout); }

int cmd_copy(const std::string &chain, const std::vector<int> &given, const std::string &base_dir) {
    std::vector<int> sel;
    // Copying changes nothing, so the default guard is used and no --force is needed. The true
    // lets a single preset be copied too, as index 0.
    DocPtr doc = open_with_selection(chain, given, true, base_dir, sel);
    if (!doc) return 1;
    if (!doc_getcopydata(doc.get(), sel.data(), (int)sel.size(), write_to_stdout, nullptr))
        return fail("copy failed");
    // The text is the command's result: said to be copied only once written.
    if (std::fflush(stdout) != 0 || std::ferror(stdout))
        return fail(std::string("Unable to write standard output: ") + std::strerror(errno));
    // Reported on standard error in every case, because standard output carries the copied text
    // itself.
    std::fprintf(stderr, "Copied %zu preset%s from %s.\n", sel.size(), plural(sel.size()), chain.c_str());
    return 0;
}

// Whether text, as the library's paste reads it, holds at least one preset
// (a line of a known key other than the notes and the name): any text
// pastes, lines without a key becoming the notes of a child.
bool paste_holds_a_preset(const std::string &text) {
    // A throwaway Document takes the trial paste, so the chain being edited is not touched by text
    // that turns out to hold no preset. It needs no base directory, since only the presence of
    // known keys is asked about.
    DocPtr scratch(doc_new(nullptr));
    char status[STATUS_SIZE] = "";
    if (!scratch || !doc_paste(scratch.get(), text.c_str(), -1, status, STATUS_SIZE, nullptr, 0)) return false;
    // One preset among the pasted ones is enough; the others may be notes alone.
    for (int i = 0; i < presets_held(scratch.get()); i++)
        if (child_holds_a_preset(scratch.get(), i)) return true;
    return false;
}

int cmd_paste(const std::string &chain, int at, const std::string &base_dir, bool force) {
    // Must come before the chain is opened: opening "-" would itself read standard input, leaving
    // no text to paste.
    if (chain == "-") return usage("paste: CHAIN cannot be \"-\": paste reads its text from standard input");
    // Opened before standard input is read, so a bad position or a file that is no preset is
    // reported without waiting for the text.
    DocPtr doc = open_with_position(chain, at, base_dir, {true, force});
    if (!doc) return 1;
    // The stream buffer iterators take every byte up to end of input, blanks and line ends
    // included, where >> would skip white space.
    std::string text((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
    if (text.find_first_not_of(" \t\r\n") == std::string::npos)
        return fail("nothing to paste: standard input is empty; " + chain + " was not changed");
    // doc_paste receives a C string, so the text would end at the first NUL and the rest would be
    // lost without a message.
    if (text.find('\0') != std::string::npos)
        return fail("the text to paste holds a NUL byte; " + chain + " was not changed");
    if (!paste_holds_a_preset(text))
        return fail("the text to paste holds no preset (no line of a known key); " + chain + " was not changed");
    // Taken before the paste, as the number added can only be worked out from the counts on both
    // sides of it.
    int before = doc_childrencount(doc.get());
    char status[STATUS_SIZE] = "";
    // The library may fail without filling status; the fixed text keeps the message from being
    // empty.
    if (!doc_paste(doc.get(), text.c_str(), at, status, STATUS_SIZE, nullptr, 0))
        return fail(status[0] ? status : "paste failed");
    if (int rc = save(doc.get(), chain)) return rc;
    int after = doc_childrencount(doc.get());
    // A count of 0 before means a single preset, which becomes a child itself and is not counted
    // as pasted: with two pasted, after is 3 and added is 2. A chain going from 3 to 5 also gives
    // 2.
    int added = before == 0 ? after - 1 : after - before;
    std::printf("Pasted %d preset%s into %s; it now holds %d.\n", added, plural(added), chain.c_str(),
                after);
    return 0;
}

}  // namespace

void add_edit_commands(CLI::App &app, Context &ctx, Commands &cmds) {
    // The parsed arguments live as long as the program.
    static std::string file, chain;
    // Several subcommands bind the same variables (chain, indices, at). They do not clash, because
    // only the subcommand the user named is run.
    static std::vector<std::string> files;
    static std::vector<int> indices;
    // -1 is the value check_position accepts for the end, so leaving out --at appends in both
    // import and paste.
    static int at = -1;
    static bool up = false, down = false, json = false;

    auto *info = app.add_subcommand("info", "Show a preset's name, its children and run time");
    info->add_option("FILE", file, "Preset or chain file")->required();
    info->add_flag("--json", json, "Print one JSON document");
    info->footer("Example: fpreset info examples/session-chain.txt --json");
    // ctx is captured by reference, so base_dir and force are read when the command runs, after
    // parsing. The caller's Context must outlive the entries in cmds.
    cmds.add(info, ctx, [&ctx] { return cmd_info(file, json, ctx.base_dir); });

    auto *import = app.add_subcommand("import", "Import preset files into a chain");
    import->add_option("CHAIN", chain, "Chain file to edit")->required();
    import->add_option("FILE", files, "Preset files to import")->required();
    import->add_option("--at", at, "Position to insert at (default: the end)");
    import->footer("Example: fpreset import chain.txt examples/evening.txt --at 1");
    add_force_flag(import, ctx);
    cmds.add(import, ctx, [&ctx] { return cmd_import(chain, files, at, ctx.base_dir, ctx.force); });

    auto *del = app.add_subcommand("delete", "Delete presets from a chain");
    del->add_option("CHAIN", chain, "Chain file to edit")->required();
    del->add_option("INDEX", indices, "Indices of the presets to delete (from 0)")->required();
    del->footer("Example: fpreset delete chain.txt 0 3");
    add_force_flag(del, ctx);
    cmds.add(del, ctx, [&ctx] { return cmd_delete(chain, indices, ctx.base_dir, ctx.force); });

    auto *move = app.add_subcommand("move", "Move presets of a chain one place up or down");
    move->add_option("CHAIN", chain, "Chain file to edit")->required();
    move->add_option("INDEX", indices, "Indices of the presets to move (from 0)")->required();
    auto *up_flag = move->add_flag("--up", up, "Move one place towards the start");
    auto *down_flag = move->add_flag("--down", down, "Move one place towards the end");
    // The parser refuses the two flags together, so the lambda below has only the case of neither
    // left to check.
    up_flag->excludes(down_flag);
    move->footer("Example: fpreset move chain.txt 2 --up");
    add_force_flag(move, ctx);
    cmds.add(move, ctx, [&ctx] {
        // Returns the usage status 2 before the chain is opened; without this check, cmd_move
        // would take a missing direction as down.
        if (!up && !down) return usage("move: --up or --down is required (fpreset move --help)");
        return cmd_move(chain, indices, up, ctx.base_dir, ctx.force);
    });

    auto *copy = app.add_subcommand("copy", "Write presets of a chain as preset text to standard output");
    copy->add_option("CHAIN", chain, "Chain file to read")->required();
    copy->add_option("INDEX", indices, "Indices of the presets to copy (from 0)")->required();
    copy->footer("Example: fpreset copy chain.txt 1 2 > two.txt");
    cmds.add(copy, ctx, [&ctx] { return cmd_copy(chain, indices, ctx.base_dir); });

    auto *paste = app.add_subcommand("paste", "Insert preset text from standard input into a chain");
    paste->add_option("CHAIN", chain, "Chain file to edit")->required();
    paste->add_option("--at", at, "Position to insert at (default: the end)");
    paste->footer("Example: fpreset paste chain.txt --at 0 < two.txt");
    add_force_flag(paste, ctx);
    cmds.add(paste, ctx, [&ctx] { return cmd_paste(chain, at, ctx.base_dir, ctx.force); });
}

}  // namespace fpreset
