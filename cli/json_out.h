// JSON output of the commands, through nlohmann's json. Preset texts are bytes
// in no fixed character set: a byte that is not part of valid UTF-8 is written
// as the escaped Latin-1 character of its number (\u00e9 for the byte 0xE9),
// so no byte of a string is dropped or replaced.
#pragma once

#include <nlohmann/json.hpp>

#include <string>

namespace fpreset {

using Json = nlohmann::json;

// Writes value as one JSON document on standard output.
void print_json(const Json &value);
// A run-time text such as "forever  1 day 02:30:00" as {"text", "seconds",
// "forever"}, seconds being the time the text shows.
Json time_json(const std::string &text);

}  // namespace fpreset
