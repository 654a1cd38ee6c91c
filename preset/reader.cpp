// Reader of the preset file format. One pass over a CharStream turns the
// bytes into lines (quoted value lines, notes over several physical lines,
// block markers) and the lines into line lists, one per [Preset] block. Lines
// are kept verbatim, apart from a legacy key at their start, and interned in
// the document's pool; values are parsed later, on demand.
//
// The caches an open goes through, for a newcomer: each only saves work, and
// each answers exactly what the slow path beside it would.
// - Lines met again (Repeats, below): a direct-mapped table of a line's pool
//   hash, its pooled copy, its 30-bit length and what its key record says.
//   A line whose bytes match an entry costs neither a probe of the pool's
//   index nor a key lookup. Its length field holds any line the reader
//   keeps, as every such line is shorter than READER_LINE_SIZE.
// - Reader notes (pool_note, core/pool.h): for each stored line whose key the
//   reader looked up, the pooled line and its key record, in order; the build
//   of the presets (preset/preset.cpp) takes a note only for the very pooled
//   text it was left with, so a stale note costs a comparison.
// - Key records (key_record, preset/keys.h): one record per key text of the
//   document, with what the key tables say of it, its write order and its
//   hash in a preset's values, found through a small cache by the key's first
//   and last eight bytes. The reader cuts a key at 98 characters (the
//   physical-line rule) and hands on a record only for a key it did not cut;
//   the build cuts keys at KEY_LIMIT - 1, so the record is the build's too.
// - Record tables (hash_record_find, core/hash.h): a preset's values kept
//   a word a bucket, the value itself, whose key is read from the value; a
//   large read's table keeps a byte a bucket instead, the value's place
//   among the preset's values, which lie side by side (hash_place_indexes)
//   until one that lies elsewhere widens it to words. Those values hold
//   their one line in its slot of the preset's line list, which a large
//   read places in the ObjMan's records and nothing changes
//   (parray_init_shared): a change of the value's lines copies it first.
// - The short index (freq/entry.cpp): entry texts of at most 20 bytes by
//   their bytes, each slot keeping its entry's number and, for a run time,
//   its whole dwell; the dwell in a slot is the one of the entry it names,
//   which nothing changes once the text was first parsed.
// The constant limits are checked where they are declared below; the
// table-made ones (the longest known key; a slot's dwell) in debug builds.
#include "preset/reader.h"

#include <assert.h>
#include <errno.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "core/mem.h"
#include "core/msg.h"
#include "core/parray.h"
#include "core/platform.h"
#include "core/pool.h"
#include "core/stream.h"
#include "preset/keys.h"
#include "preset/objman.h"
#include "preset/preset.h"

namespace {

const char NAME_PREFIX[] = "\"PresetName=";
// A derived name is at most NAME_PATH_SIZE - 1 characters; its line has room
// for the prefix, the closing quote and CR LF, so it is never cut.
enum { FILE_BLOCK = 65536, NAME_PREFIX_LENGTH = 12, PARSE_KEY_SIZE = 100, READ_KEY_SIZE = 100, NAME_PATH_SIZE = 1024,
       NAME_LINE_SIZE = NAME_PATH_SIZE + NAME_PREFIX_LENGTH + 4 };

// A key the reader hands a record for (not cut at READ_KEY_SIZE - 2) must be
// one the build of a preset does not cut either, or the record would be of
// a longer key than the value's.
static_assert(READ_KEY_SIZE - 2 <= KEY_LIMIT - 1, "the reader's key cut fits the values' key limit");

int is_blank(int c) { return c == ' ' || c == '\t'; }

#ifndef NDEBUG
// Keys cut by the reader are no known key on either path (look_at_key,
// parse_line): every known key is shorter than the cut. The tables are data,
// so this is checked once per process in a debug build (a local static's
// first use is safe from several threads at once).
void check_known_keys_fit_the_cut() {
    static const bool checked = [] {
        for (const char *key : write_order_table) assert(strlen(key) < READ_KEY_SIZE - 2);
        for (const char *key : unranked_known_keys) assert(strlen(key) < READ_KEY_SIZE - 2);
        return true;
    }();
    (void)checked;
}
#endif

// What a key is taken to be while the key lookups cannot be built: known or
// not (the tables scanned), and no legacy name.
const KeyInfo FALLBACK_KNOWN = {1, 0, nullptr}, FALLBACK_UNKNOWN = {0, 0, nullptr};

}  // namespace

namespace {

// Where the reader takes its bytes from: a CharStream (the general form), or
// a text in memory (a file read in blocks, pasted text), which is read in
// place without a call per byte.
//
// copy_plain copies, up to room bytes, the run of bytes ahead that need no
// decision (anything but a double quote, a LF and, while the key is still to
// be looked at, "="), and returns how many it copied; a stream copies none.
struct StreamSource {
    CharStream *stream;
    int get() { return stream_getc(stream); }
    void unget(int c) { stream_ungetc(c, stream); }
    void back(long n) { stream_seek(stream, -n, 1); }
    size_t copy_plain(char *, size_t, int) { return 0; }
};

struct TextSource {
    const unsigned char *begin, *p, *end;
    int get() { return p < end ? *p++ : -1; }
    void unget(int) { p--; }
    void back(long n) { p = n > p - begin ? begin : p - n; }
    size_t copy_plain(char *out, size_t room, int equals_plain) {
        size_t most = (size_t)(end - p) < room ? (size_t)(end - p) : room;
        size_t n = 0;
        while (n < most) {
            unsigned char c = p[n];
            if (c == '"' || c == '\n' || (c == '=' && !equals_plain)) break;
            out[n++] = (char)c;
        }
        p += n;
        return n;
    }
};

// What the reader found out about the key of a line's first physical line
// while reading it, so that the parser need not look it up again.
struct FirstKey {
    int checked;          // the first physical line has an "=" and was looked up
    int known;            // its key is a known key
    int notes;            // its key is Preset_Notes
    int has_equals;       // the line has an "=" before any NUL byte (strchr finds one)
    const char *legacy;   // the current key when its key is a legacy name
    // The document's record of the key as the build of a preset takes it
    // from the stored line (the whole key, not cut), or null.
    KeyRecord *record;
};

// The key of a physical line that reached its first "=" (text up to it,
// terminated there): 1 when it is a known key. On the line's first physical
// line it also says whether the line starts notes, and fills first_key.
int look_at_key(const char *line_start, int first_physical, int *notes, FirstKey *first_key, ObjMan *objman) {
    // The key as line_key_is_known takes it (quote or apostrophe skipped,
    // cut to READ_KEY_SIZE - 2); one lookup answers what the parser will
    // ask of it too. (A NUL byte read before the "=" leaves no key at all.)
    std::string_view name = line_key_of(line_start, 1);
    size_t n = name.size() < READ_KEY_SIZE - 2 ? name.size() : READ_KEY_SIZE - 2;
    const KeyInfo *info;
    int is_notes;
    // The document's record of the key answers it without a copy; without
    // one the tables are asked.
    KeyRecord *record = key_record(objman, n ? name.data() : "", n);
    if (record) {
        info = record->info;
        is_notes = record->notes;
    } else {
        char key[READ_KEY_SIZE];
        if (n) memcpy(key, name.data(), n);
        key[n] = '\0';
        info = key_info(key);
        if (!info) info = is_known_key(key) ? &FALLBACK_KNOWN : &FALLBACK_UNKNOWN;
        is_notes = strcmp(key, NOTES_KEY) == 0;
    }
    int known = info->known;
    if (!*notes && first_physical && known && is_notes) *notes = 1;
    if (first_key && first_physical) {
        first_key->checked = 1;
        first_key->known = known;
        first_key->notes = is_notes;
        // The first "=" of the line is this one, unless a NUL byte came
        // before it (then the key has none either).
        first_key->has_equals = name.data() != nullptr;
        first_key->legacy = info->legacy;
        first_key->record = n == name.size() ? record : nullptr;
    }
    return known;
}

template <class Source>
char *read_line(char *buffer, int32_t size, Source &source, MessageArea *messages, int *too_long,
                int32_t *counter, FirstKey *first_key = nullptr, ObjMan *objman = nullptr) {
    if (first_key) *first_key = FirstKey();
    const int32_t first = *counter;
    int at_start = 1, quoted = 0, done = 0, notes = 0, key_seen = 0;
    int key_checked = 0;   // the key of this physical line was looked at (its first "=")
    int hit_end = 0;
    char *p = buffer;
    char *line_start = buffer;
    char *const limit = buffer + size - 2;

    while (!done) {
        if (!at_start && p < limit) p += source.copy_plain(p, (size_t)(limit - p), key_checked);
        if (p >= limit) {
            // The plain run filled the line: the same report as below.
            if (too_long) *too_long = 1;
            msg_printf(messages, "line too long (length > %d) on line %d", (int)size, (int)*counter);
            break;
        }
        int c = source.get();
        if (c == -1) {
            hit_end = 1;
            break;
        }
        if (!at_start && c == '"') {
            int next = source.get();
            if (next != -1) source.unget(next);
            if (next != '\r' && next != '\n') {
                // Inside notes an inner quote must not end the value, so it is
                // kept as an apostrophe; elsewhere it closes the line and what
                // follows on the physical line is the next line.
                if (notes)
                    c = '\'';
                else
                    done = 1;
            }
        }
        if (at_start) {
            if (is_blank(c)) continue;
            if (c == '"')
                quoted = 1;
            else
                at_start = 0;
        }
        *p++ = (char)c;

        if (c == '\n') {
            ++*counter;
            if (notes && quoted) {
                if ((p - buffer >= 2 && p[-2] == '"') || (p - buffer >= 3 && p[-3] == '"')) done = 1;
                if (first + 1 < *counter && key_seen) {
                    // An unclosed note runs into a line that starts with a known
                    // key: that line is a value of its own. Give it back whole
                    // and read it again on the next call. The counter counts LF
                    // characters as read, so that line's LF counts again then.
                    source.back((long)(p - line_start));
                    p = line_start;
                    done = 1;
                }
                line_start = p;
            } else {
                done = 1;
            }
            key_seen = 0;
            key_checked = 0;
        } else if (c == '=' && !key_checked) {
            // Only the first "=" of a physical line decides, and only that
            // physical line is looked at, so reading stays linear.
            key_checked = 1;
            *p = '\0';
            key_seen = look_at_key(line_start, *counter == first, &notes, first_key, objman);
        }

        if (!done && p >= limit) {
            if (too_long) *too_long = 1;
            msg_printf(messages, "line too long (length > %d) on line %d", (int)size, (int)*counter);
            break;
        }
    }
    *p = '\0';
    return hit_end ? nullptr : buffer;
}

// Nearly every line of a file is one physical line, quoted, closed just
// before its line end and holding no other quote: read_line would copy it
// byte by byte and look at its key at its first "=". It is taken here in one
// piece with the same result (the same bytes, counter and first_key), where
// it lies in the text. Any other line, and one from a stream, gives 0 with
// nothing read, and read_line takes it.
//
// A line with a key that keeps its name is even interned from where it lies
// (in_place), without a copy into the line buffer and a strlen of that.
//
// Most lines of a chain repeat lines read before (settings take few
// values): such a line is found among the lines met again (Repeats), a small
// table beside the pool's large index, which gives its pooled copy and the
// record of its key without a look at the index or a key lookup.
struct SpanLine {
    const unsigned char *text;   // the line's bytes in the text, up to and with its LF
    size_t length;
    size_t pooled_length;        // the bytes the pool keeps of it (up to a NUL byte), when in_place
    uint32_t hash;               // their pool hash, when in_place
    const char *pooled;          // their pooled copy, or null (the parse interns them then)
    int in_place;
    FirstKey first;
};

// Lines met again, by their pool hash: the pooled copy (as the pool's index
// holds it) and the record of the key of each line found in the pool and
// taken in place with a key record. Direct-mapped: an entry is simply
// replaced. Made at the first line met again; without memory there is none,
// and the pool and the keys are asked.
enum { REPEAT_BITS = 13 };
struct RepeatEntry {
    const char *pooled;
    KeyRecord *record;
    uint32_t hash;
    // The pooled text's length (a line fits READER_LINE_SIZE), and what the
    // record says of the key, kept here: one place to read.
    uint32_t length : 30, known : 1, notes : 1;
};
// Every line kept here is shorter than READER_LINE_SIZE (read_simple_span
// takes none longer), so its length fits the 30 bits.
static_assert(READER_LINE_SIZE <= (1u << 30), "a line's length fits RepeatEntry::length");
struct Repeats {
    RepeatEntry *entries;
    int unavailable;
};

// The entry of a hash: null before the first line met again (make 0), or
// when the table cannot be made.
RepeatEntry *repeat_entry(Repeats *repeats, uint32_t hash, int make) {
    if (!repeats->entries) {
        if (!make) return nullptr;
        if (repeats->unavailable) return nullptr;
        repeats->entries = (RepeatEntry *)safe_calloc((size_t)1 << REPEAT_BITS, sizeof(RepeatEntry));
        if (!repeats->entries) {
            repeats->unavailable = 1;
            return nullptr;
        }
    }
    return &repeats->entries[hash & ((1u << REPEAT_BITS) - 1)];
}

// The entry of the lines met again that holds the length bytes at text
// (hashed as the pool hashes them), or null.
const RepeatEntry *repeat_of(Repeats *repeats, const unsigned char *text, size_t length, uint32_t hash) {
    const RepeatEntry *repeat = repeat_entry(repeats, hash, 0);
    if (!repeat || !repeat->pooled || repeat->hash != hash || repeat->length != length) return nullptr;
    return memcmp(repeat->pooled, text, length) == 0 ? repeat : nullptr;
}

int read_simple_span(TextSource &source, int32_t size, int32_t *counter, ObjMan *objman, StringPool *pool,
                     Repeats *repeats, SpanLine *line) {
    const unsigned char *p = source.p, *end = source.end;
    while (p < end && is_blank(*p)) p++;
    // After the opening quote read_line still skips blanks and quotes.
    if (end - p < 3 || *p != '"' || is_blank(p[1]) || p[1] == '"') return 0;
    const unsigned char *lf = (const unsigned char *)memchr(p + 1, '\n', (size_t)(end - p - 1));
    if (!lf) return 0;
    size_t length = (size_t)(lf + 1 - p);
    if (length + 3 > (size_t)size) return 0;
    line->text = p;
    line->length = length;
    line->in_place = 0;
    line->pooled = nullptr;
    line->first = FirstKey();
    // The hash is taken first and the line's slot in the pool's index asked
    // of the memory at once: the key lookup below runs while it comes (on a
    // chain whose lines all differ, that slot missed the cache for every
    // line).
    int hashed = 0;
    if (pool) {
        line->hash = pool_hash(pool, (const char *)p, length);
        pool_prefetch(pool, line->hash);
        hashed = 1;
    }
    // A line met again has the very bytes of one taken in place before (the
    // whole line: only lines without a NUL byte are kept), so it is simple
    // as that one was.
    if (pool && repeats->entries) {
        if (const RepeatEntry *repeat = repeat_of(repeats, p, length, line->hash)) {
            source.p = lf + 1;
            ++*counter;
            line->pooled_length = length;
            line->pooled = repeat->pooled;
            // What look_at_key found for this text.
            line->first.checked = 1;
            line->first.known = repeat->known;
            line->first.notes = repeat->notes;
            line->first.has_equals = 1;
            line->first.legacy = nullptr;
            line->first.record = repeat->record;
            line->in_place = 1;
            return 1;
        }
    }
    const unsigned char *close = lf[-1] == '\r' ? lf - 2 : lf - 1;
    if (close <= p || *close != '"' || memchr(p + 1, '"', (size_t)(close - p - 1))) return 0;
    source.p = lf + 1;
    ++*counter;
    const unsigned char *equals = (const unsigned char *)memchr(p, '=', length);
    if (!equals) return 1;
    // As a terminated copy of the line would be interned: up to a NUL.
    const unsigned char *nul = (const unsigned char *)memchr(p, '\0', length);
    line->pooled_length = nul ? (size_t)(nul - p) : length;
    // The key as read_line looks at it: the text up to the first "=" (or a
    // NUL byte before it), which line_key_of stops at where the line lies.
    int notes = 0;
    look_at_key((const char *)p, 1, &notes, &line->first, objman);
    if (pool && line->first.checked && line->first.has_equals && !line->first.legacy) {
        line->in_place = 1;
        if (!hashed || line->pooled_length != length)
            line->hash = pool_hash(pool, (const char *)p, line->pooled_length);
        // Interned here (the parse interns it whatever it makes of it): a
        // line met for the first time is then not looked for twice. Without
        // memory the parse tries again and reports.
        int32_t known_texts = pool_count(pool);
        line->pooled = pool_intern_hashed(pool, (const char *)p, line->pooled_length, line->hash);
        int met_before = pool_count(pool) == known_texts;
        RepeatEntry *repeat = line->pooled && met_before && line->first.record && line->pooled_length == length
                                  ? repeat_entry(repeats, line->hash, 1)
                                  : nullptr;
        if (repeat) {
            repeat->pooled = line->pooled;
            repeat->record = line->first.record;
            repeat->hash = line->hash;
            repeat->length = (uint32_t)length;
            repeat->known = line->first.known != 0;
            repeat->notes = line->first.notes != 0;
        }
    }
    return 1;
}

int read_simple_span(StreamSource &, int32_t, int32_t *, ObjMan *, StringPool *, Repeats *, SpanLine *) { return 0; }

// A file read a chunk at a time into a window that is used again: holding a
// large file's whole text cost a first open the page faults and the zeroing
// of as much fresh memory as the file, and the parse then read it back from
// main memory. The window keeps what a reader may still give back: a back()
// returns at most the physical line read last, so a refill keeps the line
// the read is in (from just after the last LF before it, and at most
// READER_LINE_SIZE bytes of it), and the window always has room for that
// and a chunk more. A failed read ends the bytes as the end
// of the file does, and error says so; the caller then discards the parse.
enum { READ_CHUNK = READER_CHUNK };
struct ChunkSource {
    FILE *file;
    unsigned char *buffer;   // the window: buffer up to end, one byte more for a terminator
    size_t capacity;
    const unsigned char *p, *end;
    int at_eof;
    int error;               // errno of a failed read, 0 when none failed

    int refill() {
        if (at_eof || error) return 0;
        // No more than READER_LINE_SIZE bytes: a back() gives back what the
        // reader copied of the line, which the line limit bounds, while the
        // blanks it skips before a line's start are not.
        const unsigned char *keep = p;
        const unsigned char *farthest = p - buffer > READER_LINE_SIZE ? p - READER_LINE_SIZE : buffer;
        while (keep > farthest && keep[-1] != '\n') keep--;
        size_t kept = (size_t)(end - keep);
        if (keep > buffer) {
            memmove(buffer, keep, kept);
            p -= keep - buffer;
            end = buffer + kept;
        }
        size_t room = capacity - 1 - kept;
        if (room > READ_CHUNK) room = READ_CHUNK;
        if (room == 0) return 0;
        long n = plat_read(file, buffer + kept, room);
        if (n < 0) {
            error = errno ? errno : EIO;
            return 0;
        }
        if (n == 0) {
            at_eof = 1;
            return 0;
        }
        end += n;
        buffer[end - buffer] = '\0';
        return 1;
    }
    int get() { return p < end || refill() ? *p++ : -1; }
    void unget(int) { p--; }
    void back(long n) { p = n > p - buffer ? buffer : p - n; }
    size_t copy_plain(char *out, size_t room, int equals_plain) {
        TextSource view = {buffer, p, end};
        size_t n = view.copy_plain(out, room, equals_plain);
        p = view.p;
        return n;
    }
};

// read_simple_span over the window; a line that runs past the window's end
// is read on after a refill, so that it is taken in one piece as it would
// be from the whole text.
int read_simple_span(ChunkSource &source, int32_t size, int32_t *counter, ObjMan *objman, StringPool *pool,
                     Repeats *repeats, SpanLine *line) {
    for (int tries = 0;; tries++) {
        TextSource view = {source.buffer, source.p, source.end};
        int taken = read_simple_span(view, size, counter, objman, pool, repeats, line);
        source.p = view.p;
        if (taken || tries > 0) return taken;
        if (memchr(source.p, '\n', (size_t)(source.end - source.p)) || !source.refill()) return 0;
    }
}

}  // namespace

char *preset_read_line(char *buffer, int32_t size, CharStream *stream, MessageArea *messages,
                       int *too_long, const char *path, int32_t *counter) {
    (void)path;   // the report names the line, not the file
    if (!buffer || size < 3 || !stream || !counter) return nullptr;
    StreamSource source = {stream};
    return read_line(buffer, size, source, messages, too_long, counter);
}

namespace {

struct ParseState {
    PtrArray *current;       // line list of the block being read, or null
    PtrArray *blocks;        // finished line lists, made when a second block starts
    const char *path;        // for messages; never null
    MessageArea *messages;
    ObjMan *objman;
    char *buffer;            // the line buffer, READER_LINE_SIZE bytes
    int *multi;
    int in_block;
    int notes;
    int too_long;
    int current_has_key;     // current holds a line of a known key other than Preset_Notes
    int32_t block_counter;
    int32_t line_counter;
    // The pool's notes (see parse_line) up to the lines of the current list.
    StringPool *pool;
    int32_t notes_start;
};

void free_list_of_lists(PtrArray *lists) {
    for (int32_t i = 0; i < parray_count(lists); i++) parray_free((PtrArray *)parray_get(lists, i));
    parray_free(lists);
}

int report_empty_child(ParseState *st) {
    msg_printf(st->messages, "Empty child preset in file %s", st->path);
    return 0;
}

int report_out_of_memory(ParseState *st) {
    msg_out_of_memory(st->messages);
    return 0;
}

// While a large file is read, a finished block's list moves into the
// ObjMan's records, cut from the slabs of large pages, with room for its
// lines alone (parray_init_embedded: the preset that takes it frees
// nothing of it, and a list that grows later moves to storage of its own).
// Its heap list is freed, and the next block's list grows in the same
// memory: a chain of 20,000 presets left as many lists on fresh heap, each
// with room to grow into. The list stays where it is when the records
// have no room for it. Called just after the list was handed to blocks.
void settle_list(ParseState *st) {
    int32_t count = parray_count(st->current);
    void *room = arena_alloc(&st->objman->records, sizeof(PtrArray) + static_cast<size_t>(count) * sizeof(void *),
                             alignof(PtrArray), 0);
    if (!room) return;
    PtrArray *settled = static_cast<PtrArray *>(room);
    parray_init_embedded(settled, reinterpret_cast<void **>(settled + 1), count);
    if (count) memcpy(settled + 1, parray_data(st->current), static_cast<size_t>(count) * sizeof(void *));
    settled->count = count;
    // The heap list goes only once blocks holds its copy instead.
    if (parray_set(st->blocks, settled, parray_count(st->blocks) - 1) != 0) return;
    parray_free(st->current);
}

// Hands the current list to blocks. A missing list (after a dropped block)
// leaves no entry behind. An empty list fails where a second block starts
// (start_block) and is handed over as an empty child where a later
// "[Preset]" closes it, as files have always been read.
int hand_current_to_blocks(ParseState *st, int allow_empty) {
    if (!st->current) return 1;
    if (!allow_empty && parray_count(st->current) == 0) return report_empty_child(st);
    if (parray_add(st->blocks, st->current) == -1) return report_out_of_memory(st);
    if (objman_bulk(st->objman)) settle_list(st);
    st->current = nullptr;
    st->current_has_key = 0;
    st->notes_start = pool_note_count(st->pool);
    return 1;
}

int start_block(ParseState *st) {
    int32_t n = st->block_counter++;
    if (n == 1) {
        if (!st->blocks) {
            st->blocks = msg_new_list(st->messages);
            if (!st->blocks) return 0;
        }
        *st->multi = 1;
        if (!hand_current_to_blocks(st, 0)) return 0;
    }
    // A current list that was not handed to blocks is dropped.
    parray_free(st->current);
    pool_notes_cut(st->pool, st->notes_start);
    st->current_has_key = 0;
    st->current = msg_new_list(st->messages);
    return st->current != nullptr;
}

// Drops the block being read (it held only notes or unknown keys). The block
// leaves no trace: its list is freed and the parser is as if it had not been
// started, so a repeated [/Preset] cannot undo the count of an earlier block
// and lines that follow start a block of their own.
void drop_block(ParseState *st) {
    if (st->current) {
        parray_free(st->current);
        pool_notes_cut(st->pool, st->notes_start);
        st->current = nullptr;
        st->current_has_key = 0;
        st->block_counter--;
    }
    st->in_block = 0;
}

int ensure_name(ParseState *st) {
    if (!st->current) {
        msg_printf(st->messages, "Internal inconsistency in  file %s", st->path);
        return 0;
    }
    // A line files under PresetName with or without its opening quote (the
    // reader takes "PresetName=u" and PresetName=u alike), so an unquoted
    // name is the preset's own: a name made from the path in front of it
    // would join it into one value ("<file>u") and be saved as a second line.
    int32_t count = parray_count(st->current);
    for (int32_t i = 0; i < count; i++) {
        const char *line = (const char *)parray_get(st->current, i);
        if (strncmp(line, NAME_PREFIX, NAME_PREFIX_LENGTH) == 0) return 1;
        if (line_key_of(line, 0) == std::string_view(NAME_PREFIX + 1, NAME_PREFIX_LENGTH - 2)) return 1;
    }
    const char *name = name_from_path(st->path, st->objman);
    if (!name) return 0;
    char line[NAME_LINE_SIZE];
    snprintf(line, sizeof line, "%s%s\"\r\n", NAME_PREFIX, name);
    const char *pooled = objman_intern(st->objman, line);
    if (!pooled) return 0;
    int32_t added = count > 0 ? parray_insert(st->current, pooled, 0) : parray_add(st->current, pooled);
    if (added == -1) return report_out_of_memory(st);
    return 1;
}

// One line of the input, steps as in the format's description: value lines,
// block markers, blank lines, notes continuation lines.
//
// The reader's look at the first physical line's key serves here unless the
// line begins with an apostrophe (the reader skips one before a key, the
// parser does not); keys of 98 and more characters, which it cuts one
// shorter, are no known key either way.
//
// A line taken in place (span; line is then its unterminated bytes) is one
// with a key that keeps its name: only its first byte is looked at here.
int parse_line(ParseState *st, const char *line, const FirstKey &first, const SpanLine *span) {
    int has_equals = first.checked ? first.has_equals : strchr(line, '=') != nullptr;
    int reuse = first.checked && line[0] != '\'';
    if (has_equals) {
        int notes_key, known;
        if (reuse) {
            notes_key = first.notes;
            known = first.known;
        } else {
            char key[PARSE_KEY_SIZE];
            line_key(line, key, sizeof key);
            notes_key = strcmp(key, NOTES_KEY) == 0;
            known = !notes_key && is_known_key(key);
        }
        if (notes_key)
            st->notes = 1;
        else if (known)
            st->notes = 0;
    } else {
        const char *marker = line[0] == '"' ? line + 1 : line;
        if (plat_strnicmp(marker, "[Preset]", 8) == 0) {
            if (st->current && st->blocks && !hand_current_to_blocks(st, 1)) return 0;
            st->in_block = 1;
            return start_block(st);
        }
        if (plat_strnicmp(marker, "[/Preset]", 9) == 0) {
            if (st->current_has_key) {
                if (st->blocks && !hand_current_to_blocks(st, 0)) return 0;
                st->in_block = 0;
            } else if (st->in_block) {
                drop_block(st);
            }
            return 1;
        }
        if (!st->notes && strcmp(line, "\r\n") == 0) return 1;
    }

    if (!st->in_block) {
        st->in_block = 1;
        if (!start_block(st)) return 0;
    }
    if (!st->current) {
        st->current = msg_new_list(st->messages);
        if (!st->current) return 0;
    }
    int quoted_key = reuse && line[0] == '"';
    const char *pooled;
    if (span) {
        // What objman_intern of the terminated line would give and report.
        pooled = span->pooled ? span->pooled : pool_intern_hashed(st->pool, line, span->pooled_length, span->hash);
        if (!pooled) msg_out_of_memory(objman_messages(st->objman));
    } else {
        pooled = quoted_key ? rename_and_intern_as(st->objman, line, first.legacy) : rename_and_intern(st->objman, line);
    }
    if (!pooled) return 0;
    if (parray_add(st->current, pooled) == -1) return report_out_of_memory(st);
    // The build will look the key of this line up again: the record the
    // reader found serves it when the line is stored as read (a note in the
    // pool, which the build takes in the same order).
    if (quoted_key && first.has_equals && !first.legacy && first.record) pool_note(st->pool, pooled, first.record);
    if (!st->current_has_key && strchr(pooled, '=')) {
        // The key as stored (a legacy name is replaced by now) decides
        // whether the block holds anything.
        if (quoted_key && !first.legacy) {
            st->current_has_key = first.known && !first.notes;
        } else {
            char key[PARSE_KEY_SIZE];
            line_key(pooled, key, sizeof key);
            if (strcmp(key, NOTES_KEY) != 0 && is_known_key(key)) st->current_has_key = 1;
        }
    }
    return 1;
}

}  // namespace

namespace {

template <class Source>
PtrArray *parse_source(Source &source, const char *path, MessageArea *messages, int *multi,
                       ObjMan *objman) {
    int local_multi = 0;
    if (!multi) multi = &local_multi;
    *multi = 0;
    ParseState st = {};
    st.path = path ? path : "";
    st.messages = messages;
    st.objman = objman;
    st.multi = multi;
    st.pool = objman_pool(objman);
#ifndef NDEBUG
    check_known_keys_fit_the_cut();
#endif
    // Notes left by an earlier read are of no use now.
    pool_notes_clear(st.pool);
    st.buffer = (char *)safe_malloc(READER_LINE_SIZE);
    if (!st.buffer) {
        msg_out_of_memory(messages);
        return nullptr;
    }
    PtrArray *result = nullptr;
    int ok = 1;
    Repeats repeats = {};
    for (;;) {
        FirstKey first;
        const char *line;
        SpanLine simple;
        const SpanLine *span = nullptr;
        if (read_simple_span(source, READER_LINE_SIZE, &st.line_counter, objman, st.pool, &repeats, &simple)) {
            first = simple.first;
            if (simple.in_place) {
                span = &simple;
                line = (const char *)simple.text;
            } else {
                memcpy(st.buffer, simple.text, simple.length);
                st.buffer[simple.length] = '\0';
                line = st.buffer;
            }
        } else {
            line = read_line(st.buffer, READER_LINE_SIZE, source, messages, &st.too_long, &st.line_counter, &first,
                             objman);
            if (!line) break;
        }
        if (!parse_line(&st, line, first, span)) {
            ok = 0;
            break;
        }
    }
    if (ok && st.too_long) ok = 0;
    if (ok && st.current && parray_count(st.current) == 0) ok = report_empty_child(&st);
    if (ok) {
        if (*multi) {
            pool_notes_cut(st.pool, st.notes_start);   // a last list not handed over is dropped below
            result = st.blocks;
            st.blocks = nullptr;
        } else if (ensure_name(&st)) {
            result = st.current;
            st.current = nullptr;
        }
    }
    safe_free(st.buffer);
    safe_free(repeats.entries);
    parray_free(st.current);
    free_list_of_lists(st.blocks);
    if (!result) {
        *multi = 0;
        pool_notes_clear(st.pool);
    }
    return result;
}

}  // namespace

PtrArray *preset_parse(CharStream *stream, const char *path, MessageArea *messages, int *multi,
                       ObjMan *objman) {
    if (multi) *multi = 0;
    if (!stream) return nullptr;
    StreamSource source = {stream};
    return parse_source(source, path, messages, multi, objman);
}

PtrArray *preset_parse_text(const char *text, size_t length, const char *path, MessageArea *messages,
                            int *multi, ObjMan *objman) {
    const unsigned char *begin = (const unsigned char *)(text ? text : "");
    TextSource source = {begin, begin, begin + (text ? length : 0)};
    return parse_source(source, path, messages, multi, objman);
}

PtrArray *preset_read_file(const char *path, int *multi, ObjMan *objman) {
    MessageArea *messages = objman_messages(objman);
    if (multi) *multi = 0;
    if (!path) {
        errno = EINVAL;
        msg_reportf(messages, 1, "Unable to open preset file %s", "");
        return nullptr;
    }
    FILE *file = plat_fopen(path, "rb");
    if (!file) {
        msg_reportf(messages, 1, "Unable to open preset file %s", path);
        return nullptr;
    }
    // A directory may open like a file and then read as nothing, which the
    // parse would call an inconsistency; the system's own reason is clearer.
    if (plat_stream_is_directory(file)) {
        fclose(file);
        errno = EISDIR;
        msg_reportf(messages, 1, "Unable to open preset file %s", path);
        return nullptr;
    }
    // The file is read a chunk at a time into a window and parsed in place
    // there (ChunkSource): reading it a byte at a time through the stream's
    // slots was a good part of an open. A small file is read whole into a
    // window of its size and a block more; its size is only a guess.
    size_t capacity = (size_t)READ_CHUNK + 2 * (size_t)READER_LINE_SIZE;
    size_t file_size = 0;
    if (fseek(file, 0, SEEK_END) == 0) {
        long size = ftell(file);
        if (size > 0) {
            file_size = (size_t)size;
            if ((unsigned long)size < capacity - FILE_BLOCK) capacity = (size_t)size + FILE_BLOCK;
        }
    }
    rewind(file);
    // A large file is read, and its presets built, in bulk mode (the load
    // that called this ends it): the memory it fills comes from large pages
    // where the system has them.
    if (file_size >= OBJMAN_BULK_BYTES) objman_set_bulk(objman, 1);
    unsigned char *window = (unsigned char *)safe_malloc(capacity);
    if (!window) {
        fclose(file);
        msg_out_of_memory(messages);
        return nullptr;
    }
    ChunkSource source = {file, window, capacity, window, window, 0, 0};
    window[0] = '\0';
    // A read that fails part way leaves nothing of what was parsed before
    // it: part of a file is not the file, and its messages are not the
    // reason either.
    int32_t reported = messages ? messages->length : 0;
    int local_multi = 0;
    if (!multi) multi = &local_multi;
    PtrArray *result = parse_source(source, path, messages, multi, objman);
    safe_free(window);
    fclose(file);
    if (source.error) {
        if (result) preset_free_lines(result, *multi);
        *multi = 0;
        pool_notes_clear(objman_pool(objman));
        msg_cut(messages, reported);
        errno = source.error;
        msg_reportf(messages, 1, "Unable to read preset file %s", path);
        return nullptr;
    }
    return result;
}

const char *name_from_path(const char *path, ObjMan *objman) {
    if (!path || !*path) return objman_intern(objman, "Untitled");
    char copy[NAME_PATH_SIZE];
    size_t n = strlen(path);
    if (n > sizeof copy - 1) n = sizeof copy - 1;
    memcpy(copy, path, n);
    copy[n] = '\0';
    char *base = strrchr(copy, '/');
    if (!base) base = strrchr(copy, '\\');
    base = base ? base + 1 : copy;
    char *dot = strrchr(base, '.');
    if (dot) *dot = '\0';
    return objman_intern(objman, base);
}

void preset_free_lines(PtrArray *lines, int multi) {
    if (multi)
        free_list_of_lists(lines);
    else
        parray_free(lines);
}
