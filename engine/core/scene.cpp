// Scenes, objects, clone, destroy and lookups of the engine.
#include "engine/core/engine.h"

#include <algorithm>

#include "engine/core/hub.h"
#include "engine/core/log.h"
#include "engine/core/registry.h"

namespace ld {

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
    if (!scenes_->buildScene(index, built, error, &pools_)) {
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
    for (Object* r : built) adopt(*r, nullptr);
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
    // Queued in one go (no copy of the roots, no growth of the queue): a big scene's end
    // should not need more memory than the scene did.
    pendingDestroy_.reserve(pendingDestroy_.size() + roots_.size());
    for (Object* r : roots_) destroyNow(*r);
    flushDestroys();
    for (Object* r : roots_) delete r;
    roots_.clear();
    for (HookList& l : lists_) l.clear();
    pendingStart_.clear();
    delayed_.clear();
    for (auto& r : routines_)
        if (r.handle) r.handle.destroy();
    routines_.clear();
    timedDestroy_.clear();
    pendingScene_ = -1;
    activeScene_ = -1;
    paused_ = false;
    for (auto& m : modules_) m->reset();
}

// ---- objects -------------------------------------------------------------------------------

Object* Engine::createObject(const std::string& name, Object* parent) {
    Object* o = Object::make(name, &pools_);
    adopt(*o, parent);
    if (!parent || parent->activeInHierarchy_) activateTree(*o);
    return o;
}

namespace {
Object* copyNode(const Object& src, Object* parent, CloneMap& map, const std::string& name, Pools* pools) {
    Object* o = Object::make(name, pools);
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
    for (Object* ch : src.transform().children()) copyNode(*ch, o, map, ch->name(), pools);
    return o;
}
} // namespace

Object* copyTree(const Object& src, const std::string& rootName, CloneMap* mapOut, Pools* pools) {
    CloneMap local;
    CloneMap& map = mapOut ? *mapOut : local;
    Object* o = copyNode(src, nullptr, map, rootName, pools);
    for (auto& [from, to] : map.components)
        for (auto& f : from->classInfo().fields) f.copy(*from, *to, map);
    return o;
}

Object* Engine::clone(const Object& original, Object* parent) {
    Object* o = copyTree(original, original.name() + "(Clone)", nullptr, &pools_);
    adopt(*o, parent);
    if ((!parent || parent->activeInHierarchy_) && o->activeSelf_) activateTree(*o);
    return o;
}

Object* Engine::clone(const Object& original, const Vec3& position, const Quat& rotation, Object* parent) {
    // Placement is set before creation runs, so creation hooks see where the copy stands.
    Object* o = copyTree(original, original.name() + "(Clone)", nullptr, &pools_);
    adopt(*o, parent);
    o->transform_.setPosition(position);
    o->transform_.setRotation(rotation);
    if ((!parent || parent->activeInHierarchy_) && o->activeSelf_) activateTree(*o);
    return o;
}

void Engine::destroy(Object* o) {
    if (!o || o->destroyPending_) return;
    if (!o->inScene_) throw EngineError("cannot destroy '" + o->path() + "': it is not in the scene");
    o->destroyPending_ = true;
    pendingDestroy_.push_back(o);
}

void Engine::destroyAfter(Object* o, double seconds) {
    if (!o) return;
    if (seconds <= 0)
        destroy(o);
    else
        timedDestroy_.push_back({ObjectRef(o), time_.time + seconds});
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
        pendingDestroy_.push_back(&o);
    }
}

void Engine::flushDestroys() {
    // The pass reuses its lists (a tree's objects, the batch filtered in place) rather than
    // making one per object: ending a scene of many objects needs little more than they did.
    std::vector<Object*> tree;
    std::vector<Object*> parents;
    while (!pendingDestroy_.empty()) {
        std::vector<Object*> batch;
        batch.swap(pendingDestroy_);
        std::size_t kept = 0; // batch[0, kept): the roots of this pass's doomed trees
        for (Object* o : batch) {
            if (o->doomed_) continue; // in the tree of an object destroyed earlier in this pass
            runDestroyHooks(*o, tree);
            batch[kept++] = o;
        }
        batch.resize(kept);
        // Forget the components and unlink the doomed trees, one pass per list however many
        // objects go, then free them.
        for (unsigned k = 0; k < 3; ++k)
            lists_[k].compact([k](Component* c, std::uint32_t place) { c->listPlace_[k] = place; });
        std::erase_if(pendingStart_, [](Component* c) { return !c->live_; });
        parents.clear();
        std::erase_if(batch, [&](Object* o) {
            Object* p = o->transform_.parent_;
            if (p && p->doomed_) return true; // goes with its parent
            if (p) {
                if (o->transform_.watchers_) p->transform_.addWatchers(-o->transform_.watchers_);
                parents.push_back(p);
            }
            return false;
        });
        // Destroys asked for by this pass's hooks of objects it frees are done with them.
        std::erase_if(pendingDestroy_, [](Object* o) { return o->doomed_; });
        std::erase_if(roots_, [](Object* o) { return o->doomed_; });
        for (Object* p : parents) std::erase_if(p->transform_.children_.edit(), [](Object* c) { return c->doomed_; });
        for (Object* o : batch) {
            o->transform_.parent_ = nullptr;
            delete o;
        }
    }
}

void Engine::runDestroyHooks(Object& o, std::vector<Object*>& tree) {
    // Disable, then destroy hooks for the whole tree, parents first (but for parts destroyed
    // on their own earlier in this pass, whose hooks have run).
    if (o.activeInHierarchy_) {
        o.activeSelf_ = false;
        deactivateTree(o);
    }
    tree.clear();
    collectLiving(o, tree);
    for (Object* x : tree)
        for (auto& c : x->cold_->components)
            if (c->created_) guarded("onDestroy", c.get(), [&] { c->onDestroy(); });
    for (Object* x : tree) {
        for (auto& c : x->cold_->components) {
            stopRoutines(c.get());
            dropFromLists(*c);
        }
        for (auto& m : modules_) m->objectRemoved(*x);
        x->doomed_ = true;
    }
}

void Engine::collectLiving(Object& o, std::vector<Object*>& out) {
    if (o.doomed_) return;
    out.push_back(&o);
    for (Object* c : o.transform_.children_) collectLiving(*c, out);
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

} // namespace ld
