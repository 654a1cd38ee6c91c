// Reading the prefs file: one key=value pair per line, split at the first
// "=". Nothing is trimmed, so a blank before or after the "=" belongs to the
// key or the value.
#include "merge/prefs.h"

#include <stdio.h>
#include <string.h>

#include "core/hash.h"
#include "core/platform.h"
#include "core/scope.h"
#include "core/util.h"
#include "merge/job.h"

namespace {

// A line longer than the buffer is read in pieces, and each piece counts
// as a line of its own (with its own number in messages).
constexpr int PREF_LINE_SIZE = 1024;

}  // namespace

HashTable *merge_read_prefs(MergeJob *job, const char *path) {
    FILE *file = path ? plat_fopen(path, "rb") : nullptr;
    if (!file) {
        merge_report(job, "Unable to open prefs file %s", path ? path : "");
        return nullptr;
    }
    FP_DEFER(fclose(file));
    HashTable *prefs = hash_new_strvals(0);
    if (!prefs) {
        merge_report(job, "%s", OUT_OF_MEMORY);
        return nullptr;
    }
    auto discard = make_scope_guard([&]() { hash_free(prefs); });

    char line[PREF_LINE_SIZE];
    for (int number = 1; fgets(line, sizeof line, file); number++) {
        char *equals = strchr(line, '=');
        if (!equals) {
            merge_report(job, "Invalid pref at line %d in %s", number, path);
            return nullptr;
        }
        *equals = '\0';
        if (hash_put(prefs, line, strip_line_end(equals + 1)) == -1) {
            merge_report(job, "%s", OUT_OF_MEMORY);
            return nullptr;
        }
    }
    // A read that failed (a folder given as the file, a failing disk) must
    // not pass for a prefs file that ends there.
    if (ferror(file)) {
        merge_report(job, "Unable to open prefs file %s", path);
        return nullptr;
    }
    discard.dismiss();
    return prefs;
}
