// Scope guard: runs a cleanup when the scope is left, so an early failure
// return cannot leak what was made before it.
//
//     MessageArea *area = msg_new();
//     FP_DEFER(msg_free(area));
#pragma once
#include <utility>

template <typename F>
class ScopeGuard {
public:
    explicit ScopeGuard(F f) : f_(std::move(f)), active_(true) {}
    ScopeGuard(ScopeGuard &&other) noexcept : f_(std::move(other.f_)), active_(other.active_) {
        other.active_ = false;
    }
    ScopeGuard(const ScopeGuard &) = delete;
    ScopeGuard &operator=(const ScopeGuard &) = delete;
    ~ScopeGuard() {
        if (active_) f_();
    }
    void dismiss() { active_ = false; }

private:
    F f_;
    bool active_;
};

template <typename F>
ScopeGuard<F> make_scope_guard(F f) {
    return ScopeGuard<F>(std::move(f));
}

#define FP_CONCAT_(a, b) a##b
#define FP_CONCAT(a, b) FP_CONCAT_(a, b)
#define FP_DEFER(code) auto FP_CONCAT(fp_defer_, __LINE__) = make_scope_guard([&]() { code; })
