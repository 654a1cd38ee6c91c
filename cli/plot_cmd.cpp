// fpreset plot: the program of a preset or a chain drawn over time.
#include "common.h"
#include "plot.h"

#include <cstdio>

namespace fpreset {
namespace {

int cmd_plot(const std::string &path, const std::string &out, const std::string &base_dir) {
    std::string error;
    DocPtr doc = open_document(path, base_dir, error);
    if (!doc) return fail(error);
    PlotModel model;
    // The result is kept rather than acted on at once: the model holds its bands even when the
    // build fails, so the notes below can say why nothing is drawn before the error ends the
    // command.
    bool built = build_plot(doc.get(), path, base_dir, model, error);
    for (const PlotBand &band : model.bands)
        if (!band.note.empty()) std::fprintf(stderr, "fpreset: %s: %s\n", band.label.c_str(), band.note.c_str());
    if (!model.warning.empty()) std::fprintf(stderr, "fpreset: %s\n", model.warning.c_str());
    // When the build fails, write_plot is not called, so error still holds the build's message;
    // otherwise it holds that of the write.
    if (!built || !write_plot(model, out, error)) return fail(error);
    std::printf("Wrote %s.\n", out.c_str());
    return 0;
}

}  // namespace

void add_plot_command(CLI::App &app, Context &ctx, Commands &cmds) {
    // Static because the parser fills these strings after this function has returned, and the
    // callback reads them later still.
    static std::string file, out;
    auto *plot = app.add_subcommand("plot", "Draw the program over time (SVG, or PNG for a .png file)");
    plot->add_option("FILE", file, "Preset or chain file")->required();
    plot->add_option("-o,--output", out, "Picture to write: OUT.svg, or OUT.png")->required();
    plot->footer("Time runs across, frequency up on a log scale; steps are level, sweeps sloped,\n"
                 "output 2 in a second colour, each preset of a chain a labelled band.\n"
                 "Example: fpreset plot examples/session-chain.txt -o session-chain.svg");
    cmds.add(plot, ctx, [&ctx] { return cmd_plot(file, out, ctx.base_dir); });
}

}  // namespace fpreset
