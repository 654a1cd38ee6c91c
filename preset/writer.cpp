// Writer of the preset file format and the safe save through a temporary file.
#include "preset/writer.h"

#include <errno.h>
#include <string.h>

#include "core/hash.h"
#include "core/mem.h"
#include "core/msg.h"
#include "core/parray.h"
#include "core/platform.h"
#include "core/scope.h"
#include "core/stream.h"
#include "preset/keys.h"
#include "preset/objman.h"
#include "preset/preset.h"
#include "preset/reader.h"
#include "preset/template.h"

namespace {

const size_t NOTES_KEY_LENGTH = sizeof(NOTES_KEY) - 1;
const char BLOCK_START[] = "\"[Preset]\"\r\n";
const char BLOCK_END[] = "\"[/Preset]\"\r\n";
const size_t SAVE_BUFFER = 1 << 20;

int write_error(Preset *preset) {
    msg_report(preset ? preset->messages : nullptr, "Write error", 1);
    return 0;
}

// A byte write that wrote less than asked failed just as a negative one did;
// a FILE stream reports a failing fwrite only by its short count.
int put_bytes(CharStream *stream, const char *bytes, size_t count) {
    long written = stream_write(bytes, count, stream);
    return written >= 0 && (size_t)written == count;
}

// Length of the line's content: its ending is found from the end of the text.
// A line the reader stored ends at its LF (after a CR, a closing quote, both
// or neither) or at a quote that closed it early; a line cut short by a NUL
// byte has no ending at all, and all of it is content. (Taking a CR or a
// quote second-last as an ending, whatever came last, dropped the last byte
// of such a line, and the line read back as another.)
size_t content_length(const char *text) {
    size_t n = strlen(text);
    if (n == 0) return 0;
    if (text[n - 1] == '"') return n - 1;
    if (text[n - 1] != '\n') return n;
    n--;
    if (n > 0 && text[n - 1] == '\r') n--;
    if (n > 0 && text[n - 1] == '"') n--;
    return n;
}

// Ended by a formatted write, so a memory stream's text is terminated.
int end_line(CharStream *stream, int close_quote) {
    return stream_printf(stream, "%s", close_quote ? "\"\r\n" : "\r\n") >= 0;
}

// Whether the physical line from p (up to a LF, or end) would be read, on a
// line of notes after the first, as a line of its own: the text up to its
// first "=" (a leading quote or apostrophe skipped, cut as the reader cuts
// a key) is a known key. A quote counts as the apostrophe it is written as.
int reads_as_key_line(const char *p, const char *end) {
    enum { KEY_LIMIT = 98 };   // the reader keeps at most this much of a key
    if (p < end && (*p == '"' || *p == '\'')) p++;
    char key[KEY_LIMIT + 1];
    size_t n = 0;
    for (; p < end && *p != '=' && *p != '\n'; p++)
        if (n < KEY_LIMIT) key[n++] = *p == '"' ? '\'' : *p;
    if (p == end || *p != '=') return 0;
    key[n] = '\0';
    return is_known_key(key);
}

// The blanks the notes writing puts in front of the physical lines of the
// content from p to stop (the first one only when line_start).
size_t key_line_blanks(const char *p, const char *stop, int line_start) {
    size_t blanks = 0;
    while (p < stop) {
        if (line_start && reads_as_key_line(p, stop)) blanks++;
        const char *lf = static_cast<const char *>(memchr(p, '\n', (size_t)(stop - p)));
        if (!lf) break;
        p = lf + 1;
        line_start = 1;
    }
    return blanks;
}

// line_write with an optional prefix written in front of the content. The
// prefix has no quotes or line ends, so the ending found on the line alone is
// the one that prefix and line would have together. With a null stream
// nothing is written and only *size grows by what would be.
int line_write_prefixed(CharStream *stream, const char *prefix, const char *line, int open_quote,
                        int close_quote, size_t *size = nullptr, int in_notes = 0, int first_of_notes = 1) {
    const char *stored = line;
    if (*line == '"') line++;
    size_t prefix_length = prefix ? strlen(prefix) : 0;
    size_t content = content_length(line);
    const size_t total = (open_quote ? 1 : 0) + prefix_length + content + (close_quote ? 3 : 2);
    if (size) *size += total + (in_notes ? key_line_blanks(line, line + content, !first_of_notes) : 0);
    if (!stream) return 1;
    // A stored line that is already quoted and ended by a quote and CR LF is
    // written as it is: what is written would be the same bytes.
    if (open_quote && close_quote && !prefix && !in_notes && stored != line && line[content] == '"' &&
        line[content + 1] == '\r' && line[content + 2] == '\n')
        return put_bytes(stream, stored, total);
    // A line is one write where it fits the buffer: a chain is hundreds of
    // thousands of lines, and three writes each were most of a save.
    char buffer[1024];
    if (!in_notes && total <= sizeof buffer) {
        char *p = buffer;
        if (open_quote) *p++ = '"';
        memcpy(p, prefix ? prefix : "", prefix_length);
        p += prefix_length;
        memcpy(p, line, content);
        p += content;
        memcpy(p, close_quote ? "\"\r\n" : "\r\n", close_quote ? 3 : 2);
        return put_bytes(stream, buffer, total);
    }
    if (open_quote && !put_bytes(stream, "\"", 1)) return 0;
    if (prefix && !put_bytes(stream, prefix, prefix_length)) return 0;
    if (!in_notes) return put_bytes(stream, line, content) && end_line(stream, close_quote);
    // Inside the notes the only double quotes are the opening and the closing
    // one: the reader takes any other as an apostrophe, or (before a line
    // end) as the end of the notes, so each is written as the apostrophe it
    // reads back as. A physical line after the first that begins with a
    // known key and "=" would end the notes and read as that setting: it is
    // written with one blank in front, which keeps it in the notes.
    const char *const stop = line + content;
    int line_start = !first_of_notes;
    for (const char *p = line; p < stop;) {
        if (line_start && reads_as_key_line(p, stop) && !put_bytes(stream, " ", 1)) return 0;
        size_t piece = strcspn(p, "\"\n");
        if (piece > (size_t)(stop - p)) piece = (size_t)(stop - p);
        if (!put_bytes(stream, p, piece)) return 0;
        p += piece;
        if (p == stop) break;
        if (*p == '"') {
            if (!put_bytes(stream, "'", 1)) return 0;
            line_start = 0;
        } else {
            if (!put_bytes(stream, "\n", 1)) return 0;
            line_start = 1;
        }
        p++;
    }
    return end_line(stream, close_quote);
}

// Notes are one quoted text over several physical lines: a quote only before
// the first line's content and after the last's. With a null stream only
// *size grows, by the length of that text.
int notes_write(PresetValue *value, CharStream *stream, size_t *size = nullptr) {
    int32_t n = parray_count(value->lines);
    for (int32_t i = 0; i < n; i++) {
        const char *line = (const char *)parray_get(value->lines, i);
        const char *prefix = nullptr;
        const char *found = strstr(line, NOTES_KEY);
        if (i == 0) {
            // A first line that does not begin with the key and "=" gets
            // them, or the text would read back as lines of their own (and
            // lose its blank lines). Naming the key elsewhere, or without
            // the "=", is not enough.
            const char *start = *line == '"' ? line + 1 : line;
            if (strncmp(start, "Preset_Notes=", NOTES_KEY_LENGTH + 1) != 0) prefix = "Preset_Notes=";
        } else if (found) {
            // A later line repeating the key keeps only what follows "Preset_Notes=".
            line = found + NOTES_KEY_LENGTH;
            if (*line) line++;
        }
        if (!line_write_prefixed(stream, prefix, line, i == 0, i == n - 1, size, 1, i == 0)) return 0;
    }
    return 1;
}

// The reader takes a line (all physical lines of the notes together) of at
// most READER_LINE_SIZE - 2 bytes; a longer one would make the written file
// one that cannot be opened again, so it is refused before it is written.
int fits_reader(PresetValue *value, int notes) {
    const size_t limit = READER_LINE_SIZE - 2;
    size_t size = 0;
    if (notes) {
        notes_write(value, nullptr, &size);
        if (size <= limit) return 1;
    } else {
        int32_t n = parray_count(value->lines);
        int32_t i = 0;
        for (; i < n; i++) {
            size = 0;
            line_write_prefixed(nullptr, nullptr, (const char *)parray_get(value->lines, i), 1, 1, &size);
            if (size > limit) break;
        }
        if (i == n) return 1;
    }
    msg_reportf(value->preset ? value->preset->messages : nullptr, 0,
                "Value of %s too long to be read back (%lu bytes)", value->key ? value->key : "",
                (unsigned long)size);
    return 0;
}

// A marker line as written, its quotes and CR LF included: two per preset,
// so no format is run for them.
int write_marker(Preset *preset, CharStream *stream, const char *line, size_t length) {
    if (!put_bytes(stream, line, length)) return write_error(preset);
    return 1;
}

// Blocks are gathered in memory and handed to the FILE a large piece at a
// time: a call into the FILE per line, then per block, was most of what a
// save spent of its own, and pieces at least as large as the FILE's buffer
// go to the system without a copy into it.
struct BlockBatch {
    MessageArea *area;
    CharStream *stream;

    int open(Preset *preset) {
        area = msg_new();
        stream = area ? stream_on_memory(area) : nullptr;
        if (stream) return 1;
        msg_out_of_memory(preset->messages);
        return 0;
    }
    // Writes what is gathered once it reaches at_least bytes (0: whatever
    // there is) and starts again.
    int flush(Preset *preset, FILE *file, size_t at_least) {
        size_t length = (size_t)area->length;
        if (length == 0 || length < at_least) return 1;
        if (plat_fault(PLAT_FAULT_WRITE) || fwrite(msg_text(area), 1, length, file) != length)
            return write_error(preset);
        msg_clear(area);
        return 1;
    }
    ~BlockBatch() {
        stream_free(stream);
        msg_free(area);
    }
};

// Whether a written value lets the reader keep the block: a line of a known
// key other than the notes (List5 is never written).
int keeps_block(const char *key, void *value, void *user) {
    (void)user;
    PresetValue *v = static_cast<PresetValue *>(value);
    int kept = v && parray_count(v->lines) > 0 && plat_stricmp(key, "List5") != 0 &&
               strcmp(key, NOTES_KEY) != 0 && is_known_key(key);
    return kept;   // nonzero stops the walk
}

// The reader drops a block that holds only notes and unknown keys, so a
// preset holding nothing else (for example only List5 lines, which are not
// written) would vanish from the file, and saving and reopening a chain
// would lose a child. Such a block gets a PresetName line first: the name it
// is shown under (the one preset_name derives from the path), written but
// not stored, so the preset itself is not changed by writing it.
int write_keeping_name(Preset *preset, CharStream *stream) {
    if (preset->values && hash_foreach(preset->values, keeps_block, nullptr) != 0) return 1;
    const char *name = name_from_path(preset->path, preset->objman);
    if (!name) return 0;   // "Out of memory" is in the area
    if (stream_printf(stream, "\"PresetName=%s\"\r\n", name) < 0) return write_error(preset);
    return 1;
}

int has_no_children(Preset *preset) {
    return preset_is_container(preset) && preset_child_count(preset) == 0;
}

}  // namespace

int line_write(CharStream *stream, const char *line, int open_quote, int close_quote) {
    return line_write_prefixed(stream, nullptr, line, open_quote, close_quote);
}

namespace {

// The value of one stored line that is already quoted and ended by a quote
// and CR LF, nearly every value of a file that was read: its bytes are what
// line_write would write, so they are written as they are, after one length
// scan for both the reader's limit and the write. 0 when the value is not
// such a one (nothing written); otherwise 1, or -1 when the write failed.
int write_stored_line(PresetValue *value, CharStream *stream) {
    if (parray_count(value->lines) != 1) return 0;
    const char *line = (const char *)parray_get(value->lines, 0);
    size_t length = strlen(line);
    if (length < 4 || length > READER_LINE_SIZE - 2 || line[0] != '"' || line[length - 3] != '"' ||
        line[length - 2] != '\r' || line[length - 1] != '\n')
        return 0;
    return put_bytes(stream, line, length) ? 1 : -1;
}

}  // namespace

int value_write(PresetValue *value, CharStream *stream) {
    int32_t n = parray_count(value->lines);
    if (n == 0) return 1;
    int ok;
    // The first letter first, as for List5: most keys are not the notes.
    const int notes = value->key && value->key[0] == 'P' && strcmp(value->key, NOTES_KEY) == 0;
    if (!notes) {
        int written = write_stored_line(value, stream);
        if (written < 0) return write_error(value->preset);
        if (written) return 1;
    }
    if (!fits_reader(value, notes)) return 0;
    if (notes) {
        ok = notes_write(value, stream);
    } else {
        ok = 1;
        const char *const *lines = (const char *const *)parray_data(value->lines);
        for (int32_t i = 0; ok && i < n; i++) ok = line_write(stream, lines[i], 1, 1);
    }
    if (!ok) return write_error(value->preset);
    return 1;
}

int preset_write_values(Preset *preset, CharStream *stream) {
    if (preset->template_path && preset->variables && !template_expand_notes(preset)) return 0;
    // The kept list itself: nothing here adds or drops a value.
    PtrArray *sorted = preset_sorted_values(preset);
    if (!sorted) return 0;
    int32_t n = parray_count(sorted);
    PresetValue *const *values = (PresetValue *const *)parray_data(sorted);
    for (int32_t i = 0; i < n; i++) {
        PresetValue *value = values[i];
        // The first letter first: a case-blind comparison for every value of
        // every preset showed in a save.
        char initial = value->key[0];
        if ((initial == 'L' || initial == 'l') && plat_stricmp(value->key, "List5") == 0) continue;
        if (!value_write(value, stream)) return 0;
    }
    return 1;
}

int preset_write_block(Preset *preset, CharStream *stream) {
    return write_marker(preset, stream, BLOCK_START, sizeof BLOCK_START - 1) && write_keeping_name(preset, stream) &&
           preset_write_values(preset, stream) && write_marker(preset, stream, BLOCK_END, sizeof BLOCK_END - 1);
}

int preset_write_file_block(Preset *preset, FILE *file) {
    BlockBatch batch = {};
    return batch.open(preset) && preset_write_block(preset, batch.stream) && batch.flush(preset, file, 0);
}

int repeat_chain_sync(Preset *preset) {
    int32_t count = stored_repeat_chain(preset);
    if (preset->repeat_chain == count) return 1;
    int32_t stored = preset->repeat_chain == -1 ? count : preset->repeat_chain;
    const int32_t first[1] = {0};
    return preset_apply_int(preset, "Repeat_Chain", stored, first, 1);
}

int preset_save(Preset *preset, const char *path) {
    MessageArea *messages = preset->messages;
    msg_clear(messages);

    // An untitled preset (a paste into an empty Document) has no file to go
    // to; without this check its temporary would be ".tmp" in the working
    // folder.
    if (!path || !*path) {
        msg_report(messages, "Unable to save: the preset has no file name", 0);
        return 0;
    }
    // An empty chain would save as a file that cannot be opened again, and
    // there is no first child to carry its Repeat_Chain.
    if (has_no_children(preset)) {
        msg_reportf(messages, 0, "Unable to save %s: the chain holds no presets", path);
        return 0;
    }
    if (plat_exists(path) && !plat_writable(path)) {
        msg_reportf(messages, 1, "Unable to access %s", path);
        return 0;
    }
    // Everything that needs memory comes before the target is replaced, so a
    // save that fails for lack of it leaves the old file, never a new one.
    const char *pooled = objman_intern(preset->objman, path);
    if (!pooled || !repeat_chain_sync(preset)) {
        msg_reportf(messages, 0, "Unable to save %s: Out of memory", path);
        return 0;
    }

    // Through a link the saved file is the link's target: the link stays.
    char *target = plat_save_target(path);
    if (!target) {
        if (errno == ENOMEM)
            msg_reportf(messages, 0, "Unable to save %s: Out of memory", path);
        else
            msg_reportf(messages, 1, "Unable to save %s", path);
        return 0;
    }
    FP_DEFER(safe_free(target));
    char *temp = nullptr;
    FILE *file = plat_create_temp(target, &temp);
    FP_DEFER(safe_free(temp));
    if (!file) {
        if (errno == ENAMETOOLONG)
            msg_reportf(messages, 1, "Unable to save %s", path);
        else if (temp)
            msg_reportf(messages, 1, "Unable to open %s", temp);
        else
            msg_reportf(messages, 0, "Unable to save %s: Out of memory", path);
        return 0;
    }
    // Large writes to the disk; the default buffer made one call per 4 KiB.
    setvbuf(file, nullptr, _IOFBF, SAVE_BUFFER);
    // Until the replace succeeds the target is untouched, so a failed save
    // leaves the old file and takes its half-made copy away with it. Reports
    // are made before this runs, while errno still tells why.
    auto discard = make_scope_guard([&]() {
        if (file) fclose(file);
        plat_remove(temp);
    });

    BlockBatch batch = {};
    int ok = batch.open(preset);
    if (preset_is_container(preset)) {
        int32_t n = preset_child_count(preset);
        for (int32_t i = 0; ok && i < n; i++) {
            Preset *child = preset_child(preset, i);
            ok = preset_write_block(child, batch.stream) && batch.flush(child, file, SAVE_BUFFER);
        }
    } else {
        ok = ok && preset_write_block(preset, batch.stream);
    }
    if (!ok || !batch.flush(preset, file, 0)) return 0;

    // Data still in a buffer or the system's cache is data not yet written:
    // a failure here is a write that failed late.
    if (plat_flush_to_disk(file) != 0) return write_error(preset);
    FILE *closing = file;
    file = nullptr;
    if (plat_close(closing) != 0) {
        msg_reportf(messages, 1, "Unable to close %s", temp);
        return 0;
    }
    if (plat_replace_file(temp, target) != 0) {
        msg_reportf(messages, 1, "Unable to save %s", path);
        return 0;
    }
    discard.dismiss();
    preset_set_path(preset, pooled);
    return 1;
}

// ---- Outside text made safe for the format --------------------------------------

int text_is_one_line(const char *text) { return !text || text[strcspn(text, "\r\n\"")] == '\0'; }

char *text_make_one_line(char *text) {
    if (!text) return text;
    for (char *p = text + strcspn(text, "\r\n\""); *p; p += 1 + strcspn(p + 1, "\r\n\""))
        *p = *p == '"' ? '\'' : ' ';
    return text;
}

char *text_one_line_copy(const char *text) {
    if (!text) return nullptr;
    size_t n = strlen(text);
    char *copy = static_cast<char *>(safe_malloc(n + 1));
    if (!copy) return nullptr;
    memcpy(copy, text, n + 1);
    return text_make_one_line(copy);
}

int32_t text_append_one_line(MessageArea *area, const char *text) {
    if (!area) return -1;
    int32_t start = area->length;
    int32_t n = msg_append(area, text ? text : "");
    if (n >= 0) text_make_one_line(msg_text(area) + start);
    return n;
}

int notes_are_safe(const char *text) {
    if (!text) return 1;
    size_t n = strlen(text);
    return !memchr(text, '"', n) && key_line_blanks(text, text + n, 0) == 0;
}

char *notes_safe_copy(const char *text) {
    if (!text) return nullptr;
    const size_t n = strlen(text);
    const char *const stop = text + n;
    char *copy = static_cast<char *>(safe_malloc(n + key_line_blanks(text, stop, 0) + 1));
    if (!copy) return nullptr;
    char *out = copy;
    int line_start = 0;   // the first physical line follows "Preset_Notes="
    for (const char *p = text; p < stop; p++) {
        if (line_start && reads_as_key_line(p, stop)) *out++ = ' ';
        line_start = *p == '\n';
        *out++ = *p == '"' ? '\'' : *p;
    }
    *out = '\0';
    return copy;
}
