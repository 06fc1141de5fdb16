// The two class-wide event-hub forms the games use.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/handle.h"

namespace ld {

namespace hub_detail {
/// Runs a hub callback inside the engine's failure boundary.
void guardedCall(const char* hubName, const Component* receiver, const std::function<void()>& f);
bool alive(const ObjectRef& r);
ObjectRef refOf(const Component* c);
} // namespace hub_detail

/// Class-wide multicast callback: callbacks identified by (receiver, operation). Subscribing
/// appends, unsubscribing removes the last equal entry, raising calls them in order; the list is
/// replaced as a whole on every change, so a change made during a raise takes effect next raise.
template <typename... Args> class MulticastHub {
public:
    explicit MulticastHub(const char* name) : name_(name) {}

    void subscribe(const Component* receiver, const std::string& operation, std::function<void(Args...)> fn) {
        auto next = std::make_shared<List>(list_ ? *list_ : List{});
        next->push_back({receiver, hub_detail::refOf(receiver), operation, std::move(fn)});
        list_ = std::move(next);
    }
    void unsubscribe(const Component* receiver, const std::string& operation) {
        if (!list_) return;
        auto next = std::make_shared<List>(*list_);
        for (auto it = next->rbegin(); it != next->rend(); ++it) {
            if (it->receiver == receiver && it->operation == operation) {
                next->erase(std::next(it).base());
                break;
            }
        }
        list_ = next->empty() ? nullptr : std::move(next);
    }
    void raise(Args... args) const {
        const std::shared_ptr<const List> snapshot = list_;
        if (!snapshot) return;
        for (const Entry& e : *snapshot) {
            // A receiver destroyed without unsubscribing is skipped: there is nothing to call.
            if (e.receiver && !hub_detail::alive(e.ref)) continue;
            hub_detail::guardedCall(name_, e.receiver, [&] { e.fn(args...); });
        }
    }
    std::size_t size() const { return list_ ? list_->size() : 0; }
    /// Forgets every subscriber (between tests).
    void reset() { list_.reset(); }

private:
    struct Entry {
        const Component* receiver;
        ObjectRef ref;
        std::string operation;
        std::function<void(Args...)> fn;
    };
    using List = std::vector<Entry>;
    const char* name_;
    std::shared_ptr<const List> list_;
};

/// Class-wide event object: listeners are added and never removed, are called in order of
/// addition, and are skipped (and dropped) once their object has been destroyed.
template <typename... Args> class EventObject {
public:
    explicit EventObject(const char* name) : name_(name) {}
    void addListener(const Component* owner, std::function<void(Args...)> fn) {
        listeners_.push_back({owner, hub_detail::refOf(owner), std::move(fn)});
    }
    void invoke(Args... args) {
        // Listeners added during the call wait for the next one; dead ones are dropped.
        const std::size_t n = listeners_.size();
        std::vector<Listener> calling(listeners_.begin(), listeners_.begin() + static_cast<long>(n));
        for (const Listener& l : calling) {
            if (l.owner && !hub_detail::alive(l.ref)) continue;
            hub_detail::guardedCall(name_, l.owner, [&] { l.fn(args...); });
        }
        std::erase_if(listeners_, [](const Listener& l) { return l.owner && !hub_detail::alive(l.ref); });
    }
    std::size_t size() const { return listeners_.size(); }
    void reset() { listeners_.clear(); }

private:
    struct Listener {
        const Component* owner;
        ObjectRef ref;
        std::function<void(Args...)> fn;
    };
    const char* name_;
    std::vector<Listener> listeners_;
};

} // namespace ld
