/*
 * Implements the component list, tags, handles, transform tree and lifetimes of scene objects.
 * World placement is not cached: it is computed on demand by walking the parent chain, and world
 * setters convert back to local values. Setters send synchronous notices down the tree, pruned by
 * counts of listening components that are kept along every ancestor chain and so must move with a
 * re-parented subtree. Each object owns its children and a separately allocated record with its
 * name, tag, components and life token; a flag set at creation decides whether memory returns to
 * the pools or the heap.
 */
#include "engine/core/object.h"

#include <algorithm>
#include <mutex>
#include <unordered_set>

#include "engine/core/engine.h"
#include "engine/core/pool.h"
#include "engine/core/registry.h"

namespace ld {

// ---- the lists an object carries ----------------------------------------------------------

ComponentList::~ComponentList() {
    // First added, first destroyed.
    if (Block* b = block()) {
        // Resetting in index order fixes the order in which components die; freeBlock then only
        // ends the lifetime of slots that are already empty.
        for (std::uint32_t i = 0; i < b->size; ++i) b->items()[i].reset();
        freeBlock(b);
        return;
    }
    inline_[0].reset();
    inline_[1].reset();
    inline_[0].~Item();
    inline_[1].~Item();
}

// Constructs all `cap` slots as empty items, not just the used ones, so push_back can move-assign
// into any of them and freeBlock can destroy them all.
ComponentList::Block* ComponentList::makeBlock(std::uint32_t cap) {
    auto* b = static_cast<Block*>(::operator new(sizeof(Block) + cap * sizeof(Item)));
    b->size = 0;
    b->cap = cap;
    for (std::uint32_t i = 0; i < cap; ++i) ::new (b->items() + i) Item();
    return b;
}

void ComponentList::freeBlock(Block* b) {
    for (std::uint32_t i = 0; i < b->cap; ++i) b->items()[i].~Item();
    ::operator delete(b);
}

// The first two items sit inline. The third finds no block, so `have` is 2 and a block of 4 is
// made; later growth doubles again, to 8 and so on. A null item is ignored.
void ComponentList::push_back(Item c) {
    if (!c) return;
    Block* b = block();
    if (!b && inlineSize() < kInline) {
        inline_[inlineSize()] = std::move(c);
        return;
    }
    const std::uint32_t have = b ? b->size : kInline;
    if (!b || b->size == b->cap) {
        Block* grown = makeBlock(have * 2);
        Item* from = b ? b->items() : inline_;
        for (std::uint32_t i = 0; i < have; ++i) grown->items()[i] = std::move(from[i]);
        grown->size = have;
        if (b) {
            freeBlock(b);
        } else {
            // The inline items end their lifetime before the block's address is written over the
            // same bytes.
            inline_[0].~Item();
            inline_[1].~Item();
        }
        // The block pointer is stored with the kOnHeap bit set, which is what tells it apart from
        // an inline item.
        const std::uintptr_t first = reinterpret_cast<std::uintptr_t>(grown) | kOnHeap;
        std::memcpy(static_cast<void*>(&inline_[0]), &first, sizeof first);
        b = grown;
    }
    b->items()[b->size++] = std::move(c);
}

const std::vector<Object*> ChildList::kNone;

// The returned reference stays valid because nothing is ever erased from the set, so objects can
// hold a plain pointer to it.
const std::string& sharedTag(const std::string& t) {
    // One copy of each tag for the whole process: a node set keeps every copy where it is.
    static std::mutex mutex;
    static std::unordered_set<std::string> tags;
    std::lock_guard lock(mutex);
    return *tags.insert(t).first;
}

namespace {
// The local static keeps the lookup's result, so constructing an object does not take the tag
// mutex each time.
const std::string& untaggedTag() {
    static const std::string& tag = sharedTag("Untagged");
    return tag;
}
} // namespace

// ---- handles -------------------------------------------------------------------------------

void throwEmptyReference(const char* field) {
    if (field) throw EngineError(std::string("reference '") + field + "' is empty or destroyed");
    throw EngineError("reference is empty or destroyed");
}

// A living object must forget the token, so that its next lifeToken() call makes a fresh one. If
// the object died first, its destructor has already nulled `object` and only the token is left to
// free.
void dropLifeToken(LifeToken* t) {
    if (t->object) t->object->cold_->life = nullptr;
    delete t;
}

ObjectRef::ObjectRef(Object* o) {
    if (o) {
        token_ = o->lifeToken();
        hold();
    }
}

// ---- transform -----------------------------------------------------------------------------

void Transform::notify(unsigned what) {
    if (ownWatchers_)
        for (auto& c : object().cold_->components)
            if (c->listening_) c->onTransformChanged(what);
    // The children's own placement is unchanged; their world placement moved with this one.
    for (Object* ch : children_)
        if (ch->transform_.watchers_) ch->transform_.notify(kHierarchy);
}

// Adds n, which may be negative, to this object and every ancestor, so each count covers its whole
// subtree and notify can skip branches where it is zero.
void Transform::addWatchers(int n) {
    for (Object* o = &object(); o; o = o->transform_.parent_) o->transform_.watchers_ += n;
}

Mat4 Transform::localMatrix() const {
    Mat4 m = glm::translate(Mat4(1.0f), localPosition_) * glm::mat4_cast(localRotation_);
    return glm::scale(m, localScale_);
}

// Each ancestor multiplies from the left, nearest first, giving root * ... * parent * local. The
// cost grows with depth.
Mat4 Transform::localToWorld() const {
    Mat4 m = localMatrix();
    for (Object* p = parent_; p; p = p->transform_.parent_) m = p->transform_.localMatrix() * m;
    return m;
}

Vec3 Transform::position() const {
    if (!parent_) return localPosition_;
    return Vec3(parent_->transform_.localToWorld() * Vec4(localPosition_, 1));
}

void Transform::setPosition(const Vec3& p) {
    if (!parent_)
        setLocalPosition(p);
    else
        setLocalPosition(Vec3(glm::inverse(parent_->transform_.localToWorld()) * Vec4(p, 1)));
}

Quat Transform::rotation() const {
    Quat q = localRotation_;
    for (Object* p = parent_; p; p = p->transform_.parent_) q = p->transform_.localRotation_ * q;
    return q;
}

void Transform::setRotation(const Quat& q) {
    if (!parent_)
        setLocalRotation(q);
    else
        setLocalRotation(glm::inverse(parent_->transform_.rotation()) * q);
}

Vec3 Transform::lossyScale() const {
    Vec3 s = localScale_;
    for (Object* p = parent_; p; p = p->transform_.parent_) s *= p->transform_.localScale_;
    return s;
}

// A world turn multiplies the world rotation from the left and goes through setRotation, which
// normalises and notifies. An own-axes turn multiplies the local rotation from the right and is
// stored directly, so it has to do both itself.
void Transform::rotateGeneral(const Vec3& e, bool worldSpace) {
    const Quat r = math::fromEuler(e);
    if (worldSpace) {
        setRotation(r * rotation());
        return;
    }
    localRotation_ = localRotation_ * r;
    renormaliseIfDrifted();
    changed(kLocalRotation);
}

// In own axes the vector is rotated but not scaled: a delta of length 2 moves 2 world units
// whatever the object's scale.
void Transform::translate(const Vec3& d, bool worldSpace) {
    setPosition(position() + (worldSpace ? d : rotation() * d));
}

Object& Transform::child(long long i) const { return *at(children_.all(), i, "the children"); }

std::size_t Transform::siblingIndex() const {
    if (!parent_) return 0;
    auto& c = parent_->transform_.children_.all();
    return static_cast<std::size_t>(std::find(c.begin(), c.end(), &object()) - c.begin());
}

// The index counts positions after the object has been taken out: in A, B, C, moving A to 1 gives
// B, A, C. A larger index is clamped to the end.
void Transform::setSiblingIndex(std::size_t i) {
    if (!parent_) return;
    auto& c = parent_->transform_.children_.edit();
    c.erase(std::find(c.begin(), c.end(), &object()));
    c.insert(c.begin() + static_cast<long>(std::min(i, c.size())), &object());
}

void Transform::setParent(Object* parent, bool worldPositionStays) {
    if (parent == parent_) return;
    for (Object* p = parent; p; p = p->transform_.parent_)
        if (p == &object()) throw EngineError("cannot parent '" + object().path() + "' under its own child");
    // World values are read before relinking, since they are computed through the current parent.
    const Vec3 wp = position();
    const Quat wr = rotation();
    const Vec3 ws = lossyScale();
    Object* old = parent_;
    const int w = watchers_;
    // The subtree's listeners leave the old ancestors while parent_ still points to them, and join
    // the new ones after the switch. This object's own count drops to zero and returns to w.
    if (w) addWatchers(-w);
    if (old) std::erase(old->transform_.children_.edit(), &object());
    parent_ = parent;
    if (parent) parent->transform_.children_.edit().push_back(&object());
    if (w) addWatchers(w);
    if (worldPositionStays) {
        setPosition(wp);
        setRotation(wr);
        // Scale is restored per axis by division: world 6 under a parent of 2 gives local 3. Where
        // the parent's scale is 0, the world value is used as it is, avoiding a division by zero.
        const Vec3 ps = parent ? parent->transform_.lossyScale() : Vec3(1);
        setLocalScale(
            Vec3(ps.x != 0 ? ws.x / ps.x : ws.x, ps.y != 0 ? ws.y / ps.y : ws.y, ps.z != 0 ? ws.z / ps.z : ws.z));
    }
    changed(kHierarchy);
    Engine* e = object().engine_ ? object().engine_ : parent ? parent->engine_ : nullptr;
    if (e && (object().inScene_ || (parent && parent->inScene_))) e->onReparented(object(), old);
}

// ---- component -----------------------------------------------------------------------------

// Defined here, out of sight of the callers' inlining, which would pair the heap's new with
// the destroying delete and warn of a mismatch.
void* Component::operator new(std::size_t n) { return ::operator new(n); }
void Component::operator delete(void* p) { ::operator delete(p); }

// Both the flag and the start address must be read before the destructor runs: dynamic_cast needs
// a live object, and the flag is part of it.
void Component::operator delete(Component* c, std::destroying_delete_t) {
    // The memory starts at the most derived object, wherever this base sits in it.
    const bool pooled = c->pooled_;
    void* whole = dynamic_cast<void*>(c);
    c->~Component();
    Pools::release(whole, pooled);
}

void Component::throwNotInScene() const {
    throw EngineError("'" + (object_ ? object_->path() : std::string("?")) + "' is not in a scene");
}

// Repeated calls count once. object_ must already be set, so onAttach is the earliest place to
// call this.
void Component::listenToTransform() {
    if (listening_) return;
    listening_ = true;
    ++object_->transform_.ownWatchers_;
    object_->transform_.addWatchers(1);
}
const std::string& Component::className() const { return info_->name; }
bool Component::isActiveAndEnabled() const { return enabled_ && object_ && object_->activeInHierarchy(); }

// The enabled flag always changes, but hooks run only for a created component on an active object
// in a scene. enableCalled_ keeps onEnable and onDisable in pairs, and is set before the hook so
// that a nested call from inside it sees the new state.
void Component::setEnabled(bool on) {
    if (enabled_ == on) return;
    enabled_ = on;
    if (!object_ || !object_->inScene() || !object_->activeInHierarchy() || !created_) return;
    Engine& e = engine();
    if (on && !enableCalled_) {
        enableCalled_ = true;
        e.refreshRunning(*this);
        e.guarded("onEnable", this, [&] { onEnable(); });
        if (!started_) e.onComponentAdded(*this);
    } else if (!on && enableCalled_) {
        enableCalled_ = false;
        e.refreshRunning(*this);
        e.guarded("onDisable", this, [&] { onDisable(); });
    }
}

// ---- object --------------------------------------------------------------------------------

Object::Cold::Cold(std::string n, NameTable* names) : label(std::move(n), &untaggedTag(), names) {}

Object::Object(std::string name) : Object(std::move(name), nullptr) {}

Object::Object(std::string name, Pools* pools) : transform_() {
    // Pooled objects are made only by make(), whose pools always have room for this record.
    void* m = pools ? pools->allocateApart(sizeof(Cold)) : ::operator new(sizeof(Cold));
    try {
        cold_ = ::new (m) Cold(std::move(name), pools ? &pools->names() : nullptr);
    } catch (...) {
        // The destructor does not run for an object whose constructor threw, so the record's
        // memory is returned here.
        Pools::release(m, pools != nullptr);
        throw;
    }
}

void Object::setTag(const std::string& t) { cold_->label.setTag(&sharedTag(t)); }

static_assert(alignof(Object) <= Pools::kAlign && sizeof(Object) <= Pools::kLargest, "objects fit the pools");

void* Object::operator new(std::size_t n) { return ::operator new(n); }
void Object::operator delete(void* p) { ::operator delete(p); }

void Object::operator delete(Object* o, std::destroying_delete_t) {
    const bool pooled = o->pooled_;
    o->~Object();
    Pools::release(o, pooled);
}

Object* Object::make(std::string name, Pools* pools) {
    if (!pools) return new Object(std::move(name));
    void* slot = pools->allocate(sizeof(Object));
    try {
        Object* o = ::new (slot) Object(std::move(name), pools);
        o->pooled_ = true;
        return o;
    } catch (...) {
        // Only the slot is left to release; the constructor has already given back its own record.
        Pools::release(slot);
        throw;
    }
}

Object::~Object() {
    if (LifeToken* life = cold_->life) {
        // With references outstanding the token outlives the object, with a null pointer to show
        // it is gone; dropLifeToken frees it later.
        if (life->holders == 0)
            delete life;
        else
            life->object = nullptr;
    }
    for (Object* c : transform_.children_) {
        // Cut off first, so nothing run during the child's destruction can walk up into this
        // half-destroyed object.
        c->transform_.parent_ = nullptr;
        delete c;
    }
    // Components are destroyed with the record below, and must not find pointers to freed
    // children.
    transform_.children_.clear();
    cold_->~Cold();
    Pools::release(cold_, pooled_);
}

std::string Object::path() const {
    std::string p = name();
    for (const Object* o = transform_.parent_; o; o = o->transform_.parent_) p.insert(0, o->name() + "/");
    return p;
}

// In a scene the engine gets the previous hierarchy state and takes over from there; elsewhere
// only the flags are updated, with a root treated as having an active parent.
void Object::setActive(bool on) {
    if (activeSelf_ == on) return;
    const bool was = activeInHierarchy_;
    activeSelf_ = on;
    if (inScene_ && engine_) {
        engine_->onActiveChanged(*this, was);
        return;
    }
    updateActiveInHierarchy(transform_.parent_ ? transform_.parent_->activeInHierarchy_ : true);
}

void Object::updateActiveInHierarchy(bool parentActive) {
    activeInHierarchy_ = parentActive && activeSelf_;
    for (Object* c : transform_.children_) c->updateActiveInHierarchy(activeInHierarchy_);
}

// Compares descriptor addresses, so only the exact class matches, unlike the template version,
// whose dynamic_cast also accepts derived classes. The first match wins.
Component* Object::getComponent(const ClassInfo& info) const {
    for (auto& c : cold_->components)
        if (&c->classInfo() == &info) return c.get();
    return nullptr;
}

Component* Object::getComponent(const std::string& className) const {
    for (auto& c : cold_->components)
        if (c->className() == className) return c.get();
    return nullptr;
}

Component& Object::addComponent(const ClassInfo& info) {
    // The components of an object in the engine's pools go to the same pools.
    cold_->components.push_back(Registry::get().make(info, pooled_ ? Pools::owner(this) : nullptr));
    Component& c = *cold_->components.back();
    // The owner is set before onAttach, which may already use the object or its transform. The
    // engine hears of the component only after that.
    c.object_ = this;
    c.onAttach();
    if (inScene_ && engine_) engine_->onComponentAdded(c);
    return c;
}

} // namespace ld
