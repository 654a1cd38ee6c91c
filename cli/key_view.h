// What a preset holds, key by key, as show, diff, get and unset see it: its
// own values, those it takes from base presets, and the defaults of the
// fields it sets nowhere. Read through the library only (its key-level
// reads, and the typed accessors for defaults).
#pragma once

#include "common.h"
#include "json_out.h"

#include <string>
#include <vector>

namespace fpreset {

struct ShownValue {
    std::string key;
    std::string text;
    std::string origin;  // "own", "inherited" or "default"
    std::string from;    // inherited: the Base_Preset text naming the base that holds it
};

// Every value of child index of a chain (index < 0: the chain's own values,
// no defaults) or of the single preset (index ignored), in the file's write
// order. false after the Document ran out of memory.
bool shown_values(Document *doc, int index, std::vector<ShownValue> &out);

// The value of key for child index (or the single preset): own, inherited or
// the field's default. false when the preset has no value for it at all.
bool shown_value(Document *doc, int index, const std::string &key, bool own_only, ShownValue &out);

// One value as a line: KEY=VALUE and its origin; CR and LF in a value (the
// notes) written as \r and \n, so every value keeps to one line.
std::string shown_line(const ShownValue &v);
Json shown_json(const ShownValue &v);

// A key set may name: a known key of the format, or one some preset of the
// file holds (own or inherited).
bool key_reachable(Document *doc, const std::string &key);

}  // namespace fpreset
