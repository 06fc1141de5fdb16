// Checked handles: references to objects and components that compare empty once their target
// is destroyed, and throw EngineError (naming the field when known) when used while empty.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/error.h"

namespace ld {

class Object;
class Component;

/// Slot table of every object alive, scene objects and template prototypes alike.
/// A handle is (slot, generation); a freed slot bumps its generation.
class ObjectTable {
public:
    struct Id {
        std::uint32_t index = 0;
        std::uint32_t gen = 0; // 0: empty
        bool operator==(const Id&) const = default;
    };
    static Id add(Object* o);
    static void remove(Id id);
    static Object* lookup(Id id) {
        auto& s = slots();
        if (id.gen == 0 || id.index >= s.size()) return nullptr;
        const Slot& slot = s[id.index];
        return slot.gen == id.gen ? slot.ptr : nullptr;
    }
    static std::size_t liveCount();

private:
    struct Slot {
        Object* ptr = nullptr;
        std::uint32_t gen = 1;
    };
    static std::vector<Slot>& slots();
    static std::vector<std::uint32_t>& freeList();
};

[[noreturn]] void throwEmptyReference(const char* field);

/// Checked reference to a scene object.
class ObjectRef {
public:
    ObjectRef() = default;
    ObjectRef(std::nullptr_t) {}
    ObjectRef(Object* o); // NOLINT: implicit from a live object

    /// The object, or nullptr when empty or destroyed.
    Object* get() const { return ObjectTable::lookup(id_); }
    /// The object; throws EngineError when empty or destroyed.
    Object& operator*() const { return deref(); }
    Object* operator->() const { return &deref(); }
    explicit operator bool() const { return get() != nullptr; }
    bool operator==(const ObjectRef& o) const { return get() == o.get(); }
    bool operator==(std::nullptr_t) const { return get() == nullptr; }

    /// Field name used in the error raised on an empty use.
    void setFieldName(const char* n) { field_ = n; }
    /// Points at another object, keeping the field name.
    void assignKeepingName(Object* o) {
        const char* f = field_;
        *this = ObjectRef(o);
        field_ = f;
    }
    ObjectTable::Id id() const { return id_; }

private:
    Object& deref() const {
        Object* o = get();
        if (!o) throwEmptyReference(field_);
        return *o;
    }
    ObjectTable::Id id_{};
    const char* field_ = nullptr;
};

/// Checked reference to a component of type T (components live as long as their object).
template <typename T> class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(T* c); // defined in object.h
    T* get() const { return obj_.get() ? ptr_ : nullptr; }
    T& operator*() const { return deref(); }
    T* operator->() const { return &deref(); }
    explicit operator bool() const { return get() != nullptr; }
    bool operator==(const Ref& o) const { return get() == o.get(); }
    bool operator==(std::nullptr_t) const { return get() == nullptr; }
    void setFieldName(const char* n) { field_ = n; }
    void assignKeepingName(T* c) {
        const char* f = field_;
        *this = Ref(c);
        field_ = f;
    }
    const ObjectRef& objectRef() const { return obj_; }

private:
    T& deref() const {
        T* p = get();
        if (!p) throwEmptyReference(field_);
        return *p;
    }
    ObjectRef obj_;
    T* ptr_ = nullptr;
    const char* field_ = nullptr;
};

} // namespace ld
