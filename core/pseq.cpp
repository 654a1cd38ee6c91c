// The shared sequence of core/pseq.h: a tree whose leaves hold the items and
// whose inner nodes hold their kids with the number of items under each.
// Every node counts its holders (its parents and the roots' holders). A
// change walks from the root to the slot it changes and makes each node on
// the way its own first: a node held once is its own already, any other is
// copied (the copy holds the same kids once more) and the copy takes its
// place in the parent. Nothing held twice is ever written, so every other
// version keeps what it had.
#include "core/pseq.h"

#include <stddef.h>
#include <string.h>

#include <initializer_list>

#include "core/mem.h"

struct PtrSeq {
    int32_t refs;      // holders: parents and the holders of a root
    int16_t height;    // 0: a leaf, whose slots are the items; else slots are nodes
    int16_t count;     // slots in use
    int32_t total;     // items under the node
    void *slots[PSEQ_WIDTH];
    // Inner nodes only (a leaf is allocated without them): the items under
    // each slot, so that an index finds its way down without visiting kids.
    int32_t sizes[PSEQ_WIDTH];
};

namespace {

// A path from the root to a leaf: 32 slots a node, each node but the root at
// least a quarter full or beside a neighbour it could not join, keep any
// int32_t count far below this many levels.
enum { MAX_DEPTH = 32 };

const size_t LEAF_BYTES = offsetof(PtrSeq, sizes);

size_t node_bytes(int height) { return height ? sizeof(PtrSeq) : LEAF_BYTES; }

PtrSeq *kid(const PtrSeq *node, int k) { return static_cast<PtrSeq *>(node->slots[k]); }

PtrSeq *node_new(int height) {
    PtrSeq *node = static_cast<PtrSeq *>(safe_malloc(node_bytes(height)));
    if (!node) return nullptr;
    node->refs = 1;
    node->height = static_cast<int16_t>(height);
    node->count = 0;
    node->total = 0;
    return node;
}

void node_release(PtrSeq *node) {
    if (!node || --node->refs > 0) return;
    for (int k = 0; node->height && k < node->count; k++) node_release(kid(node, k));
    safe_free(node);
}

// The node in *slot made the holder's own: itself when held once, else a
// copy put in its place. Null when memory runs out (*slot unchanged).
PtrSeq *own_slot(void **slot) {
    PtrSeq *node = static_cast<PtrSeq *>(*slot);
    if (node->refs == 1) return node;
    PtrSeq *copy = node_new(node->height);
    if (!copy) return nullptr;
    copy->count = node->count;
    copy->total = node->total;
    memcpy(copy->slots, node->slots, sizeof(void *) * static_cast<size_t>(node->count));
    if (node->height) {
        memcpy(copy->sizes, node->sizes, sizeof(int32_t) * static_cast<size_t>(node->count));
        for (int k = 0; k < node->count; k++) kid(node, k)->refs++;
    }
    node->refs--;   // held by others still: it was held more than once
    *slot = copy;
    return copy;
}

PtrSeq *own_root(PtrSeq **root) {
    void *slot = *root;
    PtrSeq *node = own_slot(&slot);
    if (node) *root = node;
    return node;
}

// The kid holding item index (0 <= index < node->total); index becomes the
// item's index within it.
int kid_at(const PtrSeq *node, int32_t *index) {
    int k = 0;
    while (*index >= node->sizes[k]) *index -= node->sizes[k++];
    return k;
}

// The path an index takes, each node on it the holder's own. The leaf, with
// the item's slot in *at, or null when memory runs out.
struct Path {
    PtrSeq *node[MAX_DEPTH];   // the inner nodes from the root down
    int k[MAX_DEPTH];          // the slot taken in each
    int depth;
};

PtrSeq *own_path(PtrSeq **root, int32_t index, Path *path, int32_t *at) {
    PtrSeq *node = own_root(root);
    path->depth = 0;
    while (node && node->height) {
        int k = kid_at(node, &index);
        path->node[path->depth] = node;
        path->k[path->depth++] = k;
        node = own_slot(&node->slots[k]);
    }
    *at = index;
    return node;
}

void slots_open(PtrSeq *node, int k) {
    size_t after = static_cast<size_t>(node->count - k);
    memmove(node->slots + k + 1, node->slots + k, sizeof(void *) * after);
    if (node->height) memmove(node->sizes + k + 1, node->sizes + k, sizeof(int32_t) * after);
    node->count++;
}

void slots_close(PtrSeq *node, int k) {
    size_t after = static_cast<size_t>(node->count - k - 1);
    memmove(node->slots + k, node->slots + k + 1, sizeof(void *) * after);
    if (node->height) memmove(node->sizes + k, node->sizes + k + 1, sizeof(int32_t) * after);
    node->count--;
}

// Splits the full kid k of parent (which has room, and holds the kid as its
// own) in two halves side by side. 1, or 0 when memory runs out (unchanged).
int split_kid(PtrSeq *parent, int k) {
    PtrSeq *left = kid(parent, k);
    PtrSeq *right = node_new(left->height);
    if (!right) return 0;
    int keep = left->count / 2, moved = left->count - keep;
    memcpy(right->slots, left->slots + keep, sizeof(void *) * static_cast<size_t>(moved));
    int32_t moved_items = moved;
    if (left->height) {
        memcpy(right->sizes, left->sizes + keep, sizeof(int32_t) * static_cast<size_t>(moved));
        moved_items = 0;
        for (int i = 0; i < moved; i++) moved_items += right->sizes[i];
    }
    right->count = static_cast<int16_t>(moved);
    right->total = moved_items;
    left->count = static_cast<int16_t>(keep);
    left->total -= moved_items;
    slots_open(parent, k + 1);
    parent->slots[k + 1] = right;
    parent->sizes[k] = left->total;
    parent->sizes[k + 1] = right->total;
    return 1;
}

// After a removal under kid k of parent (the parent's own): a kid left empty
// goes, and one under a quarter full joins a neighbour when both fit in one
// node. Joining may need a copy of the neighbour; without memory for it the
// kid stays as it is, only less full, so this never fails.
void tidy_kid(PtrSeq *parent, int k) {
    PtrSeq *node = kid(parent, k);
    if (node->count == 0) {
        slots_close(parent, k);
        node_release(node);
        return;
    }
    if (node->count >= PSEQ_WIDTH / 4) return;
    for (int j : {k - 1, k + 1}) {
        if (j < 0 || j >= parent->count || kid(parent, j)->count + node->count > PSEQ_WIDTH) continue;
        if (!own_slot(&parent->slots[j])) return;
        int l = j < k ? j : k, r = l + 1;
        PtrSeq *left = kid(parent, l), *right = kid(parent, r);
        memcpy(left->slots + left->count, right->slots, sizeof(void *) * static_cast<size_t>(right->count));
        if (left->height)
            memcpy(left->sizes + left->count, right->sizes, sizeof(int32_t) * static_cast<size_t>(right->count));
        left->count = static_cast<int16_t>(left->count + right->count);
        left->total += right->total;
        parent->sizes[l] += parent->sizes[r];
        slots_close(parent, r);
        safe_free(right);   // its kids are the left node's now, each still held once by it
        return;
    }
}

int visit_node(const PtrSeq *node, int (*visit)(void *, void *, int32_t), void *user, int32_t *index) {
    for (int k = 0; k < node->count; k++) {
        int stop = node->height ? visit_node(kid(node, k), visit, user, index) : visit(user, node->slots[k], (*index)++);
        if (stop) return stop;
    }
    return 0;
}

}  // namespace

PtrSeq *pseq_new(void *const *items, int32_t n) {
    if (!items || n <= 0) return node_new(0);
    // Full leaves, then full levels above them, built in one array of the
    // nodes of the level under construction.
    int32_t nodes = (n - 1) / PSEQ_WIDTH + 1;
    PtrSeq **level = static_cast<PtrSeq **>(safe_malloc(sizeof(PtrSeq *) * static_cast<size_t>(nodes)));
    if (!level) return nullptr;
    for (int32_t i = 0; i < nodes; i++) {
        PtrSeq *leaf = node_new(0);
        if (!leaf) {
            for (int32_t j = 0; j < i; j++) node_release(level[j]);
            safe_free(level);
            return nullptr;
        }
        int32_t first = i * PSEQ_WIDTH, count = n - first < PSEQ_WIDTH ? n - first : PSEQ_WIDTH;
        memcpy(leaf->slots, items + first, sizeof(void *) * static_cast<size_t>(count));
        leaf->count = static_cast<int16_t>(count);
        leaf->total = count;
        level[i] = leaf;
    }
    for (int height = 1; nodes > 1; height++) {
        int32_t parents = (nodes - 1) / PSEQ_WIDTH + 1;
        // Parent p takes the kids from p * PSEQ_WIDTH on and is stored at p,
        // where only kids already taken were.
        for (int32_t p = 0; p < parents; p++) {
            PtrSeq *parent = node_new(height);
            if (!parent) {
                for (int32_t j = 0; j < p; j++) node_release(level[j]);
                for (int32_t j = p * PSEQ_WIDTH; j < nodes; j++) node_release(level[j]);
                safe_free(level);
                return nullptr;
            }
            int32_t first = p * PSEQ_WIDTH;
            for (int32_t j = first; j < nodes && j < first + PSEQ_WIDTH; j++) {
                parent->slots[parent->count] = level[j];
                parent->sizes[parent->count++] = level[j]->total;
                parent->total += level[j]->total;
            }
            level[p] = parent;
        }
        nodes = parents;
    }
    PtrSeq *root = level[0];
    safe_free(level);
    return root;
}

PtrSeq *pseq_share(PtrSeq *seq) {
    if (seq) seq->refs++;
    return seq;
}

void pseq_release(PtrSeq *seq) { node_release(seq); }

int32_t pseq_count(const PtrSeq *seq) { return seq ? seq->total : 0; }

void *pseq_get(const PtrSeq *seq, int32_t index) {
    while (seq->height) seq = kid(seq, kid_at(seq, &index));
    return seq->slots[index];
}

int pseq_foreach(const PtrSeq *seq, int (*visit)(void *user, void *item, int32_t index), void *user) {
    int32_t index = 0;
    return seq ? visit_node(seq, visit, user, &index) : 0;
}

int pseq_set(PtrSeq **seq, int32_t index, void *item) {
    if (!seq || index < 0 || index >= pseq_count(*seq)) return 0;
    Path path;
    int32_t at = 0;
    PtrSeq *leaf = own_path(seq, index, &path, &at);
    if (!leaf) return 0;
    leaf->slots[at] = item;
    return 1;
}

int pseq_swap(PtrSeq **seq, int32_t a, int32_t b) {
    int32_t n = seq ? pseq_count(*seq) : 0;
    if (a < 0 || b < 0 || a >= n || b >= n) return 0;
    // Both paths are made the holder's own before either slot is written.
    // The second finds the nodes it shares with the first held once already,
    // so the first leaf stays where it is.
    Path path;
    int32_t at_a = 0, at_b = 0;
    PtrSeq *leaf_a = own_path(seq, a, &path, &at_a);
    PtrSeq *leaf_b = leaf_a ? own_path(seq, b, &path, &at_b) : nullptr;
    if (!leaf_b) return 0;
    void *item = leaf_a->slots[at_a];
    leaf_a->slots[at_a] = leaf_b->slots[at_b];
    leaf_b->slots[at_b] = item;
    return 1;
}

int pseq_insert(PtrSeq **seq, int32_t index, void *item) {
    if (!seq || !*seq || index < 0 || index > (*seq)->total || (*seq)->total == INT32_MAX) return 0;
    PtrSeq *node = own_root(seq);
    if (!node) return 0;
    // On the way down every full node is split before it is entered, so
    // that the one under it always has room in its parent. A full root gets
    // a parent of its own first.
    if (node->count == PSEQ_WIDTH) {
        if (node->height + 1 >= MAX_DEPTH) return 0;
        PtrSeq *up = node_new(node->height + 1);
        if (!up) return 0;
        up->slots[0] = node;
        up->sizes[0] = up->total = node->total;
        up->count = 1;
        if (!split_kid(up, 0)) {
            safe_free(up);
            return 0;
        }
        *seq = node = up;
    }
    Path path;
    path.depth = 0;
    while (node->height) {
        int k = 0;
        // An index at the end of a kid goes to that kid's end.
        while (k < node->count - 1 && index > node->sizes[k]) index -= node->sizes[k++];
        PtrSeq *next = own_slot(&node->slots[k]);
        if (!next) return 0;
        if (next->count == PSEQ_WIDTH) {
            if (!split_kid(node, k)) return 0;
            if (index > node->sizes[k]) index -= node->sizes[k++];
            next = kid(node, k);
        }
        path.node[path.depth] = node;
        path.k[path.depth++] = k;
        node = next;
    }
    memmove(node->slots + index + 1, node->slots + index, sizeof(void *) * static_cast<size_t>(node->count - index));
    node->slots[index] = item;
    node->count++;
    node->total++;
    for (int d = 0; d < path.depth; d++) {
        path.node[d]->sizes[path.k[d]]++;
        path.node[d]->total++;
    }
    return 1;
}

int pseq_remove(PtrSeq **seq, int32_t index) {
    if (!seq || index < 0 || index >= pseq_count(*seq)) return 0;
    Path path;
    int32_t at = 0;
    PtrSeq *leaf = own_path(seq, index, &path, &at);
    if (!leaf) return 0;
    memmove(leaf->slots + at, leaf->slots + at + 1, sizeof(void *) * static_cast<size_t>(leaf->count - at - 1));
    leaf->count--;
    leaf->total--;
    for (int d = 0; d < path.depth; d++) {
        path.node[d]->sizes[path.k[d]]--;
        path.node[d]->total--;
    }
    for (int d = path.depth - 1; d >= 0; d--) tidy_kid(path.node[d], path.k[d]);
    PtrSeq *root = *seq;
    // A root whose last kid went is an empty leaf (its room for sizes unused);
    // a root of one kid hands its place, and its holder, to that kid.
    if (root->height && root->count == 0) root->height = 0;
    while (root->height && root->count == 1) {
        PtrSeq *only = kid(root, 0);
        safe_free(root);   // the root is the holder's own: only its holder held it
        root = only;
    }
    *seq = root;
    return 1;
}
