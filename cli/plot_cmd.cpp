// fpreset plot: the program of a preset or a chain drawn over time.
#include "common.h"
#include "plot.h"
#include "files.h"

#include <cstdio>

namespace fpreset {
namespace {

// Checks the span, builds the model, prints its notes, then writes the picture through a staged
// file. Each early return goes through fail, so the target is replaced only at output_commit.
int cmd_plot(const std::string &path, const std::string &out, int from, int to, const std::string &base_dir) {
    std::string error;
    DocPtr doc = open_document(path, base_dir, error);
    if (!doc) return fail(error);
    int n = doc_childrencount(doc.get());
    // The defaults 0 and -1 cannot be told from the same values typed by hand, so those pass for a
    // single preset too.
    if ((from != 0 || to != -1) && n == 0) return fail("--from and --to pick presets of a chain; " + path + " is a single preset");
    // With three presets, 0 to 2 and 1 to -1 pass, while 2 to 1, 3 to -1 and 0 to -2 are refused.
    if (from < 0 || from >= presets_held(doc.get()) || to < -1 || to >= presets_held(doc.get()) ||
        (to >= 0 && to < from))
        return fail("--from " + std::to_string(from) + " --to " + std::to_string(to) +
                    " is no span of the chain's presets 0 to " + std::to_string(presets_held(doc.get()) - 1));
    PlotModel model;
    model.from = from;
    model.to = to;
    // The result is tested only after the notes are printed: when no preset runs, build_plot fails
    // but has already left the reason in the bands.
    bool built = build_plot(doc.get(), path, base_dir, model, error);
    // Each preset's note on its own line, but the presets that the picture
    // had no room for together in one.
    std::vector<std::string> partly;
    for (const PlotBand &band : model.bands) {
        if (band.note.empty()) continue;
        // This prefix has to match the note text that build_plot sets; a change there would bring
        // back one line per preset.
        if (model.chain && band.note.rfind("drawn in part", 0) == 0) {
            // Labels of a chain start with the index and a space, so "3 Name  00:10:00" gives "3".
            partly.push_back(band.label.substr(0, band.label.find(' ')));
            continue;
        }
        std::fprintf(stderr, "fpreset: %s: %s\n", band.label.c_str(), band.note.c_str());
    }
    if (partly.size() == 1)
        std::fprintf(stderr, "fpreset: preset %s: drawn in part: more steps than a picture shows\n",
                     partly.front().c_str());
    if (partly.size() > 1)
        std::fprintf(stderr,
                     "fpreset: %zu preset%s drawn in part or not at all (more steps than a picture shows): %s to %s; "
                     "pick a span with --from/--to\n",
                     partly.size(), plural((long long)partly.size()), partly.front().c_str(), partly.back().c_str());
    if (!model.warning.empty()) std::fprintf(stderr, "fpreset: %s\n", model.warning.c_str());
    if (!built) return fail(error);
    // The picture is written whole to a temporary file that takes the
    // target's place only then: a failed plot leaves an old picture as it was.
    StagedOutput staged;
    if (!output_begin(staged, out, false, error, "Unable to write")) return fail(error);
    std::vector<std::string> left_out;
    // The format follows the name the user gave, not the temporary one. The commit runs only when
    // the write succeeded.
    if (!write_plot(model, staged.temp, plot_is_png(out), left_out, error) || !output_commit(staged, error))
        return fail(shown(error));
    for (const std::string &line : left_out)
        std::fprintf(stderr, "fpreset: %s; pick a span with --from/--to\n", line.c_str());
    // With "-" the picture itself goes to standard output, where this line would end up inside the
    // SVG.
    if (out != "-") std::printf("Wrote %s.\n", out.c_str());
    return 0;
}

}  // namespace

void add_plot_command(CLI::App &app, Context &ctx, Commands &cmds) {
    // Static because CLI11 keeps references to these and fills them at parsing, after this
    // function has returned.
    static std::string file, out;
    static int from = 0, to = -1;
    auto *plot = app.add_subcommand("plot", "Draw the program over time (SVG, or PNG for a .png file)");
    plot->add_option("FILE", file, "Preset or chain file")->required();
    plot->add_option("-o,--output", out, "Picture to write: OUT.svg, or OUT.png (\"-\": SVG on standard output)")
        ->required();
    plot->add_option("--from", from, "First preset of a chain to draw (from 0; default 0)");
    plot->add_option("--to", to, "Last preset of a chain to draw (default: the last)");
    plot->footer("Time runs across, frequency up on a log scale; steps are level, sweeps sloped,\n"
                 "output 2 in a second colour, each preset of a chain a labelled band.\n"
                 "What a picture has no room for is named on standard error; --from/--to draw a span.\n"
                 "Example: fpreset plot examples/session-chain.txt -o session-chain.svg --from 1 --to 2");
    // ctx is captured by reference, so base_dir is read when the command runs and ctx must still
    // exist then.
    cmds.add(plot, ctx, [&ctx] { return cmd_plot(file, out, from, to, ctx.base_dir); });
}

}  // namespace fpreset
