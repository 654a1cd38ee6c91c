// The prefs file of a chain conversion: lines of key=value, read into a text
// table (keys case-sensitive, a later line wins, values without line end).
#pragma once

struct HashTable;
struct MergeJob;

// Reads path into a new table made with hash_new_strvals (the caller frees
// it with hash_free). Null after a message in the job's area: "Unable to open
// prefs file %s", "Invalid pref at line %d in %s" or "Out of memory"; the
// caller then ends with merge_fail.
HashTable *merge_read_prefs(MergeJob *job, const char *path);
