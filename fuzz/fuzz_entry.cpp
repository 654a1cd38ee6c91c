// libFuzzer target: any text as one frequency entry. Parsing must fail with a
// message or give an entry that writes back, in every form and into buffers
// of every small size, without a crash or undefined behaviour. A text that
// freq_entry_check says parses must parse, with the dwell it says, and so
// must a text that a run time reads from its words (entry_words_dwell).
#include <stdint.h>
#include <string.h>

#include <string>

#include "core/msg.h"
#include "core/pool.h"
#include "freq/entry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::string text(reinterpret_cast<const char *>(data), size);
    StringPool *pool = pool_new();
    MessageArea *area = msg_new();
    if (pool && area) {
        FreqEntry *entry = freq_entry_parse(text.c_str(), 180, pool, area);
        int64_t own = -1;
        if (freq_entry_check(text.c_str(), &own) && (!entry || entry->dwell != (own < 0 ? 180 : (freal)own)))
            __builtin_trap();
        int64_t read = -1;
        if (entry_words_dwell(text.c_str(), strlen(text.c_str()), &read) &&
            (!entry || entry->dwell != (read < 0 ? 180 : (freal)read)))
            __builtin_trap();
        if (entry) {
            char out[256], second[64];
            const freal multipliers[] = {0, 1, 2.5L, -3, 1e30L};
            for (freal m : multipliers) {
                freq_entry_format(entry, out, out + sizeof out, 1, m);
                freq_entry_format(entry, out, out + 7, 0, m);
            }
            freq_value(entry->first);
            if (entry->last) freq_value(entry->last);
            FreqEntry *copy = freq_entry_clone(entry);
            if (copy) {
                freq_entry_format_split180(copy, out, out + sizeof out, second, (int32_t)sizeof second);
                freq_entry_round_dwell180(copy);
                freq_entry_free(copy);
            }
            freq_entry_free(entry);
        }
    }
    msg_free(area);
    pool_free(pool);
    return 0;
}
