// PtrArray: the library's one sequence container, of fixed-size elements
// copied by value (byte mode) or of pointers (pointer mode), with optional
// element hooks. A string list is a pointer-mode array that owns copies.
#pragma once
#include <stdint.h>
#include <string.h>

struct PtrArray;

struct ArrayHooks {
    PtrArray *(*create)(int32_t n, void *user);
    // Called after an element is stored with the address of its slot; may
    // replace a stored pointer. Returns 0 when it failed (the add is undone).
    int (*on_add)(PtrArray *array, void *element_address, void *user);
    void (*on_remove)(PtrArray *array, void *element_address, void *user);
    int (*equals)(PtrArray *array, const void *key, const void *element, void *user);
};

// The hooks of an array and the user data passed to them.
struct ArrayBinding {
    const ArrayHooks *hooks;
    void *user;
};

// The two flags share a word, and the hooks are no part of the struct: a
// string list is told by a flag (its hooks are shared), and any other hooked
// array is allocated with its binding right behind the struct. So an array
// is 24 bytes on a 64-bit host (20 on a 32-bit one): a document holds one
// per value.
struct PtrArray {
    int32_t element_size;
    int32_t count;
    int32_t capacity;
    int16_t ptr_mode;
    int16_t embedded;   // PARRAY_* flags: parts that live in the caller's memory, the hooks
    char *storage;
};

// An array placed inside a larger record: the record holds the struct and
// room for its first few elements, so a short list costs no allocation of its
// own. Growing moves the elements to storage of the array's own. Such an
// array has no hooks. PARRAY_HOOKED: a binding follows the struct (made with
// it by parray_new_hooked); PARRAY_STRINGS: a string list, the shared hooks.
//
// PARRAY_STORAGE_SHARED (with PARRAY_STORAGE_EMBEDDED): the array's one
// element is a slot of another array's, which it reads and never writes
// (parray_init_shared). A change in place first takes storage of its own,
// so the other array never sees it; a change that leaves no element just
// lets the slot go, and so cannot fail.
enum {
    PARRAY_STRUCT_EMBEDDED = 1,
    PARRAY_STORAGE_EMBEDDED = 2,
    PARRAY_HOOKED = 4,
    PARRAY_STRINGS = 8,
    PARRAY_STORAGE_SHARED = 16
};

typedef int (*parray_visitor)(void *user, void *element, int32_t index);
typedef int (*parray_zip_visitor)(void *user, void *first, void *second, int32_t index);

PtrArray *parray_new(int32_t element_size, int32_t n);
PtrArray *parray_new_ptrs(int32_t n);
// An array with hooks, made by hooks->create when there is one (an array as
// parray_new makes it, not one placed in a record). Null when memory runs out.
PtrArray *parray_new_hooked(const ArrayHooks *hooks, int32_t n, void *user);
PtrArray *strlist_new(int32_t n);
// Makes *array an empty pointer-mode array over the caller's room for
// capacity pointers; parray_free then frees only what the array allocated.
void parray_init_embedded(PtrArray *array, void **room, int32_t capacity);
// Makes *array (in the caller's memory, as parray_init_embedded) a
// pointer-mode array of one element: the pointer in *slot, a slot of another
// array that outlives it and is never changed while it is shared (a preset's
// line list, which keeps what was read). The element costs no memory of its own.
void parray_init_shared(PtrArray *array, void *const *slot);
void parray_set_ptr_mode(PtrArray *array, int flag);
void parray_free(PtrArray *array);                 // null allowed
int32_t parray_count(const PtrArray *array);       // null counts as empty
void *parray_data(PtrArray *array);
void *parray_get(PtrArray *array, int32_t index);  // caller keeps 0 <= index < count; null array: null
int32_t parray_add(PtrArray *array, const void *element);
// parray_add for a pointer-mode array without an on_add hook (as
// parray_new_ptrs makes it), inline: a loop that appends millions of
// pointers makes no call while the array has room.
inline int32_t parray_push_ptr(PtrArray *array, const void *element) {
    if (array->count < array->capacity) {
        memcpy(array->storage + static_cast<size_t>(array->count) * sizeof element, &element, sizeof element);
        return ++array->count;
    }
    return parray_add(array, element);
}
int32_t parray_insert(PtrArray *array, const void *element, int32_t index);
// on_remove of the old element, then store and on_add; 0, or -1 when on_add
// failed (the slot is then left zeroed).
int32_t parray_set(PtrArray *array, const void *element, int32_t index);
void parray_remove_at(PtrArray *array, int32_t index);
int32_t parray_find(PtrArray *array, const void *key);
void parray_remove(PtrArray *array, const void *key);
void *parray_pop(PtrArray *array);
int32_t parray_resize(PtrArray *array, int32_t n);
void parray_sort_strings(PtrArray *array, int ascending, int ignore_case);
int parray_append_all(PtrArray *array, PtrArray *other);
int parray_foreach(PtrArray *array, parray_visitor visitor, void *user);
int parray_foreach_free(PtrArray *array, parray_visitor visitor, void *user);
int parray_zip(PtrArray *first, PtrArray *second, parray_zip_visitor visitor, void *user);
// Exchanges the elements at two valid indexes (no hooks run).
void parray_swap(PtrArray *array, int32_t a, int32_t b);
