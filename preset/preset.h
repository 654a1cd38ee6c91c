// Preset: one preset file, or one [Preset] block of a chain. It keeps its
// lines verbatim and indexes them by key; each key owns a PresetValue, the
// list of lines carrying it (the last one counts). A container holds child
// presets instead. Keys a preset lacks are looked up in its base preset.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include "core/parray.h"
#include "core/util.h"

struct ObjMan;
struct PresetValue;
struct PtrArray;
struct PtrSeq;
struct HashTable;
struct StringPool;
struct MessageArea;

struct Preset {
    ObjMan *objman;
    const char *path;             // pooled; "" for an untitled preset
    PtrArray *lines;              // pooled lines (single presets), or null
    HashTable *values;            // pooled key -> PresetValue, own keys only
    // The child presets, non-null exactly for a container. The sequence is
    // shared between Snapshots (core/pseq.h): a copy of a container holds the
    // same one, and a change copies only the part it changes. Each child
    // keeps its own line list (lines, owns_lines).
    PtrSeq *children;
    int32_t uses_label17;
    int32_t owns_lines;
    // Every child has the container's path, variables and base_dir, or a
    // PresetName of its own: a copy of the container can then share them all.
    // Cleared when the container's path or variables change.
    int32_t children_match;
    int32_t owns_objman;
    int32_t changed;
    StringPool *pool;
    const char *template_path;    // notes template file, or null
    HashTable *variables;         // template variables (borrowed), or null
    MessageArea *messages;
    const char *name_cache;
    const char *notes_cache;
    const char *base_dir;         // null switches base-preset lookup off
    const char *run_from_cache;
    const char *run_to_cache;
    freal program_time;           // 0: not yet computed
    freal total_time;             // 0: not yet computed; -1: forever
    int32_t repeat_chain;         // -1: not yet known
    freal carried_dwell;          // default dwell of the next entry parsed (180 once used)
    int32_t resolving;            // set while a base-preset search passes through this preset
    // The container that built this child and alone may change it in place.
    // Snapshots share unchanged children, so a child reached from any other
    // container belongs to an older Snapshot too and is copied before it
    // changes (preset_child_for_edit). Null for a preset outside a container.
    Preset *owner;
    // The own values in write order, kept once sorted (a preset shared by
    // many Snapshots is saved many times); dropped when a value comes or goes.
    PtrArray *sorted_values;
    // The expanded entries of its values (value_frequencies): those of the
    // value expanded first here, and of any other (a list set since, a
    // second list) in a table by value, made when needed.
    const PresetValue *expanded_value;
    PtrArray *expanded_entries;
    HashTable *expansions;        // identity keys: value -> its entries
};

struct PresetValue {
    const char *key;              // pooled
    // Pooled lines in the order added. The list is part of the value (an
    // array of one, read as a pointer like every other list): a value costs
    // no pointer to a list kept elsewhere.
    PtrArray lines[1];
    Preset *preset;               // its pool is the preset's
    // A value's order among the values (value_order) is its key's, so it is
    // not kept here: a chain holds a value per line, and the three numbers
    // took a quarter of its record. A sort asks each key once.
};

// The order of a value among the values for writing: its key's write rank,
// then the first and second run of digits in the key (key_numbers).
struct ValueOrder {
    int32_t rank;
    int32_t first_number;
    int32_t second_number;
};

enum { KEY_LIMIT = 1024, BASE_PATH_SIZE = 1024 };

// Building and destroying. When preset_new fails, the caller still owns the
// lists it passed: the half-built preset left with the ObjMan lets go of them.
// A container built from a list of line lists frees that outer list; each
// child holds its list, and preset_adopt_lines makes the lists the
// children's own (a single preset's list its own).
Preset *preset_new(PtrArray *lines, const char *path, HashTable *variables, int is_container,
                   ObjMan *objman, const char *base_dir);
void preset_adopt_lines(Preset *preset);
// Gives the preset another path (pooled) or other variables; a container's
// children may then no longer match it (children_match).
void preset_set_path(Preset *preset, const char *path);
void preset_free(Preset *preset);
int preset_add_line(Preset *preset, const char *line);
PresetValue *value_new(const char *key, Preset *preset);
void value_free(PresetValue *value);
// The expanded entries of value (freq/expand.h), or null while it is not
// expanded. Only a frequency list is ever expanded, so the entries are kept
// with the value's preset (value_keep_frequencies) instead of a pointer in
// each of a chain's many values.
PtrArray *value_frequencies(const PresetValue *value);
// Keeps entries as the expanded entries of value, which has none yet; its
// preset frees them. 1, or 0 when memory runs out (they stay the caller's).
int value_keep_frequencies(PresetValue *value, PtrArray *entries);

// A new pointer array holding the same pooled line pointers as list (none
// for a null list); null when memory runs out.
PtrArray *line_list_copy(PtrArray *list);
// The lines of a single preset in a new list: a copy of its line list while it
// is unchanged, otherwise the lines of its values (a set or a removal changes
// only the values). Null on failure.
PtrArray *preset_current_lines(Preset *preset);
// A new single preset with the content of preset (its current lines) and
// the path, variables, ObjMan and base_dir of like; caches start empty.
// Null on failure.
Preset *preset_copy(Preset *preset, const Preset *like);
// Child index of container, made the container's own first when another
// container (an older Snapshot) shares it: the copy gets its content and the
// container's path, variables and base_dir, and takes its place. Null when
// index is out of range or the copy fails.
Preset *preset_child_for_edit(Preset *container, int32_t index);
// The children of source shared into container (which has none yet), each
// one still belonging to source; 1, or 0 when memory runs out. While source's
// children match it and container has source's path, variables and base_dir,
// this holds source's sequence once more and costs nothing else.
int preset_share_children(Preset *container, Preset *source);

// Lookup and typed reads.
PresetValue *preset_find(Preset *preset, const char *key, int inherit);
const char *preset_get_string(Preset *preset, const char *key, int inherit);
const char *preset_get_text(Preset *preset, const char *key, const char *default_text);
int preset_get_bool(Preset *preset, const char *key, int default_flag);
int32_t preset_get_int(Preset *preset, const char *key, int32_t default_value);
freal preset_get_real(Preset *preset, const char *key, freal default_value);
int64_t value_int(PresetValue *value);
freal value_real(PresetValue *value);
char *value_string(PresetValue *value, char *buffer, size_t size);
// The text of line index of value after its first "=", up to its first
// double quote or, on a line without one, up to the line's own line end
// (which is not part of the value); lone CR or LF become CR LF, and with
// add_line_end a CR LF is added unless the text ends with one. Written into
// destination without passing end (always terminated); the terminator's
// address. value_texts does it for every line in turn.
char *value_text(PresetValue *value, int32_t index, char *destination, char *end, int add_line_end);
char *value_texts(PresetValue *value, char *destination, char *end, int add_line_end);
// The room that holds the whole of value_text (value_texts) of the value,
// added line ends and terminator included: values have no length limit.
size_t value_text_size(PresetValue *value, int32_t index);
size_t value_texts_size(PresetValue *value);
ValueOrder value_order(const PresetValue *value);
int value_compare(const PresetValue *a, const PresetValue *b);

// Typed writes on one preset.
int preset_set_int(Preset *preset, const char *key, int32_t value);
int preset_set_real(Preset *preset, const char *key, freal value);
int preset_set_string(Preset *preset, const char *key, const char *text);
int preset_remove_key(Preset *preset, const char *key);

// Writes on a preset or its selected children.
int preset_apply_int(Preset *preset, const char *key, int32_t value, const int32_t *indices, int32_t count);
int preset_apply_real(Preset *preset, const char *key, freal value, const int32_t *indices, int32_t count);
int preset_apply_string(Preset *preset, const char *key, const char *text, const int32_t *indices, int32_t count);
int preset_apply_bool(Preset *preset, const char *key, int flag, const int32_t *indices, int32_t count);

// Cached fields, names and children.
const char *preset_name(Preset *preset);
const char *preset_notes(Preset *preset);
const char *preset_run_from(Preset *preset);
const char *preset_run_to(Preset *preset);
int preset_set_notes(Preset *preset, const char *text, const int32_t *indices, int32_t count);
int preset_set_run_from(Preset *preset, const char *text, const int32_t *indices, int32_t count);
int preset_set_run_to(Preset *preset, const char *text, const int32_t *indices, int32_t count);
int preset_set_name(Preset *preset, const char *text, const int32_t *indices, int32_t count);
int preset_is_container(const Preset *preset);
int32_t preset_child_count(const Preset *preset);
Preset *preset_child(Preset *preset, int32_t index);   // null when out of range
// The own values in write order: the preset's kept list, valid until a
// value comes or goes (null when memory runs out), or a copy of it that the
// caller frees.
PtrArray *preset_sorted_values(Preset *preset);
PtrArray *preset_values_sorted(Preset *preset);
PtrArray *preset_all_values(Preset *preset);
int preset_all_lines(Preset *preset, PtrArray *list);
int preset_collect_lines(Preset *preset, const char *key, PtrArray *list);
int preset_set_variables(Preset *preset, HashTable *variables);
int preset_set_repeat_chain(Preset *preset, int32_t count);
// The Repeat_Chain count the stored lines give (a container's from its first
// child), whatever count is cached on the preset itself.
int32_t stored_repeat_chain(Preset *preset);
// The cached count, taken from the stored lines on first use.
int32_t compute_repeat_chain(Preset *preset);
void preset_clear_child_times(Preset *preset);

// Base presets.
char *base_preset_path(const char *directory, const char *name, char *buffer, size_t size);
Preset *preset_load_base(Preset *preset, const char *name, HashTable *map);
Preset *preset_base(Preset *preset);   // the single preset a key search goes on in, or null
extern const char MISSING_PRESET[];   // the sentinel "Missing preset", compared by address

// Loading a file.
Preset *preset_load(const char *path, HashTable *variables, ObjMan *objman, const char *base_dir);
Preset *preset_open(const char *path, char *status, int status_size, ObjMan *objman,
                    const char *base_dir);
