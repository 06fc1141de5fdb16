// Delayed calls by method name and resumable routines.
#include "engine/core/engine.h"

#include <algorithm>

#include "engine/core/hub.h"
#include "engine/core/log.h"
#include "engine/core/registry.h"

namespace ld {

// ---- delayed calls -------------------------------------------------------------------------

void Engine::invoke(Component* c, const std::string& method, double seconds) {
    if (!c) throw EngineError("delayed call on an empty behaviour");
    const MethodInfo* m = c->classInfo().method(method);
    if (!m) throw EngineError("delayed call '" + method + "': " + c->className() + " has no such method");
    if (m->arg != ArgKind::None) throw EngineError("delayed call '" + method + "' needs a method without arguments");
    delayed_.push_back({ObjectRef(&c->object()), c, m, method, time_.time + std::max(0.0, seconds), delayedSeq_++});
}

bool Engine::isInvoking(const Component* c, const std::string& method) const {
    for (auto& d : delayed_)
        if (d.target == c && d.object.get() && (method.empty() || d.name == method)) return true;
    return false;
}

void Engine::cancelInvoke(const Component* c, const std::string& method) {
    std::erase_if(delayed_, [&](const Delayed& d) { return d.target == c && (method.empty() || d.name == method); });
}

void Engine::runDelayed() {
    // Only calls due now, in order of due time then of scheduling; calls scheduled while
    // running wait for a later frame.
    std::vector<Delayed> due;
    for (auto it = delayed_.begin(); it != delayed_.end();) {
        if (!it->object.get()) {
            it = delayed_.erase(it); // lost with its behaviour
        } else if (it->due <= time_.time + 1e-9 && (!paused_ || it->target->object().persistent_)) {
            due.push_back(*it);
            it = delayed_.erase(it);
        } else {
            ++it;
        }
    }
    std::sort(due.begin(), due.end(),
              [](const Delayed& a, const Delayed& b) { return a.due != b.due ? a.due < b.due : a.seq < b.seq; });
    for (const Delayed& d : due) {
        if (!d.object.get()) continue;
        guarded(d.name.c_str(), d.target, [&] { d.method->call(*d.target, CallArg{}); });
    }
}

// ---- routines ------------------------------------------------------------------------------
// Routine states are only compacted at the end of a routine pass, so indices stay valid while
// routines start or stop other routines; a stopped routine's frame is freed once it is suspended.

void Engine::startRoutine(Component* c, Routine r) {
    if (!c) throw EngineError("routine on an empty behaviour");
    Routine::Handle h = r.release();
    if (!h) return;
    routines_.push_back({ObjectRef(&c->object()), c, h, 0, 0, false});
    resumeRoutine(routines_.size() - 1); // runs to its first wait at once
}

void Engine::resumeRoutine(std::size_t i) {
    Component* owner = routines_[i].owner;
    Routine::Handle h = routines_[i].handle;
    std::exception_ptr error;
    try {
        h.resume();
        error = h.promise().error;
    } catch (...) {
        error = std::current_exception();
    }
    RoutineState& r = routines_[i]; // re-read: the vector may have grown
    if (error || h.done() || r.stopped) {
        h.destroy();
        r.handle = nullptr;
        if (error) {
            guarded("routine", owner, [&] { std::rethrow_exception(error); });
        }
        return;
    }
    const RoutineWait w = h.promise().wait;
    if (w.kind == RoutineWait::Frame) {
        r.resumeFrame = time_.frameCount + 1;
        r.resumeAt = 0;
    } else {
        r.resumeFrame = 0;
        r.resumeAt = time_.time + w.seconds;
    }
}

void Engine::runRoutines() {
    for (std::size_t i = 0; i < routines_.size(); ++i) {
        RoutineState& r = routines_[i];
        if (!r.handle) continue;
        if (r.stopped || !r.object.get()) {
            r.handle.destroy();
            r.handle = nullptr;
            continue;
        }
        if (paused_ && !r.owner->object().persistent_) continue;
        const bool due = r.resumeFrame > 0 ? time_.frameCount >= r.resumeFrame : time_.time + 1e-9 >= r.resumeAt;
        if (due) resumeRoutine(i);
    }
    std::erase_if(routines_, [](const RoutineState& r) { return !r.handle; });
}

void Engine::stopRoutines(const Component* c) {
    for (auto& r : routines_)
        if (r.owner == c && r.handle) r.stopped = true;
}

} // namespace ld
