/* freqpreset: document model of presets for a two-output frequency generator.
 *
 * Plain C interface. Every text result is owned by the library (never freed by
 * the caller) unless said otherwise; a StatusBuffer is the pair
 * (char *status, int status_size) and is written only when a call fails; a
 * selection is the pair (const int *indices, int count) of child indices in
 * ascending order.
 */
#ifndef FREQPRESET_H
#define FREQPRESET_H

#include <stdio.h>
#include <stdint.h>

#if defined(_WIN32)
#  if defined(FREQPRESET_BUILD)
#    define FP_API __declspec(dllexport)
#  else
#    define FP_API __declspec(dllimport)
#  endif
#elif defined(__GNUC__)
#  define FP_API __attribute__((visibility("default")))
#else
#  define FP_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef struct Document Document;
typedef struct NameEnumerator NameEnumerator;
typedef struct HashTable HashTable;
typedef void (*doc_copy_callback)(void *user, const char *text);

/* ---- Template variables: the library's own hash table ---------------------- */
FP_API HashTable *hash_new_strvals(int n);      /* values are copied and owned by the table */
FP_API intptr_t hash_put(HashTable *table, const char *key, const void *value);
FP_API void *hash_get(HashTable *table, const char *key);
FP_API void hash_free(HashTable *table);

#ifdef __cplusplus
}
#endif

#endif /* FREQPRESET_H */
