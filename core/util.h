// Text and number utilities: parsing with sentinel results, the rounding
// used for every dwell and run time, string-list split and join, and the
// saturating conversions that keep out-of-range numbers defined.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include <string.h>

struct PtrArray;

// Frequencies, dwells and times are extended reals inside the library.
typedef long double freal;

// Character classes of the C locale, whatever locale the host set: a byte
// above 127 is never a blank or a digit in a preset file.
inline bool ascii_isspace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
inline bool ascii_isdigit(char c) { return c >= '0' && c <= '9'; }
inline bool ascii_isalnum(char c) { return ascii_isdigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The eight bytes at text as one word, in the machine's byte order (a copy,
// so text need not be aligned).
inline uint64_t load_word(const char *text) {
    uint64_t word;
    memcpy(&word, text, 8);
    return word;
}

// The length bytes at text, length below 8, as one word (on a little-endian
// host the word a copy of them into a zeroed word gives), read in at most
// three loads: a copy of a variable length goes through memory a byte at a
// time and its word is then read back whole, which stalls every caller in a
// loop over many short texts (the hashes, the key cache).
inline uint64_t load_short_word(const char *text, size_t length) {
    uint64_t w = 0;
    unsigned shift = 0;
    if (length & 4) {
        uint32_t four;
        memcpy(&four, text, 4);
        w = four;
        text += 4;
        shift = 32;
    }
    if (length & 2) {
        uint16_t two;
        memcpy(&two, text, 2);
        w |= static_cast<uint64_t>(two) << shift;
        text += 2;
        shift += 16;
    }
    if (length & 1) w |= static_cast<uint64_t>(static_cast<unsigned char>(*text)) << shift;
    return w;
}

const char *skip_blanks(const char *text);                   // past the leading ascii_isspace() characters
int64_t parse_int64(const char *text, const char **end);   // INT64_MIN when no digits
freal parse_real(const char *text);                          // NaN when no number; "." in every locale
// "%.*g" of x with "." in every locale, into buffer; the snprintf result.
int format_real(char *buffer, size_t size, int precision, double x);
// "%.*Lf" of x with "." in every locale; the snprintf result.
int format_fixed(char *buffer, size_t size, int precision, freal x);
// "%.*Lg" of x with "." in every locale; the snprintf result.
int format_general(char *buffer, size_t size, int precision, freal x);
freal round10(freal x);
char *strip_line_end(char *text);
PtrArray *strlist_split(const char *text, char separator);
char *strlist_join(PtrArray *list, const char *separator);  // release with safe_free
void path_to_slashes(char *path);

// Conversions of reals whose C++ result would be undefined out of range:
// they truncate toward zero and saturate at the type's limits; NaN gives 0.
int64_t sat_int64(freal x);
int32_t sat_int32(freal x);
int64_t sat_round_int64(freal x);
// An extended real as a double: beyond the range of double it becomes an
// infinity of its sign, so the narrowing is defined for every value (NaN stays NaN).
double sat_double(freal x);   // nearest, halves away from zero, then as sat_int64
