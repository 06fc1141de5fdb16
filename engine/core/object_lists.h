// The two lists every object carries, kept small: most objects have one or two components and
// no children, so neither list needs a heap block of its own for them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <utility>
#include <vector>

namespace ld {

class Component;
class Object;

/// An object's components in the order they were added, in two words. Up to two sit inside the
/// list (its size is how many of them are set: an item is never empty); more move to one heap
/// block, which then holds the size, and whose address, marked in its low bit, takes the
/// first word. Reads like a vector of owning pointers (begin/end, size, [i]).
class ComponentList {
public:
    using Item = std::unique_ptr<Component>;
    static_assert(sizeof(Item) == sizeof(std::uintptr_t), "an owning pointer is one word");
    ComponentList() {
        ::new (&inline_[0]) Item();
        ::new (&inline_[1]) Item();
    }
    ~ComponentList();
    ComponentList(const ComponentList&) = delete;
    ComponentList& operator=(const ComponentList&) = delete;

    const Item* begin() const {
        const Block* b = block();
        return b ? b->items() : inline_;
    }
    const Item* end() const {
        const Block* b = block();
        return b ? b->items() + b->size : inline_ + inlineSize();
    }
    std::size_t size() const {
        const Block* b = block();
        return b ? b->size : inlineSize();
    }
    bool empty() const { return size() == 0; }
    const Item& operator[](std::size_t i) const { return begin()[i]; }
    const Item& back() const { return end()[-1]; }
    /// Appends a component (an empty item is not kept).
    void push_back(Item c);

private:
    static constexpr std::uint32_t kInline = 2;
    static constexpr std::uintptr_t kOnHeap = 1;
    struct Block {
        std::uint32_t size, cap;
        Item* items() { return reinterpret_cast<Item*>(this + 1); }
        const Item* items() const { return reinterpret_cast<const Item*>(this + 1); }
    };
    static_assert(sizeof(Block) % alignof(Item) == 0, "items follow the block's head aligned");
    Block* block() const {
        std::uintptr_t first; // the first word, read as it lies: an item's pointer or a marked block
        std::memcpy(&first, static_cast<const void*>(&inline_[0]), sizeof first);
        return (first & kOnHeap) ? reinterpret_cast<Block*>(first & ~kOnHeap) // NOLINT(performance-no-int-to-ptr)
                                 : nullptr;
    }
    std::size_t inlineSize() const { return !inline_[0] ? 0 : !inline_[1] ? 1 : 2; }
    static Block* makeBlock(std::uint32_t cap);
    static void freeBlock(Block* b);
    union {
        Item inline_[kInline];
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
