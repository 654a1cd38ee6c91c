// The merge tool's commands: csv, freqlist, field and twogen. Each opens one
// merge job over the files, writing to standard output or to -o OUT (added
// to with --append), runs one operation and prints the job's messages on
// standard error when it fails.
#include "common.h"
#include "fields.h"
#include "probe.h"

#include <functional>
#include <string>
#include <vector>

namespace fpreset {
namespace {

struct MergeOptions {
    std::vector<std::string> files;
    std::string output;   // "" for standard output
    bool append = false;
    std::string key;
};

// Opens the job, runs op on it and frees it (which closes an output file).
int run_merge(const MergeOptions &o, const std::string &base_dir, const std::function<int(MergeJob *)> &op) {
    return run_merge_job(o.files, o.output, o.append, nullptr, base_dir, op);
}

// A key that no field has and that no preset of the files (nor a base
// preset they name) writes is most likely misspelt: the merge tool would
// print an empty line per preset.
bool key_is_known_to(const std::string &key, const std::vector<std::string> &files, const std::string &base_dir) {
    if (find_field(key)) return true;
    for (const std::string &path : files) {
        std::string error;
        DocPtr doc = open_document(path, base_dir, error);
        if (!doc) return true;   // the job reports why the file does not open
        for (int i = 0; i < presets_held(doc.get()); i++) {
            std::vector<PresetLine> lines = preset_lines(doc.get(), i);
            for (const PresetLine &l : lines)
                if (l.key == key) return true;
            std::vector<std::string> base = lines_of(lines, "Base_Preset");
            if (base.empty()) continue;
            for (const BaseChain::Step &step : walk_bases(base_dir, base.back()).steps)
                if (!lines_of(step.lines, key).empty()) return true;
        }
    }
    return false;
}

void add_output_options(CLI::App *sub, MergeOptions &o) {
    auto *out = sub->add_option("-o,--output", o.output, "File to write (default: standard output)");
    sub->add_flag("--append", o.append, "Add to the output file instead of replacing it")->needs(out);
}

}  // namespace

void add_merge_commands(CLI::App &app, Context &ctx, Commands &cmds) {
    // The parsed arguments live as long as the program.
    static MergeOptions o;

    auto *csv = app.add_subcommand("csv", "Write one CSV row per program of each preset");
    csv->add_option("FILE", o.files, "Preset or chain files")->required();
    add_output_options(csv, o);
    cmds.add(csv, ctx, [&ctx] { return run_merge(o, ctx.base_dir, merge_makecsv); });

    auto *freqlist = app.add_subcommand("freqlist", "Write each preset's frequencies as one line");
    freqlist->add_option("FILE", o.files, "Preset or chain files")->required();
    add_output_options(freqlist, o);
    cmds.add(freqlist, ctx, [&ctx] { return run_merge(o, ctx.base_dir, merge_makefreqlist); });

    auto *field = app.add_subcommand("field", "Write the value of one key, one line per preset");
    field->add_option("KEY", o.key, "Preset key, such as Out1_Amplitude")->required();
    field->add_option("FILE", o.files, "Preset or chain files")->required();
    add_output_options(field, o);
    field->footer("Prints the value of KEY that each preset sets or inherits from its base presets,\n"
                  "as the merge tool reads it; a default is not printed (an empty line): fpreset get\n"
                  "gives the value a field has, defaults included. A KEY that no field and no line of\n"
                  "the files or their base presets has is refused.\n"
                  "Example: fpreset field Out1_Amplitude examples/session-chain.txt");
    cmds.add(field, ctx, [&ctx] {
        if (!key_is_known_to(o.key, o.files, ctx.base_dir))
            return fail("unknown key \"" + o.key + "\": no field has it and no line of the files sets it"
                        " (fpreset keys lists the fields; fpreset get shows inherited values)");
        return run_merge(o, ctx.base_dir, [](MergeJob *job) {
            merge_mergeprintfield(job, o.key.c_str());   // a count; failure shows in the status only
            return 1;
        });
    });

    auto *twogen = app.add_subcommand("twogen", "Pair two presets onto the two outputs as one frequency list");
    static std::string first, second;
    twogen->add_option("FILE1", first, "Preset for output 1")->required();
    twogen->add_option("FILE2", second, "Preset for output 2")->required();
    add_output_options(twogen, o);
    cmds.add(twogen, ctx, [&ctx] {
        o.files = {first, second};
        return run_merge(o, ctx.base_dir, merge_twogen);
    });
}

}  // namespace fpreset
