/* A Windows host as the control program is one: it loads freqpreset.dll at
 * run time with LoadLibrary, finds each export by its plain name with
 * GetProcAddress (no import library, no header needed to link), opens a
 * preset file and prints its run time. With --comma-locale it first sets a
 * locale whose decimal point is a comma, as a host in Germany does, and
 * checks that the numbers come out as without it.
 *
 *   fp_loader_host [--comma-locale] PRESET_FILE [DLL]
 */
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <locale.h>
#include <stdio.h>
#include <string.h>

typedef struct Document Document;

/* The exports' types, cdecl as the header pins them. */
typedef Document *(__cdecl *doc_new_fn)(const char *base_dir);
typedef void(__cdecl *doc_free_fn)(Document *doc);
typedef int(__cdecl *doc_openfile_fn)(Document *doc, const char *path, char *status, int status_size,
                                      const int *indices, int count);
typedef char *(__cdecl *doc_runtimestr_fn)(Document *doc, char *buffer);
typedef int(__cdecl *doc_setamplitude_fn)(Document *doc, double value, const int *indices, int count);
typedef double(__cdecl *doc_amplitudeat_fn)(Document *doc, int index);
typedef void(__cdecl *doc_copy_callback)(void *user, const char *text);
typedef int(__cdecl *doc_getcopydata_fn)(Document *doc, const int *indices, int count,
                                         doc_copy_callback callback, void *user);

static void __cdecl keep_copy(void *user, const char *text) {
    strncpy((char *)user, text, 4095);
    ((char *)user)[4095] = '\0';
}

static FARPROC find(HMODULE dll, const char *name) {
    FARPROC f = GetProcAddress(dll, name);
    if (!f) fprintf(stderr, "fp_loader_host: the DLL does not export %s\n", name);
    return f;
}

int main(int argc, char **argv) {
    int arg = 1, comma = 0;
    if (arg < argc && strcmp(argv[arg], "--comma-locale") == 0) {
        comma = 1;
        arg++;
    }
    if (arg >= argc) {
        fprintf(stderr, "usage: fp_loader_host [--comma-locale] PRESET_FILE [DLL]\n");
        return 2;
    }
    const char *file = argv[arg];
    const char *dll_name = arg + 1 < argc ? argv[arg + 1] : "freqpreset.dll";
    if (comma) {
        const char *set = setlocale(LC_ALL, "German_Germany.1252");
        if (!set || strcmp(localeconv()->decimal_point, ",") != 0) {
            fprintf(stderr, "fp_loader_host: no comma-decimal locale\n");
            return 1;
        }
        printf("Locale: %s\n", set);
    }

    HMODULE dll = LoadLibraryA(dll_name);
    if (!dll) {
        fprintf(stderr, "fp_loader_host: cannot load %s (error %lu)\n", dll_name, (unsigned long)GetLastError());
        return 1;
    }
    doc_new_fn doc_new = (doc_new_fn)(void *)find(dll, "doc_new");
    doc_free_fn doc_free = (doc_free_fn)(void *)find(dll, "doc_free");
    doc_openfile_fn doc_openfile = (doc_openfile_fn)(void *)find(dll, "doc_openfile");
    doc_runtimestr_fn doc_runtimestr = (doc_runtimestr_fn)(void *)find(dll, "doc_runtimestr");
    doc_setamplitude_fn doc_setamplitude = (doc_setamplitude_fn)(void *)find(dll, "doc_setamplitude");
    doc_amplitudeat_fn doc_amplitudeat = (doc_amplitudeat_fn)(void *)find(dll, "doc_amplitudeat");
    doc_getcopydata_fn doc_getcopydata = (doc_getcopydata_fn)(void *)find(dll, "doc_getcopydata");
    if (!doc_new || !doc_free || !doc_openfile || !doc_runtimestr || !doc_setamplitude || !doc_amplitudeat ||
        !doc_getcopydata)
        return 1;

    int failed = 0;
    char status[1024] = "";
    Document *doc = doc_new(NULL);
    if (!doc || !doc_openfile(doc, file, status, (int)sizeof status, NULL, 0)) {
        fprintf(stderr, "fp_loader_host: %s\n", doc ? status : "out of memory");
        return 1;
    }
    char runtime[64];
    printf("Run time: %s\n", doc_runtimestr(doc, runtime) ? runtime : "?");

    /* A setter and its line under the host's locale. */
    const int first[1] = {0};
    static char copied[4096];
    if (!doc_setamplitude(doc, 2.25, first, 1) || doc_amplitudeat(doc, 0) != 2.25 ||
        !doc_getcopydata(doc, first, 1, keep_copy, copied) || !strstr(copied, "\"Out1_Amplitude=2.25\"\r\n")) {
        fprintf(stderr, "fp_loader_host: Out1_Amplitude did not come back as 2.25:\n%s\n", copied);
        failed = 1;
    }
    doc_free(doc);
    FreeLibrary(dll);
    return failed;
}
