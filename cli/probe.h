// What the checker and the plot learn about a preset beyond its fields, all
// read by the library: the preset's own lines (its stored values), the
// Document's collected messages, the chain of base presets, and how the
// library reads one frequency entry.
#pragma once

#include "common.h"

#include <string>
#include <vector>

namespace fpreset {

// One line of a preset: its key and its value text (quotes and line end cut).
struct PresetLine {
    std::string key;
    std::string text;
};

// The own lines of child index (or of the single preset, index ignored), as
// the library stores them, in write order.
std::vector<PresetLine> preset_lines(Document *doc, int index);
// The texts of every line of key, in order; empty when the preset lacks it.
std::vector<std::string> lines_of(const std::vector<PresetLine> &lines, const std::string &key);

// The messages the Document has collected since its last operation began
// (frequency entries that did not parse, base presets that did not load).
std::string document_messages(Document *doc);

// The comma-separated pieces of a stored frequency line that the library
// reads as entries: empty pieces and comments ('#' after blanks) left out.
std::vector<std::string> entry_pieces(const std::string &line_text);

// How the library reads one entry that follows an entry of dwell carried:
// ok and the entry's own dwell in seconds, or the entry language's message.
struct EntryReading {
    bool ok = false;
    double dwell = 0;
    std::string message;
};
EntryReading read_entry(const std::string &piece, double carried);

// The base presets named from a preset on, as far as they can be followed.
struct BaseChain {
    struct Step {
        std::string name;  // the Base_Preset text that named it
        std::string path;
        std::vector<PresetLine> lines;  // its own lines
    };
    std::vector<Step> steps;
    std::string problem;  // why the walk stopped early (missing, loop), or ""
};
// Follows Base_Preset from a preset whose own Base_Preset is first_name ("":
// none) through the files of base_dir, as the library looks them up.
BaseChain walk_bases(const std::string &base_dir, const std::string &first_name);

// The key tables of the file format: the library's own.
bool is_known_key(const std::string &key);
// The current key for a legacy name, or null.
const char *legacy_key_for(const std::string &old_name);

}  // namespace fpreset
