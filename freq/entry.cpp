// The text of one frequency entry: scanning its tokens, parsing it into a
// FreqEntry, writing it back, and the numeric value of a frequency token.
#include "freq/entry.h"

#include <assert.h>
#include <float.h>
#include <inttypes.h>
#include <math.h>
#include <stdarg.h>
#include <stddef.h>
#include <stdio.h>
#include <string.h>

#include "core/mem.h"
#include "core/msg.h"
#include "core/pool.h"
#include "core/scope.h"
#include "core/util.h"
#include "core/hash.h"
#include "preset/objman.h"

namespace {

// A token keeps at most this many characters (and its terminator); longer
// text is still consumed whole, so parsing goes on after it.
constexpr size_t TOKEN_SIZE = 1024;

// What freq_token_scan accepts besides digits, fraction and exponent.
enum : unsigned {
    SCAN_LETTER = 1,    // l, L, m, M, b, B, bc, bl... before the digits
    SCAN_TILDE = 2,     // ~ before, and M or B... after, the digits
    SCAN_BRACKET = 4,   // a [..] group of letters and digits in front
};

// The three token shapes of the entry language.
constexpr unsigned SHAPE_FREQUENCY = SCAN_LETTER | SCAN_TILDE | SCAN_BRACKET;
constexpr unsigned SHAPE_CONSTANT = SCAN_LETTER | SCAN_TILDE;
constexpr unsigned SHAPE_NUMBER = 0;

enum class Store {
    TEXT,           // the token as written
    NEGATED_TEXT,   // the token with '-' in front
    REAL,           // the token read with parse_real
    INTEGER,        // parse_int64, a fraction after it ignored
};

struct Attribute {
    char letter;
    bool any_case;   // w as well as W; only the offset letters differ by case
    const char *name;
    unsigned shape;
    Store store;
    const char *FreqEntry::*text;
    int64_t FreqEntry::*integer;
};

// The entry's first frequency: read like an attribute, but without a letter.
constexpr Attribute FIRST = {'\0', false, "first", SHAPE_FREQUENCY, Store::TEXT, &FreqEntry::first,
                             nullptr};

constexpr Attribute ATTRIBUTES[] = {
    {'-', false, "last", SHAPE_FREQUENCY, Store::TEXT, &FreqEntry::last, nullptr},
    {'=', false, "dwell", SHAPE_NUMBER, Store::REAL, nullptr, nullptr},
    {'W', true, "wave", SHAPE_NUMBER, Store::INTEGER, nullptr, &FreqEntry::wave},
    {'G', true, "gate", SHAPE_NUMBER, Store::INTEGER, nullptr, &FreqEntry::gate},
    {'P', true, "phase", SHAPE_NUMBER, Store::TEXT, &FreqEntry::phase, nullptr},
    {'F', true, "factor", SHAPE_NUMBER, Store::TEXT, &FreqEntry::factor, nullptr},
    {'C', true, "constant", SHAPE_CONSTANT, Store::TEXT, &FreqEntry::constant, nullptr},
    {'A', true, "amplitude", SHAPE_NUMBER, Store::TEXT, &FreqEntry::amplitude, nullptr},
    {'D', true, "duty", SHAPE_NUMBER, Store::INTEGER, nullptr, &FreqEntry::duty},
    {'O', false, "offset", SHAPE_NUMBER, Store::TEXT, &FreqEntry::offset, nullptr},
    {'o', false, "offset", SHAPE_NUMBER, Store::NEGATED_TEXT, &FreqEntry::offset, nullptr},
};

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_alnum(char c) { return ascii_isalnum(c); }
// The set is a literal: a loop the compiler unrolls, where strchr was a
// call for every letter of every new text.
bool is_one_of(char c, const char *set) {
    for (; *set; set++) {
        if (*set == c) return true;
    }
    return false;
}
char ascii_upper(char c) { return c >= 'a' && c <= 'z' ? (char)(c - 'a' + 'A') : c; }

const char *skip_digits(const char *at) {
    while (is_digit(*at)) at++;
    return at;
}

// skip_blanks, here where the compiler sees it: a new text's parse or
// check asks for it before every token.
const char *blanks_end(const char *at) {
    while (ascii_isspace(*at)) at++;
    return at;
}

// Finds one token at text (after blanks): *start is where it starts, and
// the result where it ends and parsing goes on; an empty token means
// nothing matched.
const char *freq_token_span(const char *text, unsigned options, const char **start_out) {
    const char *start = blanks_end(text);
    const char *at = start;
    *start_out = start;
    bool tilde = false;
    // A token that starts with a digit, as nearly every one does, has none
    // of the marks that may come before the digits: they are not looked for.
    if (!is_digit(*at)) {
        if ((options & SCAN_BRACKET) && *at == '[') {
            at++;
            while (is_alnum(*at) || *at == ']') at++;
        }
        if ((options & SCAN_TILDE) && *at == '~') {
            at++;
            tilde = true;
        }
        if (options & SCAN_LETTER) {
            if (is_one_of(*at, "lLmM")) {
                at++;
            } else if (is_one_of(*at, "bB")) {
                at++;
                if (is_one_of(*at, "cClL")) at++;
            }
        }
    }
    at = skip_digits(at);
    if (tilde) {
        if (*at == 'M') {
            at = skip_digits(at + 1);
        } else if (*at == 'B') {
            at++;
            if (is_one_of(*at, "cClL")) at++;
            at = skip_digits(at);
        }
    }
    if (*at == '.') at = skip_digits(at + 1);
    if (*at == 'E' || *at == 'e') {
        at++;
        if (*at == '+' || *at == '-') at++;
        at = skip_digits(at);
    }
    return at;
}

// freq_token_span, the token copied, cut to fit, into token.
const char *freq_token_scan(const char *text, unsigned options, char (&token)[TOKEN_SIZE]) {
    const char *start = nullptr;
    const char *at = freq_token_span(text, options, &start);
    size_t length = (size_t)(at - start);
    if (length > TOKEN_SIZE - 1) length = TOKEN_SIZE - 1;
    memcpy(token, start, length);
    token[length] = 0;
    return at;
}

// The whole number of 1 to 18 digits at text into *value, and where its
// digits end; null for no digit or more than 18. An extended real holds any
// such number exactly, as parse_real gives it.
const char *whole_digits(const char *text, uint64_t *value) {
    const char *at = text;
    uint64_t whole = 0;
    for (; is_digit(*at); at++) {
        if (at - text >= 18) return nullptr;
        whole = whole * 10 + static_cast<uint64_t>(*at - '0');
    }
    if (at == text) return nullptr;
    *value = whole;
    return at;
}

// parse_real of a dwell token. Nearly every dwell is a whole number of
// seconds, whose digits are read here, without parse_real's call into the C
// library's conversion (most of what a new text's parse cost).
freal dwell_value(const char *token) {
    uint64_t value = 0;
    const char *end = whole_digits(token, &value);
    if (!end || *end != '\0') return parse_real(token);
    return static_cast<freal>(value);
}

const Attribute *find_attribute(char letter) {
    for (const Attribute &attribute : ATTRIBUTES) {
        if (attribute.letter == letter) return &attribute;
        if (attribute.any_case && attribute.letter == ascii_upper(letter)) return &attribute;
    }
    return nullptr;
}

// What a parse without a pool gives a text attribute: the parse only
// checks the text and finds its dwell, and its entry is not kept.
const char UNKEPT[] = "";

const char *intern(StringPool *pool, const char *text, MessageArea *area) {
    if (!pool) return UNKEPT;
    const char *pooled = pool_intern(pool, text);
    if (!pooled) msg_out_of_memory(area);
    return pooled;
}

// Reads the value of one attribute at text (just after its letter) into the
// entry. A text is pooled, or copied into own (own_size bytes) when given.
// Returns where parsing goes on, or null after a message.
const char *parse_value(FreqEntry *entry, const Attribute &attribute, const char *text,
                        const char *whole, StringPool *pool, MessageArea *area,
                        char *own = nullptr, size_t own_size = 0) {
    if (attribute.store == Store::INTEGER) {
        const char *end = text;
        int64_t value = parse_int64(text, &end);
        if (value == INT64_MIN) {
            msg_printf(area, "Invalid %s in %s", attribute.name, whole);
            return nullptr;
        }
        if (*end == '.') end = skip_digits(end + 1);
        entry->*attribute.integer = value;
        return end;
    }

    char token[TOKEN_SIZE];
    const char *end = freq_token_scan(text, attribute.shape, token);
    if (!token[0]) {
        msg_printf(area, "Invalid field \"%s\" \"%s\" in \"%s\"", attribute.name, token, whole);
        return nullptr;
    }
    switch (attribute.store) {
    case Store::REAL:
        entry->dwell = dwell_value(token);
        return end;
    case Store::NEGATED_TEXT: {
        if (!pool) {
            entry->*attribute.text = UNKEPT;
            break;
        }
        char negated[TOKEN_SIZE + 1];
        snprintf(negated, sizeof negated, "-%s", token);
        entry->*attribute.text = intern(pool, negated, area);
        break;
    }
    default:
        if (own) {
            // The token is part of the text, which fits the room.
            size_t length = strlen(token);
            if (length >= own_size) length = own_size - 1;
            memcpy(own, token, length);
            own[length] = '\0';
            entry->*attribute.text = own;
        } else {
            entry->*attribute.text = intern(pool, token, area);
        }
        break;
    }
    return entry->*attribute.text ? end : nullptr;
}

// Formats into the room between at and end, cutting the text to fit; the
// text stays terminated. Returns the new terminator position. Without any
// room (at == end) nothing is written.
char *append(char *at, char *end, const char *format, ...) FP_PRINTF(3, 4);
char *append(char *at, char *end, const char *format, ...) {
    if (at >= end) return at;
    size_t room = (size_t)(end - at);
    va_list args;
    va_start(args, format);
    int n = vsnprintf(at, room, format, args);
    va_end(args);
    if (n < 0) {
        *at = 0;
        return at;
    }
    return at + ((size_t)n < room ? (size_t)n : room - 1);
}

}  // namespace

// ceil(dwell / 180) in double precision, held as a 32-bit count: beyond its
// range it saturates, and a NaN dwell gives 0 units.
int32_t freq_units180(freal dwell) {
    return sat_int32(ceil(sat_double(dwell) / 180.0));
}

namespace {

// Room after an entry for the text of its first frequency, in an entry of
// the short index (whose texts are at most ENTRY_SHORT_TEXT bytes).
const size_t OWN_FIRST_SIZE = ENTRY_SHORT_TEXT + 1;

// What a zeroed entry holds before its text is read: the dwell it is given
// and no integer attribute.
void entry_defaults(FreqEntry *entry, freal default_dwell, MessageArea *area) {
    entry->dwell = default_dwell;
    entry->wave = INT64_MIN;
    entry->gate = INT64_MIN;
    entry->duty = INT64_MIN;
    entry->messages = area;
}

// Fills a zeroed entry from text, the first frequency's text copied into own
// (own_size bytes) when own is given, else pooled; 0 after a message.
int parse_fields(FreqEntry *entry, const char *text, freal default_dwell, StringPool *pool, MessageArea *area,
                 char *own, size_t own_size) {
    entry_defaults(entry, default_dwell, area);

    const char *at = parse_value(entry, FIRST, text, text, pool, area, own, own_size);
    if (!at) return 0;
    for (;;) {
        at = blanks_end(at);
        if (!*at) break;
        const Attribute *attribute = find_attribute(*at);
        if (!attribute) {
            msg_printf(area, "invalid attribute '%c' in \"%s\"\n", *at, text);
            return 0;
        }
        at = parse_value(entry, *attribute, at + 1, text, pool, area);
        if (!at) return 0;
    }
    return 1;
}

}  // namespace

int freq_entry_check(const char *text, int64_t *dwell) {
    *dwell = -1;
    const char *start = nullptr;
    const char *at = freq_token_span(text, SHAPE_FREQUENCY, &start);
    if (at == start) return 0;
    for (;;) {
        at = blanks_end(at);
        if (!*at) return 1;
        const Attribute *attribute = find_attribute(*at);
        if (!attribute) return 0;
        if (attribute->store == Store::INTEGER) {
            // parse_int64 of 1 to 18 digits, which no conversion clamps.
            uint64_t value = 0;
            const char *end = whole_digits(blanks_end(at + 1), &value);
            if (!end) return 0;
            at = *end == '.' ? skip_digits(end + 1) : end;
            continue;
        }
        at = freq_token_span(at + 1, attribute->shape, &start);
        if (at == start) return 0;
        if (attribute->store == Store::REAL) {
            // dwell_value of a token of whole digits.
            uint64_t value = 0;
            const char *end = whole_digits(start, &value);
            if (end != at) return 0;
            *dwell = static_cast<int64_t>(value);
        }
    }
}

namespace {

// parse_fields of a text that is a frequency of digits with an optional
// fraction and, optionally, '=' and a dwell of at most 18 digits ("451.0",
// "451.0=120"), the shape of nearly every text of a long program, read in
// one pass: the general parser makes the same entry of it (the first
// frequency as written, the dwell's digits as dwell_value reads them)
// through its token scans and their buffers. 0, with nothing written, for
// any other text, left to parse_fields; own_size holds the whole text.
int parse_plain(FreqEntry *entry, const char *text, freal default_dwell, MessageArea *area, char *own,
                size_t own_size) {
    const char *at = skip_digits(text);
    if (at == text) return 0;
    if (*at == '.') at = skip_digits(at + 1);
    size_t first = static_cast<size_t>(at - text);
    freal dwell = default_dwell;
    if (*at == '=') {
        uint64_t value = 0;
        at = whole_digits(at + 1, &value);
        if (!at) return 0;
        dwell = static_cast<freal>(value);
    }
    if (*at != '\0' || first >= own_size) return 0;
    memcpy(own, text, first);
    own[first] = '\0';
    entry_defaults(entry, dwell, area);
    entry->first = own;
    return 1;
}

// An entry of the short index, whose text is at most ENTRY_SHORT_TEXT
// bytes, and so is that of its first frequency: that text is kept in
// OWN_FIRST_SIZE bytes after the entry instead of the pool. A long program
// parses tens of thousands of texts; pooling each first frequency (the
// pool's index growing again and again) was a third of what their parse
// cost, and an allocation of its own for each entry most of the rest: the
// index keeps its entries side by side in blocks of its own.
struct ShortEntry {
    FreqEntry entry;
    char own[OWN_FIRST_SIZE];
};

// What a parse of a short entry starts from: a zeroed entry (its own text
// is written by the parse). Its fields one by one rather than a block
// cleared: a cleared block of this size is a string instruction, with a
// start-up cost paid for every new text of a long program.
void clear_place(ShortEntry *place) {
    FreqEntry &entry = place->entry;
    entry.first = entry.last = nullptr;
    entry.phase = entry.factor = entry.constant = entry.amplitude = entry.offset = nullptr;
    entry.line_start = 0;
    // The rest is set by entry_defaults, before anything else of the parse.
}

// Parses text into *parsed (cleared by clear_place); 0 after a message.
int parse_short_entry(const char *text, freal default_dwell, StringPool *pool, MessageArea *area,
                      ShortEntry *parsed) {
    return parse_plain(&parsed->entry, text, default_dwell, area, parsed->own, OWN_FIRST_SIZE) ||
           parse_fields(&parsed->entry, text, default_dwell, pool, area, parsed->own, OWN_FIRST_SIZE);
}

}  // namespace

FreqEntry *freq_entry_parse(const char *text, freal default_dwell, StringPool *pool,
                            MessageArea *area) {
    if (!text) text = "";
    FreqEntry *entry = (FreqEntry *)safe_calloc(1, sizeof *entry);
    if (!entry) {
        msg_out_of_memory(area);
        return nullptr;
    }
    if (!parse_fields(entry, text, default_dwell, pool, area, nullptr, 0)) {
        safe_free(entry);
        return nullptr;
    }
    return entry;
}

char *freq_entry_format(const FreqEntry *entry, char *buffer, char *end, int force_dwell,
                        freal multiplier) {
    char *at = append(buffer, end, "%s", entry->first);
    if (entry->last) at = append(at, end, "-%s", entry->last);
    // NaN compares unequal to everything, so a NaN dwell or multiplier is
    // written (as 0, the saturating conversion's value for NaN).
    if (force_dwell || entry->dwell != 180 || multiplier != 0) {
        int64_t t = sat_int64(entry->dwell);
        if (multiplier != 0) t = sat_round_int64((freal)t * multiplier);
        at = append(at, end, "=%jd", (intmax_t)t);
    }
    if (entry->wave != INT64_MIN) at = append(at, end, " W%jd", (intmax_t)entry->wave);
    if (entry->gate != INT64_MIN) at = append(at, end, " G%jd", (intmax_t)entry->gate);
    if (entry->phase) at = append(at, end, " P%s", entry->phase);
    if (entry->amplitude) at = append(at, end, " A%s", entry->amplitude);
    if (entry->duty != INT64_MIN) at = append(at, end, " D%jd", (intmax_t)entry->duty);
    if (entry->offset) {
        if (entry->offset[0] == '-') at = append(at, end, " o%s", entry->offset + 1);
        else at = append(at, end, " O%s", entry->offset);
    }
    if (entry->factor) at = append(at, end, " F%s", entry->factor);
    if (entry->constant) at = append(at, end, " C%s", entry->constant);
    return at;
}

// The unit count n saturates at INT32_MAX, so the repeats stop at the end of
// the buffer rather than after n - 1 of them: a repeat is written only when
// it fits whole, and once one does not, the result is the number of pieces
// the buffer actually holds (the entry plus the whole repeats) instead of n.
// Any dwell of 0 or less gives no units (ceil(dwell / 180) is 0 or below,
// and NaN counts 0): "weird stuff", nothing written, the dwell left as it was.
int32_t freq_entry_format_split180(FreqEntry *entry, char *buffer, char *end, char *second,
                                   int32_t second_size) {
    int32_t n = 1;
    if (entry->dwell != 180) {
        n = freq_units180(entry->dwell);
        if (n < 1) {
            msg_printf(entry->messages, "weird stuff");
            return 0;
        }
        entry->dwell = 180;
    }

    char *at = freq_entry_format(entry, buffer, end, 0, 0);
    if (second && second_size > 0)
        snprintf(second, (size_t)second_size, "%.*s", (int)(at - buffer), buffer);

    size_t piece = strlen(entry->first) + 1;   // ",%s"
    for (int32_t written = 1; written < n; written++) {
        if (at >= end || (size_t)(end - at) <= piece) return written;
        at = append(at, end, ",%s", entry->first);
    }
    return n;
}

int freq_entry_is_sweep(const FreqEntry *entry) { return entry->last != nullptr; }

void freq_entry_free(FreqEntry *entry) { safe_free(entry); }

static void free_cached_entry(void *entry) { freq_entry_free(static_cast<FreqEntry *>(entry)); }

namespace {

// Entry texts of at most 20 bytes, nearly every text of a long program, are
// kept in an index by their bytes instead of the pool-keyed table: a slot
// holds the text itself, zero padded (a text holds no zero byte, so the
// padding tells lengths apart, and a slot whose first word is zero is
// empty), and a lookup reads that one slot, where the table reads its slot
// and then the pooled text; a new text costs no pooled copy and no second
// table. The index owns the entries filed in it. Texts are never dropped
// while the ObjMan lives, so a text keeps its entry.
//
// A slot is what decides a text's entry: its text and its dwell (the first
// parse of a text decides both, the dwell from the default it was given
// when the text has none of its own). The entry itself, 144 bytes of
// pointers and fields, is made only when a caller asks for it: a run time
// needs the dwells alone, and on a program of many distinct texts the
// entries were most of its time and nearly all its memory. An entry made
// later is the text parsed again with the slot's dwell as its default, the
// very entry the first parse made: parsing depends on nothing else. A
// dwell the slot cannot hold has its entry made at once. A slot is 24 bytes:
// on a program of 700,000 distinct texts its table is 24 MiB of fresh
// memory, and clearing fresh memory is much of what such a run time costs.
enum { SHORT_TEXT = ENTRY_SHORT_TEXT, SHORT_FIRST_SLOTS = 1024 };

struct ShortSlot {
    uint64_t word[2];
    uint32_t tail;   // the text's third word, which holds no more than 32 bits
    // While the entry is not made: its dwell, a whole number of seconds
    // below 2^31 (entry_whole_dwell): a run time sums the dwells of a long
    // program as its texts are looked up, from the slot each lookup reads
    // anyway, instead of reading every entry again, spread over the memory.
    // Once made: -1 - its place among the index's entries, and its dwell is
    // the entry's. The first parse of a text decides its entry, whose dwell
    // nothing changes afterwards.
    int32_t state;
};
static_assert(sizeof(ShortSlot) == 24, "a slot is two words, a third's low half and its state");

bool slot_made(const ShortSlot *slot) { return slot->state < 0; }
uint32_t slot_place(const ShortSlot *slot) { return static_cast<uint32_t>(-1 - slot->state); }
int32_t made_state(uint32_t place) { return -1 - static_cast<int32_t>(place); }

// The index's entries lie in blocks of ENTRY_BLOCK, in the order they were
// made, so that a slot names its entry by a number, and a slot is as small
// as the text it holds allows.
enum { ENTRY_BLOCK_SHIFT = 8, ENTRY_BLOCK = 1 << ENTRY_BLOCK_SHIFT };

struct ShortIndex {
    ShortSlot *slots;
    uint32_t mask;      // slots - 1, a power of two less one
    uint32_t count;     // texts filed
    uint32_t entries;   // entries made
    // Every short text is here, unless the index could not grow once: from
    // then on new ones go to the table, where a text missing here is looked
    // for as well.
    int partial;
    ShortEntry **blocks;
    uint32_t blocks_held, blocks_room;
};

// Gives back the index's slots: every table of them, the first too, comes
// from safe_calloc_large.
void free_slots(ShortIndex *index) {
    safe_free_large(index->slots, static_cast<size_t>(index->mask) + 1, sizeof(ShortSlot));
}

ShortEntry *short_entry_at(const ShortIndex *index, uint32_t place) {
    return &index->blocks[place >> ENTRY_BLOCK_SHIFT][place & (ENTRY_BLOCK - 1)];
}

FreqEntry *entry_at(const ShortIndex *index, uint32_t place) { return &short_entry_at(index, place)->entry; }

// The words of a text of at most 24 bytes. On a little-endian machine they
// are read straight from the text, its tail by a load that ends with the
// text shifted down: gathering the bytes in a buffer first made every load
// wait for the stores before it.
void short_words(const char *text, size_t length, uint64_t word[ENTRY_SHORT_WORDS]) {
    static_assert(ENTRY_SHORT_WORDS == 3, "the words are read one by one");
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    if (length >= 8) {
        // The whole words, then the tail, shifted down, in the next one.
        size_t whole = length >= 16 ? 2 : 1, rest = length - 8 * whole;
        word[0] = load_word(text);
        word[1] = whole == 2 ? load_word(text + 8) : 0;
        word[2] = 0;
        if (rest) word[whole] = load_word(text + length - 8) >> ((8 - rest) * 8);
        return;
    }
    if (length >= 4) {
        uint32_t head, tail;
        memcpy(&head, text, 4);
        memcpy(&tail, text + length - 4, 4);
        size_t rest = length - 4;
        word[0] = head | (rest ? static_cast<uint64_t>(tail >> ((4 - rest) * 8)) << 32 : 0);
        word[1] = 0;
        word[2] = 0;
        return;
    }
#endif
    char bytes[8 * ENTRY_SHORT_WORDS] = {};
    memcpy(bytes, text, length);
    for (int i = 0; i < ENTRY_SHORT_WORDS; i++) memcpy(&word[i], bytes + 8 * i, 8);
}

uint32_t short_hash(const uint64_t word[ENTRY_SHORT_WORDS]) {
    uint64_t h = word[0] * 0x9e3779b97f4a7c15ull ^ (word[1] + 0x632be59bd9b4e019ull) * 0xc2b2ae3d27d4eb4full ^
                 (word[2] + 0x165667b19e3779f9ull) * 0x94d049bb133111ebull;
    h ^= h >> 31;
    h *= 0xbf58476d1ce4e5b9ull;
    h ^= h >> 32;
    return static_cast<uint32_t>(h);
}

bool slot_filled(const ShortSlot *slot) { return slot->word[0] != 0; }

// The slot of the words, or the empty slot where they would go. The words of
// the empty text (which never parses, so is never filed) stop at an empty
// slot as well.
ShortSlot *short_probe(const ShortIndex *index, const uint64_t word[ENTRY_SHORT_WORDS], uint32_t hash) {
    for (uint32_t i = hash & index->mask;; i = (i + 1) & index->mask) {
        ShortSlot *slot = &index->slots[i];
        if (!slot_filled(slot) ||
            (slot->word[0] == word[0] && slot->word[1] == word[1] && slot->tail == word[2]))
            return slot;
    }
}

void short_index_free(void *index) {
    if (!index) return;
    ShortIndex *short_index = static_cast<ShortIndex *>(index);
    for (uint32_t i = 0; i < short_index->blocks_held; i++) safe_free(short_index->blocks[i]);
    safe_free(short_index->blocks);
    free_slots(short_index);
    safe_free(index);
}

// The index, made on the first entry asked for, so that no short text is in
// the table before it; made once (its free hook says it was tried): without
// it every text goes to the table.
ShortIndex *short_index_of(ObjMan *objman) {
    if (objman->entry_index_free) return static_cast<ShortIndex *>(objman->entry_index);
    objman->entry_index_free = short_index_free;
    ShortIndex *index = static_cast<ShortIndex *>(safe_calloc(1, sizeof *index));
    if (!index) return nullptr;
    index->slots = static_cast<ShortSlot *>(safe_calloc_large(SHORT_FIRST_SLOTS, sizeof(ShortSlot)));
    if (!index->slots) {
        safe_free(index);
        return nullptr;
    }
    index->mask = SHORT_FIRST_SLOTS - 1;
    objman->entry_index = index;
    return index;
}

// Slots for `slots` of them (a power of two) with every text moved over; 0
// when there is no memory for them, the index as it was.
int short_resize(ShortIndex *index, uint32_t slots) {
    // A program of many distinct texts fills tens of megabytes of slots in
    // random order: large pages, where the system has them, spare a page
    // fault every 4 KiB.
    ShortSlot *grown = static_cast<ShortSlot *>(safe_calloc_large(slots, sizeof(ShortSlot)));
    if (!grown) return 0;
    ShortIndex bigger = *index;
    bigger.slots = grown;
    bigger.mask = slots - 1;
    // Each text's new slot is asked of the memory a few texts ahead of its
    // move: the new table is larger than any cache.
    enum { AHEAD = 8 };
    auto words = [](const ShortSlot &slot, uint64_t word[ENTRY_SHORT_WORDS]) {
        word[0] = slot.word[0];
        word[1] = slot.word[1];
        word[2] = slot.tail;
    };
    for (uint32_t i = 0; i <= index->mask; i++) {
        uint64_t word[ENTRY_SHORT_WORDS];
#if defined(__GNUC__) || defined(__clang__)
        if (i + AHEAD <= index->mask && slot_filled(&index->slots[i + AHEAD])) {
            words(index->slots[i + AHEAD], word);
            __builtin_prefetch(&grown[short_hash(word) & bigger.mask], 1);
        }
#endif
        const ShortSlot &old = index->slots[i];
        if (!slot_filled(&old)) continue;
        words(old, word);
        *short_probe(&bigger, word, short_hash(word)) = old;
    }
    free_slots(index);
    *index = bigger;
    return 1;
}

// Whether the index of slots holds count texts without growing.
bool short_holds(uint64_t slots, uint64_t count) { return count * 4 <= slots * (slots <= (1u << 16) ? 2 : 3); }

// The number of slots the index grows to from slots, the next step.
uint64_t short_next_size(uint64_t slots) { return slots * (slots >= (1u << 16) ? 4 : 2); }

// Room for one more text; 0 when the index cannot grow, and it is partial
// from then on. Up to 65,536 slots (1.5 MiB) the index grows at half load,
// from then on at three quarters:
// - a program of tens of thousands of distinct texts (the usual one) looks
//   up every entry in a table of a few megabytes, where each probe it
//   spares is a read that waits; at half load the bench's own program's
//   run time took a sixth less;
// - at half load the slots of a program of hundreds of thousands of
//   texts were a third of its run time's memory, and the probes it saved
//   cost less than clearing the larger table.
// From 65,536 slots on it grows four times over: each table is new memory
// to clear and fill, and doubling made tables that were only passed
// through as large, together, as the last one.
int short_room(ShortIndex *index) {
    if (index->partial) return 0;
    uint64_t slots = static_cast<uint64_t>(index->mask) + 1;
    if (short_holds(slots, static_cast<uint64_t>(index->count) + 1)) return 1;
    if (index->mask >= (UINT32_MAX >> 3) || !short_resize(index, static_cast<uint32_t>(short_next_size(slots)))) {
        index->partial = 1;
        return 0;
    }
    return 1;
}

// The place of the next entry made, in a block of its own when the last one
// is full; null when there is no memory for a block.
ShortEntry *short_next_place(ShortIndex *index) {
    if (index->entries == index->blocks_held * static_cast<uint32_t>(ENTRY_BLOCK)) {
        if (index->blocks_held == index->blocks_room) {
            uint32_t room = index->blocks_room ? index->blocks_room * 2 : 8;
            ShortEntry **grown = index->blocks_room < (UINT32_MAX >> 10)
                                     ? static_cast<ShortEntry **>(safe_realloc(index->blocks, room * sizeof *grown))
                                     : nullptr;
            if (!grown) return nullptr;
            index->blocks = grown;
            index->blocks_room = room;
        }
        ShortEntry *block = static_cast<ShortEntry *>(safe_malloc(ENTRY_BLOCK * sizeof(ShortEntry)));
        if (!block) return nullptr;
        index->blocks[index->blocks_held++] = block;
    }
    return short_entry_at(index, index->entries);
}

}  // namespace

void entry_short_words(const char *text, size_t length, uint64_t word[ENTRY_SHORT_WORDS]) { short_words(text, length, word); }

void objman_entries_reserve(ObjMan *objman, uint32_t texts) {
    // What the first table holds needs no reserving (and a short program
    // makes no index before its first text).
    if (short_holds(SHORT_FIRST_SLOTS, texts)) return;
    ShortIndex *index = short_index_of(objman);
    if (!index || index->partial) return;
    uint64_t slots = static_cast<uint64_t>(index->mask) + 1, size = slots;
    uint64_t need = static_cast<uint64_t>(index->count) + texts;
    while (!short_holds(size, need) && size <= (UINT32_MAX >> 3)) size = short_next_size(size);
    // Only a hint: without the memory the index grows text by text as ever.
    if (size > slots && short_holds(size, need)) short_resize(index, static_cast<uint32_t>(size));
}

void objman_entries_prefetch(ObjMan *objman, EntryPiece *pieces, int32_t count) {
    const ShortIndex *index = static_cast<const ShortIndex *>(objman->entry_index);
    for (int32_t k = 0; k < count; k++) {
        EntryPiece &piece = pieces[k];
        if (piece.length <= SHORT_TEXT) {
            piece.hash = short_hash(piece.word);
#if defined(__GNUC__) || defined(__clang__)
            // The slot's line and the next: a probe that goes on (a new
            // text's goes on to an empty slot, most often two or three
            // slots on) reads into it, and that read, not asked for, was
            // nearly half of what the lookups of a program of many new
            // texts waited for.
            if (index) {
                const char *slot = reinterpret_cast<const char *>(&index->slots[piece.hash & index->mask]);
                __builtin_prefetch(slot);
                __builtin_prefetch(slot + 64);
            }
#endif
        } else {
            piece.hash = hash_of_n(objman->entries, piece.text, piece.length);
            hash_prefetch(objman->entries, piece.hash);
        }
    }
}

void objman_entries_cached(ObjMan *objman, EntryPiece *pieces, int32_t count) {
    const ShortIndex *index = static_cast<const ShortIndex *>(objman->entry_index);
    for (int32_t k = 0; k < count; k++) {
        EntryPiece &piece = pieces[k];
        HashSlot *cached;
        if (piece.length <= SHORT_TEXT) {
            if (index) {
                const ShortSlot *slot = short_probe(index, piece.word, piece.hash);
                if (slot_filled(slot)) {
                    // The slot's dwell stands for its entry's, which a run
                    // time then does not make; a made entry has its own.
                    piece.whole = slot_made(slot) ? -1 : slot->state;
                    piece.entry = slot_made(slot) ? entry_at(index, slot_place(slot)) : nullptr;
                    piece.known = 1;
                    continue;
                }
                piece.entry = nullptr;
                piece.whole = -1;
                piece.known = 0;
                if (!index->partial) continue;
            }
            cached = hash_find_n(objman->entries, piece.text, piece.length,
                                 hash_of_n(objman->entries, piece.text, piece.length));
        } else {
            cached = hash_find_n(objman->entries, piece.text, piece.length, piece.hash);
        }
        piece.entry = cached ? reinterpret_cast<FreqEntry *>(cached->value) : nullptr;
        piece.whole = -1;
        piece.known = piece.entry != nullptr;
    }
}

namespace {

// The entry a filled slot decides, made now when it was not made yet (its
// text, terminated, parsed again with the slot's dwell as the default: the
// entry the first parse made); null after a message.
FreqEntry *short_made(ObjMan *objman, ShortIndex *index, ShortSlot *slot, const char *text) {
    if (slot_made(slot)) return entry_at(index, slot_place(slot));
    ShortEntry *place = short_next_place(index);
    if (!place) {
        msg_out_of_memory(objman->messages);
        return nullptr;
    }
    clear_place(place);
    // The text parsed before; only the pool can fail it now.
    if (!parse_short_entry(text, static_cast<freal>(slot->state), objman->pool, objman->messages, place))
        return nullptr;
    assert(entry_whole_dwell(&place->entry) == slot->state);
    slot->state = made_state(index->entries++);
    return &place->entry;
}

// The entry of a short text (its words and their hash as short_words and
// short_hash give them) from the index, or newly parsed and filed there
// (default_whole is whole_dwell(default_value)).
// With want set, *entry is the text's entry, made when it was not; else
// *entry is the entry only when the slot holds no whole dwell, and *whole
// the slot's dwell (-1 when it has none). 0 when the index takes no more
// texts, and the text is the table's; else 1, with *entry and *whole null
// and -1 after a message.
int short_entry(ObjMan *objman, ShortIndex *index, const char *text, const uint64_t word[ENTRY_SHORT_WORDS], uint32_t hash,
                const freal &default_value, int32_t default_whole, int want, FreqEntry **entry, int32_t *whole) {
    *entry = nullptr;
    *whole = -1;
    ShortSlot *found = short_probe(index, word, hash);
    if (slot_filled(found)) {
        if (want) {
            *entry = short_made(objman, index, found, text);
        } else if (slot_made(found)) {
            *entry = entry_at(index, slot_place(found));
        } else {
            *whole = found->state;
        }
        return 1;
    }
    // Not there, so new, unless the index stopped taking texts. The empty
    // slot found is where it goes unless the index grows for it.
    const ShortSlot *slots = index->slots;
    if (index->partial || !short_room(index)) return 0;
    auto file = [&](int32_t state) {
        index->count++;
        ShortSlot *slot = index->slots == slots ? found : short_probe(index, word, hash);
        *slot = {{word[0], word[1]}, static_cast<uint32_t>(word[2]), state};
    };
    if (!want) {
        // A text that surely parses (freq_entry_check) has its own dwell or
        // the one it is given: it is filed with that dwell, unparsed, where
        // every new text of a long program was parsed into a place only
        // for its dwell to be read back from it.
        int64_t own = -1;
        if (freq_entry_check(text, &own)) {
            int32_t seconds = own < 0 ? default_whole : own <= INT32_MAX ? static_cast<int32_t>(own) : -1;
            if (seconds >= 0) {
                file(seconds);
                *whole = seconds;
                return 1;
            }
        }
    }
    // Parsed where its entry would go, the next free place: a text that
    // does not parse takes no place, nor an entry that is not wanted (its
    // place is written over by the next one).
    ShortEntry *place = short_next_place(index);
    if (!place) {
        index->partial = 1;
        return 0;
    }
    clear_place(place);
    // An entry that is not wanted is parsed without the pool, its texts
    // not kept: only whether it parses and its dwell are.
    if (!parse_short_entry(text, default_value, want ? objman->pool : nullptr, objman->messages, place)) return 1;
    int32_t seconds = entry_whole_dwell(&place->entry);
    int32_t state = seconds;
    if (want || seconds < 0) {
        // Kept after all, with its texts: parsed again, the same way.
        if (!want) {
            clear_place(place);
            if (!parse_short_entry(text, default_value, objman->pool, objman->messages, place)) return 1;
        }
        state = made_state(index->entries++);
        *entry = &place->entry;
        seconds = -1;
    }
    file(state);
    *whole = seconds;
    return 1;
}

// The entry of a text of the table, found or newly parsed and filed; null
// after a message.
FreqEntry *table_entry(ObjMan *objman, const char *text, size_t length, freal default_value) {
    // One hash and one probe find the entry or the slot it will take; the
    // parse below touches the pool, never this table.
    uint32_t hash = 0;
    HashSlot *slot = hash_slot_n(objman->entries, text, length, &hash);
    if (slot && slot->key) return reinterpret_cast<FreqEntry *>(slot->value);
    if (!slot) {
        msg_out_of_memory(objman->messages);
        return nullptr;
    }
    const char *pooled = pool_intern_n(objman->pool, text, length);
    if (!pooled) {
        msg_out_of_memory(objman->messages);
        return nullptr;
    }
    FreqEntry *entry = freq_entry_parse(pooled, default_value, objman->pool, objman->messages);
    if (!entry) return nullptr;
    objman->entry_free = free_cached_entry;
    hash_slot_fill(objman->entries, slot, pooled, entry, hash);
    return entry;
}

}  // namespace

FreqEntry *objman_entry(ObjMan *objman, const char *text, freal default_value) {
    if (!objman || !text) return nullptr;
    // The first parse of a text decides its entry for the whole document;
    // the default is deliberately not part of the cache key.
    size_t length = strlen(text);
    ShortIndex *index = short_index_of(objman);
    if (index && length <= SHORT_TEXT) {
        uint64_t word[ENTRY_SHORT_WORDS];
        short_words(text, length, word);
        FreqEntry *entry;
        int32_t whole;
        if (short_entry(objman, index, text, word, short_hash(word), default_value, whole_dwell(default_value), 1, &entry,
                        &whole))
            return entry;
    }
    return table_entry(objman, text, length, default_value);
}

FreqEntry *objman_piece_entry(ObjMan *objman, const EntryPiece &piece, freal default_value) {
    ShortIndex *index = short_index_of(objman);
    // The hash objman_entries_prefetch gave the piece is the index's for a
    // short text only.
    if (index && piece.length <= SHORT_TEXT) {
        FreqEntry *entry;
        int32_t whole;
        if (short_entry(objman, index, piece.text, piece.word, piece.hash, default_value, whole_dwell(default_value), 1,
                        &entry, &whole))
            return entry;
    }
    return table_entry(objman, piece.text, piece.length, default_value);
}

int objman_piece_decide(ObjMan *objman, EntryPiece &piece, const freal &default_value, int32_t default_whole) {
    assert(default_whole == whole_dwell(default_value));
    ShortIndex *index = short_index_of(objman);
    if (index && piece.length <= SHORT_TEXT &&
        short_entry(objman, index, piece.text, piece.word, piece.hash, default_value, default_whole, 0, &piece.entry,
                    &piece.whole)) {
        piece.known = piece.entry || piece.whole >= 0;
        return piece.known;
    }
    piece.entry = table_entry(objman, piece.text, piece.length, default_value);
    piece.whole = piece.entry ? entry_whole_dwell(piece.entry) : -1;
    piece.known = piece.entry != nullptr;
    return piece.known;
}

namespace {

const uint64_t ONES = 0x0101010101010101ull;

// The high bit of every byte of w that is not a digit (a zero byte of the
// padding is none either).
uint64_t nondigit_bytes(uint64_t w) {
    uint64_t x = w ^ (ONES * '0');
    // A byte of x below 10 is a digit: with its own high bit cleared, adding
    // 0x76 sets that bit for any other, and carries into no other byte.
    return (((x & (ONES * 0x7f)) + ONES * 0x76) | x) & (ONES << 7);
}

// What freq_entry_check decides of a short text (its words, as EntryPiece
// keeps them) that is digits, with one '.' among or after them or none,
// and optionally '=' and a dwell of 1 to 18 digits ("451.0", "451.0=120",
// "7=30"): nearly every new text of a long program, read from its words
// without the token scans. 1 with its dwell in *dwell (-1 for none), as
// freq_entry_check gives them for such a text; 0 for any other text, which
// freq_entry_check is asked about.
int plain_text_dwell(const uint64_t word[ENTRY_SHORT_WORDS], size_t length, int64_t *dwell) {
#if !defined(__BYTE_ORDER__) || __BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__
    (void)word;
    (void)length;
    (void)dwell;
    return 0;   // the words hold the bytes in another order
#else
    if (length == 0) return 0;   // no frequency
    size_t at[2] = {0, 0};
    int found = 0;
    for (size_t i = 0; i < ENTRY_SHORT_WORDS && length > 8 * i; i++) {
        size_t n = length - 8 * i < 8 ? length - 8 * i : 8;
        uint64_t bits = nondigit_bytes(word[i]) & (n == 8 ? ~0ull : (1ull << (8 * n)) - 1);
        for (; bits; bits &= bits - 1) {
            if (found == 2) return 0;
            at[found++] = 8 * i + (static_cast<size_t>(__builtin_ctzll(bits)) >> 3);
        }
    }
    auto byte = [word](size_t k) { return static_cast<char>(word[k >> 3] >> (8 * (k & 7))); };
    *dwell = -1;
    if (found == 0) return 1;
    if (at[0] == 0) return 0;   // the frequency starts with its digits
    size_t equals = byte(at[0]) == '.' ? (found == 2 ? at[1] : length) : at[0];
    if (found == 2 && byte(at[0]) != '.') return 0;
    if (equals == length) return 1;
    if (byte(equals) != '=' || equals + 1 == length || length - equals - 1 > 18) return 0;
    int64_t seconds = 0;
    for (size_t k = equals + 1; k < length; k++) seconds = seconds * 10 + (byte(k) - '0');
    *dwell = seconds;
    return 1;
#endif
}

// The dwell a new short text surely takes, as short_entry would file it
// unparsed; -1 when only a parse can tell.
int32_t surely_filed_dwell(const EntryPiece &piece, const DwellCarry &carry) {
    int64_t own = -1;
    if (!plain_text_dwell(piece.word, piece.length, &own) && !freq_entry_check(piece.text, &own)) return -1;
    if (own < 0) return carry.next_whole();
    return own <= INT32_MAX ? static_cast<int32_t>(own) : -1;
}

}  // namespace

int entry_words_dwell(const char *text, size_t length, int64_t *dwell) {
    *dwell = -1;
    if (length > SHORT_TEXT) return 0;
    uint64_t word[ENTRY_SHORT_WORDS];
    short_words(text, length, word);
    return plain_text_dwell(word, length, dwell);
}

int objman_entries_decide(ObjMan *objman, EntryPiece *pieces, int32_t count, DwellCarry *carry) {
    ShortIndex *const index = short_index_of(objman);
    // Whether short texts are the index's: read again only after a text was
    // decided the general way, which alone can make the index partial.
    bool indexed = index && !index->partial;
    for (int32_t k = 0; k < count; k++) {
        EntryPiece &piece = pieces[k];
        if (indexed && piece.length <= SHORT_TEXT) {
            ShortSlot *slot = short_probe(index, piece.word, piece.hash);
            if (slot_filled(slot)) {
                // As objman_entries_cached reads a slot.
                int32_t state = slot->state;
                piece.whole = state < 0 ? -1 : state;
                piece.entry = state < 0 ? entry_at(index, slot_place(slot)) : nullptr;
                piece.known = 1;
                carry->take(piece);
                continue;
            }
            // New: filed where the lookup stopped, when that slot stays the
            // text's (the index need not grow for it).
            int32_t seconds = surely_filed_dwell(piece, *carry);
            if (seconds >= 0 && short_holds(static_cast<uint64_t>(index->mask) + 1, static_cast<uint64_t>(index->count) + 1)) {
                index->count++;
                *slot = {{piece.word[0], piece.word[1]}, static_cast<uint32_t>(piece.word[2]), seconds};
                piece.whole = seconds;
                piece.entry = nullptr;
                piece.known = 1;
                carry->take(piece);
                continue;
            }
        }
        // Any other text the way a single one is decided, from the dwell
        // carried to it.
        carry->settle();
        if (!objman_piece_decide(objman, piece, *carry->dwell, carry->whole)) return 0;
        carry->take(piece);
        indexed = index && !index->partial;
    }
    return 1;
}

freal freq_value(const char *token) {
    if (token[0] != 'l' && token[0] != 'L') return parse_real(token);
    // A wavelength in nanometres; the frequency of light of that wavelength.
    freal metres = parse_real(token + 1) * 1e-9L;
    if (metres == 0) return copysignl(HUGE_VALL, metres);
    return roundl(299792458.0L / metres);
}

FreqEntry *freq_entry_clone(const FreqEntry *entry) {
    FreqEntry *copy = (FreqEntry *)safe_malloc(sizeof *copy);
    if (!copy) {
        msg_out_of_memory(entry->messages);
        return nullptr;
    }
    *copy = *entry;
    return copy;
}

void freq_entry_set_wave(FreqEntry *entry, int32_t wave) {
    entry->wave = wave != 0 ? wave : INT64_MIN;
}

// The count saturates like the split's, and the product is taken in extended
// precision, where INT32_MAX units of 180 seconds cannot overflow.
void freq_entry_round_dwell180(FreqEntry *entry) {
    entry->dwell = (freal)freq_units180(entry->dwell) * 180;
}

char *trim_decimal_zeros(char *text) {
    if (!text || !strchr(text, '.')) return text;
    size_t length = strlen(text);
    while (length > 0 && text[length - 1] == '0') text[--length] = 0;
    if (length > 1 && text[length - 1] == '.') text[length - 1] = 0;
    return text;
}
