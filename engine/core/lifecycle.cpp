// Activation: creation, enable and disable as objects enter the scene and change state.
#include "engine/core/engine.h"

#include <algorithm>

#include "engine/core/hub.h"
#include "engine/core/log.h"
#include "engine/core/registry.h"

namespace ld {

// ---- lifecycle -----------------------------------------------------------------------------

void Engine::addLive(Component& c) {
    // A component added to an object the destroy pass is freeing never runs (and its places
    // would outlive it).
    if (c.live_ || c.object_->doomed_) return;
    c.live_ = true;
    const unsigned h = c.info_->hooks;
    for (unsigned k = 0; k < 3; ++k)
        if (h & kListHooks[k]) c.listPlace_[k] = lists_[k].add(&c);
    refreshRunning(c);
}

void Engine::refreshRunning(Component& c) {
    // enableCalled_ is only ever set on a component of an object active in hierarchy, and
    // cleared when the object stops being so.
    const bool run = c.live_ && c.started_ && c.enableCalled_;
    if (run == c.running_) return;
    c.running_ = run;
    const unsigned h = c.info_->hooks;
    for (unsigned k = 0; k < 3; ++k)
        if (h & kListHooks[k]) lists_[k].setRunning(c.listPlace_[k], &c, run);
}

void Engine::dropFromLists(Component& c) {
    if (!c.live_) return;
    c.live_ = false;
    c.running_ = false;
    const unsigned h = c.info_->hooks;
    for (unsigned k = 0; k < 3; ++k)
        if (h & kListHooks[k]) lists_[k].remove(c.listPlace_[k]);
}

void Engine::enterScene(Object& o, bool persistent) {
    o.inScene_ = true;
    o.engine_ = this;
    o.persistent_ = o.persistent_ || persistent;
    o.activeInHierarchy_ = false; // set for real when activated
    for (auto& c : o.cold_->components) addLive(*c);
    for (auto& m : modules_) m->objectAdded(o);
    for (Object* ch : o.transform_.children_) enterScene(*ch, o.persistent_);
}

void Engine::setEngine(Object& o) {
    o.engine_ = this;
    for (Object* ch : o.transform_.children_) setEngine(*ch);
}

void Engine::adopt(Object& o, Object* parent) {
    if (parent) {
        o.transform_.parent_ = parent;
        parent->transform_.children_.edit().push_back(&o);
        if (o.transform_.watchers_) parent->transform_.addWatchers(o.transform_.watchers_);
    } else {
        roots_.push_back(&o);
    }
    // The tree knows its engine before it is laid out, so modules see the right screen.
    setEngine(o);
    prepare(o);
    enterScene(o, parent && parent->persistent_);
}

void Engine::setActiveFlags(Object& o, bool parentActive, std::vector<Object*>* changed) {
    const bool now = parentActive && o.activeSelf_;
    if (now != o.activeInHierarchy_ && changed) changed->push_back(&o);
    o.activeInHierarchy_ = now;
    for (Object* ch : o.transform_.children_) setActiveFlags(*ch, now, changed);
}

void Engine::activateTree(Object& o) {
    const bool parentActive = o.transform_.parent_ ? o.transform_.parent_->activeInHierarchy_ : true;
    if (o.transform_.children_.empty()) {
        // One object (what createObject makes): no hook runs before its own creation.
        const bool now = parentActive && o.activeSelf_;
        const bool changed = now != o.activeInHierarchy_;
        o.activeInHierarchy_ = now;
        if (changed && now) runCreateEnable(o);
        return;
    }
    std::vector<Object*> changed;
    setActiveFlags(o, parentActive, &changed);
    std::vector<ObjectRef> order;
    order.reserve(changed.size());
    for (Object* c : changed) order.push_back(ObjectRef(c));
    for (auto& r : order)
        if (Object* c = r.get(); c && c->activeInHierarchy_) runCreateEnable(*c);
}

void Engine::runCreateEnable(Object& o) {
    // Until a hook has run the object is certainly alive: the reference that notices its end
    // is made before the first hook the classes really define.
    ObjectRef self;
    bool watched = false;
    const auto watch = [&] {
        if (!watched) self = ObjectRef(&o);
        watched = true;
    };
    const auto stays = [&] { return (!watched || self.get()) && o.activeInHierarchy_; };
    // Components may be added by hooks: walk by index.
    for (std::size_t i = 0; i < o.cold_->components.size(); ++i) {
        if (!stays()) return;
        Component* c = o.cold_->components[i].get();
        if (!c->created_) {
            c->created_ = true;
            if (c->info_->hooks & kHookCreate) {
                watch();
                guarded("onCreate", c, [&] { c->onCreate(); });
            }
        }
        if (!stays()) return;
        if (c->enabled_ && !c->enableCalled_) {
            c->enableCalled_ = true;
            refreshRunning(*c);
            if (c->info_->hooks & kHookEnable) {
                watch();
                guarded("onEnable", c, [&] { c->onEnable(); });
            }
            if (!c->started_) pendingStart_.push_back(c);
        }
    }
}

void Engine::deactivateTree(Object& o) {
    const bool parentActive = o.transform_.parent_ ? o.transform_.parent_->activeInHierarchy_ : true;
    if (o.transform_.children_.empty()) {
        // One object: no list of what changed is needed.
        const bool was = o.activeInHierarchy_;
        o.activeInHierarchy_ = parentActive && o.activeSelf_;
        if (was && !o.activeInHierarchy_) runDisable(o);
        return;
    }
    std::vector<Object*> changed;
    setActiveFlags(o, parentActive, &changed);
    for (Object* ob : changed) runDisable(*ob);
}

void Engine::runDisable(Object& o) {
    for (auto& c : o.cold_->components) {
        stopRoutines(c.get());
        if (c->enableCalled_) {
            c->enableCalled_ = false;
            refreshRunning(*c);
            guarded("onDisable", c.get(), [&] { c->onDisable(); });
        }
    }
}

void Engine::onActiveChanged(Object& o, bool wasActiveInHierarchy) {
    const bool parentActive = o.transform_.parent_ ? o.transform_.parent_->activeInHierarchy_ : true;
    const bool now = parentActive && o.activeSelf_;
    if (now && !wasActiveInHierarchy)
        activateTree(o);
    else if (!now && wasActiveInHierarchy)
        deactivateTree(o);
}

void Engine::onComponentAdded(Component& c) {
    addLive(c);
    Object& o = c.object();
    if (!o.activeInHierarchy_) return;
    if (!c.created_) {
        c.created_ = true;
        guarded("onCreate", &c, [&] { c.onCreate(); });
    }
    if (c.enabled_ && !c.enableCalled_ && o.activeInHierarchy_) {
        c.enableCalled_ = true;
        refreshRunning(c);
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

} // namespace ld
