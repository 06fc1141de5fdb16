#include "engine/core/pool.h"

#include <algorithm>
#include <new>

#include "engine/core/log.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
// Under the address sanitizer a free slot is poisoned (but for its free-list link), so a use
// of a destroyed object or component is caught as it would be on the heap.
#define LD_POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define LD_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
#define LD_POISON(p, n) ((void)(p), (void)(n))
#define LD_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace ld {

namespace {
constexpr std::size_t kChunkAlign = 16;
constexpr std::size_t kFirstChunkBytes = 4096;
constexpr std::size_t kLargestChunkBytes = std::size_t{1} << 20;
} // namespace

SlotPool::~SlotPool() {
    if (inUse_ != 0) {
        // Something made here outlived the engine: keep its memory rather than free it under it.
        log::error("object pool of ", slotSize_, "-byte slots dropped with ", inUse_, " slots in use");
        return;
    }
    for (void* c : chunks_) ::operator delete (c, std::align_val_t{kChunkAlign});
}

void SlotPool::grow() {
    // Chunks double up to 1 MiB, so a scene of a few things stays small and a big one is made
    // of few chunks.
    const std::size_t lastBytes = chunks_.empty() ? kFirstChunkBytes / 2 : chunkSlots_ * slotSize_;
    const std::size_t bytes = std::max(slotSize_, std::min(lastBytes * 2, kLargestChunkBytes));
    chunks_.push_back(::operator new (bytes, std::align_val_t{kChunkAlign}));
    chunkSlots_ = bytes / slotSize_;
    nextInChunk_ = 0;
}

void* SlotPool::allocate() {
    ++inUse_;
    if (free_) {
        FreeSlot* s = free_;
        free_ = s->next;
        LD_UNPOISON(s, slotSize_);
        return s;
    }
    if (chunks_.empty() || nextInChunk_ == chunkSlots_) grow();
    return static_cast<char*>(chunks_.back()) + slotSize_ * nextInChunk_++;
}

void SlotPool::free(void* p) {
    --inUse_;
    auto* s = static_cast<FreeSlot*>(p);
    s->next = free_;
    free_ = s;
    LD_POISON(static_cast<char*>(p) + sizeof(FreeSlot), slotSize_ - sizeof(FreeSlot));
}

void* Pools::allocateIn(BySize& pools, std::size_t size) {
    if (size == 0 || size + kPrefix > kLargest) return nullptr;
    const std::size_t i = (size + kPrefix - 1) / kStep;
    if (pools.size() <= i) pools.resize(i + 1);
    if (!pools[i]) pools[i] = std::make_unique<SlotPool>((i + 1) * kStep, this);
    SlotPool* pool = pools[i].get();
    void* m = pool->allocate();
    *static_cast<SlotPool**>(m) = pool;
    return static_cast<char*>(m) + kPrefix;
}

Pools* Pools::owner(const void* p) {
    const SlotPool* pool = *reinterpret_cast<SlotPool* const*>(static_cast<const char*>(p) - kPrefix);
    return pool ? pool->owner() : nullptr;
}

void* Pools::allocate(std::size_t size) { return allocateIn(bySize_, size); }
void* Pools::allocateApart(std::size_t size) { return allocateIn(apart_, size); }

void* Pools::heapAllocate(std::size_t size) {
    void* m = ::operator new(size + kPrefix);
    *static_cast<SlotPool**>(m) = nullptr;
    return static_cast<char*>(m) + kPrefix;
}

void Pools::release(void* p) {
    if (!p) return;
    void* m = static_cast<char*>(p) - kPrefix;
    if (SlotPool* pool = *static_cast<SlotPool**>(m))
        pool->free(m);
    else
        ::operator delete(m);
}

} // namespace ld
