// libFuzzer target: any bytes as two preset texts and a prefs text (parts
// separated by a line "----"), run through a merge job: every output (CSV,
// frequency list, field lines, the two-generator list, twice), the pairing
// in both forms (text and List5 lines) and the prefs reader. Nothing may
// crash or misbehave, whatever the texts hold.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "core/hash.h"
#include "core/msg.h"
#include "core/parray.h"
#include "freq/entry.h"
#include "freq/expand.h"
#include "freq/pair.h"
#include "freqpreset.h"
#include "fuzz_support.h"
#include "merge/job.h"
#include "merge/outputs.h"
#include "merge/prefs.h"
#include "preset/objman.h"
#include "preset/preset.h"

namespace {

std::vector<std::string> parts(const std::string &text) {
    std::vector<std::string> out(3);
    size_t at = 0;
    for (size_t i = 0; i < out.size(); i++) {
        size_t cut = i + 1 < out.size() ? text.find("\n----\n", at) : std::string::npos;
        out[i] = text.substr(at, cut == std::string::npos ? std::string::npos : cut - at);
        if (cut == std::string::npos) break;
        at = cut + 6;
    }
    return out;
}

// The presets, or their children, as the outputs see them.
std::vector<Preset *> programs(MergeJob *job) {
    std::vector<Preset *> out;
    for (int32_t i = 0; i < merge_preset_count(job); i++) {
        Preset *p = merge_preset(job, i);
        out.push_back(p);
        for (int32_t c = 0; c < preset_child_count(p); c++) out.push_back(preset_child(p, c));
    }
    return out;
}

// Outputs grow with the repeat counts and the sweeps' sub-steps, which a few
// bytes can make astronomical; such inputs are looked at no further than
// their expansion.
bool small_enough(MergeJob *job) {
    for (Preset *p : programs(job)) {
        int32_t repeat = 1;
        if (merge_program_repeat(job, p, &repeat) && (repeat > 64 || repeat < -64)) return false;
        PtrArray *entries = value_freqs(preset_find(p, "Loaded_Frequencies", 0));
        long double steps = 0;
        for (int32_t i = 0; i < parray_count(entries); i++) {
            const FreqEntry *e = static_cast<const FreqEntry *>(parray_get(entries, i));
            if (freq_entry_is_sweep(e) && e->dwell > 0) steps += e->dwell / 180;
            if (steps > 20000 || e->dwell != e->dwell) return false;
        }
    }
    return true;
}

MergeJob *open_job(const std::vector<std::string> &paths, char *status, int size) {
    std::vector<const char *> list;
    for (const std::string &p : paths) list.push_back(p.c_str());
    return merge_new("/dev/null", static_cast<int>(list.size()), list.data(), 0, nullptr, status, size, nullptr);
}

void list5_of_both(MergeJob *job) {
    PtrArray *a = value_freqs(preset_find(merge_preset(job, 0), "Loaded_Frequencies", 0));
    PtrArray *b = value_freqs(preset_find(merge_preset(job, 1), "Loaded_Frequencies", 0));
    FreqEntry *zero = objman_entry(job->manager, "0", 180);
    PtrArray *lines = strlist_new(0);
    MessageArea *text = msg_new();
    if (zero && lines && text) {
        pair_programs_list5(a, b, zero, lines, "A", "B", 1.5L);
        pair_programs_list5(b, a, zero, lines, "B", "A", 0);
        pair_programs_text(a, b, zero, text, "A", "B", 1, 2);
    }
    msg_free(text);
    parray_free(lines);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::vector<std::string> texts = parts(std::string(reinterpret_cast<const char *>(data), size));
    std::vector<std::string> paths = {fuzz_write("a.txt", texts[0]), fuzz_write("b.txt", texts[1])};
    std::string prefs_path = fuzz_write("prefs.txt", texts[2]);
    char status[512];

    // A job of its own tells whether the outputs stay small, before any of
    // them expands the frequencies of the job that runs them.
    MergeJob *probe = open_job(paths, status, sizeof status);
    if (!probe) return 0;
    bool small = small_enough(probe);
    merge_free(probe);

    MergeJob *job = open_job(paths, status, sizeof status);
    if (!job) return 0;
    HashTable *prefs = merge_read_prefs(job, prefs_path.c_str());
    if (!prefs) merge_fail(job);
    hash_free(prefs);
    merge_mergeprintfield(job, "Loaded_Frequencies");
    merge_mergeprintfield(job, "Preset_Notes");
    merge_makecsv(job);
    if (small) {
        merge_makefreqlist(job);
        merge_twogen(job);
        merge_twogen(job);   // refused: the frequencies are taken
        list5_of_both(job);
    }
    merge_free(job);
    return 0;
}
