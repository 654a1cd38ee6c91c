/* A host program built against the installed header and library alone, the
 * way a host developer would: the template-variable table, then a chain
 * opened, edited on selected children, undone, redone and saved.
 *
 *   host_smoke CHAIN_FILE OUTPUT_FILE
 */
#include <freqpreset.h>

#include <math.h>
#include <stdio.h>
#include <string.h>

/* Failed checks are counted instead of ending the run, so one run reports as many as it can reach;
   main turns a nonzero count into exit code 1. */
static int failures = 0;

/* The do-while wrapper makes the macro a single statement, usable in an if without braces. The
   condition is evaluated once, which matters because several checks change the document, and its
   source text is printed on failure. */
#define CHECK(cond)                                                   \
    do {                                                              \
        if (!(cond)) {                                                \
            fprintf(stderr, "host_smoke: check failed: %s\n", #cond); \
            failures++;                                               \
        }                                                             \
    } while (0)

int main(int argc, char **argv) {
    char status[1024] = "";
    int selection[2] = {0, 1};
    double before;
    Document *doc;
    HashTable *vars = hash_new_strvals(0);

    if (argc != 3) {
        fprintf(stderr, "usage: host_smoke CHAIN_FILE OUTPUT_FILE\n");
        return 2;
    }

    CHECK(vars != NULL);
    CHECK(hash_put(vars, "start", "3") == 0);
    CHECK(hash_put(vars, "end", "9") == 0);
    /* The lookup is tested first because strcmp must not receive a null pointer. */
    CHECK(hash_get(vars, "start") && strcmp((const char *)hash_get(vars, "start"), "3") == 0);
    CHECK(hash_get(vars, "missing") == NULL);
    hash_free(vars);

    doc = doc_new(NULL);
    CHECK(doc != NULL);
    /* Ends the run, since everything below depends on the opened chain. */
    if (!doc_openfile(doc, argv[1], status, (int)sizeof status, NULL, 0)) {
        fprintf(stderr, "host_smoke: %s\n", status);
        return 1;
    }
    CHECK(doc_childrencount(doc) >= 2);
    /* Kept from before the edit, so the undo check can demand exactly the old value. */
    before = doc_amplitudeat(doc, 0);
    CHECK(doc_setamplitude(doc, 7.25, selection, 2) == 1);
    /* 7.25 is exact in binary, so comparing with == needs no tolerance. */
    CHECK(doc_amplitudechildren(doc, selection, 2) == 7.25);
    CHECK(doc_undo(doc, selection, 2) == 1);
    CHECK(doc_amplitudeat(doc, 0) == before);
    CHECK(doc_redo(doc) == 1);
    /* Reads the second child, showing that redo reached more than the first of the selection. */
    CHECK(doc_amplitudeat(doc, 1) == 7.25);
    /* An empty selection gives NaN, which is unequal even to itself, hence isnan. */
    CHECK(isnan(doc_amplitudechildren(doc, NULL, 0)));
    /* Counted without returning, so the document is still freed and the reload below is tried. */
    if (!doc_saveas(doc, argv[2], status, (int)sizeof status, selection, 2)) {
        fprintf(stderr, "host_smoke: %s\n", status);
        failures++;
    }
    doc_free(doc);

    /* A fresh document ensures that the amplitude checked next comes from the saved file, not from
       memory. */
    doc = doc_new(NULL);
    CHECK(doc_openfile(doc, argv[2], status, (int)sizeof status, NULL, 0) == 1);
    CHECK(doc_amplitudechildren(doc, selection, 2) == 7.25);
    doc_free(doc);

    if (failures) return 1;
    printf("host_smoke: ok\n");
    return 0;
}
