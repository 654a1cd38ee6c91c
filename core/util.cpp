// Number parsing with sentinel results, the rounding of dwells and run
// times, string-list split and join, and conversions that stay defined for
// every real (NaN, infinities and out-of-range values included).
#include "core/util.h"

#include <float.h>

#include <errno.h>
#include <math.h>
#include <stdlib.h>
#include <string.h>

#include <limits>

#include "core/mem.h"
#include "core/parray.h"
#include "core/platform.h"

const char *skip_blanks(const char *text) {
    while (ascii_isspace(*text)) text++;
    return text;
}

int64_t parse_int64(const char *text, const char **end) {
    const char *own_end;
    if (!end) end = &own_end;
    if (!text) {
        *end = text;
        return INT64_MIN;
    }
    const char *start = skip_blanks(text);
    int saved = errno;   // a clamped value sets ERANGE; later reports must not see it
    char *stop = nullptr;
    long long value = strtoll(start, &stop, 10);
    errno = saved;
    if (stop == start) {
        *end = start;
        return INT64_MIN;
    }
    *end = stop;
    return static_cast<int64_t>(value);
}

freal parse_real(const char *text) {
    if (!text) return std::numeric_limits<freal>::quiet_NaN();
    const char *start = skip_blanks(text);
    int saved = errno;
    char *stop = nullptr;
    freal value = plat_strtold_c(start, &stop);
    errno = saved;
    if (stop == start) return std::numeric_limits<freal>::quiet_NaN();
    return value;
}

int format_real(char *buffer, size_t size, int precision, double x) {
    return plat_format_real(buffer, size, precision, x);
}

int format_fixed(char *buffer, size_t size, int precision, freal x) {
    return plat_format_long(buffer, size, 'f', precision, x);
}

int format_general(char *buffer, size_t size, int precision, freal x) {
    return plat_format_long(buffer, size, 'g', precision, x);
}

freal round10(freal x) {
    freal scaled = x * 1e10L;
    // Values so large that scaling overflows have no digits at 1e-10 anyway.
    if (isinf(scaled) && !isinf(x)) return x;
    return roundl(scaled) / 1e10L;
}

char *strip_line_end(char *text) {
    if (!text) return text;
    size_t n = strlen(text);
    if (n == 0) return text;
    if (text[n - 1] == '\n') text[n - 1] = '\0';
    if (n > 1 && text[n - 2] == '\r') text[n - 2] = '\0';
    return text;
}

PtrArray *strlist_split(const char *text, char separator) {
    if (!text) return nullptr;
    PtrArray *list = strlist_new(0);
    if (!list) return nullptr;
    char *copy = safe_strdup(text);
    if (!copy) {
        parray_free(list);
        return nullptr;
    }
    char *piece = copy;
    for (;;) {
        char *cut = separator ? strchr(piece, separator) : nullptr;
        if (cut) *cut = '\0';
        if (parray_add(list, piece) < 0) {
            safe_free(copy);
            parray_free(list);
            return nullptr;
        }
        if (!cut) break;
        piece = cut + 1;
    }
    safe_free(copy);
    return list;
}

char *strlist_join(PtrArray *list, const char *separator) {
    if (!separator) separator = "";
    size_t gap = strlen(separator);
    int32_t count = parray_count(list);
    size_t total = 1;
    for (int32_t i = 0; i < count; i++) {
        const char *piece = static_cast<const char *>(parray_get(list, i));
        total += (piece ? strlen(piece) : 0) + gap;
    }
    char *joined = static_cast<char *>(safe_malloc(total));
    if (!joined) return nullptr;
    char *at = joined;
    for (int32_t i = 0; i < count; i++) {
        if (i > 0) {
            memcpy(at, separator, gap);
            at += gap;
        }
        const char *piece = static_cast<const char *>(parray_get(list, i));
        size_t n = piece ? strlen(piece) : 0;
        if (n) memcpy(at, piece, n);
        at += n;
    }
    *at = '\0';
    return joined;
}

void path_to_slashes(char *path) {
    if (!path) return;
    for (; *path; path++)
        if (*path == '\\') *path = '/';
}

// The limits are compared as extended reals: 2^63 and 2^31 are exact in
// every floating type, and anything strictly inside them truncates to a
// value the integer type holds.
int64_t sat_int64(freal x) {
    if (isnan(x)) return 0;
    if (x >= 9223372036854775808.0L) return INT64_MAX;
    if (x <= -9223372036854775808.0L) return INT64_MIN;
    return static_cast<int64_t>(x);
}

int32_t sat_int32(freal x) {
    if (isnan(x)) return 0;
    if (x >= 2147483648.0L) return INT32_MAX;
    if (x <= -2147483648.0L) return INT32_MIN;
    return static_cast<int32_t>(x);
}

// roundl keeps a NaN, which sat_int64 turns into 0.
int64_t sat_round_int64(freal x) { return sat_int64(roundl(x)); }

double sat_double(freal x) {
    if (x > static_cast<freal>(DBL_MAX)) return HUGE_VAL;
    if (x < -static_cast<freal>(DBL_MAX)) return -HUGE_VAL;
    return static_cast<double>(x);
}
