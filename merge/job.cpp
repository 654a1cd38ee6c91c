// The merge job: loading its presets, the output stream it lives with, and
// the status step every failing operation ends with.
#include "merge/job.h"

#include <errno.h>
#include <stdarg.h>
#include <string.h>

#include "core/mem.h"
#include "core/platform.h"
#include "core/parray.h"
#include "core/scope.h"
#include "freqpreset.h"
#include "preset/objman.h"
#include "preset/preset.h"

namespace {


// 0 after recording why the output did not take a write (errno tells).
int write_failed(MergeJob *job) {
    int error = errno;
    merge_report(job, "Unable to write %s: %s", job->output_path ? job->output_path : "standard output",
                 strerror(error));
    job->write_error = 1;
    return 0;
}

// Hands the rest of the output to the system and closes a file output;
// standard output is left open, in the mode the host gave it. 0 after the
// message when the last bytes could not be written.
int close_output(MergeJob *job) {
    if (!job->output_path) {
        plat_restore_mode(stdout, job->stdout_mode);
        job->stdout_mode = -1;
        return 1;
    }
    if (!job->output) return 1;
    int ok = 1;
    if (plat_fault(PLAT_FAULT_FLUSH) || fflush(job->output) != 0) ok = write_failed(job);
    // The stream is closed whatever the flush gave; a close that fails (a
    // file system that writes late) loses data as well.
    if (plat_close(job->output) != 0 && ok) ok = write_failed(job);
    job->output = nullptr;
    return ok;
}

void job_free(MergeJob *job) {
    if (!job) return;
    safe_free(job->output_path);
    parray_free(job->presets);
    objman_free(job->manager);
    safe_free(job);
}

// Loads every path into the job, in order; 0 after the loader's message.
int load_presets(MergeJob *job, int count, const char *const *paths, const char *base_dir) {
    if (!paths) return 1;
    for (int i = 0; i < count; i++) {
        Preset *preset = preset_load(paths[i], job->variables, job->manager, base_dir);
        if (!preset) return 0;
        if (!merge_add_preset(job, preset)) return 0;
    }
    return 1;
}

int open_output(MergeJob *job, const char *path, int append) {
    job->output_path = safe_strdup(path);
    if (!job->output_path) {
        merge_report(job, "%s", OUT_OF_MEMORY);
        return 0;
    }
    job->output = fopen(path, append ? "ab" : "wb");
    if (!job->output) {
        merge_report(job, "Unable to open %s", path);
        return 0;
    }
    return 1;
}

}  // namespace

int merge_fail(MergeJob *job) {
    if (job) status_printf(job->status, job->status_size, "%s", msg_text(job->messages));
    return 0;
}

void merge_report(MergeJob *job, const char *format, ...) {
    if (!job) return;
    va_list args;
    va_start(args, format);
    msg_vprintf(job->messages, format, args);
    va_end(args);
}

int merge_failf(MergeJob *job, const char *format, ...) {
    if (!job) return 0;
    va_list args;
    va_start(args, format);
    msg_vprintf(job->messages, format, args);
    va_end(args);
    return merge_fail(job);
}

int32_t merge_preset_count(const MergeJob *job) { return job ? parray_count(job->presets) : 0; }

Preset *merge_preset(MergeJob *job, int32_t index) {
    if (index < 0 || index >= merge_preset_count(job)) return nullptr;
    return static_cast<Preset *>(parray_get(job->presets, index));
}

int merge_add_preset(MergeJob *job, Preset *preset) {
    if (parray_add(job->presets, preset) >= 0) return 1;
    merge_report(job, "%s", OUT_OF_MEMORY);
    return 0;
}

int merge_write(MergeJob *job, const void *bytes, size_t n) {
    if (n == 0) return 1;
    if (plat_fault(PLAT_FAULT_WRITE) || fwrite(bytes, 1, n, job->output) != n) return write_failed(job);
    return 1;
}

int merge_puts(MergeJob *job, const char *text) { return merge_write(job, text, strlen(text)); }

int merge_finish(MergeJob *job, int ok) {
    if (plat_fault(PLAT_FAULT_FLUSH) || fflush(job->output) != 0) write_failed(job);
    int failed = job->write_error;
    job->write_error = 0;
    return failed ? merge_fail(job) : ok;
}

extern "C" {

// The presets are loaded, and their count checked, before the output is
// opened: a job that cannot start must leave an existing output file as it
// was, neither created nor emptied.
FP_API MergeJob *merge_new(const char *output_path, int count, const char *const *paths, int append,
                           HashTable *variables, char *status, int status_size, const char *base_dir) {
    MergeJob *job = static_cast<MergeJob *>(safe_calloc(1, sizeof(MergeJob)));
    if (!job) {
        status_printf(status, status_size, "%s", OUT_OF_MEMORY);
        return nullptr;
    }
    auto discard = make_scope_guard([&]() {
        if (job->output_path && job->output) fclose(job->output);
        job_free(job);
    });
    job->output = stdout;
    job->stdout_mode = -1;
    job->variables = variables;
    job->status = status;
    job->status_size = status_size;
    // Without a manager there is no area to record in; the fixed text goes
    // straight to the caller.
    job->manager = preset_objman_new();
    job->presets = parray_new_ptrs(0);
    if (!job->manager || !job->presets) {
        status_printf(status, status_size, "%s", OUT_OF_MEMORY);
        return nullptr;
    }
    job->messages = objman_messages(job->manager);

    if (!load_presets(job, count, paths, base_dir)) {
        merge_fail(job);
        return nullptr;
    }
    if (merge_preset_count(job) == 0) {
        merge_failf(job, "No preset files specified");
        return nullptr;
    }
    if (output_path && !open_output(job, output_path, append)) {
        merge_fail(job);
        return nullptr;
    }
    // The job writes CR LF itself; a text-mode standard output would add a CR to each.
    if (!output_path) job->stdout_mode = plat_binary_mode(stdout);
    discard.dismiss();
    return job;
}

FP_API void merge_free(MergeJob *job) {
    if (!job) return;
    if (!close_output(job)) merge_fail(job);
    job_free(job);
}

}  // extern "C"
