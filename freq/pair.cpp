// Two-generator pairing: the walk over both programs, the cutting of sweeps
// into 180-second sub-steps, and the two step writers (entry text and List5
// lines). Entries come from the document's entry cache and may be shared by
// several steps, so every change made to an entry for a write is undone
// right after that write.
#include "freq/pair.h"

#include <inttypes.h>
#include <stdio.h>
#include <string.h>

#include "core/msg.h"
#include "core/parray.h"
#include "freq/entry.h"

namespace {

const char ZERO_FACTOR[] = "0";
const freal SUB_STEP = 180;
// A sweep becomes one written step per 180 seconds of its dwell, so a few
// bytes of dwell ("=1e15") would ask for billions of steps and gigabytes of
// output held in memory. Such a sweep is refused before anything is written,
// at the bound the frequency-set reader puts on a plan's entries.
const int32_t SUB_STEP_LIMIT = 1 << 24;

int out_of_memory(const FreqEntry *e) { return msg_out_of_memory(e->messages); }

int32_t count_of(PtrArray *program) { return parray_count(program); }

FreqEntry *entry_at(PtrArray *program, int32_t index) {
    return static_cast<FreqEntry *>(parray_get(program, index));
}

// One step: the writer, then (text runs) the step and its comma into the
// output area.
int emit(GenPairing *context, FreqEntry *e) {
    if (!context->writer(context, e, context->step, context->step + sizeof context->step)) return 0;
    if (context->output && msg_printf(context->output, "%s,", context->step) < 0) return out_of_memory(e);
    return 1;
}

int text_step(GenPairing *context, FreqEntry *e, char *buffer, char *end) {
    freq_entry_format(e, buffer, end, context->force_dwell, context->multiplier);
    return 1;
}

int fail_collision(const FreqEntry *e, const char *name1, const char *name2) {
    msg_printf(e->messages, "colliding sweeps in %s and %s", name1 ? name1 : "", name2 ? name2 : "");
    return -1;
}

int32_t clamp_steps(int64_t n) { return n > INT32_MAX ? INT32_MAX : static_cast<int32_t>(n); }

// A List5 frequency: a wavelength token becomes its whole frequency in Hz,
// any other token is written as it stands.
const char *list5_freq(const char *token, char *buffer, size_t size) {
    if (!token) return "";
    if (token[0] != 'l' && token[0] != 'L') return token;
    snprintf(buffer, size, "%jd", static_cast<intmax_t>(sat_int64(freq_value(token))));
    return buffer;
}

int32_t run(GenPairing &context, PtrArray *first, PtrArray *second, FreqEntry *zero, const char *first_name,
            const char *second_name, freal multiplier) {
    if (!zero) return -1;
    context.first = first;
    context.second = second;
    context.zero = zero;
    context.first_name = first_name;
    context.second_name = second_name;
    context.multiplier = multiplier;
    context.step[0] = '\0';
    return pair_programs(&context);
}

}  // namespace

int32_t pair_programs_text(PtrArray *first, PtrArray *second, FreqEntry *zero, MessageArea *output,
                           const char *first_name, const char *second_name, int force_dwell, freal multiplier) {
    GenPairing context = {};
    context.output = output;
    context.force_dwell = force_dwell;
    context.writer = text_step;
    return run(context, first, second, zero, first_name, second_name, multiplier);
}

int32_t pair_programs_list5(PtrArray *first, PtrArray *second, FreqEntry *zero, PtrArray *list,
                            const char *first_name, const char *second_name, freal multiplier) {
    GenPairing context = {};
    context.force_dwell = 1;
    context.writer = list5_line;
    context.list = list;
    return run(context, first, second, zero, first_name, second_name, multiplier);
}

int list5_line(GenPairing *context, FreqEntry *e, char *buffer, char *end) {
    if (!buffer || buffer >= end) return 0;
    char first[32], last[32], constant[32];
    char dwell[24], wave[24] = "", gate[24] = "";
    // A multiplier (NaN included) scales the dwell and rounds it; without
    // one the dwell is cut to whole seconds.
    int64_t seconds = context->multiplier != 0 ? sat_round_int64(e->dwell * context->multiplier)
                                               : sat_int64(e->dwell);
    snprintf(dwell, sizeof dwell, "%jd", static_cast<intmax_t>(seconds));
    if (e->wave != INT64_MIN) snprintf(wave, sizeof wave, "%jd", static_cast<intmax_t>(e->wave));
    if (e->gate != INT64_MIN) snprintf(gate, sizeof gate, "%jd", static_cast<intmax_t>(e->gate));
    snprintf(buffer, static_cast<size_t>(end - buffer),
             "\"List5=%s;%s;%s;%s;;%s;%s;%s;%s;;;%s;%s;;;;;;;;\"\r\n", list5_freq(e->first, first, sizeof first),
             e->last ? list5_freq(e->last, last, sizeof last) : "", dwell, wave, gate,
             e->amplitude ? e->amplitude : "", e->offset ? e->offset : "", e->phase ? e->phase : "",
             e->factor ? e->factor : "", e->constant ? list5_freq(e->constant, constant, sizeof constant) : "");
    if (parray_add(context->list, buffer) < 0) return out_of_memory(e);
    return 1;
}

int pair_step(GenPairing *context, FreqEntry *e, FreqEntry *p) {
    if (e->constant || p->constant) {
        msg_printf(e->messages, "Program already using Gen 2");
        return 0;
    }
    const char *factor = e->factor;
    e->constant = p->first;
    if (e->line_start) e->factor = ZERO_FACTOR;
    int ok = emit(context, e);
    e->constant = nullptr;
    e->factor = factor;
    return ok;
}

// A sweep that needs more partners than its program has left goes on with
// the zero step on Gen 2, as the shorter program does everywhere else: the
// sweep keeps its whole length and nothing is read past the program's end.
int32_t pair_sweep(GenPairing *context, FreqEntry *s, PtrArray *program, int32_t start, FreqEntry *partner,
                   const char *name1, const char *name2, int32_t *last_used) {
    // Whole sub-steps only: the rest of the dwell is dropped, and a sweep
    // shorter than one sub-step writes nothing and uses no partner.
    int32_t m = sat_int32(s->dwell / SUB_STEP);
    if (m < 0) m = 0;
    int32_t available = program ? count_of(program) - start : 0;
    if (available < 0) available = 0;
    if (last_used) *last_used = start - 1 + (m < available ? m : available);
    if (m == 0) return 0;
    if (m > SUB_STEP_LIMIT) {
        msg_printf(s->messages, "Too many entries in %s", name1 ? name1 : "");
        return -1;
    }

    freal f0 = freq_value(s->first);
    freal f1 = freq_value(s->last);
    freal step = (f1 - f0) / m;
    const FreqEntry saved = *s;
    // Frequencies beyond about 1e110 Hz are cut to fit; no generator has them.
    char from[128], to[128];
    for (int32_t k = 0; k < m; k++) {
        FreqEntry *p = !program ? partner : k < available ? entry_at(program, start + k) : context->zero;
        if (freq_entry_is_sweep(p)) return fail_collision(s, name1, name2);
        freal begin = step * k + f0;
        freal finish = begin + step;
        format_fixed(from, sizeof from, 8, round10(begin));
        format_fixed(to, sizeof to, 8, round10(finish));
        s->first = trim_decimal_zeros(from);
        s->last = trim_decimal_zeros(to);
        s->dwell = SUB_STEP;
        s->factor = ZERO_FACTOR;
        int ok = pair_step(context, s, p);
        s->first = saved.first;
        s->last = saved.last;
        s->dwell = saved.dwell;
        s->factor = saved.factor;
        if (!ok) return -1;
    }
    return m;
}

int32_t write_single_program(GenPairing *context, PtrArray *program) {
    int32_t n = count_of(program);
    for (int32_t i = 0; i < n; i++)
        if (!emit(context, entry_at(program, i))) return -1;
    return n;
}

namespace {

// The steps of one program left once the other has ended: a fixed step
// keeps its own output with the zero step on the other, a sweep goes to
// Gen 1 against the zero step. Steps written, or -1.
int64_t pair_rest(GenPairing *context, PtrArray *program, int32_t from, bool gen1, const char *name1,
                  const char *name2) {
    FreqEntry *zero = context->zero;
    int64_t total = 0;
    for (int32_t k = from; k < count_of(program); k++) {
        FreqEntry *e = entry_at(program, k);
        int32_t written;
        if (freq_entry_is_sweep(e))
            written = pair_sweep(context, e, nullptr, 0, zero, name1, name2, nullptr);
        else
            written = (gen1 ? pair_step(context, e, zero) : pair_step(context, zero, e)) ? 1 : -1;
        if (written < 0) return -1;
        total += written;
    }
    return total;
}

}  // namespace

int32_t pair_programs(GenPairing *context) {
    PtrArray *first = context->first, *second = context->second;
    int32_t na = count_of(first), nb = count_of(second);
    if (na == 0) return nb == 0 ? 1 : write_single_program(context, second);
    if (nb == 0) return write_single_program(context, first);

    // A sweep of the second program goes to Gen 1 as well; its messages name
    // the sweep's own program first.
    const char *name1 = context->first_name, *name2 = context->second_name;
    int64_t total = 0;
    int32_t i = 0, j = 0;
    for (; i < na && j < nb; i++, j++) {
        FreqEntry *a = entry_at(first, i), *b = entry_at(second, j);
        bool sweep_a = freq_entry_is_sweep(a), sweep_b = freq_entry_is_sweep(b);
        int32_t written;
        if (sweep_a && sweep_b) return fail_collision(a, name1, name2);
        if (sweep_a) {
            written = pair_sweep(context, a, second, j, nullptr, name1, name2, &j);
        } else if (sweep_b) {
            written = pair_sweep(context, b, first, i, nullptr, name2, name1, &i);
        } else {
            written = pair_step(context, a, b) ? 1 : -1;
        }
        if (written < 0) return -1;
        total += written;
    }
    int64_t rest_a = pair_rest(context, first, i, true, name1, name2);
    if (rest_a < 0) return -1;
    int64_t rest_b = pair_rest(context, second, j, false, name2, name1);
    if (rest_b < 0) return -1;
    total += rest_a + rest_b;
    return clamp_steps(total);
}
