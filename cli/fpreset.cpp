// fpreset: a command-line host of the library. It links the library's own
// static archive: the public interface, and for key-level access the
// library's internal functions. Each command file adds its
// subcommands to one table; main parses the line and runs the one named.
#include "common.h"
#include "key_cmds.h"

int main(int argc, char **argv) {
    fpreset::binary_stdio();
    CLI::App app{"fpreset: show and edit frequency generator presets and chains"};
    // Options are "-x" and "--name" everywhere: on Windows too "/path" is a
    // file (CLI11 would take it for an option there). Subcommands inherit it.
    app.allow_windows_style_options(false);
    app.require_subcommand(1);
    fpreset::Context ctx;
    fpreset::Commands cmds;
    fpreset::add_edit_commands(app, ctx, cmds);
    fpreset::add_merge_commands(app, ctx, cmds);
    fpreset::add_convert_commands(app, ctx, cmds);
    fpreset::add_tool_commands(app, ctx, cmds);
    fpreset::add_key_commands(app, ctx, cmds);

    CLI11_PARSE(app, argc, argv);

    for (auto &entry : cmds.list)
        if (*entry.sub) return entry.run();
    return 0;
}
