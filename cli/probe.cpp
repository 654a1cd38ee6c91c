#include "probe.h"

#include "core/msg.h"
#include "doc/doc_keys.h"
#include "doc/document.h"
#include "freq/expand.h"
#include "preset/keys.h"
#include "preset/preset.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <set>

namespace fpreset {
namespace {

// Where the library looks for a base preset: its own rule.
std::string base_preset_file(const std::string &dir, const std::string &name) {
    std::vector<char> buffer(BASE_PATH_SIZE);
    const char *path = ::base_preset_path(dir.c_str(), name.c_str(), buffer.data(), buffer.size());
    return path ? path : "";
}

}  // namespace

std::vector<PresetLine> preset_lines(Document *doc, int index) {
    std::vector<PresetLine> out;
    doc_key_lines(doc, doc_childrencount(doc) > 0 ? index : -1, [](void *user, const char *key, const char *text) {
        static_cast<std::vector<PresetLine> *>(user)->push_back({key, text});
    }, &out);
    return out;
}

std::vector<std::string> lines_of(const std::vector<PresetLine> &lines, const std::string &key) {
    std::vector<std::string> out;
    for (const PresetLine &l : lines)
        if (l.key == key) out.push_back(l.text);
    return out;
}

std::string document_messages(Document *doc) {
    const char *text = doc && doc->messages ? msg_text(doc->messages) : nullptr;
    return text ? text : "";
}

std::vector<std::string> entry_pieces(const std::string &line_text) {
    std::vector<std::string> out;
    size_t pos = 0;
    for (;;) {
        size_t comma = line_text.find(',', pos);
        std::string piece = line_text.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
        if (!is_blank_or_comment(piece.c_str())) out.push_back(piece);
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
        r.message = OUT_OF_MEMORY;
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
        BaseChain::Step step{name, base_preset_file(base_dir, name), {}};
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

bool is_known_key(const std::string &key) { return ::is_known_key(key.c_str()) != 0; }

const char *legacy_key_for(const std::string &old_name) { return ::legacy_key(old_name.c_str()); }

}  // namespace fpreset
