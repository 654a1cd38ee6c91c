// PtrArray: one growable array for byte-mode records and for pointers.
// Storage beyond count is kept zeroed so that growing by resize hands out
// zero elements without a second pass.
#include "core/parray.h"

#include <stdlib.h>
#include <string.h>

#include "core/mem.h"
#include "core/platform.h"

namespace {

// Room for n elements plus a fifth plus ten, the rule for creation and resize.
int64_t spare_capacity(int64_t n) { return n + n / 5 + 10; }

char *slot_at(const PtrArray *array, int32_t index) {
    return array->storage + static_cast<size_t>(index) * static_cast<size_t>(array->element_size);
}

// Reallocates the storage to hold capacity elements, zeroing the new part.
// On failure the array is unchanged.
int set_capacity(PtrArray *array, int64_t capacity) {
    if (capacity > INT32_MAX) return 0;
    size_t element = static_cast<size_t>(array->element_size);
    if (element != 0 && static_cast<uint64_t>(capacity) > SIZE_MAX / element) return 0;
    size_t bytes = static_cast<size_t>(capacity) * element;
    size_t old_bytes = static_cast<size_t>(array->capacity) * element;
    char *storage;
    if (array->embedded & PARRAY_STORAGE_EMBEDDED) {
        // The first storage was the caller's: the elements move out of it.
        storage = static_cast<char *>(safe_malloc(bytes));
        if (!storage) return 0;
        memcpy(storage, array->storage, old_bytes < bytes ? old_bytes : bytes);
        array->embedded &= ~(PARRAY_STORAGE_EMBEDDED | PARRAY_STORAGE_SHARED);
    } else {
        storage = static_cast<char *>(safe_realloc(array->storage, bytes));
        if (!storage) return 0;
    }
    if (bytes > old_bytes) memset(storage + old_bytes, 0, bytes - old_bytes);
    array->storage = storage;
    array->capacity = static_cast<int32_t>(capacity);
    return 1;
}

bool is_shared(const PtrArray *array) { return (array->embedded & PARRAY_STORAGE_SHARED) != 0; }

// A shared array (one element, another array's slot) left empty: it lets the
// slot go without writing it.
void let_go_of_shared(PtrArray *array) {
    array->storage = nullptr;
    array->capacity = 0;
    array->count = 0;
    array->embedded &= ~(PARRAY_STORAGE_EMBEDDED | PARRAY_STORAGE_SHARED);
}

int grow_if_full(PtrArray *array) {
    if (array->count < array->capacity) return 1;
    int64_t doubled = array->capacity > 0 ? static_cast<int64_t>(array->capacity) * 2 : 10;
    return set_capacity(array, doubled);
}

void store(PtrArray *array, char *slot, const void *element) {
    if (array->ptr_mode)
        memcpy(slot, &element, sizeof element);
    else if (element)
        memcpy(slot, element, static_cast<size_t>(array->element_size));
    else
        memset(slot, 0, static_cast<size_t>(array->element_size));
}

void *element_of(const PtrArray *array, char *slot) {
    if (!array->ptr_mode) return slot;
    void *pointer;
    memcpy(&pointer, slot, sizeof pointer);
    return pointer;
}

// A hooked array other than a string list: the struct, then its binding.
struct HookedArray {
    PtrArray array;
    ArrayBinding binding;
};

const ArrayBinding *binding_of(const PtrArray *array);

const ArrayHooks *hooks_of(const PtrArray *array) {
    const ArrayBinding *binding = binding_of(array);
    return binding ? binding->hooks : nullptr;
}

int call_on_add(PtrArray *array, char *slot) {
    const ArrayHooks *hooks = hooks_of(array);
    if (!hooks || !hooks->on_add) return 1;
    return hooks->on_add(array, slot, binding_of(array)->user);
}

void call_on_remove(PtrArray *array, char *slot) {
    const ArrayHooks *hooks = hooks_of(array);
    if (hooks && hooks->on_remove) hooks->on_remove(array, slot, binding_of(array)->user);
}

// Stores element at index (0 <= index <= count), moving the later elements
// up; on_add refusing it undoes the move. The count after, or -1.
int32_t insert_at(PtrArray *array, const void *element, int32_t index) {
    if (!grow_if_full(array)) return -1;
    size_t size = static_cast<size_t>(array->element_size);
    size_t tail = static_cast<size_t>(array->count - index) * size;
    char *slot = slot_at(array, index);
    memmove(slot + size, slot, tail);
    store(array, slot, element);
    array->count++;
    if (!call_on_add(array, slot)) {
        memmove(slot, slot + size, tail);
        array->count--;
        memset(slot_at(array, array->count), 0, size);
        return -1;
    }
    return array->count;
}

// The string list's hooks: the list owns a copy of every string added.
int string_on_add(PtrArray *, void *element_address, void *) {
    char *text;
    memcpy(&text, element_address, sizeof text);
    if (!text) return 1;
    char *copy = safe_strdup(text);
    if (!copy) return 0;
    memcpy(element_address, &copy, sizeof copy);
    return 1;
}

void string_on_remove(PtrArray *, void *element_address, void *) {
    char *text;
    memcpy(&text, element_address, sizeof text);
    safe_free(text);
    text = nullptr;
    memcpy(element_address, &text, sizeof text);
}

int string_equals(PtrArray *, const void *key, const void *element, void *) {
    if (!key || !element) return key == element;
    return strcmp(static_cast<const char *>(key), static_cast<const char *>(element)) == 0;
}

const ArrayHooks kStringHooks = {nullptr, string_on_add, string_on_remove, string_equals};
const ArrayBinding kStringBinding = {&kStringHooks, nullptr};

const ArrayBinding *binding_of(const PtrArray *array) {
    if (array->embedded & PARRAY_STRINGS) return &kStringBinding;
    if (array->embedded & PARRAY_HOOKED) return &reinterpret_cast<const HookedArray *>(array)->binding;
    return nullptr;
}

// Null strings sort first so that a list with holes sorts without crashing.
int compare_texts(const char *a, const char *b, int ignore_case) {
    if (!a || !b) return (a != nullptr) - (b != nullptr);
    return ignore_case ? plat_stricmp(a, b) : strcmp(a, b);
}

int sort_up(const void *a, const void *b) {
    return compare_texts(*static_cast<char *const *>(a), *static_cast<char *const *>(b), 0);
}
int sort_up_nocase(const void *a, const void *b) {
    return compare_texts(*static_cast<char *const *>(a), *static_cast<char *const *>(b), 1);
}
int sort_down(const void *a, const void *b) { return sort_up(b, a); }
int sort_down_nocase(const void *a, const void *b) { return sort_up_nocase(b, a); }

}  // namespace

PtrArray *parray_new(int32_t element_size, int32_t n) {
    if (element_size < 0 || n < 0) return nullptr;
    PtrArray *array = static_cast<PtrArray *>(safe_calloc(1, sizeof(PtrArray)));
    if (!array) return nullptr;
    array->element_size = element_size;
    if (!set_capacity(array, spare_capacity(n))) {
        safe_free(array);
        return nullptr;
    }
    array->count = n;
    return array;
}

PtrArray *parray_new_ptrs(int32_t n) {
    PtrArray *array = parray_new(static_cast<int32_t>(sizeof(void *)), n);
    if (array) array->ptr_mode = 1;
    return array;
}

PtrArray *parray_new_hooked(const ArrayHooks *hooks, int32_t n, void *user) {
    PtrArray *array = hooks && hooks->create ? hooks->create(n, user)
                                             : parray_new(static_cast<int32_t>(sizeof(void *)), n);
    if (!array || !hooks) return array;
    array->embedded &= ~PARRAY_STRINGS;
    // String lists share one binding; any other gets its own.
    if (hooks == &kStringHooks && !user) {
        array->embedded |= PARRAY_STRINGS;
        return array;
    }
    // The binding goes behind the struct, which moves there (a struct in a
    // caller's record has no room behind it).
    HookedArray *hooked = (array->embedded & PARRAY_STRUCT_EMBEDDED)
                              ? nullptr
                              : static_cast<HookedArray *>(safe_malloc(sizeof(HookedArray)));
    if (!hooked) {
        parray_free(array);
        return nullptr;
    }
    hooked->array = *array;
    hooked->array.embedded |= PARRAY_HOOKED;
    hooked->binding = ArrayBinding{hooks, user};
    safe_free(array);   // the old struct alone: its storage is the new one's
    return &hooked->array;
}

PtrArray *strlist_new(int32_t n) {
    PtrArray *list = parray_new_hooked(&kStringHooks, n, nullptr);
    if (list) parray_set_ptr_mode(list, 1);
    return list;
}

void parray_set_ptr_mode(PtrArray *array, int flag) {
    if (array) array->ptr_mode = flag ? 1 : 0;
}

void parray_free(PtrArray *array) {
    if (!array) return;
    const ArrayHooks *hooks = hooks_of(array);
    if (hooks && hooks->on_remove)
        for (int32_t i = 0; i < array->count; i++) call_on_remove(array, slot_at(array, i));
    if (!(array->embedded & PARRAY_STORAGE_EMBEDDED)) safe_free(array->storage);
    // A hooked array's binding is part of the struct's allocation.
    if (!(array->embedded & PARRAY_STRUCT_EMBEDDED)) safe_free(array);
}

void parray_init_shared(PtrArray *array, void *const *slot) {
    parray_init_embedded(array, const_cast<void **>(slot), 1);
    array->count = 1;
    array->embedded |= PARRAY_STORAGE_SHARED;
}

void parray_init_embedded(PtrArray *array, void **room, int32_t capacity) {
    *array = PtrArray{};
    array->element_size = static_cast<int32_t>(sizeof(void *));
    array->ptr_mode = 1;
    array->storage = reinterpret_cast<char *>(room);
    array->capacity = capacity;
    array->embedded = PARRAY_STRUCT_EMBEDDED | PARRAY_STORAGE_EMBEDDED;
}

int32_t parray_count(const PtrArray *array) { return array ? array->count : 0; }

void *parray_data(PtrArray *array) { return array ? array->storage : nullptr; }

// A null array holds nothing, so it answers null (index tests stay the caller's).
void *parray_get(PtrArray *array, int32_t index) {
    return array ? element_of(array, slot_at(array, index)) : nullptr;
}

int32_t parray_add(PtrArray *array, const void *element) {
    if (!array) return -1;
    // Appending a pointer where there is room and no hook: nothing to move
    // or undo (a long program adds millions of entries this way).
    const ArrayHooks *hooks = hooks_of(array);
    if (array->ptr_mode && array->count < array->capacity && !(hooks && hooks->on_add)) {
        memcpy(slot_at(array, array->count), &element, sizeof element);
        return ++array->count;
    }
    return insert_at(array, element, array->count);
}

int32_t parray_insert(PtrArray *array, const void *element, int32_t index) {
    if (!array || index < 0 || index >= array->count) return -1;
    return insert_at(array, element, index);
}

int32_t parray_set(PtrArray *array, const void *element, int32_t index) {
    if (!array) return -1;
    // The shared slot is read only: the element is stored in a copy.
    if (is_shared(array) && !set_capacity(array, array->capacity)) return -1;
    char *slot = slot_at(array, index);
    // Storing the pointer already there must not run the hooks: a string
    // list would free the text and then copy the freed text.
    if (array->ptr_mode && element_of(array, slot) == element) return 0;
    call_on_remove(array, slot);
    store(array, slot, element);
    if (!call_on_add(array, slot)) {
        // Never leave a slot the hooks did not accept: a string list would
        // later free a pointer it does not own.
        memset(slot, 0, static_cast<size_t>(array->element_size));
        return -1;
    }
    return 0;
}

void parray_remove_at(PtrArray *array, int32_t index) {
    if (!array || index < 0 || index >= array->count) return;
    if (is_shared(array)) {   // its one element: nothing is left, nothing written (no hooks)
        let_go_of_shared(array);
        return;
    }
    size_t size = static_cast<size_t>(array->element_size);
    char *slot = slot_at(array, index);
    call_on_remove(array, slot);
    memmove(slot, slot + size, static_cast<size_t>(array->count - index - 1) * size);
    array->count--;
    memset(slot_at(array, array->count), 0, size);
}

int32_t parray_find(PtrArray *array, const void *key) {
    if (!array) return -1;
    const ArrayHooks *hooks = hooks_of(array);
    int (*equals)(PtrArray *, const void *, const void *, void *) = hooks ? hooks->equals : nullptr;
    for (int32_t i = 0; i < array->count; i++) {
        char *slot = slot_at(array, i);
        if (array->ptr_mode) {
            void *stored = element_of(array, slot);
            if (stored == key) return i;
            if (equals && equals(array, key, stored, binding_of(array)->user)) return i;
        } else if (equals) {
            if (equals(array, key, slot, binding_of(array)->user)) return i;
        } else if (key && memcmp(slot, key, static_cast<size_t>(array->element_size)) == 0) {
            return i;
        }
    }
    return -1;
}

void parray_remove(PtrArray *array, const void *key) {
    int32_t index = parray_find(array, key);
    if (index >= 0) parray_remove_at(array, index);
}

void *parray_pop(PtrArray *array) {
    if (!array || array->count == 0) return nullptr;
    if (is_shared(array)) {
        void *element = element_of(array, array->storage);
        let_go_of_shared(array);
        return element;
    }
    array->count--;
    char *slot = slot_at(array, array->count);
    void *element = element_of(array, slot);
    // The popped pointer now belongs to the caller; clear the slot so the
    // zero-beyond-count rule holds. A byte-mode record stays readable at the
    // returned address until the next change.
    if (array->ptr_mode) memset(slot, 0, static_cast<size_t>(array->element_size));
    return element;
}

int32_t parray_resize(PtrArray *array, int32_t n) {
    if (!array || n < 0) return -1;
    if (is_shared(array) && n < array->count) {
        let_go_of_shared(array);   // n is 0
        return 0;
    }
    if (array->capacity < n && !set_capacity(array, spare_capacity(n))) return -1;
    size_t size = static_cast<size_t>(array->element_size);
    if (n > array->count) {
        memset(slot_at(array, array->count), 0, static_cast<size_t>(n - array->count) * size);
    } else if (n < array->count) {
        for (int32_t i = n; i < array->count; i++) call_on_remove(array, slot_at(array, i));
        memset(slot_at(array, n), 0, static_cast<size_t>(array->count - n) * size);
    }
    array->count = n;
    return n;
}

void parray_sort_strings(PtrArray *array, int ascending, int ignore_case) {
    if (!array || !array->storage || array->count < 2) return;
    int (*compare)(const void *, const void *) =
        ascending ? (ignore_case ? sort_up_nocase : sort_up) : (ignore_case ? sort_down_nocase : sort_down);
    qsort(array->storage, static_cast<size_t>(array->count), sizeof(char *), compare);
}

int parray_append_all(PtrArray *array, PtrArray *other) {
    for (int32_t i = 0; i < parray_count(other); i++)
        if (parray_add(array, parray_get(other, i)) < 0) return -1;
    return 0;
}

int parray_foreach(PtrArray *array, parray_visitor visitor, void *user) {
    for (int32_t i = 0; i < parray_count(array); i++)
        if (visitor(user, parray_get(array, i), i)) return 1;
    return 0;
}

int parray_foreach_free(PtrArray *array, parray_visitor visitor, void *user) {
    int result = parray_foreach(array, visitor, user);
    parray_free(array);
    return result;
}

int parray_zip(PtrArray *first, PtrArray *second, parray_zip_visitor visitor, void *user) {
    int32_t n1 = parray_count(first), n2 = parray_count(second);
    int32_t m = n1 < n2 ? n1 : n2;
    for (int32_t i = 0; i < m; i++)
        if (visitor(user, parray_get(first, i), parray_get(second, i), i)) return 1;
    for (int32_t i = m; i < n1; i++)
        if (visitor(user, parray_get(first, i), nullptr, i)) return 1;
    for (int32_t i = m; i < n2; i++)
        if (visitor(user, nullptr, parray_get(second, i), i)) return 1;
    return 0;
}

void parray_swap(PtrArray *array, int32_t a, int32_t b) {
    if (!array || a == b) return;   // a shared array has one element: never past here
    char *x = slot_at(array, a), *y = slot_at(array, b);
    for (int32_t i = 0; i < array->element_size; i++) {
        char t = x[i];
        x[i] = y[i];
        y[i] = t;
    }
}
