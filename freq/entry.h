// FreqEntry: one step of a frequency program (a frequency or a sweep, its
// dwell and optional attributes), its text form and the numeric value of a
// frequency token.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include "core/util.h"

struct MessageArea;
struct StringPool;
struct ObjMan;

struct FreqEntry {
    const char *first;      // pooled; never absent
    const char *last;       // pooled or null; present for a sweep
    freal dwell;
    int64_t wave;           // INT64_MIN when absent
    int64_t gate;           // INT64_MIN when absent
    const char *phase;      // pooled texts, null when absent
    const char *factor;
    const char *constant;
    const char *amplitude;
    int64_t duty;           // INT64_MIN when absent
    const char *offset;     // a leading '-' marks a negative offset
    int32_t line_start;
    MessageArea *messages;
};

// The parsed entry for a text, from the document's entry cache (the ObjMan's
// entries) or newly parsed with default_value and cached; null on failure.
// The first parse of a text decides its entry for the whole document.
FreqEntry *objman_entry(ObjMan *objman, const char *text, freal default_value);
// Looking the many texts of a long program up a batch at a time: each
// piece's slot in the index that serves its length (the entry cache, or for
// texts of at most ENTRY_SHORT_TEXT bytes an index by their bytes) is asked
// of the memory for a whole batch, and the batch is looked up once the
// memory had time to answer. No entry is parsed here: a piece whose entry is
// missing is left for objman_entry, which looks again.
// A short text is read as ENTRY_SHORT_WORDS words (the last holding at most
// its four bytes from the 17th on): up to 20 bytes, which takes in a text
// with a frequency of a few decimals and two attributes.
enum { ENTRY_SHORT_WORDS = 3, ENTRY_SHORT_TEXT = 20 };
struct EntryPiece {
    const char *text;   // length bytes, not necessarily terminated
    size_t length;
    uint64_t word[ENTRY_SHORT_WORDS];   // a short text's bytes in memory order, zero padded (entry_short_words)
    uint32_t hash;      // set by objman_entries_prefetch
    int32_t position;   // the caller's
    // Set by objman_entries_cached: the text's entry, or null when none was
    // made yet (known tells whether the text was parsed: the short index
    // makes a text's entry only when it is asked for, and keeps its dwell).
    FreqEntry *entry;
    // Set with entry: its dwell when the index keeps it (a whole number of
    // seconds below 2^31), else -1 and the dwell is the entry's
    // (entry_piece_dwell): a known piece has one or the other.
    int32_t whole;
    int32_t known;
};
// What the index keeps of a dwell, as EntryPiece::whole.
inline int32_t whole_dwell(freal dwell) {
    if (!(dwell >= 0 && dwell < 2147483648.0L)) return -1;   // NaN too
    // Cut through a double, which holds every whole dwell in range exactly:
    // an extended real's own conversion to an integer changes the x87
    // rounding mode twice, and that stalled every new text's parse. A
    // dwell that is not whole comes back as another number and fails the
    // comparison all the same.
    int32_t seconds = static_cast<int32_t>(static_cast<double>(dwell));
    return static_cast<freal>(seconds) == dwell ? seconds : -1;
}
inline int32_t entry_whole_dwell(const FreqEntry *entry) { return whole_dwell(entry->dwell); }
// The dwell of a piece's entry, read from the piece when the index gave it.
inline freal entry_piece_dwell(const EntryPiece &piece) {
    return piece.whole >= 0 ? static_cast<freal>(piece.whole) : piece.entry->dwell;
}
// The dwell an expansion carries from entry to entry: that of the last
// piece taken. It is kept as the pieces give it (the index's whole dwell,
// or the entry) and settled into the preset's carried dwell only when a
// text needs it as an extended real, or the expansion ends: reading the
// last entry's dwell after every piece waited on the memory, and an
// extended real's trip through memory and the x87 unit was a sixth of what
// filing a new text cost.
struct DwellCarry {
    freal *dwell;             // the preset's carried dwell, as of the last settle
    int32_t whole;            // whole_dwell(*dwell)
    const FreqEntry *last;    // the last piece's entry, when last_whole is -1
    int32_t last_whole;       // the last piece's EntryPiece::whole
    int pending;              // a piece was taken since the last settle

    void take(const EntryPiece &piece) {
        last = piece.entry;
        last_whole = piece.whole;
        pending = 1;
    }
    // The whole dwell carried into the next piece, or -1: read without
    // settling, from the index's copy when it has one.
    int32_t next_whole() const {
        if (!pending) return whole;
        return last_whole >= 0 ? last_whole : entry_whole_dwell(last);
    }
    void settle() {
        if (pending) {
            if (last_whole >= 0) {
                *dwell = static_cast<freal>(last_whole);
                whole = last_whole;
            } else {
                *dwell = last->dwell;
                whole = whole_dwell(last->dwell);
            }
        }
        pending = 0;
    }
};
inline DwellCarry dwell_carry(freal *carried) { return {carried, whole_dwell(*carried), nullptr, -1, 0}; }
// What an expansion that only sums does with a batch that
// objman_entries_prefetch saw, in the batch's order: each piece's text
// looked up once (no objman_entries_cached first) and, when new, decided as
// objman_piece_decide decides it, with the dwell carry holds as its default;
// each piece known and taken by carry. A new text that surely parses is
// read by its words or freq_entry_check and filed into the very slot its
// lookup stopped at. 0 after a message, carry settled on the piece before
// the one that failed.
int objman_entries_decide(ObjMan *objman, EntryPiece *pieces, int32_t count, DwellCarry *carry);
// How objman_entries_decide reads a new text from its words before it asks
// freq_entry_check: 1 with the text's own dwell in *dwell (-1 for none) for
// a text it reads so (it surely parses, with that dwell), 0 for a text it
// leaves to freq_entry_check. For the entry fuzz target, which holds every
// such verdict to the parser's.
int entry_words_dwell(const char *text, size_t length, int64_t *dwell);
// The words of a text of at most ENTRY_SHORT_TEXT bytes, as EntryPiece keeps them.
void entry_short_words(const char *text, size_t length, uint64_t word[ENTRY_SHORT_WORDS]);
void objman_entries_prefetch(ObjMan *objman, EntryPiece *pieces, int32_t count);
// Grows the index of short texts at once to the size it would reach with
// `texts` more texts filed, when it is smaller: a long program's
// expansion asks for it from the size of its text, so that its index is
// not made again and again, each table fresh memory, through every size
// on the way (a fifth of the bench's own program's run time). Only a hint:
// without the memory for it nothing changes.
void objman_entries_reserve(ObjMan *objman, uint32_t texts);
void objman_entries_cached(ObjMan *objman, EntryPiece *pieces, int32_t count);
// objman_entry for a piece that objman_entries_prefetch saw, its text
// terminated after its length: its words and hash are not made again.
FreqEntry *objman_piece_entry(ObjMan *objman, const EntryPiece &piece, freal default_value);
// What a caller that needs only the piece's dwell asks instead: the text's
// entry decided as objman_piece_entry decides it (parsed with
// default_value when the text is new), and the piece known, with its dwell
// in whole or its entry; an entry the index need not make for that is not
// made. default_whole is whole_dwell(default_value), which the caller
// keeps as it carries the dwell: an extended real's trip through memory
// and the x87 unit was a sixth of what filing a new text cost, and so the
// default itself is passed by reference, read only when a text needs it
// (a copy of its ten bytes onto the stack, just after it was stored, waited
// for the store every time). 0 after a message (the piece not known).
int objman_piece_decide(ObjMan *objman, EntryPiece &piece, const freal &default_value, int32_t default_whole);
FreqEntry *freq_entry_parse(const char *text, freal default_dwell, StringPool *pool,
                            MessageArea *area);
// What freq_entry_parse decides of a text, read without storing anything:
// 1 when the text surely parses, with its own dwell in *dwell (that of its
// last '=', -1 when it has none: the entry's dwell is then the default it
// is given); 0 when this cannot tell and freq_entry_parse must: a text that
// does not parse (the message is the parser's), or a dwell or an integer
// that only the C library's conversion reads (a fraction, an exponent, a
// sign, 19 digits or more). Each step is the parser's own: the same
// attribute letters, token scans and blanks.
int freq_entry_check(const char *text, int64_t *dwell);
// Appends the entry's text at buffer, never writing at or past end; the text
// stays terminated. Returns the position of the terminator.
char *freq_entry_format(const FreqEntry *entry, char *buffer, char *end, int force_dwell,
                        freal multiplier);
// Writes the entry and n - 1 repeats of its first frequency, for a generator
// with 180-second steps (n = ceil(dwell / 180), saturated to 32 bits; the
// entry's dwell becomes 180). second (of second_size bytes) receives the
// entry's own text when given. Returns n, or 0 after "weird stuff" (a dwell
// of 0 or less, or NaN: nothing written). A repeat is written only when it
// fits whole; once one does not, the result is the number of pieces the
// buffer holds instead of n, so a caller that counts units gives room for n
// pieces.
// The number of 180-second units in a dwell (the split's n, whatever its
// buffer holds).
int32_t freq_units180(freal dwell);
int32_t freq_entry_format_split180(FreqEntry *entry, char *buffer, char *end, char *second,
                                   int32_t second_size);
int freq_entry_is_sweep(const FreqEntry *entry);
void freq_entry_free(FreqEntry *entry);
freal freq_value(const char *token);
FreqEntry *freq_entry_clone(const FreqEntry *entry);
void freq_entry_set_wave(FreqEntry *entry, int32_t wave);
void freq_entry_round_dwell180(FreqEntry *entry);
char *trim_decimal_zeros(char *text);
