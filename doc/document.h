// Document: the host's handle on one preset file, with its undo history as
// a stack of Snapshots (each a complete Preset) and, beside each, the AppState
// the host left it in.
#pragma once
#include <float.h>
#include <math.h>
#include <stdint.h>

#include "core/util.h"
#include "freqpreset.h"

struct PtrArray;
struct HashTable;
struct ObjMan;
struct MessageArea;
struct Preset;

struct Document {
    PtrArray *snapshots;      // Presets, oldest first
    ObjMan *objman;           // owned
    MessageArea *messages;    // the ObjMan's
    int32_t index;            // current Snapshot; -1 when there is none
    int32_t edited;
    HashTable *appstates;     // identity keys: Snapshot -> AppState (owned records)
    const char *base_dir;     // pooled or null
};

struct AppState {
    Preset *snapshot;
    int32_t edited;
    int32_t count;
    int32_t indices[1];       // count entries, allocated with the record
};

// A host's selection as the Document keeps it: int is 32 bits on every target
// the library is built for, so the array is taken as it is, and a null array
// or a negative count is an empty selection.
static_assert(sizeof(int) == sizeof(int32_t), "selections are arrays of 32-bit ints");
inline int32_t selection_count(const int *indices, int count) { return (indices && count > 0) ? count : 0; }

Preset *current_snapshot(Document *doc);
Preset *snapshot_for_edit(Document *doc, const int32_t *indices, int32_t count);
int snapshot_push(Document *doc, Preset *preset, const int32_t *indices, int32_t count);
Preset *snapshot_copy(Preset *preset);
int intern_path(Document *doc, const char **path, char *status, int status_size);
int appstate_record(Document *doc, const int32_t *indices, int32_t count);
int discard_redo(Document *doc);
