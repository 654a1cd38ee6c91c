// fpreset: a command-line host of the library. It links the library's own
// static archive: the public interface, and for key-level access the
// library's internal functions. Each command file adds its
// subcommands to one table; main parses the line and runs the one named.
#include "common.h"
#include "files.h"
#include "key_cmds.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#ifndef FPRESET_VERSION
#define FPRESET_VERSION "unknown"
#endif

namespace {

// Edits (insert, delete, replace) that turn a into b, ignoring case.
size_t distance(const std::string &a, const std::string &b) {
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); j++) row[j] = j;
    for (size_t i = 1; i <= a.size(); i++) {
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); j++) {
            size_t above = row[j];
            bool same = std::tolower((unsigned char)a[i - 1]) == std::tolower((unsigned char)b[j - 1]);
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (same ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

// "; did you mean 'x' or 'y'?" for the names nearest to word (a name that
// begins with it counts as near), or "" when none is near enough to help.
std::string nearest(const std::string &word, const std::vector<std::string> &names) {
    size_t best = std::string::npos;
    std::vector<std::string> found;
    for (const std::string &name : names) {
        size_t d = name.compare(0, word.size(), word) == 0 && word.size() >= 2 ? 1 : distance(word, name);
        if (d > std::max<size_t>(2, name.size() / 3)) continue;
        if (d < best) {
            best = d;
            found.clear();
        }
        if (d == best) found.push_back(name);
    }
    if (found.empty()) return "";
    std::string text = "; did you mean ";
    for (size_t i = 0; i < found.size(); i++)
        text += (i == 0 ? "" : i + 1 == found.size() ? " or " : ", ") + ("'" + found[i] + "'");
    return text + "?";
}

std::vector<CLI::App *> commands_of(CLI::App &app) {
    return app.get_subcommands([](CLI::App *) { return true; });
}

// A command line the parser refused: one line that says why, with the
// nearest names for a misspelled command or option, and exit status 2, as
// command-line tools do for a usage error.
int usage_error(CLI::App &app, int argc, char **argv, const CLI::ParseError &e) {
    std::vector<std::string> names;
    CLI::App *chosen = nullptr;
    for (CLI::App *sub : commands_of(app)) {
        names.push_back(sub->get_name());
        if (argc > 1 && sub->get_name() == argv[1]) chosen = sub;
    }
    if (argc < 2) return fpreset::usage("a command is required (fpreset --help lists them)");
    if (!chosen && argv[1][0] != '-')
        return fpreset::usage("unknown command '" + std::string(argv[1]) + "'" + nearest(argv[1], names) +
                              " (fpreset --help lists them)");
    if (chosen) {
        // An option the command does not have: the first word that looks
        // like one and is none of its names.
        std::vector<std::string> options;
        for (const CLI::Option *opt : chosen->get_options()) {
            for (const std::string &l : opt->get_lnames()) options.push_back("--" + l);
            for (const std::string &s : opt->get_snames()) options.push_back("-" + s);
        }
        for (int i = 2; i < argc; i++) {
            std::string word = argv[i];
            if (word == "--") break;
            if (word.size() < 2 || word[0] != '-' || std::isdigit((unsigned char)word[1])) continue;
            std::string name = word.substr(0, word.find('='));
            if (std::find(options.begin(), options.end(), name) != options.end()) continue;
            return fpreset::usage(chosen->get_name() + ": unknown option '" + name + "'" +
                                  nearest(name, options) + " (fpreset " + chosen->get_name() + " --help)");
        }
    }
    std::string reason = e.what();
    std::replace(reason.begin(), reason.end(), '\n', ' ');
    return fpreset::usage((chosen ? chosen->get_name() + ": " : std::string()) + reason + " (fpreset " +
                          (chosen ? chosen->get_name() + " " : std::string()) + "--help)");
}

}  // namespace

int main(int argc, char **argv) {
    fpreset::binary_stdio();
    CLI::App app{"fpreset: show and edit frequency generator presets and chains"};
    // Options are "-x" and "--name" everywhere: on Windows too "/path" is a
    // file (CLI11 would take it for an option there). Subcommands inherit it.
    app.allow_windows_style_options(false);
    app.require_subcommand(1);
    // The library's version is the project's, compiled in: the library has
    // no export that gives it.
    app.set_version_flag("--version", "fpreset " FPRESET_VERSION " (freqpreset library " FPRESET_VERSION ")");
    app.footer("Every FILE may be \"-\" for standard input and every -o OUT \"-\" for standard output.\n"
               "Exit status: 0 done, 1 failed (the message says why), 2 a usage error.");
    fpreset::Context ctx;
    fpreset::Commands cmds;
    fpreset::add_edit_commands(app, ctx, cmds);
    fpreset::add_merge_commands(app, ctx, cmds);
    fpreset::add_convert_commands(app, ctx, cmds);
    fpreset::add_tool_commands(app, ctx, cmds);
    fpreset::add_key_commands(app, ctx, cmds);

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError &e) {
        // --help and --version arrive as "errors" of exit status 0.
        if (e.get_exit_code() == 0) return app.exit(e);
        return usage_error(app, argc, argv, e);
    }
    // "presets/base" names the same folder as "presets/base/".
    ctx.base_dir = fpreset::base_dir_with_separator(ctx.base_dir);

    for (auto &entry : cmds.list) {
        if (!*entry.sub) continue;
        int status = entry.run();
        // What a command printed (copy's preset text, show, info ...) is
        // still in stdout's buffer: a full disk or a closed pipe shows only
        // at this flush, and the command has not succeeded if it fails.
        std::cout.flush();
        errno = 0;
        bool flushed = std::fflush(stdout) == 0;
        int error = errno;
        if (!flushed || std::ferror(stdout) || !std::cout) {
            std::string reason = !flushed && error ? std::string(": ") + std::strerror(error) : std::string();
            if (status == 0) status = fpreset::fail("Unable to write standard output" + reason);
        }
        return status;
    }
    return 0;
}
