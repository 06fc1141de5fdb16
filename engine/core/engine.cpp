#include "engine/core/engine.h"

#include <algorithm>

#include "engine/core/hub.h"
#include "engine/core/log.h"
#include "engine/core/registry.h"

namespace ld {

Engine::Engine() { Registry::get().resetHubs(); }

Engine::~Engine() {
    clearScene();
    modules_.clear();
    Registry::get().resetHubs();
}

void Engine::addModule(std::unique_ptr<EngineModule> m) {
    EngineModule* raw = m.get();
    modules_.push_back(std::move(m));
    const unsigned bits = raw->stages();
    for (unsigned s = 0; s < 5; ++s)
        if (bits & (1u << s)) stageModules_[s].push_back(raw);
    raw->install(*this);
}

void Engine::logAbort(const char* hook, const Component* c, const char* why) {
    if (c && c->info_ && c->object_)
        log::error(hook, " of ", c->className(), " on '", c->object().path(), "' aborted: ", why);
    else
        log::error(hook, " aborted: ", why);
}

// ---- hubs ----------------------------------------------------------------------------------

namespace hub_detail {
void guardedCall(const char* hubName, const Component* receiver, const std::function<void()>& f) {
    Engine::guarded(hubName, receiver, f);
}
bool alive(const ObjectRef& r) { return r.get() != nullptr; }
ObjectRef refOf(const Component* c) { return c ? ObjectRef(&c->object()) : ObjectRef(); }
} // namespace hub_detail

// ---- frame ---------------------------------------------------------------------------------

void Engine::post(std::function<void()> fn) {
    std::lock_guard lock(postMutex_);
    posted_.push_back(std::move(fn));
}

template <typename F> void Engine::forEachRunnable(HookList& list, F&& f) {
    // By index and up to the size at the start: hooks may add components (they wait for their
    // first frame) and destroy objects (removed at the end of the frame). The list says which
    // run; while the game is paused only objects kept across scenes do.
    const std::size_t n = list.size();
    if (!paused_) {
        for (std::size_t i = 0; i < n; ++i)
            if (Component* c = list.running(i)) f(c);
        return;
    }
    for (std::size_t i = 0; i < n; ++i)
        if (Component* c = list.running(i); c && c->object_->persistent_) f(c);
}

void Engine::runStage(Stage s, float dt) {
    for (EngineModule* m : stageModules_[static_cast<unsigned>(s)]) m->runStage(s, dt);
}

void Engine::collectGizmos() {
    gizmos_.beginCollect();
    visitActive([&](Object& o) {
        for (auto& c : o.components())
            if (c->enabled() && (c->info_->hooks & kHookDrawGizmos))
                guarded("onDrawGizmos", c.get(), [&] { c->onDrawGizmos(); });
    });
    gizmos_.endCollect();
}

void Engine::step(float dt) {
    if (!(dt >= 0)) dt = 0; // NaN too
    dt = std::min(dt, time_.maxDeltaTime);
    time_.realTime += dt;
    ++time_.frameCount;
    time_.deltaTime = paused_ ? 0.0f : dt;
    time_.time += time_.deltaTime;

    // 1. Work posted from other threads, then input.
    std::vector<std::function<void()>> posted;
    {
        std::lock_guard lock(postMutex_);
        posted.swap(posted_);
    }
    for (auto& f : posted) guarded("posted call", nullptr, f);
    input_.beginFrame(dt);
    runStage(Stage::Input, dt);

    // 2. First frames.
    runFirstFrames();

    // 3. Physics.
    if (!paused_) runPhysics(time_.deltaTime);

    // 4. Pointer events.
    runStage(Stage::Pointer, dt);

    // 5. Frame, delayed calls and routines, late frame.
    forEachRunnable(lists_[kFrameList], [](Component* c) { guarded("onFrame", c, [c] { c->onFrame(); }); });
    runDelayed();
    runRoutines();
    forEachRunnable(lists_[kLateList], [](Component* c) { guarded("onLateFrame", c, [c] { c->onLateFrame(); }); });

    // 6. Destroys and the scene load.
    for (auto it = timedDestroy_.begin(); it != timedDestroy_.end();) {
        if (!it->first.get())
            it = timedDestroy_.erase(it);
        else if (it->second <= time_.time) {
            destroy(it->first.get());
            it = timedDestroy_.erase(it);
        } else
            ++it;
    }
    runStage(Stage::EndOfFrame, dt);
    flushDestroys();
    if (pendingScene_ >= 0) applySceneLoad();
    runStage(Stage::AfterFrame, dt);
}

void Engine::runFirstFrames() {
    while (!pendingStart_.empty()) {
        std::vector<Component*> batch;
        batch.swap(pendingStart_);
        for (Component* c : batch) {
            if (c->started_) continue;
            // A pause stops time, not set-up: a scene opened under an advert is built at once.
            if (!c->enableCalled_ || !c->object_->activeInHierarchy_) continue; // queued again when next enabled
            c->started_ = true;
            refreshRunning(*c);
            guarded("onFirstFrame", c, [&] { c->onFirstFrame(); });
        }
    }
}

void Engine::runPhysics(float dt) {
    physicsAccumulator_ += dt;
    const float stepSize = time_.fixedDeltaTime;
    // A step of 0 (or one too small to change the sum) would loop for ever: the steps of one
    // frame are counted, and time beyond them is dropped.
    for (int steps = 0; physicsAccumulator_ >= stepSize - 1e-6f; ++steps) {
        if (steps >= kMaxPhysicsStepsPerFrame || !(stepSize > 0)) {
            physicsAccumulator_ = 0;
            break;
        }
        physicsAccumulator_ -= stepSize;
        forEachRunnable(lists_[kPhysicsList],
                        [](Component* c) { guarded("onPhysicsStep", c, [c] { c->onPhysicsStep(); }); });
        runStage(Stage::PhysicsStep, stepSize);
    }
    if (physicsAccumulator_ < 0) physicsAccumulator_ = 0;
}

} // namespace ld
