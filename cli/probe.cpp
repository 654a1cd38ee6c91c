#include "probe.h"

#include "preset/keys.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <set>
#include <unordered_map>
#include <unordered_set>

namespace fpreset {
namespace {

void append_text(void *user, const char *text) { static_cast<std::string *>(user)->append(text ? text : ""); }

// The key of a line: after one optional opening quote, up to the first '='.
bool split_key(const std::string &line, std::string &key, size_t &value_at) {
    size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos) return false;
    if (line[start] == '"') start++;
    size_t eq = line.find('=', start);
    if (eq == std::string::npos) return false;
    key = line.substr(start, eq - start);
    value_at = eq + 1;
    return true;
}

bool is_marker(const std::string &line) {
    size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos) return false;
    if (line[start] == '"') start++;
    auto starts = [&](const char *m) {
        size_t n = std::strlen(m);
        if (line.size() - start < n) return false;
        for (size_t i = 0; i < n; i++)
            if (std::tolower((unsigned char)line[start + i]) != std::tolower((unsigned char)m[i])) return false;
        return true;
    };
    return starts("[Preset]") || starts("[/Preset]");
}

std::string without_line_end(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
    return s;
}

// Notes run over several physical lines: up to one that ends with a quote,
// or up to (not into) one that begins with a known key and '='.
bool ends_notes(const std::string &physical) {
    std::string s = without_line_end(physical);
    return !s.empty() && s.back() == '"';
}
bool starts_known_key(const std::string &physical) {
    std::string key;
    size_t at = 0;
    return split_key(physical, key, at) && is_known_key(key);
}

std::vector<std::string> physical_lines(const std::string &text) {
    std::vector<std::string> out;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t eol = text.find('\n', pos);
        size_t end = eol == std::string::npos ? text.size() : eol + 1;
        out.push_back(text.substr(pos, end - pos));
        pos = end;
    }
    return out;
}

// The status a failed open gives on a Document with nothing collected: the
// library's own complaint about the empty path, which no file can have.
const std::string &empty_path_complaint() {
    static const std::string text = [] {
        DocPtr doc(doc_new(nullptr));
        std::vector<char> status(STATUS_SIZE, '\0');
        if (doc) doc_openfile(doc.get(), "", status.data(), (int)status.size(), nullptr, 0);
        return std::string(status.data());
    }();
    return text;
}

// Where the library looks for a base preset: the directory (ending with its
// separator) and the name, with ".txt" added unless the name has it; with a
// directory written without backslashes, backslashes in the name become '/'.
std::string base_preset_path(const std::string &dir, const std::string &name) {
    bool has_txt = name.size() >= 4 && name.compare(name.size() - 4, 4, ".txt") == 0;
    std::string path = dir + name + (has_txt ? "" : ".txt");
    if (dir.find('\\') == std::string::npos)
        for (char &c : path)
            if (c == '\\') c = '/';
    return path;
}

}  // namespace

std::vector<PresetLine> preset_lines(Document *doc, int index) {
    std::string text;
    doc_getcopydata(doc, &index, 1, append_text, &text);
    std::vector<PresetLine> out;
    std::vector<std::string> physical = physical_lines(text);
    for (size_t i = 0; i < physical.size(); i++) {
        const std::string &line = physical[i];
        if (is_marker(line)) continue;
        std::string key;
        size_t value_at = 0;
        if (!split_key(line, key, value_at)) {
            // A line without '=' belongs to the notes.
            out.push_back({"Preset_Notes", without_line_end(line)});
            continue;
        }
        std::string value = line.substr(value_at);
        if (key == "Preset_Notes") {
            while (!ends_notes(physical[i]) && i + 1 < physical.size() && !starts_known_key(physical[i + 1]))
                value += physical[++i];
            value = without_line_end(value);
            if (!value.empty() && value.back() == '"') value.pop_back();
        } else {
            value = value.substr(0, value.find_first_of("\"\r\n"));
        }
        out.push_back({key, value});
    }
    return out;
}

std::vector<std::string> lines_of(const std::vector<PresetLine> &lines, const std::string &key) {
    std::vector<std::string> out;
    for (const PresetLine &l : lines)
        if (l.key == key) out.push_back(l.text);
    return out;
}

// The public interface gives a Document's collected messages out only with a
// failed call: a failed open copies the whole message area into the status
// and adds its own complaint at the end. Opening the empty path always fails,
// so what stands before that complaint is what the Document had collected.
std::string document_messages(Document *doc) {
    std::vector<char> status(1 << 20, '\0');
    doc_openfile(doc, "", status.data(), (int)status.size(), nullptr, 0);
    std::string text(status.data());
    const std::string &tail = empty_path_complaint();
    if (!tail.empty() && text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0)
        text.resize(text.size() - tail.size());
    return text;
}

std::vector<std::string> entry_pieces(const std::string &line_text) {
    std::vector<std::string> out;
    size_t pos = 0;
    for (;;) {
        size_t comma = line_text.find(',', pos);
        std::string piece = line_text.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
        size_t first = piece.find_first_not_of(" \t\r\n\v\f");
        if (first != std::string::npos && piece[first] != '#') out.push_back(piece);
        if (comma == std::string::npos) break;
        pos = comma + 1;
    }
    return out;
}

// The entry is read by the library itself: a one-program preset holding an
// entry of the carried dwell and then the piece is pasted into a scratch
// Document, and its run time less the carried dwell is the piece's dwell. The
// carried dwell is written with a leading 0 so that it never reads as the
// "=180" mark the expansion drops.
EntryReading read_entry(const std::string &piece, double carried) {
    EntryReading r;
    DocPtr doc(doc_new(nullptr));
    if (!doc) {
        r.message = "Out of memory";
        return r;
    }
    char dwell[64];
    std::snprintf(dwell, sizeof dwell, "0%.17g", std::isfinite(carried) ? carried : 0.0);
    std::string text = "\"Loaded_Frequencies=1=" + std::string(dwell) + "," + piece + "\"\r\n";
    char status[STATUS_SIZE] = "";
    if (!doc_paste(doc.get(), text.c_str(), -1, status, STATUS_SIZE, nullptr, 0)) {
        r.message = status;
        return r;
    }
    double total = doc_runtime(doc.get());
    if (total == 0) {
        r.message = document_messages(doc.get());
        while (!r.message.empty() && (r.message.back() == '\n' || r.message.back() == '\r')) r.message.pop_back();
        if (!r.message.empty()) return r;
    }
    r.ok = true;
    r.dwell = total - carried;
    if (std::fabs(r.dwell) < 1e-9) r.dwell = 0;
    return r;
}

BaseChain walk_bases(const std::string &base_dir, const std::string &first_name) {
    BaseChain chain;
    std::set<std::string> seen;
    std::string names;
    // Each name is looked up once, and names come from a finite set of
    // files, so the walk ends; the bound only guards against the absurd.
    for (std::string name = first_name; !name.empty() && chain.steps.size() < 1000;) {
        if (base_dir.empty()) {
            chain.problem = "base preset \"" + name + "\" cannot be found: no base directory given (--base-dir)";
            break;
        }
        names += (names.empty() ? "" : " -> ") + name;
        if (!seen.insert(name).second) {
            chain.problem = "base presets loop: " + names;
            break;
        }
        BaseChain::Step step{name, base_preset_path(base_dir, name), {}};
        std::string error;
        DocPtr doc = open_document(step.path, base_dir, error);
        if (!doc) {
            chain.problem = "base preset \"" + name + "\" cannot be found: " + error;
            break;
        }
        if (doc_childrencount(doc.get()) > 0) {
            chain.problem = "base preset \"" + name + "\" is a chain of presets: no key is read from it";
            break;
        }
        step.lines = preset_lines(doc.get(), 0);
        std::vector<std::string> next = lines_of(step.lines, "Base_Preset");
        chain.steps.push_back(std::move(step));
        name = next.empty() ? "" : next.back();
    }
    return chain;
}

bool is_known_key(const std::string &key) {
    static const std::unordered_set<std::string> known = [] {
        std::unordered_set<std::string> s(std::begin(write_order_table), std::end(write_order_table));
        s.insert(std::begin(unranked_known_keys), std::end(unranked_known_keys));
        return s;
    }();
    return known.count(key) > 0;
}

const char *legacy_key_for(const std::string &old_name) {
    static const std::unordered_map<std::string, const char *> legacy = [] {
        std::unordered_map<std::string, const char *> m;
        for (const LegacyName &pair : legacy_name_table) m[pair.old_name] = pair.key;  // the later pair counts
        return m;
    }();
    auto it = legacy.find(old_name);
    return it == legacy.end() ? nullptr : it->second;
}

}  // namespace fpreset
