// libFuzzer target: any bytes as a frequency-set file, read with and
// without the 180-second split, laid out as a day plan, converted into a
// full preset (alone and as both outputs) and written as a chain. Nothing
// may crash or misbehave, whatever the file holds.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "core/parray.h"
#include "freq/entry.h"
#include "freqpreset.h"
#include "fuzz_support.h"
#include "merge/dayplan.h"
#include "merge/freqset.h"
#include "preset/objman.h"

namespace {

// A sweep is written as one step per 180 seconds of its dwell, which a few
// bytes can make astronomical; plans holding such sweeps are laid out but
// not written.
bool small_enough(const FreqSetFile *file) {
    int64_t steps = 0;
    for (int32_t i = 0; i < dayplan_day_count(file->plan); i++) {
        PtrArray *entries = dayplan_day(file->plan, i)->entries;
        for (int32_t k = 0; k < parray_count(entries); k++) {
            const FreqEntry *e = static_cast<const FreqEntry *>(parray_get(entries, k));
            steps += 1;
            if (freq_entry_is_sweep(e) && e->dwell > 180) {
                if (e->dwell / 180 > 20000) return false;
                steps += (int64_t)(e->dwell / 180);
            }
            if (steps > 20000) return false;
        }
    }
    return true;
}

// One job over the base preset, writing to /dev/null.
MergeJob *job_over(const std::string &base) {
    const char *paths[] = {base.c_str()};
    static char status[512];
    return merge_new("/dev/null", 1, paths, 0, nullptr, status, sizeof status, nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    // Lists and plans stay small, so an input costs milliseconds, not gigabytes.
    freqset_set_entry_limit(4096);
    static const std::string base =
        fuzz_write("base.txt", "\"PresetName=Base\"\r\n\"Out1_Amplitude=5\"\r\n\"Loaded_Programs=base\"\r\n"
                          "\"Loaded_Frequencies=10,20\"\r\n\"Repeat_Sequence=2\"\r\n\"Preset_Notes=n\"\r\n");
    std::string path = fuzz_write("sets.txt", std::string(reinterpret_cast<const char *>(data), size));
    int first_day = size % 2 ? (int)size : INT32_MAX - 1;

    // Written only when every plan that builds is small enough.
    bool built = false, small = true;
    for (int split = 0; split < 2; split++) {
        ObjMan *manager = preset_objman_new();
        if (!manager) return 0;
        FreqSetFile *file = freqset_load(path.c_str(), split, manager);
        if (file && dayplan_build(file)) {
            freqset_day_count(file);
            built = true;
            small = small && small_enough(file);
        }
        freqset_free(file);
        objman_free(manager);
    }
    if (!built || !small) return 0;

    MergeJob *job = job_over(base);
    if (job) merge_convert_full_preset(job, path.c_str(), nullptr, first_day);
    merge_free(job);
    job = job_over(base);
    if (job) merge_convert_full_preset(job, path.c_str(), path.c_str(), 1);
    merge_free(job);
    job = job_over(base);
    if (job) {
        merge_chain(job, path.c_str(), first_day, nullptr);
        merge_mergepresets(job);
    }
    merge_free(job);
    return 0;
}
