// The preset format's vocabulary: the write order of 239 keys, the 249 known
// keys and the 232 legacy key names of the older file layout.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include <string_view>

#include "core/util.h"

struct ObjMan;

enum { WRITE_ORDER_ROWS = 239, UNRANKED = 240, KNOWN_KEY_COUNT = 249, LEGACY_NAME_COUNT = 232 };

// What the key tables say of a name: known key, write rank (0 when none),
// and the current key when it is a legacy name.
struct KeyInfo {
    int32_t known;
    int32_t rank;
    const char *legacy;
};
// The record of a name (all zero for a name the tables do not list); null
// only while the lookup cannot be built (memory exhausted).
const KeyInfo *key_info(const char *key);
int is_known_key(const char *key);
// The key of a line: the text after one leading double quote (with
// also_apostrophe, or one apostrophe: the reader's notes turn inner quotes
// into apostrophes) up to the first "=". Its data() is null when the line has
// no "=". This is the one rule for a line's key; a caller that keeps a copy
// cuts it to its own buffer.
// (Inline, as every line read asks it: a short loop to the "=" instead of
// a call of strchr, which cost more than the few bytes of a key.)
inline std::string_view line_key_of(const char *line, int also_apostrophe) {
    if (!line) return std::string_view();
    const char *start = line;
    if (*start == '"' || (also_apostrophe && *start == '\'')) start++;
    const char *equals = start;
    while (*equals && *equals != '=') equals++;
    if (!*equals) return std::string_view();
    return std::string_view(start, (size_t)(equals - start));
}
// The key of a line into buffer, cut to limit - 1 characters; "Preset_Notes"
// for a line without "=" (a continuation line of the notes).
void line_key(const char *line, char *buffer, size_t limit);
// Takes the key of text (quote or apostrophe skipped, cut to size - 2
// characters, the reader's physical-line rule) into buffer; 1 when it is a
// known key, 0 otherwise or when there is no "=".
int line_key_is_known(const char *text, char *buffer, size_t size);
int write_rank(const char *key);
// The key whose value runs over several lines (one definition: C++17 inline).
inline constexpr char NOTES_KEY[] = "Preset_Notes";

// What a document asks of each key of its lines, asked once per key text:
// the tables' record of it and its order among the values (the rank and the
// two numbers of value_new). The records live as long as the ObjMan.
struct KeyRecord {
    const char *key;          // the key text (terminated), the record's own
    const char *pooled;       // the key in the document's pool once a value took it, or null
    const KeyInfo *info;
    int32_t notes;            // the key is Preset_Notes
    int32_t rank;
    int32_t first_number;
    int32_t second_number;
    uint32_t string_hash;     // hash_string of the key: its hash in a table that is not mixed
    size_t length;            // of key
    uint64_t head, tail;      // its first and last (up to) eight bytes as words, for key_record's cache
};
// The first and last (up to) eight bytes of length bytes at text as two
// words (for 16 bytes or less they hold every byte; under 8, tail is 0), in
// the machine's byte order: a cheap way to tell texts apart before their
// bytes are compared, for words read the same way.
inline void text_words(const char *text, size_t length, uint64_t *head, uint64_t *tail) {
    if (length >= 8) {
        *head = load_word(text);
        *tail = load_word(text + length - 8);
        return;
    }
    uint64_t w = load_short_word(text, length);
    *head = w;
    *tail = 0;
}
// A short hash of those words and the length, its top bits chosen by bits.
inline size_t text_words_slot(uint64_t head, uint64_t tail, size_t length, int bits) {
    uint64_t h = (head ^ (tail * 0x9e3779b97f4a7c15ull) ^ length) * 0xff51afd7ed558ccdull;
    return static_cast<size_t>(h >> (64 - bits));
}

// The record of the length bytes at key (no terminator needed); null when it
// cannot be made (memory exhausted, key lookups not built), in which case
// the caller asks the tables itself. Nothing is reported.
KeyRecord *key_record(ObjMan *objman, const char *key, size_t length);
// The digits of a key that order it among keys of the same rank: the first
// and the second run of decimal digits (saturating at INT32_MAX), 0 when absent.
void key_numbers(const char *key, int32_t *first, int32_t *second);
// The current key for an old name, or null.
const char *legacy_key(const char *old_name);
// The line with a legacy key replaced (only for lines that begin with a
// double quote), interned in the ObjMan; null on failure.
const char *rename_and_intern(ObjMan *objman, const char *line);
// The same with the lookup already made: key is the current key of the
// line's legacy name, or null for a line that keeps its key.
const char *rename_and_intern_as(ObjMan *objman, const char *line, const char *key);

// The raw tables, for the tests and the tools that list them.
extern const char *const write_order_table[WRITE_ORDER_ROWS];
extern const char *const unranked_known_keys[KNOWN_KEY_COUNT - WRITE_ORDER_ROWS];
struct LegacyName { const char *old_name; const char *key; };
extern const LegacyName legacy_name_table[LEGACY_NAME_COUNT];
