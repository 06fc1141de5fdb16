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

/// Liveness of one object, shared by the object and every reference to it: made when the first
/// reference is, the object clears `object` when it goes, the last reference frees the token
/// (and, while the object lives, makes it forget the token). No table, no global: references
/// from any engine, or to template prototypes, work alike. Used from the main thread only.
struct LifeToken {
    Object* object;
    std::uint32_t holders; ///< references holding the token
};

[[noreturn]] void throwEmptyReference(const char* field);
/// Frees a token no reference holds any more.
void dropLifeToken(LifeToken* t);

/// Checked reference to a scene object.
class ObjectRef {
public:
    ObjectRef() = default;
    ObjectRef(std::nullptr_t) {}
    ObjectRef(Object* o); // NOLINT: implicit from a live object
    ObjectRef(const ObjectRef& o) : token_(o.token_), field_(o.field_) { hold(); }
    ObjectRef(ObjectRef&& o) noexcept : token_(o.token_), field_(o.field_) { o.token_ = nullptr; }
    ObjectRef& operator=(const ObjectRef& o) { // NOLINT(bugprone-unhandled-self-assignment): same token, nothing to do
        if (token_ != o.token_) {
            release();
            token_ = o.token_;
            hold();
        }
        field_ = o.field_;
        return *this;
    }
    ObjectRef& operator=(ObjectRef&& o) noexcept {
        if (this != &o) {
            release();
            token_ = o.token_;
            o.token_ = nullptr;
            field_ = o.field_;
        }
        return *this;
    }
    ~ObjectRef() { release(); }

    /// The object, or nullptr when empty or destroyed.
    Object* get() const { return token_ ? token_->object : nullptr; }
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

private:
    Object& deref() const {
        Object* o = get();
        if (!o) throwEmptyReference(field_);
        return *o;
    }
    void hold() {
        if (token_) ++token_->holders;
    }
    void release() {
        if (token_ && --token_->holders == 0) dropLifeToken(token_);
        token_ = nullptr;
    }
    LifeToken* token_ = nullptr;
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
