// Fault injection for the tests: run an operation once for every allocation
// it makes, with that allocation failing.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "core/mem.h"

// Runs op with the n-th allocation from its start failing, for n = 0, 1, ...
// until a run no longer reaches the failing allocation. op returns whether
// everything succeeded; a run that hit the failure must not claim that.
template <typename Op>
void for_each_failure(Op op) {
    for (long n = 0;; n++) {
        SCOPED_TRACE("failing allocation " + std::to_string(n));
        long before = mem_alloc_calls();
        mem_fail_after(n);
        bool ok = op();
        long used = mem_alloc_calls() - before;
        mem_fail_after(-1);
        if (used <= n) {
            EXPECT_TRUE(ok) << "failed without an allocation failure";
            break;
        }
        EXPECT_FALSE(ok) << "an allocation failed but the operation hid it";
        ASSERT_LT(n, 1000) << "the operation never stops allocating";
    }
}
