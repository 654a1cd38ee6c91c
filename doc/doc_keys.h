// Key-level access to a Document, beside the typed fields: the text of any
// key and where it comes from (the preset itself or one of its base
// presets), every value a preset holds in write order, and writing or
// removing any key as one undoable step. Internal: the fpreset host uses it
// through the static archive; no host of the shared library sees it.
#pragma once
#include "freqpreset.h"

enum KeyOrigin { KEY_ABSENT = 0, KEY_OWN = 1, KEY_INHERITED = 2 };

// What a preset holds for one key. The texts are pooled in the Document and
// live as long as it does.
struct KeyValue {
    const char *key;
    const char *text;   // the value as the typed readers see it (null when absent)
    int origin;         // KeyOrigin
    const char *from;   // inherited: the Base_Preset text that named the base holding it
};

// Each call works on a target: the single preset (index ignored), child
// index of a chain, or (index < 0) the chain itself.

// The value of key in the target: its own, or (inherit) the first base
// preset's that has it, found as every typed read finds it. 1 when found,
// 0 when absent (out then says KEY_ABSENT).
int doc_key_lookup(Document *doc, int index, const char *key, int inherit, KeyValue *out);

// Visits the target's own values and then, for keys it lacks, those of its
// base presets, all in write order. 1, or 0 when memory runs out ("Out of
// memory" in the Document's messages) or there is no target.
typedef void (*key_value_visitor)(void *user, const KeyValue *value);
int doc_key_values(Document *doc, int index, key_value_visitor visit, void *user);

// Visits every stored line of the target's own values, in write order: its
// key and its text (what follows the '=', up to the closing quote; a lone
// CR or LF inside becomes CR LF). A value read from several lines gives
// each of them. 1, or 0 when memory runs out or there is no target.
typedef void (*key_line_visitor)(void *user, const char *key, const char *text);
int doc_key_lines(Document *doc, int index, key_line_visitor visit, void *user);

// Refuses a key or a text that cannot be a line of the file (an empty key,
// '=' in the key, a double quote, CR or LF in either) and, for
// Loaded_Frequencies, a program with an entry the entry parser refuses:
// the status then names the entry and its position (from 1). 1 when fine.
int doc_key_check(const char *key, const char *text, char *status, int status_size);

// Sets key to text on the single preset, or on the selected children of a
// chain: one undoable step. Checked with doc_key_check first; a failed call
// leaves the Document as it was, with the reason in status.
int doc_key_set(Document *doc, const char *key, const char *text, const int *indices, int count,
                char *status, int status_size);

// Removes the keys from the single preset, or from the selected children of
// a chain, so that a base preset's value or the default shows through: one
// undoable step for all of them. A key the preset lacks is no failure. A
// failed call leaves the Document as it was, with the reason in status.
int doc_key_remove(Document *doc, const char *const *keys, int key_count, const int *indices, int count,
                   char *status, int status_size);
