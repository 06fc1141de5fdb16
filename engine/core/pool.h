// Memory for the scene's objects and components: fixed-size slots in large chunks, one pool per
// slot size, owned by the engine. Things made one after another sit one after another, so the
// frame's walk over them reads memory in order, and no slot carries a heap block's header.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

namespace ld {

class Pools;

/// Slots of one size. A freed slot is reused first (last freed, first reused).
class SlotPool {
public:
    SlotPool(std::size_t slotSize, Pools* owner) : slotSize_(slotSize), owner_(owner) {}
    ~SlotPool();
    SlotPool(const SlotPool&) = delete;
    SlotPool& operator=(const SlotPool&) = delete;

    void* allocate();
    void free(void* p);
    std::size_t slotSize() const { return slotSize_; }
    /// The engine pools this pool is one of.
    Pools* owner() const { return owner_; }
    /// Slots handed out and not yet freed.
    std::size_t inUse() const { return inUse_; }

private:
    struct FreeSlot {
        FreeSlot* next;
    };
    void grow();
    std::size_t slotSize_;
    Pools* owner_;
    std::vector<void*> chunks_;
    std::size_t chunkSlots_ = 0; ///< slots in the newest chunk
    std::size_t nextInChunk_ = 0;
    FreeSlot* free_ = nullptr;
    std::size_t inUse_ = 0;
};

/// The engine's pools: one per slot size, in steps of 8 bytes. Every thing they hold has one
/// word before it naming its pool; classes whose instances may live here or on the heap give
/// their operator new and delete to heapAllocate and release, so `delete` frees either alike.
class Pools {
public:
    static constexpr std::size_t kStep = sizeof(void*);
    static constexpr std::size_t kLargest = 1024;
    /// The word before each thing; things are aligned to it (8 bytes).
    static constexpr std::size_t kPrefix = sizeof(void*);
    Pools() = default;
    Pools(const Pools&) = delete;
    Pools& operator=(const Pools&) = delete;

    /// Memory for a thing of `size` bytes in the pool of its size, or null when too large.
    void* allocate(std::size_t size);
    /// Like allocate, from pools of their own: records a frame seldom reads (an object's name,
    /// components list) stay out of the runs of things it walks.
    void* allocateApart(std::size_t size);
    /// Memory for a thing of `size` bytes on the heap, freed by release() alike.
    static void* heapAllocate(std::size_t size);
    /// Frees memory from allocate() or heapAllocate().
    static void release(void* p);
    /// True for memory from allocate() or allocateApart(), false for heapAllocate()'s.
    static bool pooled(const void* p) { return owner(p) != nullptr; }
    /// The pools memory from allocate() or allocateApart() came from; null for heapAllocate()'s.
    static Pools* owner(const void* p);

private:
    using BySize = std::vector<std::unique_ptr<SlotPool>>; // index: (size - 1) / kStep
    void* allocateIn(BySize& pools, std::size_t size);
    BySize bySize_;
    BySize apart_;
};

} // namespace ld
