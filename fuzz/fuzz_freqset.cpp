// libFuzzer target: any bytes as a frequency-set file, read with and
// without the 180-second split, laid out as a day plan, converted into a
// full preset (alone and as both outputs) and written as a chain. Nothing
// may crash or misbehave, whatever the file holds.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "freqpreset.h"
#include "fuzz_support.h"
#include "merge/dayplan.h"
#include "merge/freqset.h"
#include "preset/objman.h"

namespace {

// One job over the base preset, writing to /dev/null.
MergeJob *job_over(const std::string &base) {
    const char *paths[] = {base.c_str()};
    static char status[512];
    return merge_new("/dev/null", 1, paths, 0, nullptr, status, sizeof status, nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    // Lists and plans (a sweep counting its 180-second steps) stay small,
    // so an input costs milliseconds, not gigabytes.
    freqset_set_entry_limit(4096);
    static const std::string base =
        fuzz_write("base.txt", "\"PresetName=Base\"\r\n\"Out1_Amplitude=5\"\r\n\"Loaded_Programs=base\"\r\n"
                          "\"Loaded_Frequencies=10,20\"\r\n\"Repeat_Sequence=2\"\r\n\"Preset_Notes=n\"\r\n");
    std::string path = fuzz_write("sets.txt", std::string(reinterpret_cast<const char *>(data), size));
    int first_day = size % 2 ? (int)size : INT32_MAX - 1;

    bool built = false;
    for (int split = 0; split < 2; split++) {
        ObjMan *manager = preset_objman_new();
        if (!manager) return 0;
        FreqSetFile *file = freqset_load(path.c_str(), split, manager);
        if (file && dayplan_build(file)) {
            freqset_day_count(file);
            built = true;
        }
        freqset_free(file);
        objman_free(manager);
    }
    if (!built) return 0;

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
