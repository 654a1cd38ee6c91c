// Draws a PlotModel on a canvas: SVG written as text, or PNG through cairo
// when the build has it. Both canvases get the same calls, so the two
// pictures agree.
#include "plot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>

#ifdef FPRESET_HAVE_CAIRO
#include <cairo.h>
#endif

namespace fpreset {
namespace {

// Components run from 0 to 1. Cairo takes them as they are; SvgCanvas scales them to bytes.
struct Color {
    double r, g, b;
};
// OUT1, OUT2 and SPACER here are colours; the line kinds of the same names need the PlotSegment::
// prefix.
constexpr Color INK{0.13, 0.15, 0.19}, MUTED{0.42, 0.45, 0.50}, GRID{0.80, 0.83, 0.88},
    GRID_MINOR{0.92, 0.93, 0.95}, BAND_A{0.925, 0.945, 0.98}, BAND_B{0.975, 0.98, 0.99},
    OUT1{0.12, 0.37, 0.75}, OUT1_LINK{0.62, 0.72, 0.89}, OUT2{0.88, 0.48, 0.0}, SPACER{0.54, 0.56, 0.60},
    WARN{0.75, 0.12, 0.12}, WHITE{1, 1, 1};

// The order matters: SvgCanvas::text uses the value as an index into its table of anchor names.
enum Anchor { START, MIDDLE, END };

// Text may hold any bytes: what is not UTF-8 (and control characters, which
// neither XML nor cairo takes) becomes the replacement character.
std::string clean_utf8(const std::string &s) {
    std::string out;
    for (size_t i = 0; i < s.size();) {
        unsigned char c = (unsigned char)s[i];
        // The top bits of the lead byte give the sequence length: 0xE2 >> 4 is 14, so three bytes.
        // A stray continuation byte such as 0x82 matches nothing and gives 0.
        size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        // The length test comes before any following byte is read, so a sequence cut off at the
        // end of the text is refused. Tabs and newlines count as control characters here.
        bool ok = n > 0 && i + n <= s.size() && !(n == 1 && c < 0x20);
        for (size_t k = 1; ok && k < n; k++) ok = ((unsigned char)s[i + k] >> 6) == 2;
        if (ok && n > 1) {
            // No overlong forms, surrogates or values past U+10FFFF.
            unsigned char d = (unsigned char)s[i + 1];
            // Refused are, for example, C0 AF (an overlong slash), ED A0 80 (a surrogate) and F4
            // 90 80 80 (past the last code point).
            ok = !(n == 2 && c < 0xC2) && !(n == 3 && c == 0xE0 && d < 0xA0) && !(n == 3 && c == 0xED && d >= 0xA0) &&
                 !(n == 4 && c == 0xF0 && d < 0x90) && !(n == 4 && (c > 0xF4 || (c == 0xF4 && d >= 0x90)));
        }
        // A bad sequence gives up one byte at a time, so valid text right after it survives: E2 82
        // 41 becomes two replacement characters and "A".
        if (ok) out.append(s, i, n), i += n;
        else out += "\xEF\xBF\xBD", i++;
    }
    return out;
}

// Counts the bytes that are not UTF-8 continuation bytes. The layout uses the result to estimate
// text widths.
size_t code_points(const std::string &s) {
    size_t n = 0;
    for (unsigned char c : s) n += (c >> 6) != 2;
    return n;
}

// At most max code points of s, the cut marked with an ellipsis.
std::string shortened(const std::string &s, double max) {
    if (code_points(s) <= max) return s;
    std::string out;
    size_t n = 0;
    for (char ch : s) {
        bool starts = ((unsigned char)ch >> 6) != 2;
        // One place is kept for the ellipsis: with max 10 the loop stops at the tenth code point,
        // leaving nine and the mark. Breaking only where a code point starts keeps sequences
        // whole.
        if (starts && ++n > max - 1) break;
        out += ch;
    }
    return out + "\u2026";
}

// The drawing surface that draw works on, in pixels with y growing downwards. Later calls paint
// over earlier ones, text is placed by its baseline, and save comes last.
class Canvas {
public:
    // write_plot deletes the canvas through a Canvas pointer, so the destructor must be virtual
    // for PngCanvas to release its cairo objects.
    virtual ~Canvas() = default;
    virtual void rect(double x, double y, double w, double h, Color fill) = 0;
    virtual void line(double x0, double y0, double x1, double y1, Color c, double width, bool dashed = false) = 0;
    virtual void text(double x, double y, const std::string &s, double size, Color c, Anchor anchor,
                      bool bold = false) = 0;
    virtual bool save(const std::string &path, std::string &error) = 0;
};

bool write_file(const std::string &path, const std::string &bytes, std::string &error) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), (std::streamsize)bytes.size());
    out.close();
    // Stream errors stick, so this one test after close covers a failed open, a short write and a
    // failed flush.
    if (!out) {
        error = "Unable to write " + path;
        return false;
    }
    return true;
}

class SvgCanvas : public Canvas {
public:
    // Opens the svg element; save adds the closing tag.
    SvgCanvas(int w, int h) {
        printf_("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" "
                "width=\"%d\" height=\"%d\" viewBox=\"0 0 %d %d\" font-family=\"DejaVu Sans, Verdana, "
                "sans-serif\">\n",
                w, h, w, h);
    }
    void rect(double x, double y, double w, double h, Color fill) override {
        printf_("<rect x=\"%.2f\" y=\"%.2f\" width=\"%.2f\" height=\"%.2f\" fill=\"%s\"/>\n", x, y, w, h,
                hex(fill).c_str());
    }
    void line(double x0, double y0, double x1, double y1, Color c, double width, bool dashed) override {
        printf_("<line x1=\"%.2f\" y1=\"%.2f\" x2=\"%.2f\" y2=\"%.2f\" stroke=\"%s\" stroke-width=\"%.2f\"%s "
                "stroke-linecap=\"round\"/>\n",
                x0, y0, x1, y1, hex(c).c_str(), width, dashed ? " stroke-dasharray=\"4 3\"" : "");
    }
    void text(double x, double y, const std::string &s, double size, Color c, Anchor anchor, bool bold) override {
        static const char *anchors[] = {"start", "middle", "end"};
        printf_("<text x=\"%.2f\" y=\"%.2f\" font-size=\"%.1f\" fill=\"%s\" text-anchor=\"%s\"%s>", x, y, size,
                hex(c).c_str(), anchors[anchor], bold ? " font-weight=\"bold\"" : "");
        // The text is appended directly because printf_ cuts at its buffer size and a label may be
        // longer. Quotes need no escape, as this is element content and not an attribute.
        for (char ch : clean_utf8(s)) {
            switch (ch) {
            case '&': out_ += "&amp;"; break;
            case '<': out_ += "&lt;"; break;
            case '>': out_ += "&gt;"; break;
            default: out_ += ch;
            }
        }
        out_ += "</text>\n";
    }
    bool save(const std::string &path, std::string &error) override {
        return write_file(path, out_ + "</svg>\n", error);
    }

private:
    std::string out_;
    template <typename... A> void printf_(const char *format, A... args) {
        char buffer[512];
        int n = std::snprintf(buffer, sizeof buffer, format, args...);
        // snprintf returns the length it wanted, not what it stored, so n is capped at the 511
        // characters the buffer can hold. Only short markup should go through here.
        if (n > 0) out_.append(buffer, std::min((size_t)n, sizeof buffer - 1));
    }
    // Each component as one byte, so that the text is always #rrggbb.
    static unsigned byte(double v) {
        // For example INK's red, 0.13 * 255 = 33.15, rounds to 33 and is written as 21 in hex.
        long n = std::lround(v * 255);
        return n < 0 ? 0u : n > 255 ? 255u : static_cast<unsigned>(n);
    }
    static std::string hex(Color c) {
        char b[8];
        std::snprintf(b, sizeof b, "#%02x%02x%02x", byte(c.r) & 0xffu, byte(c.g) & 0xffu, byte(c.b) & 0xffu);
        return b;
    }
};

#ifdef FPRESET_HAVE_CAIRO
// Owns a cairo surface and its context. Cairo reports failures through an error status that stays
// set, so the drawing calls are not checked one by one; save looks at the status.
class PngCanvas : public Canvas {
public:
    PngCanvas(int w, int h)
        : surface_(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h)), cr_(cairo_create(surface_)) {
        cairo_set_line_cap(cr_, CAIRO_LINE_CAP_ROUND);
    }
    ~PngCanvas() override {
        cairo_destroy(cr_);
        cairo_surface_destroy(surface_);
    }
    void rect(double x, double y, double w, double h, Color fill) override {
        cairo_set_source_rgb(cr_, fill.r, fill.g, fill.b);
        cairo_rectangle(cr_, x, y, w, h);
        cairo_fill(cr_);
    }
    void line(double x0, double y0, double x1, double y1, Color c, double width, bool dashed) override {
        static const double dash[] = {4, 3};
        // The dash pattern stays in the context between calls, so it is set for each line; a count
        // of 0 makes the line solid again. The pattern matches the SVG one.
        cairo_set_dash(cr_, dash, dashed ? 2 : 0, 0);
        cairo_set_source_rgb(cr_, c.r, c.g, c.b);
        cairo_set_line_width(cr_, width);
        cairo_move_to(cr_, x0, y0);
        cairo_line_to(cr_, x1, y1);
        cairo_stroke(cr_);
    }
    void text(double x, double y, const std::string &s, double size, Color c, Anchor anchor, bool bold) override {
        std::string t = clean_utf8(s);
        cairo_select_font_face(cr_, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL,
                               bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
        cairo_set_font_size(cr_, size);
        cairo_text_extents_t ext;
        cairo_text_extents(cr_, t.c_str(), &ext);
        // Cairo places text by its left end, so the anchor is worked out from the measured
        // advance: half of it for MIDDLE, all of it for END.
        double dx = anchor == START ? 0 : anchor == MIDDLE ? ext.x_advance / 2 : ext.x_advance;
        cairo_set_source_rgb(cr_, c.r, c.g, c.b);
        cairo_move_to(cr_, x - dx, y);
        cairo_show_text(cr_, t.c_str());
    }
    bool save(const std::string &path, std::string &error) override {
        std::string bytes;
        // Captures nothing, so that it converts to the plain function pointer cairo wants; the
        // target string comes in through user.
        auto sink = [](void *user, const unsigned char *data, unsigned int length) {
            static_cast<std::string *>(user)->append(reinterpret_cast<const char *>(data), length);
            return CAIRO_STATUS_SUCCESS;
        };
        cairo_surface_flush(surface_);
        if (cairo_status(cr_) != CAIRO_STATUS_SUCCESS ||
            cairo_surface_write_to_png_stream(surface_, sink, &bytes) != CAIRO_STATUS_SUCCESS) {
            error = std::string("Unable to draw the picture: ") + cairo_status_to_string(cairo_status(cr_));
            return false;
        }
        return write_file(path, bytes, error);
    }

private:
    // Must stay declared before cr_: members are initialised in this order, and the context is
    // created from the surface.
    cairo_surface_t *surface_;
    cairo_t *cr_;
};
#endif

std::string hz_label(double v) {
    static const struct {
        double scale;
        const char *unit;
    } units[] = {{1e12, "THz"}, {1e9, "GHz"}, {1e6, "MHz"}, {1e3, "kHz"}, {1, "Hz"}};
    for (const auto &u : units)
        if (v >= u.scale || u.scale == 1) {
            char b[32];
            std::snprintf(b, sizeof b, "%g %s", v / u.scale, u.unit);
            return b;
        }
    return "";
}

// A step of about a seventh of the span, from the steps a clock reads well.
double time_step(double total) {
    static const double steps[] = {1,    2,    5,    10,    15,    30,    60,    120,   300,    600,
                                   900,  1800, 3600, 7200,  10800, 21600, 43200, 86400, 172800, 604800};
    for (double s : steps)
        if (total / s <= 8) return s;
    // Past eight weeks the step is a whole number of weeks: 100 days gives 1.79, rounded up to two
    // weeks.
    return std::ceil(total / 8 / 604800) * 604800;
}

// The log scale needs finite values above zero. The model may hold segments with NaN for entries
// without a frequency in hertz, and these are skipped here.
bool drawable(const PlotSegment &s) {
    return std::isfinite(s.f0) && std::isfinite(s.f1) && s.f0 > 0 && s.f1 > 0;
}

// Paints from back to front: bands, grid, labels, links, steps, axes, legend. Moving a part
// changes what covers what.
void draw(const PlotModel &m, Canvas &c, int W, int H, std::vector<std::string> &left_out) {
    // Margins for the frequency labels, the right edge, the titles, and the time labels with the
    // legend. At 1100 by 540 the plot area spans x 84 to 1072 and y 80 to 448.
    const double L = 84, R = 28, T = 80, B = 92;
    const double x0 = L, x1 = W - R, y0 = T, y1 = H - B;
    c.rect(0, 0, W, H, WHITE);
    c.text(L, 28, m.title, 17, INK, START, true);
    c.text(L, 48, m.subtitle, 12.5, MUTED, START);

    double lo = INFINITY, hi = -INFINITY;
    for (const PlotSegment &s : m.segments)
        if (drawable(s)) {
            lo = std::min({lo, s.f0, s.f1});
            hi = std::max({hi, s.f0, s.f1});
        }
    // Still inverted when no segment is drawable; the axis then runs from 1 to 10 Hz, so that
    // bands and notes can be shown.
    if (!(lo <= hi)) lo = hi = 1;
    // The axis covers whole decades: 7.83 to 528 Hz gives d0 = 0 and d1 = 3, that is 1 Hz to 1
    // kHz.
    int d0 = (int)std::floor(std::log10(lo)), d1 = (int)std::ceil(std::log10(hi));
    // A lone level at exactly 1000 Hz gives 3 for both; without a decade between them Y would
    // divide by zero.
    if (d1 <= d0) d1 = d0 + 1;
    auto X = [&](double t) { return x0 + (x1 - x0) * (m.total > 0 ? t / m.total : 0); };
    // Higher frequencies get smaller y values. With decades 0 to 3, 100 Hz lies at 448 - 368 * 2 /
    // 3, about 202.7.
    auto Y = [&](double f) { return y1 - (y1 - y0) * (std::log10(f) - d0) / (d1 - d0); };

    // Bands first, so that the grid and the program lie over them.
    for (size_t i = 0; i < m.bands.size(); i++) {
        const PlotBand &b = m.bands[i];
        if (m.chain) c.rect(X(b.t0), y0, X(b.t1) - X(b.t0), y1 - y0, i % 2 ? BAND_B : BAND_A);
    }
    for (int d = d0; d <= d1; d++) {
        double f = std::pow(10.0, d);
        c.line(x0, Y(f), x1, Y(f), GRID, 1);
        c.text(x0 - 8, Y(f) + 4, hz_label(f), 11.5, INK, END);
        // Minor lines at 2 to 9 times each decade, none above the top one, where they would leave
        // the plot area.
        for (int k = 2; d < d1 && k <= 9; k++) c.line(x0, Y(k * f), x1, Y(k * f), GRID_MINOR, 1);
    }
    double step = time_step(m.total);
    // The small tolerance keeps the tick at the very end when the total falls short of it by
    // rounding.
    for (double t = 0; t <= m.total + 1e-9; t += step) {
        c.line(X(t), y0, X(t), y1, GRID_MINOR, 1);
        c.line(X(t), y1, X(t), y1 + 5, INK, 1);
        c.text(X(t), y1 + 19, clock_text(t), 11.5, INK, t == 0 ? START : MIDDLE);
    }
    c.text(x1, y1 + 38, "time (hh:mm:ss)", 11.5, MUTED, END);
    c.text(x0, y0 - 8, "frequency (log scale)", 11.5, MUTED, START);

    // Bands' labels and marks; a band too narrow for its label shows its
    // index, and the label goes into a line under the axis.
    std::vector<std::string> narrow, narrow_ids;
    for (const PlotBand &b : m.bands) {
        double bx = X(b.t0), bw = X(b.t1) - bx;
        double room = bw - 10;
        // An estimate of 0.56 of the font size per character, used instead of measuring so that
        // both canvases make the same choices. Twenty characters at size 12 need 134.4 pixels,
        // plus the 10 kept as padding.
        auto fits = [&](const std::string &s, double size) { return code_points(s) * size * 0.56 <= room; };
        if (m.chain) {
            std::string label = fits(b.label, 12) ? b.label : b.label.substr(0, b.label.find(' '));
            if (fits(label, 12)) c.text(bx + 5, y0 + 16, label, 12, INK, START, true);
            // Also true when not even the index fitted, so each shortened label gets its full
            // text, with its note, listed under the axis.
            if (label != b.label)
            {
                narrow.push_back(b.label + (b.note.empty() ? "" : " (" + b.note + ")"));
                narrow_ids.push_back(b.label.substr(0, b.label.find(' ')));
            }
            c.line(X(b.t1), y0, X(b.t1), y1, GRID, 1);
        }
        if (!b.note.empty() && fits(b.note, 11)) c.text(bx + 5, y0 + 32, b.note, 11, WARN, START);
        if (b.forever) {
            std::string mark = "\u21BB repeats forever";
            if (!fits(mark, 11)) mark = "\u21BB";
            // One pixel inside the band's end, so that the dashed line does not fall on the
            // divider or the edge.
            c.line(X(b.t1) - 1, y0, X(b.t1) - 1, y1, OUT1, 1.2, true);
            c.text(X(b.t1) - 5, y1 - 8, mark, 11, OUT1, END, true);
        }
    }

    // The line under the axis takes whole labels while they fit; the rest
    // are counted there and named on standard error, never cut unsaid.
    if (!narrow.empty()) {
        // Room in characters, with 130 pixels left for the time caption on the same line: 858 /
        // 6.44 gives about 133.
        double max = (x1 - x0 - 130) / (11.5 * 0.56);
        std::string line;
        size_t shown = 0;
        for (; shown < narrow.size(); shown++) {
            std::string next = line + (line.empty() ? "" : "    ") + narrow[shown];
            std::string more = "    (+" + std::to_string(narrow.size() - shown - 1) + " more)";
            // A label is taken only if the count of those after it still fits as well; the last
            // label needs no count. That is why the suffix added below stays within max.
            if (code_points(next) + (shown + 1 < narrow.size() ? code_points(more) : 0) > max) break;
            line = next;
        }
        if (shown < narrow.size()) {
            line += (line.empty() ? "(+" : "    (+") + std::to_string(narrow.size() - shown) + " more)";
            size_t missing = narrow.size() - shown;
            left_out.push_back("the labels of " + std::to_string(missing) +
                               " narrow presets do not fit under the axis and are left out: " +
                               (missing == 1 ? "preset " + narrow_ids[shown]
                                             : "presets " + narrow_ids[shown] + " to " + narrow_ids.back()));
        }
        c.text(x0, y1 + 38, shortened(line, max), 11.5, INK, START);
    }

    // The program: links between steps of output 1, then the steps.
    const PlotSegment *prev = nullptr;
    for (const PlotSegment &s : m.segments) {
        if (s.line != PlotSegment::OUT1 || !drawable(s)) continue;
        // Linked only where one step ends as the next begins. A spacer or an undrawable step
        // between them leaves a gap in time, and so no link.
        if (prev && std::fabs(prev->t1 - s.t0) < 1e-9) c.line(X(s.t0), Y(prev->f1), X(s.t0), Y(s.f0), OUT1_LINK, 1);
        prev = &s;
    }
    bool has_out2 = false, has_spacer = false;
    for (const PlotSegment &s : m.segments) {
        if (!drawable(s)) continue;
        Color col = s.line == PlotSegment::OUT1 ? OUT1 : s.line == PlotSegment::OUT2 ? OUT2 : SPACER;
        has_out2 |= s.line == PlotSegment::OUT2;
        has_spacer |= s.line == PlotSegment::SPACER;
        // Segments are drawn in model order. build_plot puts output 2 after output 1 for the same
        // time, so output 2 lies on top where they meet.
        c.line(X(s.t0), Y(s.f0), X(s.t1), Y(s.f1), col, s.line == PlotSegment::SPACER ? 1.6 : 2.4);
    }
    c.line(x0, y0, x0, y1, INK, 1);
    c.line(x0, y1, x1, y1, INK, 1);

    // Legend.
    double lx = L, ly = H - 22;
    // Draws one legend entry and moves lx past it, so the order of the calls is the order from
    // left to right. "output 2" advances by 28 + 51.52 + 22 = 101.52 pixels.
    auto key = [&](Color col, const std::string &label) {
        c.line(lx, ly - 4, lx + 22, ly - 4, col, 2.4);
        c.text(lx + 28, ly, label, 11.5, INK, START);
        lx += 28 + code_points(label) * 11.5 * 0.56 + 22;
    };
    key(OUT1, "output 1 (steps level, sweeps sloped)");
    if (has_out2) key(OUT2, "output 2");
    if (has_spacer) key(SPACER, "frequency between frequencies");
    if (m.undrawn)
        c.text(x1, ly, std::to_string(m.undrawn) + " entr" + (m.undrawn == 1 ? "y" : "ies") +
                           " without a frequency in Hz not drawn", 11.5, WARN, END);
}

// Compares without regard to case by lowering s alone, so tail must be given in lower case:
// "A.PNG" ends with ".png".
bool ends_with(const std::string &s, const char *tail) {
    size_t n = std::char_traits<char>::length(tail);
    // Without this test the unsigned subtraction below would wrap for a name shorter than the
    // tail.
    if (s.size() < n) return false;
    for (size_t i = 0; i < n; i++)
        if (std::tolower((unsigned char)s[s.size() - n + i]) != tail[i]) return false;
    return true;
}

}  // namespace

bool plot_is_png(const std::string &name) { return ends_with(name, ".png"); }

bool write_plot(const PlotModel &model, const std::string &path, bool png, std::vector<std::string> &left_out,
                std::string &error) {
    const int W = 1100, H = 540;
    std::unique_ptr<Canvas> canvas;
    if (png) {
#ifdef FPRESET_HAVE_CAIRO
        canvas.reset(new PngCanvas(W, H));
#else
        // Returns before anything is drawn or path is opened.
        error = "this fpreset was built without cairo and writes SVG only";
        return false;
#endif
    } else {
        canvas.reset(new SvgCanvas(W, H));
    }
    // left_out is filled while drawing, so it may hold lines even when the save after it fails.
    draw(model, *canvas, W, H, left_out);
    return canvas->save(path, error);
}

}  // namespace fpreset
