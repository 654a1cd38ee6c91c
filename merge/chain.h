// Chain output: a frequency-set file becomes a chain of presets, one per
// slot of its day plan, each built on the job's preset or on the preset file
// the prefs name for its set.
#pragma once
#include <stdint.h>

struct FreqSetFile;
struct HashTable;
struct MergeJob;
struct ObjMan;
struct Preset;

struct ChainBases {
    HashTable *prefs;       // the prefs map (borrowed), or null
    HashTable *bases;       // preset file path -> cleaned copy of that preset
    Preset *default_base;   // cleaned copy of the job's preset
    int32_t packed;         // the file packs its sets (Pause 0): Schedule_Run_For is cleaned out
};

// Cleans the job's preset itself (the removals stay) and keeps its cleaned
// copy as the default base. Null after "Out of memory" in the preset's area.
ChainBases *chain_bases_new(HashTable *prefs, Preset *preset, int packed);
void chain_bases_free(ChainBases *bases);   // null allowed; the presets stay with their ObjMan
// A fresh copy of the base for the set called name, made in the ObjMan into
// (that of one program): the preset file the prefs name for it (loaded once
// per run, into the job's ObjMan), or the job's preset. Null after a message
// (the loader's in the job's area, that of a file holding several presets,
// or "Out of memory" in into's area).
Preset *chain_base_for(ChainBases *bases, const char *name, ObjMan *into);
// Writes one preset block per slot of the file's plan to the job's output,
// numbered from first_day. A failed program writes nothing, skips the rest
// of its day and fails the run, which goes on with the next day. Each
// program is made in an ObjMan of its own, freed once its block is written:
// the run holds one program at a time however many blocks it writes. 1, or
// 0 when any program failed (messages in the job's area).
int chain_write(MergeJob *job, FreqSetFile *file, int32_t first_day, HashTable *prefs);
