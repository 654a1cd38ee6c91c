// Lays a preset or a chain out over time for the plot. The library reads
// every entry and says how long it lasts (read_entry); the frequencies of an
// entry are taken from its text here, since no export gives them. Times
// follow the library's run time: dwells times Dwell_Multiplier, each entry
// Repeat_Each_Frequency times, the list Repeat_Each_Program times
// Repeat_Sequence times, Schedule_Run_For in hours over all of it.
#include "plot.h"
#include "probe.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <algorithm>
#include <cstdio>
#include <unordered_map>

namespace fpreset {
namespace {

bool is_blank(char c) { return std::isspace((unsigned char)c) != 0; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_alnum(char c) { return std::isalnum((unsigned char)c) != 0; }

// One token of the entry language from pos: optional bracket tag, tilde and
// letter prefixes (as the shape allows), digits, fraction, exponent.
std::string scan_token(const std::string &s, size_t &pos, bool prefix, bool tilde, bool bracket) {
    while (pos < s.size() && is_blank(s[pos])) pos++;
    size_t start = pos;
    auto at = [&](size_t i) { return i < s.size() ? s[i] : '\0'; };
    auto skip_digits = [&] {
        while (is_digit(at(pos))) pos++;
    };
    if (bracket && at(pos) == '[') {
        pos++;
        while (is_alnum(at(pos)) || at(pos) == ']') pos++;
    }
    bool had_tilde = tilde && at(pos) == '~';
    if (had_tilde) pos++;
    if (prefix) {
        char c = at(pos);
        if (c == 'l' || c == 'L' || c == 'm' || c == 'M') {
            pos++;
        } else if (c == 'b' || c == 'B') {
            pos++;
            c = at(pos);
            if (c == 'c' || c == 'C' || c == 'l' || c == 'L') pos++;
        }
    }
    skip_digits();
    if (had_tilde) {
        if (at(pos) == 'M') {
            pos++;
            skip_digits();
        } else if (at(pos) == 'B') {
            pos++;
            char c = at(pos);
            if (c == 'c' || c == 'C' || c == 'l' || c == 'L') pos++;
            skip_digits();
        }
    }
    if (at(pos) == '.') {
        pos++;
        skip_digits();
    }
    if (at(pos) == 'e' || at(pos) == 'E') {
        pos++;
        if (at(pos) == '+' || at(pos) == '-') pos++;
        skip_digits();
    }
    return s.substr(start, pos - start);
}

// The leading number of text (digits, fraction, exponent); NaN without one.
double leading_number(const std::string &text) {
    double v = NAN;
    auto r = std::from_chars(text.data(), text.data() + text.size(), v, std::chars_format::general);
    return r.ec == std::errc() ? v : NAN;
}

// A key counts when the preset or one of its bases holds it; the getters
// read a missing Repeat_Each_* as 0 where the run time reads it as 1.
bool holds_key(const std::vector<PresetLine> &own, const BaseChain &bases, const std::string &key) {
    if (!lines_of(own, key).empty()) return true;
    for (const BaseChain::Step &step : bases.steps)
        if (!lines_of(step.lines, key).empty()) return true;
    return false;
}

struct Entry {
    double dwell;
    double f0, f1, out2;  // NaN where there is nothing to draw
};

constexpr size_t MAX_SEGMENTS = 20000;

}  // namespace

std::string clock_text(double seconds) {
    long long s = std::llround(seconds);
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "%02lld:%02lld:%02lld", s / 3600, s / 60 % 60, s % 60);
    return buffer;
}

double frequency_value(const std::string &token) {
    if (!token.empty() && (token[0] == 'l' || token[0] == 'L')) {
        double nm = leading_number(token.substr(1));
        return std::round(299792458.0 / (nm * 1e-9));
    }
    return leading_number(token);
}

void entry_tokens(const std::string &piece, std::string &first, std::string &last, std::string &constant) {
    size_t pos = 0;
    first = scan_token(piece, pos, true, true, true);
    last.clear();
    constant.clear();
    for (;;) {
        while (pos < piece.size() && is_blank(piece[pos])) pos++;
        if (pos >= piece.size()) return;
        char letter = piece[pos++];
        switch (letter) {
        case '-': last = scan_token(piece, pos, true, true, true); break;
        case 'C':
        case 'c': constant = scan_token(piece, pos, true, true, false); break;
        case 'W': case 'w': case 'G': case 'g': case 'D': case 'd':
            while (pos < piece.size() && is_blank(piece[pos])) pos++;
            if (pos < piece.size() && (piece[pos] == '+' || piece[pos] == '-')) pos++;
            while (pos < piece.size() && is_digit(piece[pos])) pos++;
            if (pos < piece.size() && piece[pos] == '.') {
                pos++;
                while (pos < piece.size() && is_digit(piece[pos])) pos++;
            }
            break;
        case '=': case 'P': case 'p': case 'F': case 'f': case 'A': case 'a': case 'O': case 'o':
            scan_token(piece, pos, false, false, false);
            break;
        default: return;  // not an entry the library reads; nothing more to take
        }
    }
}

bool build_plot(Document *doc, const std::string &path, const std::string &base_dir, PlotModel &model,
                std::string &error) {
    int n = doc_childrencount(doc);
    model.chain = n > 0;
    model.title = text_or(doc_name(doc), path.c_str());
    // The run time of what is drawn: one pass of a chain, a program with its
    // repeats (the library's display text counts some repeats twice).
    double runtime = doc_runtime(doc);
    model.subtitle = (model.chain ? std::to_string(n) + " presets, " : std::string()) +
                     (runtime < 0 ? "runs forever" : "run time " + clock_text(runtime));
    int chain_repeats = doc_repeatchain(doc);
    if (model.chain && chain_repeats != 1)
        model.subtitle += "; the chain runs " + std::to_string(chain_repeats) + " times, one pass drawn";
    double t = 0;
    std::unordered_map<std::string, double> first_dwell;
    int last = model.to < 0 || model.to >= presets_held(doc) ? presets_held(doc) - 1 : model.to;
    double span_t0 = 0;
    for (int i = 0; i < presets_held(doc); i++) {
        // A preset outside the span is laid out for its times only.
        bool in_span = i >= model.from && i <= last;
        if (i == model.from) span_t0 = t;
        PlotBand band;
        band.t0 = t;
        band.label = (model.chain ? std::to_string(i) + " " : "") + text_or(doc_nameat(doc, i), "");
        std::vector<PresetLine> own = preset_lines(doc, i);
        std::vector<std::string> base_name = lines_of(own, "Base_Preset");
        BaseChain bases = walk_bases(base_dir, base_name.empty() ? "" : base_name.back());
        std::vector<std::string> program = lines_of(own, "Loaded_Frequencies");
        for (size_t s = 0; program.empty() && s < bases.steps.size(); s++)
            program = lines_of(bases.steps[s].lines, "Loaded_Frequencies");

        // The child getters give a single preset's own values whatever the index.
        double mult = doc_dwellmultiplierat(doc, i);
        long long rf = holds_key(own, bases, "Repeat_Each_Frequency") ? doc_repeat_frequency_at(doc, i) : 1;
        long long rp = holds_key(own, bases, "Repeat_Each_Program") ? doc_repeat_program_at(doc, i) : 1;
        long long rs = doc_repeatsequenceat(doc, i);
        double add = doc_spacercheckat(doc, i) ? doc_spacerdwellat(doc, i) : 0;
        double spacer_hz = doc_spacerfreqat(doc, i);
        bool every_second = doc_out2_2nd_freq_at(doc, i) != 0;
        double run_for = doc_runforat(doc, i);

        // The library reads each entry after the one before; one that it
        // cannot read stops the whole program, as at run time.
        std::vector<Entry> entries;
        auto read_program = [&] {
            double carried = 180;
            for (const std::string &line : program)
                for (const std::string &piece : entry_pieces(line)) {
                    // The library reads each entry text once per Document and
                    // keeps the dwell of that first reading (the run time reads
                    // the presets in order, as here).
                    auto seen = first_dwell.find(piece);
                    EntryReading r = seen != first_dwell.end() ? EntryReading{true, seen->second, ""}
                                                               : read_entry(piece, carried);
                    if (r.ok) first_dwell.emplace(piece, r.dwell);
                    if (!r.ok) {
                        band.note = "does not run: " + r.message;
                        return false;
                    }
                    // A dwell that is no number makes the program's time none.
                    if (!std::isfinite(r.dwell)) {
                        band.note = "no run time: the dwell of \"" + piece + "\" is not a number";
                        return false;
                    }
                    carried = r.dwell;
                    std::string first, last, constant;
                    entry_tokens(piece, first, last, constant);
                    double f0 = frequency_value(first);
                    double f1 = last.empty() ? f0 : frequency_value(last);
                    double c = constant.empty() ? NAN : frequency_value(constant);
                    entries.push_back({r.dwell, f0, f1, c});
                    if (!(f0 > 0 && f1 > 0)) model.undrawn++;
                }
            return true;
        };
        if (!read_program()) entries.clear();
        double pass = 0;
        for (size_t e = 0; e < entries.size(); e++)
            if (!every_second || e % 2 == 0) pass += entries[e].dwell + add;
        pass *= mult * (double)rf * (double)rp;
        double repeats = rs == 0 ? 1 : (double)rs;
        double length = run_for > 0 ? run_for * 3600 : pass * repeats;
        band.forever = run_for <= 0 && rs == 0;
        band.t1 = t + (std::isfinite(length) && length > 0 ? length : 0);

        // Pass after pass until the band is full (Schedule_Run_For cuts the
        // last); every loop also stops when the picture holds enough lines.
        double at = t;
        auto room = [&] { return in_span && at < band.t1 - 1e-9 && model.segments.size() < MAX_SEGMENTS; };
        while (pass > 0 && room()) {
            for (size_t e = 0; e < entries.size() && room(); e++) {
                if (every_second && e % 2 == 1) continue;
                const Entry &en = entries[e];
                const Entry *partner = every_second && e + 1 < entries.size() ? &entries[e + 1] : nullptr;
                for (long long r = 0; r < rf && room(); r++) {
                    double end = std::min(at + en.dwell * mult, band.t1);
                    model.segments.push_back({at, end, en.f0, en.f1, PlotSegment::OUT1});
                    if (en.out2 > 0) model.segments.push_back({at, end, en.out2, en.out2, PlotSegment::OUT2});
                    if (partner)
                        model.segments.push_back({at, end, partner->f0, partner->f1, PlotSegment::OUT2});
                    at = end;
                    if (add > 0 && room()) {
                        double spacer_end = std::min(at + add * mult, band.t1);
                        model.segments.push_back({at, spacer_end, spacer_hz, spacer_hz, PlotSegment::SPACER});
                        at = spacer_end;
                    }
                }
            }
        }
        if (in_span && model.segments.size() >= MAX_SEGMENTS && band.note.empty())
            band.note = "drawn in part: more steps than a picture shows";
        band.label += "  " + clock_text(band.t1 - band.t0);
        if (in_span) model.bands.push_back(band);
        t = band.t1;
    }
    model.total = t;
    bool whole = model.from == 0 && last == presets_held(doc) - 1;
    if (!whole) {
        // The span's own time axis, from 0 at its first preset.
        for (PlotBand &b : model.bands) {
            b.t0 -= span_t0;
            b.t1 -= span_t0;
        }
        for (PlotSegment &sg : model.segments) {
            sg.t0 -= span_t0;
            sg.t1 -= span_t0;
        }
        model.total = model.bands.empty() ? 0 : model.bands.back().t1;
        model.subtitle = "presets " + std::to_string(model.from) + " to " + std::to_string(last) + " of " +
                         std::to_string(n) + ", " + clock_text(model.total) + " of one pass of " +
                         clock_text(runtime < 0 ? t : runtime);
    }
    if (whole && runtime >= 0 && std::fabs(runtime - t) > 0.5)
        model.warning = "the drawing lasts " + clock_text(t) + " where the library counts " + clock_text(runtime);
    if (model.total <= 0) {
        error = "nothing to draw: " + path + " has no program that runs for any time";
        return false;
    }
    return true;
}

}  // namespace fpreset
