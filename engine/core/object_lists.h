// The two lists every object carries, kept small: most objects have one or two components and
// no children, so neither list needs a heap block of its own for them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <utility>
#include <vector>

namespace ld {

class Component;
class Object;

/// An object's components in the order they were added. The first two sit inside the list;
/// more move to one heap array. Reads like a vector of owning pointers (begin/end, size, [i]).
class ComponentList {
public:
    using Item = std::unique_ptr<Component>;
    ComponentList() {
        ::new (&inline_[0]) Item();
        ::new (&inline_[1]) Item();
    }
    ~ComponentList();
    ComponentList(const ComponentList&) = delete;
    ComponentList& operator=(const ComponentList&) = delete;

    const Item* begin() const { return data(); }
    const Item* end() const { return data() + size_; }
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    const Item& operator[](std::size_t i) const { return data()[i]; }
    const Item& back() const { return data()[size_ - 1]; }
    void push_back(Item c);

private:
    static constexpr std::uint32_t kInline = 2;
    /// Ends the storage in use (the items in it are empty or moved from).
    void dropStorage();
    const Item* data() const { return cap_ > kInline ? heap_ : inline_; }
    Item* data() { return cap_ > kInline ? heap_ : inline_; }
    std::uint32_t size_ = 0;
    std::uint32_t cap_ = kInline;
    union {
        Item inline_[kInline];
        Item* heap_;
    };
};

/// A transform's children in order; the vector is made with the first child.
class ChildList {
public:
    const std::vector<Object*>& all() const { return list_ ? *list_ : kNone; }
    std::vector<Object*>::const_iterator begin() const { return all().begin(); }
    std::vector<Object*>::const_iterator end() const { return all().end(); }
    std::size_t size() const { return list_ ? list_->size() : 0; }
    bool empty() const { return !list_ || list_->empty(); }
    /// The vector to change (made on first use).
    std::vector<Object*>& edit() {
        if (!list_) list_ = std::make_unique<std::vector<Object*>>();
        return *list_;
    }
    void clear() { list_.reset(); }

private:
    static const std::vector<Object*> kNone;
    std::unique_ptr<std::vector<Object*>> list_;
};

} // namespace ld
