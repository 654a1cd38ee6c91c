// Key-level commands and the pieces of get and set that reach keys without
// a field: unset, show, new and diff, through the library's key-level
// functions (doc/doc_keys.h).
#pragma once

#include "common.h"
#include "fields.h"

#include <string>
#include <vector>

namespace fpreset {

// get of a key without a field, or of any key's own text (own): prints the
// value ("<mixed>" when a selection's children differ). 0, or 1 after a
// message (an unknown key; with own, a value the preset does not set).
int get_key(Document *doc, const std::string &path, const std::string &key, const Where &where, bool own,
            bool json);
// The check set makes of a key's text before opening the file.
bool check_key_text(const std::string &key, const std::string &text, char *status, int status_size);
// Sets key on the preset or the selected children: one undoable step. 0, or
// 1 after a message.
int set_key(Document *doc, const std::string &key, const std::string &text, const std::vector<int> &sel);

void add_key_commands(CLI::App &app, Context &ctx, Commands &cmds);
void add_diff_command(CLI::App &app, Context &ctx, Commands &cmds);

}  // namespace fpreset
