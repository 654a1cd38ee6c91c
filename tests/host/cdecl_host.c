/* Built with -mrtd, which makes stdcall the default convention, and linked
 * with the import library: the header's pinned cdecl must still give the
 * exports' own convention and undecorated names (a stdcall call would look
 * for "doc_new@4" and not link, or corrupt the stack if it did), and a
 * callback the host defines must be cdecl to match doc_copy_callback.
 *
 *   fp_cdecl_host PRESET_FILE
 */
#include <freqpreset.h>

#include <stdio.h>
#include <string.h>

static size_t copied;

static void __cdecl count_copy(void *user, const char *text) {
    (void)user;
    copied = strlen(text);
}

/* Compile-time: each export has the type of a cdecl function. */
static Document *(__cdecl *const check_new)(const char *) = doc_new;
static double (__cdecl *const check_children)(Document *, const int *, int) = doc_amplitudechildren;
static intptr_t (__cdecl *const check_put)(HashTable *, const char *, const void *) = hash_put;

int __cdecl main(int argc, char **argv) {
    char status[512] = "", runtime[64];
    const int all[2] = {0, 1};
    doc_copy_callback callback = count_copy;
    Document *doc = check_new(NULL);
    if (argc != 2 || !doc_openfile(doc, argv[1], status, (int)sizeof status, NULL, 0)) {
        fprintf(stderr, "fp_cdecl_host: %s\n", status);
        return 1;
    }
    /* Many calls with arguments: a convention mismatch moves the stack each time. */
    for (int i = 0; i < 1000; i++) check_children(doc, all, 2);
    if (check_put(NULL, "key", "value") != -1) return 1;
    if (!doc_getcopydata(doc, all, 2, callback, NULL) || copied == 0) return 1;
    printf("cdecl host: %s, copy of %u bytes\n", doc_runtimestr(doc, runtime), (unsigned)copied);
    doc_free(doc);
    return 0;
}
