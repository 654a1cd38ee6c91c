// The picture of a program over time: what fpreset plot draws (a model of
// bands, steps and marks laid out in seconds and hertz) and the two ways it is
// written, SVG text and, where cairo is built in, PNG.
#pragma once

#include "common.h"

#include <string>
#include <vector>

namespace fpreset {

// One level (f0 == f1) or sweep from f0 to f1 between two times, in seconds
// and hertz, drawn as output 1, output 2 or the frequency between frequencies.
struct PlotSegment {
    double t0, t1;
    double f0, f1;
    enum Line { OUT1, OUT2, SPACER } line = OUT1;
};

// A preset of a chain (or the one preset) and the time it takes.
struct PlotBand {
    std::string label;
    double t0 = 0, t1 = 0;
    bool forever = false;   // Repeat_Sequence 0: one pass drawn, then it repeats
    std::string note;       // e.g. why nothing is drawn
};

struct PlotModel {
    std::string title;
    std::string subtitle;
    bool chain = false;
    double total = 0;  // seconds across
    std::vector<PlotBand> bands;
    std::vector<PlotSegment> segments;
    size_t undrawn = 0;  // steps without a frequency the axis can show
    std::string warning;  // the drawing and the library's run time disagree
    // The presets drawn, from and to (indices of a chain's children, -1 for
    // the last); set before build_plot. The picture's time starts at from.
    int from = 0, to = -1;
};

// Lays out the presets of doc (opened with base_dir) over time; false with a
// message when there is nothing to draw.
bool build_plot(Document *doc, const std::string &path, const std::string &base_dir, PlotModel &model,
                std::string &error);

// Whether a picture named name is written as PNG: when it ends with ".png"
// (SVG otherwise, "-" included).
bool plot_is_png(const std::string &name);
// Writes the picture to path, as PNG or SVG; left_out gets a line for each
// thing the picture had no room for.
bool write_plot(const PlotModel &model, const std::string &path, bool png, std::vector<std::string> &left_out,
                std::string &error);

// Seconds as hh:mm:ss (the hours not wrapped at a day).
std::string clock_text(double seconds);

// The numeric value in hertz of a frequency token, as the entry language
// gives it (a wavelength for an l prefix); NaN for the forms without one.
double frequency_value(const std::string &token);

// The first and last frequency tokens and the constant of one entry the
// library has read; last and constant are "" when the entry has none.
void entry_tokens(const std::string &piece, std::string &first, std::string &last, std::string &constant);

}  // namespace fpreset
