// Scene objects, their transforms and their components.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <typeindex>
#include <vector>

#include "engine/core/handle.h"
#include "engine/core/names.h"
#include "engine/core/object_lists.h"
#include "engine/math/math.h"

namespace ld {

class Object;
class Component;
class Engine;
class Pools;
struct ClassInfo;
struct Contact;
struct PointerEvent;

/// The process's one copy of a tag (tags are a small vocabulary, shared by many objects).
const std::string& sharedTag(const std::string& t);

/// What changed in a transform notice (bits).
enum TransformChange : unsigned {
    kLocalPosition = 1, ///< the object's own local position
    kLocalRotation = 2,
    kLocalScale = 4,
    kHierarchy = 8, ///< a parent moved, or the object was re-parented: its world placement changed
};

/// Position, rotation and scale of an object relative to its parent; parent and ordered children.
class Transform {
public:
    Transform() = default;
    Transform(const Transform&) = delete;
    Transform& operator=(const Transform&) = delete;

    const Vec3& localPosition() const { return localPosition_; }
    const Quat& localRotation() const { return localRotation_; }
    const Vec3& localScale() const { return localScale_; }
    void setLocalPosition(const Vec3& p) {
        localPosition_ = p;
        changed(kLocalPosition);
    }
    void setLocalRotation(const Quat& q) {
        localRotation_ = glm::normalize(q);
        changed(kLocalRotation);
    }
    void setLocalScale(const Vec3& s) {
        localScale_ = s;
        changed(kLocalScale);
    }
    Vec3 localEulerAngles() const { return math::toEuler(localRotation_); }
    void setLocalEulerAngles(const Vec3& e) { setLocalRotation(math::fromEuler(e)); }

    /// World position, rotation (composed through the parents) and lossy scale.
    Vec3 position() const;
    void setPosition(const Vec3& p);
    Quat rotation() const;
    void setRotation(const Quat& q);
    Vec3 eulerAngles() const { return math::toEuler(rotation()); }
    void setEulerAngles(const Vec3& e) { setRotation(math::fromEuler(e)); }
    Vec3 lossyScale() const;

    Vec3 forward() const { return rotation() * math::kForward; }
    Vec3 right() const { return rotation() * math::kRight; }
    Vec3 up() const { return rotation() * math::kUp; }

    /// Turns by Euler degrees about the object's own axes (self) or the world axes.
    void rotate(const Vec3& eulerDegrees, bool worldSpace = false) {
        if (!worldSpace && eulerDegrees.x == 0 && eulerDegrees.z == 0)
            turnAboutOwnY(eulerDegrees.y);
        else
            rotateGeneral(eulerDegrees, worldSpace);
    }
    /// Moves by a vector in the object's own axes (self) or in world axes.
    void translate(const Vec3& delta, bool worldSpace = false);

    /// Local-to-world matrix.
    Mat4 localToWorld() const;
    Mat4 localMatrix() const;
    Vec3 transformPoint(const Vec3& p) const { return Vec3(localToWorld() * Vec4(p, 1)); }
    Vec3 inverseTransformPoint(const Vec3& p) const { return Vec3(glm::inverse(localToWorld()) * Vec4(p, 1)); }

    Object* parent() const { return parent_; }
    /// Re-parents; with worldPositionStays the world placement is kept, otherwise the local one.
    void setParent(Object* parent, bool worldPositionStays = true);
    std::size_t childCount() const { return children_.size(); }
    /// Child i; throws EngineError when out of range.
    Object& child(long long i) const;
    const std::vector<Object*>& children() const { return children_.all(); }
    std::size_t siblingIndex() const;
    void setSiblingIndex(std::size_t i);

    /// The object this transform belongs to (every transform is an object's member).
    Object& object() const;

private:
    friend class Object;
    friend class Engine;
    friend class Component;
    /// Tells the components that listen (this object's, and for world changes its subtree's).
    void changed(unsigned what) {
        if (watchers_) notify(what);
    }
    void notify(unsigned what);
    void addWatchers(int n);
    /// The last own-y turn step of this thread and its half-angle cosine and sine: the turns of
    /// a frame are mostly by one step (spinners at one speed), so they share one sine and cosine.
    struct TurnStep {
        float degrees = 0, cos = 1, sin = 0;
    };
    static TurnStep& lastTurn() {
        static thread_local TurnStep step;
        return step;
    }
    /// The common turn (a spinner's): one quaternion product, inline; the sine and cosine of
    /// the step are kept while the step stays the same (a steady spin at a steady frame rate).
    void turnAboutOwnY(float degrees) {
        TurnStep& step = lastTurn();
        if (degrees != step.degrees) {
            const float h = degrees * (kDeg2Rad * 0.5f);
            step.degrees = degrees;
            step.cos = std::cos(h);
            step.sin = std::sin(h);
        }
        const float c = step.cos, s = step.sin;
        // q * (c, 0, s, 0) in four lanes (x, y, z, w): q * c + (z, w, x, y) * (-s, s, s, -s),
        // the same products and sums, so the same bits, as the written-out product.
        Lanes q;
        std::memcpy(&q, &localRotation_, sizeof q);
        const Lanes cos4 = {c, c, c, c};
        const Lanes sin4 = {-s, s, s, -s};
        q = q * cos4 + __builtin_shufflevector(q, q, 2, 3, 0, 1) * sin4;
        // glm's dot in its own order, (ww + xx) + (yy + zz), for the drift check.
        const Lanes sq = q * q;
        const Lanes pairs = sq + __builtin_shufflevector(sq, sq, 3, 2, 1, 0);
        const float n2 = pairs[0] + pairs[1];
        std::memcpy(&localRotation_, &q, sizeof q);
        if (drifted(n2)) localRotation_ = glm::normalize(localRotation_);
        changed(kLocalRotation);
    }
    using Lanes = float __attribute__((vector_size(16)));
    static_assert(sizeof(Quat) == sizeof(Lanes) && offsetof(Quat, x) == 0 && offsetof(Quat, w) == 12,
                  "a rotation is four floats x, y, z, w");
    void rotateGeneral(const Vec3& eulerDegrees, bool worldSpace);
    /// A squared length that is no longer one up to rounding.
    static bool drifted(float n2) { return n2 < 1 - 1e-5f || n2 > 1 + 1e-5f; }
    void renormaliseIfDrifted() {
        // A product of unit quaternions stays unit up to rounding: renormalise only on drift.
        if (drifted(glm::dot(localRotation_, localRotation_))) localRotation_ = glm::normalize(localRotation_);
    }
    // What a frame hook's turn reads and writes comes first, together; a small field last, so
    // that the object's flags fit in the bytes after it.
    Quat localRotation_{1, 0, 0, 0};
    int watchers_ = 0; ///< listening components in this subtree
    Vec3 localPosition_{0, 0, 0};
    Object* parent_ = nullptr;
    ChildList children_;
    Vec3 localScale_{1, 1, 1};
    std::uint16_t ownWatchers_ = 0; ///< listening components on this object
};

/// The base of everything attached to an object. Hooks are virtual and empty by default.
class Component {
public:
    virtual ~Component() = default;
    /// Components made in an engine's pools go back to them on delete; others to the heap.
    static void* operator new(std::size_t n);
    /// For a constructor that throws inside `new` (delete itself takes the other).
    static void operator delete(void* p);
    static void operator delete(Component* c, std::destroying_delete_t);
    /// True when made in an engine's pools.
    bool pooled() const { return pooled_; }

    Object& object() const { return *object_; }
    Transform& transform() const;
    const ClassInfo& classInfo() const { return *info_; }
    const std::string& className() const;
    bool enabled() const { return enabled_; }
    void setEnabled(bool on);
    /// Own object active in hierarchy and this component enabled.
    bool isActiveAndEnabled() const;

    // Hooks, in the words of the lifecycle.
    virtual void onCreate() {}
    virtual void onEnable() {}
    virtual void onDisable() {}
    virtual void onFirstFrame() {}
    virtual void onFrame() {}
    virtual void onLateFrame() {}
    virtual void onPhysicsStep() {}
    virtual void onPress(const PointerEvent&) {}
    virtual void onDrag(const PointerEvent&) {}
    virtual void onRelease(const PointerEvent&) {}
    virtual void onTriggerEnter(const Contact&) {}
    virtual void onTriggerExit(const Contact&) {}
    virtual void onCollisionEnter(const Contact&) {}
    virtual void onCollisionExit(const Contact&) {}
    virtual void onDrawGizmos() {}
    /// Transform notices for components that asked for them (listenToTransform); `what` holds
    /// TransformChange bits. Called synchronously, inside the setter.
    virtual void onTransformChanged(unsigned /*what*/) {}
    virtual void onDestroy() {}
    /// True for components that take pointer press/drag/release (interface elements and
    /// behaviours that define those hooks declare it).
    virtual bool wantsPointer() const { return false; }
    /// Called once when the component is attached to its object (before any hook).
    virtual void onAttach() {}
    /// The engine of this component's scene; throws EngineError outside a scene.
    Engine& engine() const;

    [[noreturn]] void throwNotInScene() const;

protected:
    /// Asks for onTransformChanged on every change of this object's placement (own or inherited).
    void listenToTransform();

private:
    friend class Object;
    friend class Engine;
    friend class Registry;
    friend class Transform;
    Object* object_ = nullptr;
    const ClassInfo* info_ = nullptr;
    std::uint32_t listPlace_[3] = {}; ///< places in the engine's frame, late-frame and physics lists
    // One byte of flags, so a small behaviour's record stays small.
    bool enabled_ : 1 = true;
    bool created_ : 1 = false;
    bool enableCalled_ : 1 = false;
    bool started_ : 1 = false;
    bool live_ : 1 = false;    ///< in the engine's frame lists
    bool running_ : 1 = false; ///< marked runnable in them: live, started and enable called
    bool listening_ : 1 = false;
    bool pooled_ : 1 = false; ///< made in an engine's pools (by Registry::make)
};

/// A scene object: name, tag, active flag, transform, components.
class Object {
public:
    explicit Object(std::string name);
    ~Object();
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;
    /// A new object in the pools (or on the heap when pools is null); freed by delete alike.
    static Object* make(std::string name, Pools* pools);
    /// Objects made in an engine's pools go back to them on delete; others to the heap.
    static void* operator new(std::size_t n);
    /// For a constructor that throws inside `new` (delete itself takes the other).
    static void operator delete(void* p);
    static void operator delete(Object* o, std::destroying_delete_t);
    /// True when made in an engine's pools (its name and components record, and its components, too).
    bool pooled() const { return pooled_; }

    const std::string& name() const { return cold_->label.name(); }
    void setName(std::string n) { cold_->label.setName(std::move(n)); }
    const std::string& tag() const { return cold_->label.tag(); }
    /// Tags are few and shared: an object points at the one copy of its name and tag (NameAndTag).
    void setTag(const std::string& t);
    bool activeSelf() const { return activeSelf_; }
    bool activeInHierarchy() const { return activeInHierarchy_; }
    /// Activates or deactivates; creation, enable and disable follow (in a live scene).
    void setActive(bool on);

    Transform& transform() { return transform_; }
    const Transform& transform() const { return transform_; }
    ObjectRef ref() { return ObjectRef(this); }
    /// The liveness token references share; made on first use, dropped with the last reference.
    LifeToken* lifeToken() const {
        if (!cold_->life) cold_->life = new LifeToken{const_cast<Object*>(this), 0};
        return cold_->life;
    }
    /// "Root/Child/Grandchild".
    std::string path() const;
    /// True once destroy was asked for (the object goes at the end of the frame).
    bool destroyPending() const { return destroyPending_; }
    /// True for objects of the open scene (not template prototypes).
    bool inScene() const { return inScene_; }
    /// The engine whose scene holds this object (null for template prototypes).
    Engine* engine() const { return engine_; }

    const ComponentList& components() const { return cold_->components; }
    Component* getComponent(const ClassInfo& info) const;
    Component* getComponent(const std::string& className) const;
    template <typename T> T* getComponent() const {
        for (auto& c : cold_->components)
            if (auto* t = dynamic_cast<T*>(c.get())) return t;
        return nullptr;
    }
    /// Like getComponent but throws EngineError naming the type when absent.
    template <typename T> T& requireComponent() const;
    template <typename T> T* getComponentInChildren() const {
        if (auto* t = getComponent<T>()) return t;
        for (Object* c : transform_.children_)
            if (auto* t = c->getComponentInChildren<T>()) return t;
        return nullptr;
    }
    /// Adds a component of a registered class; in a live scene it is created at once.
    template <typename T> T& addComponent();
    Component& addComponent(const ClassInfo& info);

private:
    friend class Engine;
    friend class Transform;
    friend class Component;
    friend void dropLifeToken(LifeToken* t);
    /// What frame hooks seldom read, in a record of its own (from the same pools), so that a
    /// frame's walk over many objects streams their placements and little else.
    struct Cold {
        Cold(std::string n, NameTable* names);
        mutable LifeToken* life = nullptr;
        NameAndTag label;         ///< shared with the engine's objects of the same name and tag
        ComponentList components; ///< last, so destroyed first: components still see the name
    };
    Object(std::string name, Pools* pools);
    void updateActiveInHierarchy(bool parentActive);
    // What frame hooks read (the engine, the transform's turn) first, so one cache line holds it.
    Engine* engine_ = nullptr;
    // The flags take the transform's last bytes (it has no use for them).
    [[no_unique_address]] Transform transform_;
    bool activeSelf_ : 1 = true;
    bool activeInHierarchy_ : 1 = true;
    bool destroyPending_ : 1 = false;
    bool inScene_ : 1 = false;
    bool persistent_ : 1 = false;
    bool doomed_ : 1 = false; ///< being freed by the engine's destroy pass
    bool pooled_ : 1 = false; ///< made in an engine's pools (by make): its components go there too
    Cold* cold_;
};

inline Object& Transform::object() const {
    // The transform is a member of its object at a fixed place: no pointer back is kept.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
    constexpr std::size_t at = offsetof(Object, transform_);
#pragma GCC diagnostic pop
    return *reinterpret_cast<Object*>(reinterpret_cast<char*>(const_cast<Transform*>(this)) - at);
}

inline Transform& Component::transform() const { return object_->transform_; }

inline Engine& Component::engine() const {
    if (!object_ || !object_->engine_) throwNotInScene();
    return *object_->engine_;
}

template <typename T> Ref<T>::Ref(T* c) : ptr_(c) {
    if (c) obj_ = ObjectRef(&c->object());
}

} // namespace ld

#include "engine/core/registry.h"

namespace ld {
template <typename T> T& Object::addComponent() { return static_cast<T&>(addComponent(Registry::get().info<T>())); }
template <typename T> T& Object::requireComponent() const {
    if (auto* t = getComponent<T>()) return *t;
    throw EngineError("'" + path() + "' has no " + Registry::get().info<T>().name);
}
} // namespace ld
