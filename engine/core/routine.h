// Resumable routines on C++20 coroutines: a behaviour's method returning Routine may
// `co_await nextFrame()` or `co_await waitSeconds(s)` (game time) and resumes there.
#pragma once

#include <exception>
#include <utility>

#include "engine/core/portable.h"

namespace ld {

/// What a routine waits for before its next step.
struct RoutineWait {
    enum Kind { Frame, Seconds } kind = Frame;
    double seconds = 0;
};

class Routine {
public:
    struct promise_type {
        RoutineWait wait;
        std::exception_ptr error;
        Routine get_return_object() { return Routine(co::coroutine_handle<promise_type>::from_promise(*this)); }
        co::suspend_always initial_suspend() noexcept { return {}; }
        co::suspend_always final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception() { error = std::current_exception(); }
        co::suspend_always await_transform(RoutineWait w) {
            wait = w;
            return {};
        }
    };
    using Handle = co::coroutine_handle<promise_type>;

    Routine() = default;
    explicit Routine(Handle h) : h_(h) {}
    Routine(Routine&& o) noexcept : h_(std::exchange(o.h_, {})) {}
    Routine& operator=(Routine&& o) noexcept {
        if (this != &o) {
            if (h_) h_.destroy();
            h_ = std::exchange(o.h_, {});
        }
        return *this;
    }
    Routine(const Routine&) = delete;
    ~Routine() {
        if (h_) h_.destroy();
    }
    /// Gives the coroutine to the engine.
    Handle release() { return std::exchange(h_, {}); }

private:
    Handle h_{};
};

/// Wait until the next frame.
inline RoutineWait nextFrame() { return {RoutineWait::Frame, 0}; }
/// Wait for seconds of game time.
inline RoutineWait waitSeconds(double s) { return {RoutineWait::Seconds, s}; }

} // namespace ld
