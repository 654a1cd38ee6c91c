// PtrSeq: a sequence of pointers that many holders share, each seeing its
// own version. It is a tree of nodes of up to PSEQ_WIDTH slots, counted by
// their holders: a change copies only the nodes on the path to the slots it
// touches (a node held once is changed in place), so a version made from
// another by setting, inserting, removing or exchanging one element costs a
// few nodes, whatever the length, and every other version stays as it was.
// A container's children are kept this way: every undo step holds one
// version of them.
//
// A sequence is handled by its root. Every function that changes one takes
// the address of the holder's root and either does the whole change or,
// when memory runs out, leaves every version's content as it was (its nodes
// may then be other copies of the same content) and answers 0.
#pragma once
#include <stdint.h>

struct PtrSeq;

enum { PSEQ_WIDTH = 32 };

// A new sequence of the n items (none when items is null or n is 0); null
// when memory runs out. The caller holds it once.
PtrSeq *pseq_new(void *const *items, int32_t n);
// One more holder of seq (null allowed); returns seq.
PtrSeq *pseq_share(PtrSeq *seq);
// One holder fewer; the nodes no one holds any more are freed. Null allowed.
void pseq_release(PtrSeq *seq);

int32_t pseq_count(const PtrSeq *seq);   // null counts as empty
// The item at index; the caller keeps 0 <= index < count.
void *pseq_get(const PtrSeq *seq, int32_t index);
// Calls visit with every item in order, until it answers nonzero; answers
// what visit answered last (0 when all were visited).
int pseq_foreach(const PtrSeq *seq, int (*visit)(void *user, void *item, int32_t index), void *user);

// The changes: 1, or 0 when memory runs out or an index is out of range
// (0 <= index < count; an insert takes 0 <= index <= count).
int pseq_set(PtrSeq **seq, int32_t index, void *item);
int pseq_insert(PtrSeq **seq, int32_t index, void *item);
int pseq_remove(PtrSeq **seq, int32_t index);
int pseq_swap(PtrSeq **seq, int32_t a, int32_t b);
