#include "engine/core/engine.h"

#include <algorithm>

#include "engine/core/hub.h"
#include "engine/core/log.h"
#include "engine/core/registry.h"

namespace ld {

namespace {
Engine* g_current = nullptr;
}

Engine::Engine() {
    if (g_current) throw EngineError("only one engine may exist at a time");
    g_current = this;
}

Engine::~Engine() {
    clearScene();
    g_current = nullptr;
}

Engine& Engine::current() {
    if (!g_current) throw EngineError("no engine is running");
    return *g_current;
}
Engine* Engine::currentOrNull() { return g_current; }

void Engine::logAbort(const char* hook, const Component* c, const char* why) {
    if (c && c->info_ && c->object_)
        log::error(hook, " of ", c->className(), " on '", c->object().path(), "' aborted: ", why);
    else
        log::error(hook, " aborted: ", why);
}

// ---- hubs ----------------------------------------------------------------------------------

namespace hub_detail {
void guardedCall(const char* hubName, const Component* receiver, const std::function<void()>& f) {
    if (Engine* e = Engine::currentOrNull()) e->guarded(hubName, receiver, f);
    else f();
}
bool alive(const ObjectRef& r) { return r.get() != nullptr; }
ObjectRef refOf(const Component* c) { return c ? ObjectRef(&c->object()) : ObjectRef(); }
} // namespace hub_detail

// ---- scenes --------------------------------------------------------------------------------

std::string Engine::activeSceneName() const {
    if (!scenes_ || activeScene_ < 0) return "";
    return scenes_->sceneName(activeScene_);
}

void Engine::requestScene(int index) {
    if (!scenes_ || index < 0 || index >= scenes_->sceneCount()) {
        log::error("scene at build index ", index, " is not in the build list; the current scene stays");
        return;
    }
    pendingScene_ = index;
}

void Engine::requestScene(const std::string& name) {
    const int i = scenes_ ? scenes_->sceneIndex(name) : -1;
    if (i < 0) {
        log::error("scene '", name, "' is not in the build list; the current scene stays");
        return;
    }
    pendingScene_ = i;
}

bool Engine::openScene(int index) {
    pendingScene_ = -1;
    if (!scenes_ || index < 0 || index >= scenes_->sceneCount()) {
        log::error("scene at build index ", index, " is not in the build list");
        return false;
    }
    std::vector<Object*> built;
    std::string error;
    if (!scenes_->buildScene(index, built, error)) {
        log::error(error);
        return false;
    }
    // The old scene goes first: disable and destroy hooks, then the objects.
    std::vector<Object*> old;
    for (Object* r : roots_)
        if (!r->persistent_) old.push_back(r);
    for (Object* r : old) destroyNow(*r);
    flushDestroys();
    activeScene_ = index;
    for (Object* r : built) {
        prepare(*r);
        roots_.push_back(r);
        enterScene(*r, false);
    }
    for (Object* r : built)
        if (r->transform_.parent_ == nullptr && r->activeSelf_) activateTree(*r);
    return true;
}

void Engine::applySceneLoad() {
    const int index = pendingScene_;
    pendingScene_ = -1;
    if (index >= 0) openScene(index);
}

void Engine::clearScene() {
    std::vector<Object*> all = roots_;
    for (Object* r : all) destroyNow(*r);
    flushDestroys();
    for (Object* r : roots_) delete r;
    roots_.clear();
    live_.clear();
    pendingStart_.clear();
    delayed_.clear();
    for (auto& r : routines_)
        if (r.handle) r.handle.destroy();
    routines_.clear();
    timedDestroy_.clear();
    pendingScene_ = -1;
    activeScene_ = -1;
    paused_ = false;
}

// ---- lifecycle -----------------------------------------------------------------------------

void Engine::enterScene(Object& o, bool persistent) {
    o.inScene_ = true;
    o.persistent_ = o.persistent_ || persistent;
    o.activeInHierarchy_ = false; // set for real when activated
    for (auto& c : o.components_) {
        if (!c->live_) {
            c->live_ = true;
            live_.push_back(c.get());
        }
    }
    for (Object* ch : o.transform_.children_) enterScene(*ch, o.persistent_);
}

void Engine::setActiveFlags(Object& o, bool parentActive, std::vector<Object*>* changed) {
    const bool now = parentActive && o.activeSelf_;
    if (now != o.activeInHierarchy_ && changed) changed->push_back(&o);
    o.activeInHierarchy_ = now;
    for (Object* ch : o.transform_.children_) setActiveFlags(*ch, now, changed);
}

void Engine::activateTree(Object& o) {
    std::vector<Object*> changed;
    const bool parentActive = o.transform_.parent_ ? o.transform_.parent_->activeInHierarchy_ : true;
    setActiveFlags(o, parentActive, &changed);
    std::vector<ObjectRef> order;
    order.reserve(changed.size());
    for (Object* c : changed) order.push_back(ObjectRef(c));
    for (auto& r : order)
        if (Object* c = r.get(); c && c->activeInHierarchy_) runCreateEnable(*c);
}

void Engine::runCreateEnable(Object& o) {
    const ObjectRef self(&o);
    // Components may be added by hooks: walk by index.
    for (std::size_t i = 0; i < o.components_.size(); ++i) {
        if (!self.get() || !o.activeInHierarchy_) return;
        Component* c = o.components_[i].get();
        if (!c->created_) {
            c->created_ = true;
            guarded("onCreate", c, [&] { c->onCreate(); });
        }
        if (!self.get() || !o.activeInHierarchy_) return;
        if (c->enabled_ && !c->enableCalled_) {
            c->enableCalled_ = true;
            guarded("onEnable", c, [&] { c->onEnable(); });
            if (!c->started_) pendingStart_.push_back(c);
        }
    }
}

void Engine::deactivateTree(Object& o) {
    std::vector<Object*> changed;
    const bool parentActive = o.transform_.parent_ ? o.transform_.parent_->activeInHierarchy_ : true;
    setActiveFlags(o, parentActive, &changed);
    for (Object* ob : changed) {
        for (auto& c : ob->components_) {
            stopRoutines(c.get());
            if (c->enableCalled_) {
                c->enableCalled_ = false;
                guarded("onDisable", c.get(), [&] { c->onDisable(); });
            }
        }
    }
}

void Engine::onActiveChanged(Object& o, bool wasActiveInHierarchy) {
    const bool parentActive = o.transform_.parent_ ? o.transform_.parent_->activeInHierarchy_ : true;
    const bool now = parentActive && o.activeSelf_;
    if (now && !wasActiveInHierarchy) activateTree(o);
    else if (!now && wasActiveInHierarchy) deactivateTree(o);
}

void Engine::onComponentAdded(Component& c) {
    if (!c.live_) {
        c.live_ = true;
        live_.push_back(&c);
    }
    Object& o = c.object();
    if (!o.activeInHierarchy_) return;
    if (!c.created_) {
        c.created_ = true;
        guarded("onCreate", &c, [&] { c.onCreate(); });
    }
    if (c.enabled_ && !c.enableCalled_ && o.activeInHierarchy_) {
        c.enableCalled_ = true;
        guarded("onEnable", &c, [&] { c.onEnable(); });
    }
    if (c.enableCalled_ && !c.started_) pendingStart_.push_back(&c);
}

void Engine::onReparented(Object& o, Object* oldParent) {
    Object* p = o.transform_.parent_;
    if (!oldParent && o.inScene_) std::erase(roots_, &o);
    if (!p && o.inScene_) roots_.push_back(&o);
    if (p && p->inScene_ && !o.inScene_) {
        enterScene(o, p->persistent_);
        if (p->activeInHierarchy_ && o.activeSelf_) activateTree(o);
        return;
    }
    const bool was = o.activeInHierarchy_;
    onActiveChanged(o, was);
}

// ---- objects -------------------------------------------------------------------------------

Object* Engine::createObject(const std::string& name, Object* parent) {
    auto* o = new Object(name);
    if (parent) {
        o->transform_.parent_ = parent;
        parent->transform_.children_.push_back(o);
    } else {
        roots_.push_back(o);
    }
    prepare(*o);
    enterScene(*o, parent && parent->persistent_);
    if (!parent || parent->activeInHierarchy_) activateTree(*o);
    return o;
}

namespace {
Object* copyNode(const Object& src, Object* parent, CloneMap& map, const std::string& name) {
    auto* o = new Object(name);
    o->setTag(src.tag());
    o->transform().setLocalPosition(src.transform().localPosition());
    o->transform().setLocalRotation(src.transform().localRotation());
    o->transform().setLocalScale(src.transform().localScale());
    if (parent) o->transform().setParent(parent, false);
    if (!src.activeSelf()) o->setActive(false);
    map.objects[&src] = o;
    for (auto& c : src.components()) {
        Component& copy = o->addComponent(c->classInfo());
        copy.setEnabled(c->enabled());
        map.components[c.get()] = &copy;
    }
    for (Object* ch : src.transform().children()) copyNode(*ch, o, map, ch->name());
    return o;
}
} // namespace

Object* copyTree(const Object& src, const std::string& rootName, CloneMap* mapOut) {
    CloneMap local;
    CloneMap& map = mapOut ? *mapOut : local;
    Object* o = copyNode(src, nullptr, map, rootName);
    for (auto& [from, to] : map.components)
        for (auto& f : from->classInfo().fields) f.copy(*from, *to, map);
    return o;
}

Object* Engine::clone(const Object& original, Object* parent) {
    Object* o = copyTree(original, original.name() + "(Clone)");
    if (parent) {
        o->transform_.parent_ = parent;
        parent->transform_.children_.push_back(o);
    } else {
        roots_.push_back(o);
    }
    prepare(*o);
    enterScene(*o, parent && parent->persistent_);
    const bool parentActive = !parent || parent->activeInHierarchy_;
    if (parentActive && o->activeSelf_) activateTree(*o);
    return o;
}

Object* Engine::clone(const Object& original, const Vec3& position, const Quat& rotation, Object* parent) {
    // Placement is set before creation runs, so creation hooks see where the copy stands.
    Object* o = copyTree(original, original.name() + "(Clone)");
    if (parent) {
        o->transform_.parent_ = parent;
        parent->transform_.children_.push_back(o);
    } else {
        roots_.push_back(o);
    }
    prepare(*o);
    o->transform_.setPosition(position);
    o->transform_.setRotation(rotation);
    enterScene(*o, parent && parent->persistent_);
    if ((!parent || parent->activeInHierarchy_) && o->activeSelf_) activateTree(*o);
    return o;
}

void Engine::destroy(Object* o) {
    if (!o || o->destroyPending_) return;
    if (!o->inScene_) throw EngineError("cannot destroy '" + o->path() + "': it is not in the scene");
    o->destroyPending_ = true;
    pendingDestroy_.push_back(ObjectRef(o));
}

void Engine::destroyAfter(Object* o, double seconds) {
    if (!o) return;
    if (seconds <= 0) destroy(o);
    else timedDestroy_.push_back({ObjectRef(o), time_.time + seconds});
}

void Engine::keepAcrossScenes(Object* root) {
    if (!root) return;
    if (root->transform_.parent_) throw EngineError("only a root object can be kept across scenes");
    std::function<void(Object&)> mark = [&](Object& o) {
        o.persistent_ = true;
        for (Object* c : o.transform_.children_) mark(*c);
    };
    mark(*root);
}

void Engine::destroyNow(Object& o) {
    if (!o.destroyPending_) {
        o.destroyPending_ = true;
        pendingDestroy_.push_back(ObjectRef(&o));
    }
}

void Engine::flushDestroys() {
    while (!pendingDestroy_.empty()) {
        std::vector<ObjectRef> batch;
        batch.swap(pendingDestroy_);
        std::vector<ObjectRef> doomed;
        for (ObjectRef& r : batch) {
            Object* o = r.get();
            if (!o) continue;
            // Disable, then destroy hooks for the whole tree, parents first.
            if (o->activeInHierarchy_) {
                o->activeSelf_ = false;
                deactivateTree(*o);
            }
            std::vector<Object*> tree;
            std::function<void(Object&)> collect = [&](Object& x) {
                tree.push_back(&x);
                for (Object* c : x.transform_.children_) collect(*c);
            };
            collect(*o);
            for (Object* x : tree)
                for (auto& c : x->components_)
                    if (c->created_) guarded("onDestroy", c.get(), [&] { c->onDestroy(); });
            for (Object* x : tree)
                for (auto& c : x->components_) {
                    stopRoutines(c.get());
                    c->live_ = false;
                }
            doomed.push_back(r);
        }
        // Forget the components before freeing them; one pass however many objects go.
        std::erase_if(live_, [](Component* c) { return !c->live_; });
        std::erase_if(pendingStart_, [](Component* c) { return !c->live_; });
        for (ObjectRef& r : doomed) {
            Object* o = r.get(); // a child may already have gone with its parent
            if (!o) continue;
            if (o->transform_.parent_) std::erase(o->transform_.parent_->transform_.children_, o);
            else std::erase(roots_, o);
            o->transform_.parent_ = nullptr;
            delete o;
        }
    }
}

// ---- lookups -------------------------------------------------------------------------------

void Engine::visitAll(const std::function<void(Object&)>& f) const {
    std::function<void(Object&)> walk = [&](Object& o) {
        f(o);
        for (Object* c : o.transform_.children_) walk(*c);
    };
    for (Object* r : roots_) walk(*r);
}

void Engine::visitActive(const std::function<void(Object&)>& f) const {
    std::function<void(Object&)> walk = [&](Object& o) {
        if (!o.activeInHierarchy_ || o.destroyPending_) return;
        f(o);
        for (Object* c : o.transform_.children_) walk(*c);
    };
    for (Object* r : roots_) walk(*r);
}

Object* Engine::findByName(const std::string& name) const {
    Object* found = nullptr;
    visitActive([&](Object& o) {
        if (!found && o.name() == name) found = &o;
    });
    return found;
}

Object* Engine::findWithTag(const std::string& tag) const {
    Object* found = nullptr;
    visitActive([&](Object& o) {
        if (!found && o.tag() == tag) found = &o;
    });
    return found;
}

// ---- frame ---------------------------------------------------------------------------------

void Engine::post(std::function<void()> fn) {
    std::lock_guard lock(postMutex_);
    posted_.push_back(std::move(fn));
}

bool Engine::runnable(const Component& c) const {
    return c.enableCalled_ && c.object_->activeInHierarchy_ && (!paused_ || c.object_->persistent_);
}

void Engine::step(float dt) {
    if (dt < 0) dt = 0;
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
    for (auto& f : stages_[static_cast<int>(Stage::Input)]) f();

    // 2. First frames.
    runFirstFrames();

    // 3. Physics.
    if (!paused_) runPhysics(time_.deltaTime);

    // 4. Pointer events.
    for (auto& f : stages_[static_cast<int>(Stage::Pointer)]) f();

    // 5. Frame, delayed calls and routines, late frame.
    const std::size_t n = live_.size();
    for (std::size_t i = 0; i < n; ++i) {
        Component* c = live_[i];
        if (c && c->started_ && runnable(*c)) guarded("onFrame", c, [&] { c->onFrame(); });
    }
    runDelayed();
    runRoutines();
    const std::size_t n2 = live_.size();
    for (std::size_t i = 0; i < n2; ++i) {
        Component* c = live_[i];
        if (c && c->started_ && runnable(*c)) guarded("onLateFrame", c, [&] { c->onLateFrame(); });
    }

    // 6. Destroys and the scene load.
    for (auto it = timedDestroy_.begin(); it != timedDestroy_.end();) {
        if (!it->first.get()) it = timedDestroy_.erase(it);
        else if (it->second <= time_.time) {
            destroy(it->first.get());
            it = timedDestroy_.erase(it);
        } else ++it;
    }
    for (auto& f : stages_[static_cast<int>(Stage::EndOfFrame)]) f();
    flushDestroys();
    if (pendingScene_ >= 0) applySceneLoad();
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
            guarded("onFirstFrame", c, [&] { c->onFirstFrame(); });
        }
    }
}

void Engine::runPhysics(float dt) {
    physicsAccumulator_ += dt;
    const float stepSize = time_.fixedDeltaTime;
    while (physicsAccumulator_ >= stepSize - 1e-6f) {
        physicsAccumulator_ -= stepSize;
        const std::size_t n = live_.size();
        for (std::size_t i = 0; i < n; ++i) {
            Component* c = live_[i];
            if (c && c->started_ && runnable(*c)) guarded("onPhysicsStep", c, [&] { c->onPhysicsStep(); });
        }
        for (auto& f : physicsSteps_) f(stepSize);
    }
    if (physicsAccumulator_ < 0) physicsAccumulator_ = 0;
}

// ---- delayed calls -------------------------------------------------------------------------

void Engine::invoke(Component* c, const std::string& method, double seconds) {
    if (!c) throw EngineError("delayed call on an empty behaviour");
    const MethodInfo* m = c->classInfo().method(method);
    if (!m) throw EngineError("delayed call '" + method + "': " + c->className() + " has no such method");
    if (m->arg != ArgKind::None) throw EngineError("delayed call '" + method + "' needs a method without arguments");
    delayed_.push_back({c->object().id(), c, m, method, time_.time + std::max(0.0, seconds), delayedSeq_++});
}

bool Engine::isInvoking(const Component* c, const std::string& method) const {
    for (auto& d : delayed_)
        if (d.target == c && ObjectTable::lookup(d.object) && (method.empty() || d.name == method)) return true;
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
        if (!ObjectTable::lookup(it->object)) {
            it = delayed_.erase(it); // lost with its behaviour
        } else if (it->due <= time_.time + 1e-9 && (!paused_ || it->target->object().persistent_)) {
            due.push_back(*it);
            it = delayed_.erase(it);
        } else {
            ++it;
        }
    }
    std::sort(due.begin(), due.end(), [](const Delayed& a, const Delayed& b) {
        return a.due != b.due ? a.due < b.due : a.seq < b.seq;
    });
    for (const Delayed& d : due) {
        if (!ObjectTable::lookup(d.object)) continue;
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
    routines_.push_back({c->object().id(), c, h, 0, 0, false});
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
        if (r.stopped || !ObjectTable::lookup(r.object)) {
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
