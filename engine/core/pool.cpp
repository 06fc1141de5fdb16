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
// Chunks double from one page to 16 pages (1 MiB), so a scene of a few things stays small and
// a big one is made of few chunks.
constexpr std::size_t kLargestChunkPages = 16;
} // namespace

SlotPool::~SlotPool() {
    if (inUse_ != 0) {
        // Something made here outlived the engine: keep its memory rather than free it under it.
        log::error("object pool of ", slotSize_, "-byte slots dropped with ", inUse_, " slots in use");
        return;
    }
    for (const Chunk& c : chunks_) ::operator delete (c.start, std::align_val_t{kPage});
}

void SlotPool::grow() {
    const std::size_t pages = chunks_.empty() ? 1 : std::min(chunks_.back().bytes / kPage * 2, kLargestChunkPages);
    const std::size_t bytes = pages * kPage;
    auto* start = static_cast<char*>(::operator new (bytes, std::align_val_t{kPage}));
    chunks_.push_back({start, bytes});
    next_ = start;
    chunkEnd_ = start + bytes;
}

void SlotPool::nextPage() {
    if (pageEnd_ == chunkEnd_)
        grow();
    else
        next_ = pageEnd_;
    *reinterpret_cast<SlotPool**>(next_) = this;
    pageEnd_ = next_ + kPage;
    next_ += kPageHeader;
}

void* SlotPool::allocate() {
    ++inUse_;
    if (free_) {
        FreeSlot* s = free_;
        free_ = s->next;
        LD_UNPOISON(s, slotSize_);
        return s;
    }
    if (static_cast<std::size_t>(pageEnd_ - next_) < slotSize_) nextPage();
    void* p = next_;
    next_ += slotSize_;
    return p;
}

void SlotPool::free(void* p) {
    --inUse_;
    auto* s = static_cast<FreeSlot*>(p);
    s->next = free_;
    free_ = s;
    LD_POISON(static_cast<char*>(p) + sizeof(FreeSlot), slotSize_ - sizeof(FreeSlot));
}

bool SlotPool::holds(const void* p) const {
    const auto* c = static_cast<const char*>(p);
    return std::any_of(chunks_.begin(), chunks_.end(),
                       [c](const Chunk& k) { return c >= k.start && c < k.start + k.bytes; });
}

void* Pools::allocateIn(BySize& pools, std::size_t size) {
    if (size == 0 || size > kLargest) return nullptr;
    const std::size_t i = (size - 1) / kStep;
    if (pools.size() <= i) pools.resize(i + 1);
    if (!pools[i]) pools[i] = std::make_unique<SlotPool>((i + 1) * kStep, this);
    return pools[i]->allocate();
}

void* Pools::allocate(std::size_t size) { return allocateIn(bySize_, size); }
void* Pools::allocateApart(std::size_t size) { return allocateIn(apart_, size); }

bool Pools::holds(const void* p) const {
    for (const BySize* set : {&bySize_, &apart_})
        for (const auto& pool : *set)
            if (pool && pool->holds(p)) return true;
    return false;
}

} // namespace ld
