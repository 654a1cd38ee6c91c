// Reader of frequency-set files.
#include "merge/freqset.h"

#include <math.h>
#include <stdio.h>
#include <string.h>

#include <atomic>

#include "core/hash.h"
#include "core/mem.h"
#include "core/msg.h"
#include "core/parray.h"
#include "core/platform.h"
#include "core/pool.h"
#include "core/scope.h"
#include "freq/entry.h"
#include "preset/objman.h"

namespace {

// Process-wide (jobs on other threads read it while they load): only tests
// and the fuzzer lower it.
std::atomic<int32_t> entry_limit(FREQSET_ENTRY_LIMIT);

// Room for any entry's text: every token is cut to 1023 characters, and an
// entry has at most eleven of them with their letters and blanks.
constexpr size_t ENTRY_TEXT_SIZE = 16384;

// The keys read by position. The file keys may be given once only; the set
// keys give one value per set, the i-th value going to the i-th Set line.
enum KeyIndex { PAUSE, COUNT, DEBUG, PRESET_NAME, NAME, DURATION, COMMENT, WAVE, KEY_COUNT };
constexpr const char *KEYS[KEY_COUNT] = {"Pause", "Count", "Debug", "Preset Name",
                                         "Name",  "Duration", "Comment", "Wave"};
// What a repeated file key records after "%s: Invalid entry %s"; Pause has nothing more.
constexpr const char *REPEATED[PRESET_NAME + 1] = {nullptr, "Invalid Count value",
                                                   "Invalid Debug value", "Missing Preset Name"};

const char SET_PREFIX[] = "Set:";
const char DWELL_PREFIX[] = "Dwell:";

bool starts_with(const char *text, const char *prefix) {
    return strncmp(text, prefix, strlen(prefix)) == 0;
}

int free_entry(const char *, void *value, void *) {
    freq_entry_free(static_cast<FreqEntry *>(value));
    return 0;
}

int free_set(void *, void *element, int32_t) {
    FreqSet *set = static_cast<FreqSet *>(element);
    if (set) parray_free(set->entries);
    safe_free(set);
    return 0;
}

// Reads every line of the file (pieces of at most FREQSET_LINE_SIZE - 1
// bytes count as lines) into a string list, each with its line end.
PtrArray *read_lines(const char *path, MessageArea *messages) {
    FILE *f = plat_fopen(path, "rb");
    if (!f) {
        msg_printf(messages, "Unable to read file %s", path);
        return nullptr;
    }
    FP_DEFER(fclose(f));
    PtrArray *lines = strlist_new(0);
    char *buffer = static_cast<char *>(safe_malloc(FREQSET_LINE_SIZE));
    FP_DEFER(safe_free(buffer));
    if (!lines || !buffer) {
        parray_free(lines);
        msg_out_of_memory(messages);
        return nullptr;
    }
    while (fgets(buffer, FREQSET_LINE_SIZE, f)) {
        if (!strchr(buffer, ':')) {
            msg_printf(messages, "Invalid input file %s", path);
            parray_free(lines);
            return nullptr;
        }
        if (parray_add(lines, buffer) < 0) {
            msg_out_of_memory(messages);
            parray_free(lines);
            return nullptr;
        }
    }
    // A read that failed part way (a folder, a failing disk) is not the end
    // of the file: the sets after it would be lost without a word.
    if (ferror(f)) {
        msg_printf(messages, "Unable to read file %s", path);
        parray_free(lines);
        return nullptr;
    }
    if (parray_count(lines) == 0) {
        msg_printf(messages, "Invalid input file %s", path);
        parray_free(lines);
        return nullptr;
    }
    return lines;
}

// The entry of the file whose text is text: entry itself, stored under that
// text, or the one stored before (entry is then freed). Null after a message.
FreqEntry *intern_entry(FreqSetFile *file, FreqEntry *entry, const char *text) {
    FreqEntry *cached = static_cast<FreqEntry *>(hash_get(file->entry_cache, text));
    if (cached) {
        if (cached != entry) freq_entry_free(entry);
        return cached;
    }
    if (hash_put(file->entry_cache, text, entry) == -1) {
        freq_entry_free(entry);
        msg_out_of_memory(file->messages);
        return nullptr;
    }
    return entry;
}

// The search for the Dwell lines of the sets, in the order of their Set
// lines. A set's default dwell comes from the first line after its Set line
// that begins "Dwell:": its value when that reads as an integer, the line
// being used up then (it reads as an empty Dwell line from then on), else
// the default. A used-up line still ends the search of a later set, so each
// set's line is simply the first Dwell line after it: the search goes on
// from where the one before stopped and the whole file is looked at once,
// however many sets go without a Dwell line.
struct DwellSearch {
    PtrArray *lines;
    int32_t next;   // no Dwell line lies before this one but after the last Set line searched from
    int64_t *scanned;
};

int32_t take_dwell(DwellSearch &search, int32_t index) {
    int32_t n = parray_count(search.lines);
    if (search.next <= index) search.next = index + 1;
    for (; search.next < n; search.next++) {
        (*search.scanned)++;
        char *line = static_cast<char *>(parray_get(search.lines, search.next));
        if (!starts_with(line, DWELL_PREFIX)) continue;
        int64_t dwell = parse_int64(line + strlen(DWELL_PREFIX), nullptr);
        if (dwell == INT64_MIN) return FREQSET_DEFAULT_DWELL;
        line[strlen(DWELL_PREFIX)] = 0;
        return (int32_t)(uint32_t)(uint64_t)dwell;
    }
    return FREQSET_DEFAULT_DWELL;
}

// Parses one comma-separated piece of a Set line and appends it (as often
// as the split makes units of it) to list.
int add_piece(FreqSetFile *file, const char *piece, int32_t dwell, PtrArray *list, char *text,
              char *unit) {
    FreqEntry *entry = freq_entry_parse(piece, dwell, file->pool, file->messages);
    if (!entry) return 0;
    int32_t count = 1;
    if (file->split && !freq_entry_is_sweep(entry)) {
        // A dwell of 0 or less has no units: "weird stuff" is recorded. The
        // split counts only the repeats its buffer holds, so the units are
        // counted from the dwell it had.
        freal given = entry->dwell;
        if (freq_entry_format_split180(entry, text, text + ENTRY_TEXT_SIZE, unit,
                                       (int32_t)ENTRY_TEXT_SIZE) < 1) {
            freq_entry_free(entry);
            return 0;
        }
        count = given == 180 ? 1 : freq_units180(given);
        memmove(text, unit, strlen(unit) + 1);
    } else {
        if (file->split) freq_entry_round_dwell180(entry);
        freq_entry_format(entry, text, text + ENTRY_TEXT_SIZE, 0, 0);
    }
    entry = intern_entry(file, entry, text);
    return entry && appendtofreqlist(file, entry, count, list);
}

// The entries of the Set line at index, with the set's default dwell.
PtrArray *parse_set(FreqSetFile *file, DwellSearch &dwells, PtrArray *lines, int32_t index, char *text,
                    char *unit) {
    int32_t dwell = take_dwell(dwells, index);
    const char *line = static_cast<const char *>(parray_get(lines, index));
    PtrArray *pieces = strlist_split(line + strlen(SET_PREFIX), ',');
    PtrArray *list = parray_new_ptrs(0);
    FP_DEFER(parray_free(pieces));
    if (!pieces || !list) {
        parray_free(list);
        msg_out_of_memory(file->messages);
        return nullptr;
    }
    int32_t n = parray_count(pieces);
    for (int32_t i = 0; i < n; i++) {
        if (!add_piece(file, static_cast<const char *>(parray_get(pieces, i)), dwell, list, text, unit)) {
            parray_free(list);
            return nullptr;
        }
    }
    return list;
}

// The i-th value of a key, or null when the file has fewer (an empty value
// counts as none).
const char *nth_value(PtrArray *values, int32_t i) {
    if (i >= parray_count(values)) return nullptr;
    const char *value = static_cast<const char *>(parray_get(values, i));
    return *value ? value : nullptr;
}

int32_t low32(int64_t value) { return (int32_t)(uint32_t)(uint64_t)value; }

// A value read as an integer: the low 32 bits, 0 for what is not a number.
int32_t int_value(const char *text) {
    int64_t value = parse_int64(text, nullptr);
    return value == INT64_MIN ? 0 : low32(value);
}

// Checks the file keys; the last of them decide pause and count.
int read_file_keys(FreqSetFile *file, PtrArray *const *values, int32_t *count) {
    for (int key = PAUSE; key <= PRESET_NAME; key++) {
        if (parray_count(values[key]) > 1) {
            msg_printf(file->messages, "%s: Invalid entry %s", file->path, KEYS[key]);
            if (REPEATED[key]) msg_printf(file->messages, "%s", REPEATED[key]);
            return 0;
        }
    }
    const char *pause = nth_value(values[PAUSE], 0);
    file->pause = pause ? parse_real(pause) : 0;
    const char *given = nth_value(values[COUNT], 0);
    *count = given ? int_value(given) : 0;
    return 1;
}

int make_sets(FreqSetFile *file, PtrArray *const *values, PtrArray *lists, char *text) {
    int32_t wave = 0;
    int32_t n = parray_count(lists);
    for (int32_t i = 0; i < n; i++) {
        FreqSet *set = static_cast<FreqSet *>(safe_calloc(1, sizeof *set));
        if (!set) return msg_out_of_memory(file->messages);
        set->entries = static_cast<PtrArray *>(parray_get(lists, i));
        parray_set(lists, nullptr, i);   // the set owns the list now
        if (parray_add(file->sets, set) < 0) {
            free_set(nullptr, set, 0);
            return msg_out_of_memory(file->messages);
        }
        const char *name = nth_value(values[NAME], i);
        const char *comment = nth_value(values[COMMENT], i);
        const char *duration = nth_value(values[DURATION], i);
        set->name = pool_intern(file->pool, name ? name : "");
        set->comment = pool_intern(file->pool, comment ? comment : "");
        if (!set->name || !set->comment) return msg_out_of_memory(file->messages);
        set->duration = duration ? parse_real(duration) : 24;
        // A set past the last Wave line keeps the wave of the set before it.
        const char *given = nth_value(values[WAVE], i);
        if (given) wave = int_value(given);
        set->wave = wave;
        if (wave == 0 || parray_count(set->entries) == 0) continue;

        FreqEntry *waved = freq_entry_clone(static_cast<FreqEntry *>(parray_get(set->entries, 0)));
        if (!waved) return 0;
        freq_entry_set_wave(waved, wave);
        freq_entry_format(waved, text, text + ENTRY_TEXT_SIZE, 0, 0);
        waved = intern_entry(file, waved, text);
        if (!waved) return 0;
        parray_set(set->entries, waved, 0);
    }
    return 1;
}

int load(FreqSetFile *file, PtrArray *lines) {
    char *text = static_cast<char *>(safe_malloc(2 * ENTRY_TEXT_SIZE));
    if (!text) return msg_out_of_memory(file->messages);
    FP_DEFER(safe_free(text));
    char *unit = text + ENTRY_TEXT_SIZE;

    FreqEntry *filler = freq_entry_parse("0", FREQSET_DEFAULT_DWELL, file->pool, file->messages);
    if (!filler) return 0;
    file->filler = intern_entry(file, filler, "0");
    if (!file->filler) return 0;

    // Entry lists of the Set lines, before anything is split into key and value.
    PtrArray *lists = parray_new_ptrs(0);
    if (!lists) return msg_out_of_memory(file->messages);
    FP_DEFER(parray_foreach_free(lists, [](void *, void *list, int32_t) {
        parray_free(static_cast<PtrArray *>(list));
        return 0;
    }, nullptr));
    int32_t n = parray_count(lines);
    DwellSearch dwells = {lines, 0, &file->dwell_lines_scanned};
    for (int32_t i = 0; i < n; i++) {
        if (!starts_with(static_cast<const char *>(parray_get(lines, i)), SET_PREFIX)) continue;
        PtrArray *list = parse_set(file, dwells, lines, i, text, unit);
        if (!list) return 0;
        if (parray_add(lists, list) < 0) {
            parray_free(list);
            return msg_out_of_memory(file->messages);
        }
    }

    PtrArray *values[KEY_COUNT] = {};
    FP_DEFER(for (PtrArray *list : values) parray_free(list));
    for (PtrArray *&list : values)
        if (!(list = parray_new_ptrs(0))) return msg_out_of_memory(file->messages);
    for (int32_t i = 0; i < n; i++) {
        char *line = static_cast<char *>(parray_get(lines, i));
        char *colon = strchr(line, ':');
        *colon = 0;
        strip_line_end(colon + 1);
        for (int key = 0; key < KEY_COUNT; key++) {
            if (strcmp(line, KEYS[key]) == 0 && parray_add(values[key], colon + 1) < 0)
                return msg_out_of_memory(file->messages);
        }
    }

    int32_t count = 0;
    if (!read_file_keys(file, values, &count)) return 0;
    if (count != parray_count(lists)) {
        msg_printf(file->messages, "input file insistency: Count:%d, Sets: %d", count,
                   parray_count(lists));
        return 0;
    }
    return make_sets(file, values, lists, text);
}

}  // namespace

FreqSetFile *freqset_load(const char *path, int split, ObjMan *manager) {
    MessageArea *messages = objman_messages(manager);
    if (!path) path = "";
    PtrArray *lines = read_lines(path, messages);
    if (!lines) return nullptr;
    FP_DEFER(parray_free(lines));

    FreqSetFile *file = static_cast<FreqSetFile *>(safe_calloc(1, sizeof *file));
    if (!file) {
        msg_out_of_memory(messages);
        return nullptr;
    }
    file->path = path;
    file->split = split ? 1 : 0;
    file->messages = messages;
    file->pool = objman_pool(manager);
    file->sets = parray_new_ptrs(0);
    file->entry_cache = hash_new(0);
    if (!file->sets || !file->entry_cache || !load(file, lines)) {
        if (!file->sets || !file->entry_cache) msg_out_of_memory(messages);
        freqset_free(file);
        return nullptr;
    }
    return file;
}

void freqset_free(FreqSetFile *file) {
    if (!file) return;
    if (file->free_plan) file->free_plan(file->plan);
    parray_foreach_free(file->sets, free_set, nullptr);
    hash_foreach_free(file->entry_cache, free_entry, nullptr);
    safe_free(file);
}

int appendtofreqlist(FreqSetFile *file, FreqEntry *entry, int32_t count, PtrArray *list) {
    if (!entry) {
        msg_printf(file->messages, "appendtofreqlist inconsistency in %s", file->path);
        return 0;
    }
    if (count == 0) {
        msg_printf(file->messages, "appendtofreqlist zero count %s", file->path);
        return 0;
    }
    if (count < 0 || (int64_t)parray_count(list) + count > entry_limit.load(std::memory_order_relaxed)) {
        msg_printf(file->messages, "Too many entries in %s", file->path);
        return 0;
    }
    for (int32_t i = 0; i < count; i++)
        if (parray_add(list, entry) < 0) return msg_out_of_memory(file->messages);
    return 1;
}

int32_t freqset_day_count(const FreqSetFile *file) {
    freal hours = 0;
    int32_t n = parray_count(file->sets);
    for (int32_t i = 0; i < n; i++)
        hours += static_cast<FreqSet *>(parray_get(file->sets, i))->duration;
    return sat_int32(ceill(hours / 24));
}

int32_t freqset_set_entry_limit(int32_t limit) {
    return entry_limit.exchange(limit < 1 ? FREQSET_ENTRY_LIMIT : limit, std::memory_order_relaxed);
}

int32_t freqset_entry_limit(void) { return entry_limit.load(std::memory_order_relaxed); }
