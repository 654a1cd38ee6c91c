// fp_bench's measures of steps on the children of long chains: what one
// undoable step costs on chains of 5,000 and 20,000 children, and the long
// edit session that a 32-bit host must get through. The chains are the
// bench's chain of 5,000 presets (its text given) and that text four times
// over for 20,000.
#pragma once
#include <string>

// The rows: heap of a one-child edit at 5,000 and 20,000 children, deleting
// every child one call at a time and moving the last child to the front one
// step at a time (time 20,000 / 5,000 and heap added / the open's heap).
// Files go to dir. Returns the number of rows whose target was not met.
int bench_children_rows(const std::string &dir, const std::string &chain_text);

// 10,000 one-child edits on the 20,000-child chain, an undo after every
// third (the next edit cuts it off, and what it made stays): fails (1) when
// the heap then passes 1.5 x the heap the open left.
int bench_check_session(const std::string &dir, const std::string &chain_text);
