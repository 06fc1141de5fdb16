// Memory for the scene's objects and components: fixed-size slots in large chunks, one pool per
// slot size, owned by the engine. Things made one after another sit one after another, so the
// frame's walk over them reads memory in order, and no slot carries a heap block's header.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <vector>

#include "engine/core/names.h"

namespace ld {

class Pools;

/// Slots of one size. A freed slot is reused first (last freed, first reused).
///
/// A chunk is a run of pages of kPage bytes, each aligned to its size and starting with its
/// pool's address, so the pool a slot belongs to is found from the slot's address alone: a
/// slot carries no word of its own for it.
class SlotPool {
public:
    static constexpr std::size_t kPage = std::size_t{64} << 10;
    /// The page's first bytes: the pool's address, and slots start 8-byte aligned after it.
    static constexpr std::size_t kPageHeader = 16;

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
    /// True when p lies in one of this pool's chunks.
    bool holds(const void* p) const;
    /// The pool a slot of some pool belongs to.
    static SlotPool* of(const void* slot) {
        const auto page = reinterpret_cast<std::uintptr_t>(slot) & ~(kPage - 1);
        return *reinterpret_cast<SlotPool* const*>(page); // NOLINT(performance-no-int-to-ptr): a page's start
    }

private:
    struct FreeSlot {
        FreeSlot* next;
    };
    struct Chunk {
        char* start;
        std::size_t bytes;
    };
    void nextPage();
    void grow();
    std::size_t slotSize_;
    Pools* owner_;
    std::vector<Chunk> chunks_;
    char* next_ = nullptr;     ///< the next slot never handed out
    char* pageEnd_ = nullptr;  ///< the end of next_'s page
    char* chunkEnd_ = nullptr; ///< the end of the newest chunk
    FreeSlot* free_ = nullptr;
    std::size_t inUse_ = 0;
};

/// The engine's pools: one per slot size, in steps of 8 bytes. Classes whose instances may live
/// here or on the heap keep a flag saying which, and free pooled ones with release().
class Pools {
public:
    static constexpr std::size_t kStep = sizeof(void*);
    static constexpr std::size_t kLargest = 1024;
    /// Things in the pools are aligned to 8 bytes.
    static constexpr std::size_t kAlign = 8;
    Pools() = default;
    Pools(const Pools&) = delete;
    Pools& operator=(const Pools&) = delete;

    /// Memory for a thing of `size` bytes in the pool of its size, or null when too large.
    void* allocate(std::size_t size);
    /// Like allocate, from pools of their own: records a frame seldom reads (an object's name,
    /// components list) stay out of the runs of things it walks.
    void* allocateApart(std::size_t size);
    /// Frees memory from allocate() or allocateApart() (of any engine's pools).
    static void release(void* p) { SlotPool::of(p)->free(p); }
    /// Frees memory from these pools (pooled) or from the heap's operator new (not pooled).
    static void release(void* p, bool pooled) {
        if (pooled)
            release(p);
        else
            ::operator delete(p);
    }
    /// The pools memory from allocate() or allocateApart() came from.
    static Pools* owner(const void* p) { return SlotPool::of(p)->owner(); }
    /// True when p lies in memory of these pools (a slow walk over their chunks, for checks).
    bool holds(const void* p) const;
    /// The names of the objects made here, one copy each.
    NameTable& names() { return names_; }
    const NameTable& names() const { return names_; }

private:
    using BySize = std::vector<std::unique_ptr<SlotPool>>; // index: (size - 1) / kStep
    void* allocateIn(BySize& pools, std::size_t size);
    BySize bySize_;
    BySize apart_;
    NameTable names_;
};

} // namespace ld
