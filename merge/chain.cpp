// Chain output and the merge_chain entry point.
#include "merge/chain.h"

#include <stdarg.h>

#include <inttypes.h>
#include <string.h>

#include "core/hash.h"
#include "core/mem.h"
#include "core/msg.h"
#include "core/parray.h"
#include "core/scope.h"
#include "core/stream.h"
#include "doc/document.h"
#include "freq/pair.h"
#include "freqpreset.h"
#include "merge/combine.h"
#include "merge/convert.h"
#include "merge/dayplan.h"
#include "merge/freqset.h"
#include "merge/job.h"
#include "merge/prefs.h"
#include "preset/keys.h"
#include "preset/objman.h"
#include "preset/preset.h"
#include "preset/writer.h"

namespace {

// Keys a base gives up: each chained preset sets its own name, repeats and
// (packed) run time, and only the first one carries notes.
int clean(Preset *preset, int packed) {
    for (const char *key : {"Repeat_Sequence", "Schedule_Run_For", "Label17", "Program_Description",
                            NOTES_KEY, "Repeat_Chain", "PresetName"}) {
        if (!packed && strcmp(key, "Schedule_Run_For") == 0) continue;
        if (!preset_remove_key(preset, key)) return 0;
    }
    return 1;
}

// A chain of presets cannot serve as the settings of one program: which of
// its presets would it be? Such a base is refused, as a base preset file of
// several presets is.
int single_preset(Preset *preset) {
    if (!preset_is_container(preset)) return 1;
    msg_printf(preset->messages, "Chain base %s holds several presets; only a single preset can be a base",
               preset->path);
    return 0;
}

// A fresh copy of preset. A copy can fail without a word (its line list
// could not be made): the run must still say why a program is missing.
Preset *copy_of(Preset *preset) {
    int32_t before = preset->messages->length;
    Preset *copy = snapshot_copy(preset);
    if (!copy && preset->messages->length == before) msg_out_of_memory(preset->messages);
    return copy;
}

// A copy of a cleaned base (a single preset) in the ObjMan into, for one
// program. Its lines are the base's pooled lines, which live as long as the
// job: only what the program adds is into's.
Preset *copy_into(Preset *base, ObjMan *into) {
    PtrArray *lines = preset_current_lines(base);
    if (!lines) {
        msg_out_of_memory(objman_messages(into));
        return nullptr;
    }
    Preset *copy = preset_new(lines, base->path, base->variables, 0, into, base->base_dir);
    if (!copy) {
        parray_free(lines);   // a half-built preset lets go of the list
        return nullptr;
    }
    preset_adopt_lines(copy);
    copy->repeat_chain = base->repeat_chain;
    return copy;
}

// The cleaned copy of preset, kept in bases under path.
Preset *keep_cleaned(ChainBases *bases, Preset *preset, const char *path, int packed) {
    if (!clean(preset, packed)) return nullptr;
    Preset *copy = copy_of(preset);
    if (!copy) return nullptr;
    if (hash_put(bases->bases, path, copy) == -1) {
        msg_out_of_memory(preset->messages);
        return nullptr;
    }
    return copy;
}

// The label of slot j of day i: "%d. %s" on a day of one slot, else "%d.%d %s".
// The set's name is the file's text: a quote in it would end the line.
int append_label(MessageArea *builder, int32_t first_day, int32_t i, int32_t j, int32_t slots, const char *name) {
    if (slots < 2)
        return msg_printf(builder, "%jd. ", day_number(first_day, i)) >= 0 && text_append_one_line(builder, name) >= 0;
    return msg_printf(builder, "%jd.%d ", day_number(first_day, i), j + 1) >= 0 &&
           text_append_one_line(builder, name) >= 0;
}

struct ChainRun {
    MergeJob *job;
    FreqSetFile *file;
    int32_t first_day;
    HashTable *prefs;
    ChainBases *bases;
    MessageArea *builder;
    MessageArea *block;    // the block being written
    CharStream *stream;    // over block
    int packed;
};

int add_builder_line(ChainRun &run, PtrArray *lines) {
    if (parray_add(lines, msg_text(run.builder)) < 0) return msg_out_of_memory(run.job->messages);
    return 1;
}

// One formatted line into lines.
int add_line(ChainRun &run, PtrArray *lines, const char *format, ...) FP_PRINTF(3, 4);
int add_line(ChainRun &run, PtrArray *lines, const char *format, ...) {
    msg_clear(run.builder);
    va_list args;
    va_start(args, format);
    int32_t n = msg_vprintf(run.builder, format, args);
    va_end(args);
    if (n < 0) return msg_out_of_memory(run.job->messages);
    return add_builder_line(run, lines);
}

// The lines a program adds to its base: name, repeats, run time, program,
// frequencies and List5 steps.
int program_lines(ChainRun &run, PtrArray *lines, Slot *slot, int32_t i, int32_t j, int32_t slots) {
    MessageArea *b = run.builder;
    const char *name = slot->set->name;
    int first = i == 0 && j == 0;
    msg_clear(b);
    if (msg_append(b, "\"PresetName=") < 0 || !append_label(b, run.first_day, i, j, slots, name) ||
        msg_append(b, "\"\r\n") < 0 || !add_builder_line(run, lines))
        return msg_out_of_memory(run.job->messages);
    if (!add_line(run, lines, "\"Repeat_Sequence=%d\"\r\n", run.packed ? 0 : 1)) return 0;
    if (first && !add_line(run, lines, "\"Repeat_Chain=%d\"\r\n", run.packed ? 0 : 1)) return 0;
    if (run.packed) {
        char hours[64];
        format_general(hours, sizeof hours, 6, slot->hours);
        if (!add_line(run, lines, "\"%s=%s\"\r\n", "Schedule_Run_For", hours)) return 0;
    }
    msg_clear(b);
    if (msg_append(b, "\"Loaded_Programs=") < 0 || !append_label(b, run.first_day, i, j, slots, name) ||
        msg_append(b, "\"\r\n") < 0 || !add_builder_line(run, lines))
        return msg_out_of_memory(run.job->messages);

    // Packed, one pass of the set runs again and again for the slot's time;
    // with pauses the slot's whole list runs once.
    PtrArray *program = run.packed ? slot->set->entries : slot->entries;
    msg_clear(b);
    if (msg_append(b, "\"Loaded_Frequencies=") < 0) return msg_out_of_memory(run.job->messages);
    if (pair_programs_text(program, nullptr, run.file->filler, b, name, "", 1, slot->dwell_scale) < 0) return 0;
    if (msg_append(b, "\"\r\n") < 0 || !add_builder_line(run, lines)) return msg_out_of_memory(run.job->messages);
    return pair_programs_list5(program, nullptr, run.file->filler, lines, name, "", slot->dwell_scale) >= 0;
}

// The base of one program with the program's lines overlaid; null after a message.
Preset *build_program(ChainRun &run, Slot *slot, int32_t i, int32_t j, int32_t slots, ObjMan *scratch) {
    PtrArray *lines = strlist_new(0);
    if (!lines) {
        msg_out_of_memory(run.job->messages);
        return nullptr;
    }
    auto discard = make_scope_guard([&]() { parray_free(lines); });
    if (i == 0 && j == 0) {
        // The notes of the first preset describe the whole file, its days
        // numbered from 1 whatever the first day's number.
        ConvertState *state = convert_state_new(run.file, nullptr, 1, run.job->messages);
        if (!state) return nullptr;
        FP_DEFER(convert_state_free(state));
        if (!merge_notes(state, run.file->plan, nullptr, 1, 0, run.job->messages)) return nullptr;
        if (parray_append_all(lines, state->lines) < 0) {
            msg_out_of_memory(run.job->messages);
            return nullptr;
        }
    }
    if (!program_lines(run, lines, slot, i, j, slots)) return nullptr;
    Preset *base = chain_base_for(run.bases, slot->set->name, scratch);
    if (!base) return nullptr;
    Preset *program = preset_new(lines, slot->set->name, base->variables, 0, base->objman, base->base_dir);
    if (!program) return nullptr;
    preset_adopt_lines(program);
    discard.dismiss();
    PtrArray *both = parray_new_ptrs(0);
    if (!both || parray_add(both, base) < 0 || parray_add(both, program) < 0) {
        parray_free(both);
        msg_out_of_memory(run.job->messages);
        return nullptr;
    }
    int overlaid = preset_overlay(base, both);
    parray_free(both);
    if (!overlaid) return nullptr;   // base, a copy, is the ObjMan's to free
    // 0 means no template in the prefs, or one whose path could not be kept
    // (its message is recorded): the notes would be written without it.
    if (i == 0 && j == 0 && !preset_set_variables(base, run.prefs) && run.prefs &&
        hash_get(run.prefs, "template"))
        return nullptr;
    return base;
}

// Writes one program's block, made whole in memory first: a program whose
// values cannot be written (its notes template failed, memory ran out)
// writes nothing rather than an empty or cut block. A failure fails the
// run, which goes on.
int write_program(ChainRun &run, Preset *base) {
    msg_clear(run.block);
    if (msg_append(run.block, "\"[Preset]\"\r\n") < 0) return msg_out_of_memory(run.job->messages);
    if (!preset_write_values(base, run.stream)) return 0;
    if (msg_append(run.block, "\"[/Preset]\"\r\n") < 0) return msg_out_of_memory(run.job->messages);
    return merge_write(run.job, msg_text(run.block), static_cast<size_t>(run.block->length));
}

// Builds and writes the program of slot j of day i in an ObjMan of its own,
// which goes with everything the program made once its block is written.
// Messages recorded there are the job's. 1, 0 when the program failed after
// it was made (the day goes on), -1 when it could not be made.
int run_program(ChainRun &run, Slot *slot, int32_t i, int32_t j, int32_t slots) {
    ObjMan *scratch = preset_objman_new();
    if (!scratch) {
        msg_out_of_memory(run.job->messages);
        return -1;
    }
    FP_DEFER({
        MessageArea *area = objman_messages(scratch);
        if (area->length > 0 && msg_append(run.job->messages, msg_text(area)) < 0)
            msg_out_of_memory(run.job->messages);
        objman_free(scratch);
    });
    Preset *base = build_program(run, slot, i, j, slots, scratch);
    if (!base) return -1;
    return write_program(run, base);
}

}  // namespace

ChainBases *chain_bases_new(HashTable *prefs, Preset *preset, int packed) {
    ChainBases *bases = static_cast<ChainBases *>(safe_calloc(1, sizeof *bases));
    if (!bases || !(bases->bases = hash_new(0))) {
        safe_free(bases);
        msg_out_of_memory(preset->messages);
        return nullptr;
    }
    bases->prefs = prefs;
    bases->packed = packed;
    bases->default_base = keep_cleaned(bases, preset, preset->path, packed);
    if (!bases->default_base) {
        chain_bases_free(bases);
        return nullptr;
    }
    return bases;
}

void chain_bases_free(ChainBases *bases) {
    if (!bases) return;
    hash_free(bases->bases);
    safe_free(bases);
}

Preset *chain_base_for(ChainBases *bases, const char *name, ObjMan *into) {
    Preset *taken = bases->default_base;
    const char *file = bases->prefs ? static_cast<const char *>(hash_get(bases->prefs, name)) : nullptr;
    if (file) {
        taken = static_cast<Preset *>(hash_get(bases->bases, file));
        if (!taken) {
            Preset *job_preset = bases->default_base;
            Preset *loaded = preset_load(file, job_preset->variables, job_preset->objman, nullptr);
            if (!loaded || !single_preset(loaded)) return nullptr;
            taken = keep_cleaned(bases, loaded, file, bases->packed);
            if (!taken) return nullptr;
        }
    }
    return copy_into(taken, into);
}

int chain_write(MergeJob *job, FreqSetFile *file, int32_t first_day, HashTable *prefs) {
    Preset *preset = merge_preset(job, 0);
    ChainRun run = {job, file, first_day, prefs, nullptr, nullptr, nullptr, nullptr, file->pause == 0};
    run.bases = chain_bases_new(prefs, preset, run.packed);
    FP_DEFER(chain_bases_free(run.bases));
    run.builder = msg_new();
    FP_DEFER(msg_free(run.builder));
    run.block = msg_new();
    FP_DEFER(msg_free(run.block));
    run.stream = run.block ? stream_on_memory(run.block) : nullptr;
    FP_DEFER(stream_free(run.stream));
    if (!run.bases || !run.builder || !run.stream) {
        if (run.bases) msg_out_of_memory(job->messages);
        return 0;
    }

    int result = 1;
    for (int32_t i = 0; i < dayplan_day_count(file->plan); i++) {
        Day *day = dayplan_day(file->plan, i);
        int32_t slots = day_slot_count(day);
        for (int32_t j = 0; j < slots; j++) {
            // A program is made whole before its block is begun: one that
            // fails leaves no half-written block in the chain.
            int written = run_program(run, day_slot(day, j), i, j, slots);
            if (written < 0) {
                result = 0;
                break;   // the rest of this day is skipped
            }
            if (!written) result = 0;
        }
    }
    return result;
}

extern "C" {

FP_API int merge_chain(MergeJob *job, const char *path, int first_day, const char *prefs_path) {
    if (!job) return 0;
    if (merge_preset_count(job) != 1) return merge_failf(job, "Need 1 preset for full preset convert.");
    if (!single_preset(merge_preset(job, 0))) return merge_fail(job);
    HashTable *prefs = nullptr;
    if (prefs_path && !(prefs = merge_read_prefs(job, prefs_path))) return merge_fail(job);
    FP_DEFER(hash_free(prefs));
    FreqSetFile *file = freqset_load(path, 0, job->manager);
    FP_DEFER(freqset_free(file));
    if (!file || !dayplan_build(file)) return merge_fail(job);
    return merge_finish(job, chain_write(job, file, first_day, prefs) ? 1 : merge_fail(job));
}

}  // extern "C"
