// The components of one per-frame hook, in the order they went live, each entry marked with
// whether its component runs now. The engine marks an entry when its component starts, is
// enabled or disabled, or its object is activated or deactivated, so a frame's walk reads the
// list alone: no flag of a component or of its object.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace ld {

class Component;

class HookList {
public:
    std::size_t size() const { return items_.size(); }
    bool empty() const { return items_.empty(); }
    /// The component at place i when it runs, else null.
    Component* running(std::size_t i) const {
        const std::uintptr_t e = items_[i];
        return (e & kHeld) ? nullptr
                           : reinterpret_cast<Component*>(e); // NOLINT(performance-no-int-to-ptr): a tagged pointer
    }
    /// Appends a component (not running yet); returns its place.
    std::uint32_t add(Component* c) {
        items_.push_back(reinterpret_cast<std::uintptr_t>(c) | kHeld);
        return static_cast<std::uint32_t>(items_.size() - 1);
    }
    /// Marks the component at its place as running or not; the place stays its own.
    void setRunning(std::uint32_t place, Component* c, bool run) {
        items_[place] = reinterpret_cast<std::uintptr_t>(c) | (run ? 0 : kHeld);
    }
    /// Gives up a place (its component is being destroyed); compact() closes it.
    void remove(std::uint32_t place) {
        items_[place] = kGone;
        ++gone_;
    }
    /// Closes the places given up, keeping the order; moved(component, newPlace) for each
    /// component whose place changed.
    template <typename F> void compact(F&& moved) {
        if (gone_ == 0) return;
        std::size_t out = 0;
        for (std::size_t i = 0; i < items_.size(); ++i) {
            const std::uintptr_t e = items_[i];
            if (e == kGone) continue;
            if (out != i) {
                items_[out] = e;
                moved(reinterpret_cast<Component*>(e & ~kHeld), // NOLINT(performance-no-int-to-ptr): a tagged pointer
                      static_cast<std::uint32_t>(out));
            }
            ++out;
        }
        items_.resize(out);
        gone_ = 0;
    }
    void clear() {
        items_.clear();
        gone_ = 0;
    }

private:
    // Components are at least 8-byte aligned: the low bit marks an entry that does not run.
    static constexpr std::uintptr_t kHeld = 1;
    static constexpr std::uintptr_t kGone = kHeld; // no component: a place given up
    std::vector<std::uintptr_t> items_;
    std::size_t gone_ = 0;
};

} // namespace ld
