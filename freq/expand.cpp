// Expansion of a stored Loaded_Frequencies value into its entries.
//
// The stored text is a comma-separated list that may be spread over several
// lines. An entry without its own dwell takes the dwell of the entry before
// it (the preset's carried dwell), and the explicit default "=180" is
// dropped before parsing, so such an entry takes the carried dwell as well.
#include "freq/expand.h"

#include <float.h>
#include <string.h>

#include <atomic>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "core/mem.h"
#include "core/msg.h"
#include "core/parray.h"
#include "core/scope.h"
#include "core/util.h"
#include "freq/entry.h"
#include "preset/objman.h"
#include "preset/preset.h"

namespace {

// The bytes of a line's text expanded at a time (expand_set_part_bytes): a
// part and the text made of it, twice as large at most, stay in the cache.
enum : size_t { PART_BYTES = 64 * 1024 };
std::atomic<size_t> part_bytes_set{0};

size_t expand_part_bytes() {
    size_t set = part_bytes_set.load(std::memory_order_relaxed);
    return set ? set : PART_BYTES;
}

const freal DEFAULT_DWELL = 180;

// Appends the entries at output[first .. last) to output `times` more times.
int repeat_entries(PtrArray *output, int32_t first, int32_t last, int32_t times) {
    if (first >= last) return 1;
    for (int32_t t = 0; t < times; ++t) {
        for (int32_t k = first; k < last; ++k) {
            if (parray_add(output, parray_get(output, k)) < 0) return 0;
        }
    }
    return 1;
}

// Expands the comma-separated pieces of one line's text (already without
// "=180" marks, length bytes), or of a part of it that ends after a comma,
// into list and output, cutting the text in place at its commas: a long program is
// millions of pieces, and a copy of each one was most of the time it took.
// *piece_position counts the line's pieces so far (its first is the line's
// start). Every comma ends a piece, so an empty piece (a trailing comma
// leaves one, and so does the comma that ends a part) counts as blank, as
// it does in a split.
//
// Pieces are looked up a batch at a time: while one batch is filled, the
// slots of the batch before it, asked of the memory when it was full, are
// read, so that the lookups overlap and none waits for the memory. The
// carried dwell is the dwell of the last entry, but it is only needed to
// parse a text not seen before: it is read from that entry then (and at the
// end), not after every entry (DwellCarry).
enum { PIECE_BATCH = 16 };

// Zero bytes a line's text keeps from its terminator on, so that a piece's
// first 24 bytes can be read whatever its length (piece_words), and the
// text 64 bytes at a time up to its end (PieceCursor).
enum { COMMA_BLOCK = 64, LINE_SLACK = COMMA_BLOCK };
static_assert(LINE_SLACK >= 8 * ENTRY_SHORT_WORDS, "a piece's words are read whole");

// The sums of the dwells in the list's order (DwellSums), taken in whole
// numbers while every dwell is one the index keeps (EntryPiece::whole): a
// dwell is nearly always a whole number of seconds, and while each one and
// the sum are whole numbers a double holds exactly, dwell + sum is exact in a freal (whatever precision its
// arithmetic runs at), so the integer sum is exactly the sum the freal
// additions make, and no addition waits for the one before it. From the
// first dwell that is not (or a sum that could outgrow that range), the
// rest is added as freal onto the exact sum so far. With a pause added to
// every dwell, each sum is (dwell + added) + sum in freal from the start.
struct Summing {
    // A whole dwell is below 2^31 and a batch holds PIECE_BATCH of them: a
    // whole sum below this limit before a batch stays exact after it.
    static constexpr int64_t WHOLE_LIMIT = static_cast<int64_t>(1) << (DBL_MANT_DIG - 2);
    int whole;
    int64_t whole_all, whole_even;
    freal all, even;
    freal added;

    void add(const EntryPiece *batch, int32_t count, int32_t first) {
        if (whole && whole_all < WHOLE_LIMIT) {
            int64_t batch_all = 0, batch_even = 0;
            int32_t k = 0;
            // The sums of the pieces at odd and even places in the batch:
            // no test of each one's place in the program.
            int64_t by_place[2] = {0, 0};
            for (; k < count; k++) {
                int64_t seconds = batch[k].whole;   // -1 when the piece does not hold it
                if (seconds < 0) break;
                by_place[k & 1] += seconds;
            }
            batch_all = by_place[0] + by_place[1];
            batch_even = by_place[first & 1];
            whole_all += batch_all;
            whole_even += batch_even;
            if (k == count) return;
            batch += k;
            count -= k;
            first += k;
        }
        if (whole) {
            whole = 0;
            all = static_cast<freal>(whole_all);
            even = static_cast<freal>(whole_even);
        }
        freal sum_all = all, sum_even = even;
        for (int32_t k = 0; k < count; k++) {
            freal dwell = entry_piece_dwell(batch[k]);
            if (added != 0) dwell = dwell + added;   // NaN too
            sum_all = dwell + sum_all;
            if (!((first + k) & 1)) sum_even = dwell + sum_even;
        }
        all = sum_all;
        even = sum_even;
    }

    DwellSums sums() const {
        if (whole) return {static_cast<freal>(whole_all), static_cast<freal>(whole_even)};
        return {all, even};
    }
};

const uint64_t ONES = 0x0101010101010101ull;

// The high bit of every byte of w that is c, and maybe of bytes after the
// first such byte: only the lowest bit set is exact, and the whole is 0
// exactly when no byte is c.
uint64_t bytes_equal(uint64_t w, char c) {
    uint64_t x = w ^ (ONES * static_cast<unsigned char>(c));
    return (x - ONES) & ~x & (ONES << 7);
}

// Nonzero when the piece's text holds an '='. A short piece's words (zero
// padded, and a text holds no zero byte) are read for it: a call to memchr
// for every new text of a long program was a thirtieth of its run time.
bool piece_has_equals(const EntryPiece &piece) {
    if (piece.length > ENTRY_SHORT_TEXT) return memchr(piece.text, '=', piece.length) != nullptr;
    uint64_t found = 0;
    for (int i = 0; i < ENTRY_SHORT_WORDS; i++) found |= bytes_equal(piece.word[i], '=');
    return found != 0;
}

// An expansion without a list (list null, and output too) only sums: it
// decides the entry of every new text as one with a list does, in the same
// order and from the same carried dwell, but asks for no entry the index
// need not make (objman_entries_decide).
struct Expansion {
    Preset *preset;
    PtrArray *list;
    PtrArray *output;
    DwellCarry carry;
    Summing *sums;      // summed as the entries come, or null
    int32_t position;   // of the next entry in the program, from 0 (its place in the list)

    int add(EntryPiece &piece) {
        FreqEntry *entry = piece.entry;
        if (!entry) {
            // Not parsed yet when the batch was looked up (or parsed since,
            // by an earlier piece of the same batch: objman_entry finds it).
            // A text with an '=' has a dwell of its own (in a text that
            // parses, every '=' starts its dwell), so the dwell carried to
            // it is not used: it is not read then (the last entry's dwell
            // waited on the memory), and is carried from this entry later.
            // A known text's entry is made from what decided it.
            if (!piece.known && !piece_has_equals(piece)) carry.settle();
            entry = objman_piece_entry(preset->objman, piece, *carry.dwell);
            if (entry == nullptr) {
                carry.settle();   // what a failed expansion leaves, as before
                return 0;         // the parser has reported why
            }
            piece.whole = entry_whole_dwell(entry);   // not in the piece when it was looked up
            piece.entry = entry;
        }
        if (piece.position == 0) entry->line_start = 1;
        carry.take(piece);
        // The list is made by msg_new_list: pointers, no hooks.
        if ((output && parray_add(output, entry) < 0) || parray_push_ptr(list, entry) < 0) {
            carry.settle();
            return msg_out_of_memory(preset->messages);
        }
        return 1;
    }

    // Looks the batch up and adds its entries (or, without a list, decides
    // them), then their dwells to the sums in the list's order.
    int add_batch(EntryPiece *batch, int32_t count) {
        int32_t first = position;
        position += count;
        if (list) {
            objman_entries_cached(preset->objman, batch, count);
            for (int32_t k = 0; k < count; k++) {
                if (!add(batch[k])) return 0;
            }
        } else if (!objman_entries_decide(preset->objman, batch, count, &carry)) {
            return 0;
        }
        if (sums) sums->add(batch, count, first);
        return 1;
    }
};

// The bytes of each word that a text of n bytes, n up to ENTRY_SHORT_TEXT,
// has in it, by a table: the lengths of a program's pieces vary, and tests
// of them were mispredicted branches.
struct WordMasks {
    uint64_t of[ENTRY_SHORT_TEXT + 1][ENTRY_SHORT_WORDS];
};
constexpr WordMasks make_word_masks() {
    WordMasks masks{};
    for (size_t n = 0; n <= ENTRY_SHORT_TEXT; n++) {
        for (size_t i = 0; i < ENTRY_SHORT_WORDS; i++) {
            size_t bytes = n > 8 * i ? n - 8 * i : 0;
            if (bytes > 8) bytes = 8;
            masks.of[n][i] = bytes == 8 ? ~static_cast<uint64_t>(0) : (static_cast<uint64_t>(1) << (8 * bytes)) - 1;
        }
    }
    return masks;
}
constexpr WordMasks WORD_MASKS = make_word_masks();
static_assert(WORD_MASKS.of[9][1] == 0xff && WORD_MASKS.of[ENTRY_SHORT_TEXT][2] == 0xffffffffu, "a mask a word");

// The words of a piece of at most ENTRY_SHORT_TEXT bytes as the entry index
// reads them (entry_short_words), from three loads masked to its length;
// reads 24 bytes at p, which the line's LINE_SLACK bytes allow.
void piece_words(const char *p, size_t length, uint64_t word[ENTRY_SHORT_WORDS]) {
    static_assert(ENTRY_SHORT_WORDS == 3, "three words are read");
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    for (size_t i = 0; i < ENTRY_SHORT_WORDS; i++) word[i] = load_word(p + 8 * i) & WORD_MASKS.of[length][i];
#else
    entry_short_words(p, length, word);
#endif
}

#ifdef __SSE2__
// The commas among the COMMA_BLOCK bytes at p, a bit each.
uint64_t comma_bits(const char *p) {
    static_assert(COMMA_BLOCK == 64, "four loads of 16 bytes");
    const __m128i comma = _mm_set1_epi8(',');
    uint64_t bits = 0;
    for (int i = 0; i < 4; i++) {
        __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 16 * i));
        bits |= static_cast<uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, comma))))
                << (16 * i);
    }
    return bits;
}
#endif

// The pieces of a part's text in turn, its commas found 64 bytes at a time
// (a piece is some ten bytes, and a scan of each one for its end was a
// fifth of what a long program's run time spent on its pieces). The taker
// cuts the text at the piece's end once it has read the piece's words: a
// load of them just after that byte was stored waited for the store. text[length] is the terminator, with LINE_SLACK zero bytes from
// it, so every block read from before it is there, and none of the bytes
// past it is a comma.
struct PieceCursor {
    char *text;
    size_t length;
    size_t at;         // where the next piece starts; past length after the last
    size_t block;      // the COMMA_BLOCK bytes whose commas not taken yet are in commas
    uint64_t commas;

    static PieceCursor of(char *text, size_t length) {
        PieceCursor cursor = {text, length, 0, 0, 0};
#ifdef __SSE2__
        cursor.commas = comma_bits(text);
#endif
        return cursor;
    }
    bool done() const { return at > length; }
    // The next piece, not terminated yet; false after the last.
    bool next(char **piece, size_t *piece_length) {
        if (done()) return false;
        size_t end = length;
#ifdef __SSE2__
        while (!commas) {
            block += COMMA_BLOCK;
            if (block >= length) break;
            commas = comma_bits(text + block);
        }
        if (commas) {
            end = block + static_cast<size_t>(__builtin_ctzll(commas));
            commas &= commas - 1;
        }
#else
        if (const char *comma = static_cast<const char *>(memchr(text + at, ',', length - at)))
            end = static_cast<size_t>(comma - text);
#endif
        *piece = text + at;
        *piece_length = end - at;
        at = end + 1;
        return true;
    }
};

// Takes pieces from the cursor into batch until it holds PIECE_BATCH of
// them or the part ends. *position counts every piece of the line, blank
// ones too. Returns how many pieces the batch holds.
int32_t fill_batch(PieceCursor *cursor, int32_t *position, EntryPiece *batch) {
    int32_t held = 0;
    int32_t j = *position;
    char *piece;
    size_t length;
    while (held < PIECE_BATCH && cursor->next(&piece, &length)) {
        EntryPiece &held_piece = batch[held];
        if (length <= ENTRY_SHORT_TEXT) piece_words(piece, length, held_piece.word);
        piece[length] = '\0';
        char first = piece[0];
        // A piece that starts with anything else is not blank.
        int blank = length == 0 || ((ascii_isspace(first) || first == '#') && is_blank_or_comment(piece));
        if (!blank) {
            held_piece.text = piece;
            held_piece.length = length;
            held_piece.position = j;
            held++;
        }
        j++;
    }
    *position = j;
    return held;
}

int expand_pieces(Preset *preset, char *text, size_t length, int32_t *piece_position, PtrArray *list,
                  PtrArray *output, Summing *sums, int32_t *entries) {
    ObjMan *objman = preset->objman;
    Expansion expansion = {preset, list, output, dwell_carry(&preset->carried_dwell), sums, *entries};
    EntryPiece batches[2][PIECE_BATCH];
    int32_t held[2] = {0, 0};
    int filling = 0;
    int32_t position = *piece_position;
    PieceCursor cursor = PieceCursor::of(text, length);
    for (;;) {
        held[filling] = fill_batch(&cursor, &position, batches[filling]);
        // Its slots are asked for now and read after the next batch.
        objman_entries_prefetch(objman, batches[filling], held[filling]);
        filling ^= 1;
        if (cursor.done()) break;
        if (!expansion.add_batch(batches[filling], held[filling])) return 0;
        held[filling] = 0;
    }
    // The batch filled before the last one, then the last.
    for (int b : {filling, filling ^ 1}) {
        if (!expansion.add_batch(batches[b], held[b])) return 0;
    }
    expansion.carry.settle();
    *entries = expansion.position;
    *piece_position = position;
    return 1;
}

}  // namespace

namespace {

// The first "=180" in the length bytes at p, which need no terminator, or
// null. A long program's line is tens of kilobytes with an '=' in every few
// pieces: strchr, started again after each one, was most of the time marks
// took.
const char *find_default_dwell(const char *p, size_t length) {
    const char *end = p + length;
    auto is_mark = [end](const char *at) { return end - at >= 4 && at[1] == '1' && at[2] == '8' && at[3] == '0'; };
#ifdef __SSE2__
    const __m128i equals = _mm_set1_epi8('=');
    for (; end - p >= 16; p += 16) {
        __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
        for (unsigned hits = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, equals))); hits;
             hits &= hits - 1) {
            const char *at = p + __builtin_ctz(hits);
            if (is_mark(at)) return at;
        }
    }
#endif
    for (; p < end; p++) {
        if (*p == '=' && is_mark(p)) return p;
    }
    return nullptr;
}

// drop_default_dwell of the length bytes at source (a terminator after
// them), giving the length written; the text after the first "=180" that a
// digit follows is kept whole. The destination may be the source itself:
// what is kept only moves towards the start, and nothing moves before the
// first mark.
size_t drop_marks(const char *source, size_t length, char *destination, size_t size) {
    size_t used = 0;
    auto copy = [&](const char *from, size_t n) {
        size_t room = size - 1 - used;
        if (n > room) n = room;
        if (destination + used != from) memmove(destination + used, from, n);
        used += n;
    };
    const char *p = source;
    const char *end = source + length;
    for (;;) {
        const char *mark = find_default_dwell(p, static_cast<size_t>(end - p));
        if (mark == nullptr || ascii_isdigit(mark[4])) {   // the terminator is no digit
            copy(p, static_cast<size_t>(end - p));
            break;
        }
        copy(p, static_cast<size_t>(mark - p));
        p = mark + 4;
    }
    destination[used] = '\0';
    return used;
}

}  // namespace

char *drop_default_dwell(const char *source, char *destination, size_t size) {
    if (destination == nullptr || size == 0) return destination;
    const char *text = source ? source : "";
    drop_marks(text, strlen(text), destination, size);
    return destination;
}

size_t program_text_part(ProgramText *state, const char *text, size_t length, int last, char *destination) {
    const char *s = text;
    const char *const end = text + length;
    char *out = destination;
    // Each byte makes at most two (a lone CR or LF), so out never passes
    // destination + 2 * (s - text): a 16-byte store at out while 20 bytes
    // are left stays within the 2 * length + 1 bytes.
    while (!state->ended) {
#ifdef __SSE2__
        const __m128i quote = _mm_set1_epi8('"'), cr = _mm_set1_epi8('\r'), lf = _mm_set1_epi8('\n');
        const __m128i equals = _mm_set1_epi8('='), one = _mm_set1_epi8('1'), eight = _mm_set1_epi8('8'),
                      zero = _mm_set1_epi8('0');
        // 16 bytes a step, while the four after them are there to read: a
        // mark is found by its four bytes at once, and the byte after it
        // read without a check.
        while (end - s >= 20) {
            __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(out), bytes);
            unsigned specials = static_cast<unsigned>(_mm_movemask_epi8(
                _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, quote), _mm_cmpeq_epi8(bytes, cr)),
                             _mm_cmpeq_epi8(bytes, lf))));
            unsigned marks = 0;
            if (state->dropping) {
                __m128i second = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s + 1));
                __m128i third = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s + 2));
                __m128i fourth = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s + 3));
                marks = static_cast<unsigned>(_mm_movemask_epi8(
                    _mm_and_si128(_mm_and_si128(_mm_cmpeq_epi8(bytes, equals), _mm_cmpeq_epi8(second, one)),
                                  _mm_and_si128(_mm_cmpeq_epi8(third, eight), _mm_cmpeq_epi8(fourth, zero)))));
            }
            // A mark is plain bytes: one before the first special byte lies
            // wholly before it; a later one is met again past it.
            if (specials) marks &= (specials & (0u - specials)) - 1;
            if (marks) {
                unsigned k = static_cast<unsigned>(__builtin_ctz(marks));
                if (ascii_isdigit(s[k + 4])) {   // within the 20 bytes
                    state->dropping = 0;         // this step again, keeping it
                    continue;
                }
                out += k;
                s += k + 4;
                state->line_end_last = 0;
                continue;
            }
            if (!specials) {
                s += 16;
                out += 16;
                state->line_end_last = 0;
                continue;
            }
            unsigned k = static_cast<unsigned>(__builtin_ctz(specials));
            if (k) state->line_end_last = 0;
            s += k;
            out += k;
            break;
        }
#endif
        while (s < end) {
            char c = *s;
            if (c == '"' || c == '\r' || c == '\n') break;
            if (c == '=' && state->dropping && end - s >= 4 && s[1] == '1' && s[2] == '8' && s[3] == '0') {
                if (s + 4 < end && ascii_isdigit(s[4])) {
                    state->dropping = 0;
                } else {
                    s += 4;
                    state->line_end_last = 0;
                    continue;
                }
            }
            *out++ = c;
            ++s;
            state->line_end_last = 0;
        }
        if (s == end) {
            // An unquoted line runs to its own line end, which is no part of
            // the value (value_text). A part ends after a comma, so that
            // line end lies in the last part whole.
            if (last && state->line_end_last && out - destination >= 2 && out[-2] == '\r' && out[-1] == '\n')
                out -= 2;
            break;
        }
        char c = *s;
        if (c == '"') {
            state->ended = 1;
            break;
        }
        // A lone LF or a lone CR both become CR LF. Every CR made is followed
        // by its LF, so no mark ends just before an LF's CR: the byte before
        // is the same with the marks dropped. A part starts the text or
        // follows a comma, so an LF at its start is lone, and no CR LF is
        // split between two parts.
        bool lone = c == '\n' ? out == destination || out[-1] != '\r' : s + 1 == end || s[1] != '\n';
        if (lone) {
            *out++ = '\r';
            *out++ = '\n';
        } else {
            *out++ = c;
        }
        ++s;
        state->line_end_last = 1;
    }
    *out = '\0';
    return static_cast<size_t>(out - destination);
}

void expand_set_part_bytes(size_t bytes) { part_bytes_set.store(bytes, std::memory_order_relaxed); }

int is_blank_or_comment(const char *piece) {
    for (const char *p = piece; *p && *p != '#'; ++p) {
        if (!ascii_isspace(*p)) return 0;
    }
    return 1;
}

namespace {

// Expands the value into a list kept with it (value_frequencies), and into
// output when given; with keep 0 (and no output) it only sums, and keeps
// nothing but the entries it decided.
int expand_value(PresetValue *value, int32_t repeat, PtrArray *output, Summing *sums, int keep) {
    if (value == nullptr || value->preset == nullptr) return 0;
    // A value is expanded once; later users take the held list.
    if (keep && value_frequencies(value)) return 0;
    Preset *preset = value->preset;
    MessageArea *area = preset->messages;

    // The room the longest line's text needs, and all of them.
    int32_t lines = parray_count(value->lines);
    size_t total = 0, longest = 0, first_length = 0;
    for (int32_t i = 0; i < lines; ++i) {
        size_t need = value_text_size(value, i);   // 2 * length + 3 for a line with '='
        if (need > longest) longest = need;
        total += need;
        if (i == 0 && need > 1) first_length = (need - 3) / 2;
    }
    // The index of the texts is sized at once from what the text shows: a
    // new text for every 128 bytes of room, which is twice the text, so one
    // for every 64 bytes of it (a long program's texts are some ten bytes
    // each, and most of them repeat), up to 2^17 of them. A program
    // of a million entries takes its index of 6 MiB at once instead of
    // growing it through seven tables, each of fresh memory.
    objman_entries_reserve(preset->objman, static_cast<uint32_t>(total / 128 < (1u << 17) ? total / 128 : 1u << 17));
    // A program of megabytes is expanded as a large file is read, in bulk
    // mode (objman_set_bulk): the entries, texts and tables it fills come
    // from large pages where the system has them.
    const bool bulk_here = longest >= OBJMAN_BULK_BYTES && !objman_bulk(preset->objman);
    if (bulk_here) objman_set_bulk(preset->objman, 1);
    FP_DEFER(if (bulk_here) objman_set_bulk(preset->objman, 0));

    // A line is expanded a part at a time from one buffer, which stays in
    // the cache: a copy of a whole line of megabytes was fresh memory,
    // written out and read back. The buffer is made before anything changes
    // (a part's text is at most twice its bytes), and made again only for a
    // part that runs past part_bytes to reach its comma, which is rare.
    const size_t part_bytes = expand_part_bytes();
    size_t room = (longest < 2 * part_bytes + 3 ? longest : 2 * part_bytes + 3) + LINE_SLACK;
    char *text = static_cast<char *>(safe_malloc_large(room));
    if (text == nullptr) return msg_out_of_memory(area);
    FP_DEFER(safe_free(text));
    auto make_room = [&](size_t need) {
        if (need <= room) return true;
        char *larger = static_cast<char *>(safe_malloc_large(need));
        if (larger == nullptr) return false;
        safe_free(text);
        text = larger;
        room = need;
        return true;
    };

    PtrArray *list = nullptr;
    if (keep) {
        list = msg_new_list(area);   // reports its own failure
        if (list == nullptr) return 0;
    }
    int32_t output_start = parray_count(output);
    // A failed expansion leaves neither a partial list in the value nor
    // half a program in the caller's output.
    auto discard = make_scope_guard([&]() {
        parray_free(list);
        if (output) parray_resize(output, output_start);
    });

    int32_t entries = 0;
    for (int32_t i = 0; i < lines; ++i) {
        const char *line = static_cast<const char *>(parray_get(value->lines, i));
        const char *equals = line ? strchr(line, '=') : nullptr;
        if (equals == nullptr) continue;
        const char *at = equals + 1;
        const char *const line_end = at + (i == 0 ? first_length : strlen(at));

        if (preset->carried_dwell == 0) preset->carried_dwell = DEFAULT_DWELL;
        int32_t line_first = parray_count(output);
        ProgramText state;
        int32_t position = 0;
        while (!state.ended) {
            // A part ends just after the last comma within part_bytes, or
            // after the first one beyond when there is none.
            size_t take = static_cast<size_t>(line_end - at);
            if (take > part_bytes) {
                const char *comma = at + part_bytes;
                while (comma > at && comma[-1] != ',') --comma;
                if (comma == at) {
                    const char *next = static_cast<const char *>(memchr(at + part_bytes, ',', take - part_bytes));
                    comma = next ? next + 1 : line_end;
                }
                take = static_cast<size_t>(comma - at);
            }
            const bool last = at + take == line_end;
            if (!make_room(2 * take + 1 + LINE_SLACK)) return msg_out_of_memory(area);
            size_t length = program_text_part(&state, at, take, last, text);
            memset(text + length, 0, LINE_SLACK);
            if (!expand_pieces(preset, text, length, &position, list, output, sums, &entries)) return 0;
            at += take;
            if (last) break;
        }
        if (output && repeat > 1 &&
            !repeat_entries(output, line_first, parray_count(output), repeat - 1)) {
            return msg_out_of_memory(area);
        }
    }
    if (keep && !value_keep_frequencies(value, list)) return msg_out_of_memory(area);
    discard.dismiss();
    return 1;
}

}  // namespace

int value_getfreqs(PresetValue *value, int32_t repeat, PtrArray *output) {
    return expand_value(value, repeat, output, nullptr, 1);
}

PtrArray *value_freqs(PresetValue *value) {
    if (value == nullptr) return nullptr;
    PtrArray *held = value_frequencies(value);
    if (held) return held;
    if (!value_getfreqs(value, 1, nullptr)) return nullptr;
    return value_frequencies(value);
}

int value_dwell_sums(PresetValue *value, freal added, DwellSums *sums) {
    if (value == nullptr) return 0;
    if (PtrArray *held = value_frequencies(value)) {
        // The entries of a long program are spread over the memory: each
        // one's dwell is asked for 32 entries ahead of its turn (a step of
        // the loop takes a few cycles, the memory a few hundred).
        enum { AHEAD = 32 };
        int32_t count = parray_count(held);
        const FreqEntry *const *list = static_cast<const FreqEntry *const *>(parray_data(held));
        freal all = 0, even = 0;
        for (int32_t i = 0; i < count; ++i) {
#if defined(__GNUC__) || defined(__clang__)
            if (i + AHEAD < count) __builtin_prefetch(&list[i + AHEAD]->dwell);
#endif
            freal dwell = list[i]->dwell + added;
            all = dwell + all;
            if (!(i & 1)) even = dwell + even;
        }
        *sums = {all, even};
        return 1;
    }
    // Summed in whole seconds while that is exact, then as freal; with a
    // pause added, (dwell + added) + sum from the first entry. (dwell + 0)
    // + sum is exactly dwell + sum, as the sum is never -0.
    Summing taken = {added == 0, 0, 0, 0, 0, added};
    if (!expand_value(value, 1, nullptr, &taken, 0)) return 0;
    *sums = taken.sums();
    return 1;
}
