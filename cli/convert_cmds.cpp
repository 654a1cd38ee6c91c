// The commands that make presets: merge, convert and chain. Each opens one
// merge job over its presets with the template variables given by --var,
// writes to -o OUT and prints the job's messages on standard error when it
// fails.
#include "common.h"
#include "core/msg.h"
#include "files.h"

#include <functional>
#include <string>
#include <vector>

namespace fpreset {
namespace {

struct ConvertOptions {
    std::vector<std::string> presets;
    std::string base;      // convert and chain: the job's one preset
    std::string sets, sets2, prefs;
    std::string output;
    std::vector<std::string> vars;   // NAME=VALUE
    int first_day = 1;
};

struct VarsCloser {
    void operator()(HashTable *table) const { hash_free(table); }
};

// The --var assignments as the library's variables table; null after a
// message, with status the exit status (2 for a --var that is no NAME=VALUE,
// a usage error).
std::unique_ptr<HashTable, VarsCloser> make_variables(const std::vector<std::string> &vars, int &status) {
    std::unique_ptr<HashTable, VarsCloser> table(hash_new_strvals(0));
    status = 1;
    if (!table) {
        fail(OUT_OF_MEMORY);
        return nullptr;
    }
    for (const auto &v : vars) {
        size_t equals = v.find('=');
        if (equals == std::string::npos || equals == 0) {
            status = usage("--var needs NAME=VALUE, not '" + v + "'");
            return nullptr;
        }
        if (hash_put(table.get(), v.substr(0, equals).c_str(), v.substr(equals + 1).c_str()) == -1) {
            fail(OUT_OF_MEMORY);
            return nullptr;
        }
    }
    return table;
}

// The frequency-set and prefs files as the job reads them: "-" names a copy
// of standard input, as it does for every file fpreset reads. 0 after a
// message.
bool take_inputs(ConvertOptions &o) {
    std::string error;
    for (std::string *given : {&o.sets, &o.sets2, &o.prefs}) {
        if (given->empty()) continue;
        std::string path;
        if (!input_path(*given, path, error)) {
            fail(error);
            return false;
        }
        *given = path;
    }
    return true;
}

// The job over presets with the --var variables.
int run_job(const ConvertOptions &o, const std::vector<std::string> &presets, const std::string &base_dir,
            const std::function<int(MergeJob *)> &op) {
    int status = 0;
    auto variables = make_variables(o.vars, status);
    if (!variables) return status;
    return run_merge_job(presets, o.output, false, variables.get(), base_dir, op);
}

void add_common_options(CLI::App *sub, ConvertOptions &o) {
    sub->add_option("-o,--output", o.output, "File to write")->required();
    sub->add_option("--var", o.vars, "Template variable NAME=VALUE (repeatable)");
}

}  // namespace

void add_convert_commands(CLI::App &app, Context &ctx, Commands &cmds) {
    // The parsed arguments live as long as the program.
    static ConvertOptions o;

    auto *merge = app.add_subcommand("merge", "Merge presets into the first one and write it as one preset");
    merge->add_option("FILE", o.presets, "Preset or chain files")->required();
    add_common_options(merge, o);
    cmds.add(merge, ctx, [&ctx] { return run_job(o, o.presets, ctx.base_dir, merge_mergepresets); });

    auto *convert = app.add_subcommand("convert", "Convert a frequency-set file into one preset, a program per day");
    convert->add_option("BASE", o.base, "Preset that gives every other setting")->required();
    convert->add_option("SETS", o.sets, "Frequency-set file for output 1")->required();
    convert->add_option("SETS2", o.sets2, "Frequency-set file for output 2");
    convert->add_option("--first-day", o.first_day, "Number of the first day (default 1)");
    add_common_options(convert, o);
    cmds.add(convert, ctx, [&ctx] {
        if (!take_inputs(o)) return 1;
        return run_job(o, {o.base}, ctx.base_dir, [](MergeJob *job) {
            return merge_convert_full_preset(job, o.sets.c_str(), o.sets2.empty() ? nullptr : o.sets2.c_str(),
                                             o.first_day);
        });
    });

    auto *chain = app.add_subcommand("chain", "Convert a frequency-set file into a chain, a preset per day slot");
    chain->add_option("BASE", o.base, "Preset that gives the settings of every preset")->required();
    chain->add_option("SETS", o.sets, "Frequency-set file")->required();
    chain->add_option("--first-day", o.first_day, "Number of the first day (default 1)");
    chain->add_option("--prefs", o.prefs, "Prefs file: NAME=preset file per set, template=notes template");
    add_common_options(chain, o);
    cmds.add(chain, ctx, [&ctx] {
        if (!take_inputs(o)) return 1;
        return run_job(o, {o.base}, ctx.base_dir, [](MergeJob *job) {
            return merge_chain(job, o.sets.c_str(), o.first_day, o.prefs.empty() ? nullptr : o.prefs.c_str());
        });
    });
}

}  // namespace fpreset
