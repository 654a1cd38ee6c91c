// Text and number utilities: parsing with sentinel results, the rounding
// used for every dwell and run time, string-list split and join, and the
// saturating conversions that keep out-of-range numbers defined.
#pragma once
#include <stddef.h>
#include <stdint.h>

struct PtrArray;

// Frequencies, dwells and times are extended reals inside the library.
typedef long double freal;

// Character classes of the C locale, whatever locale the host set: a byte
// above 127 is never a blank or a digit in a preset file.
inline bool ascii_isspace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
inline bool ascii_isdigit(char c) { return c >= '0' && c <= '9'; }
inline bool ascii_isalnum(char c) { return ascii_isdigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

const char *skip_blanks(const char *text);                   // past the leading ascii_isspace() characters
int64_t parse_int64(const char *text, const char **end);   // INT64_MIN when no digits
freal parse_real(const char *text);                          // NaN when no number; "." in every locale
// "%.*g" of x with "." in every locale, into buffer; the snprintf result.
int format_real(char *buffer, size_t size, int precision, double x);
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
