// What the forwarding modules share: a declared function's return type, from its decltype, and
// LD_DYNLIB_FORWARDERS, which defines a module's functions from its list.
#pragma once

#include <cstddef>

#include "engine/dynlib/on_demand_library.h"

namespace ld::dynlib {

template <class F> struct ReturnOfT;
template <class R, class... A> struct ReturnOfT<R(A...)> { using type = R; };
/// ReturnOf<decltype(::SDL_Delay)> is void.
template <class F> using ReturnOf = typename ReturnOfT<F>::type;

} // namespace ld::dynlib

/// For a list LIST(X) of X(name, (parameters), (arguments)), one line per function of the library
/// file FILE: the functions' places and names, the library (`forwardedLibrary()`, in the
/// module's unnamed namespace, for its open()), and each function defined under its own name,
/// with the signature of its declaration, forwarding to the library's own. One use per module.
// params and args are parenthesised lists of their own.
// NOLINTBEGIN(bugprone-macro-parentheses)
#define LD_DYNLIB_FORWARDERS(LIST, FILE)                                                                               \
    namespace {                                                                                                        \
    enum ForwardedIndex : std::size_t { LIST(LD_DYNLIB_INDEX_) kForwardedCount };                                      \
    constexpr const char* kForwardedNames[] = {LIST(LD_DYNLIB_NAME_)};                                                 \
    void* forwardedSlots[kForwardedCount];                                                                             \
    ld::OnDemandLibrary& forwardedLibrary() {                                                                          \
        static ld::OnDemandLibrary library(FILE, kForwardedNames, forwardedSlots, kForwardedCount);                    \
        return library;                                                                                                \
    }                                                                                                                  \
    template <class F> F* resolved(std::size_t index) {                                                                \
        forwardedLibrary().require();                                                                                  \
        return reinterpret_cast<F*>(forwardedSlots[index]);                                                            \
    }                                                                                                                  \
    }                                                                                                                  \
    LIST(LD_DYNLIB_DEFINE_)
#define LD_DYNLIB_INDEX_(name, params, args) k_##name,
#define LD_DYNLIB_NAME_(name, params, args) #name,
#define LD_DYNLIB_DEFINE_(name, params, args)                                                                          \
    extern "C" ld::dynlib::ReturnOf<decltype(::name)> name params { return resolved<decltype(::name)>(k_##name) args; }
// NOLINTEND(bugprone-macro-parentheses)
