// What the forwarding modules share: a declared function's return type, from its decltype.
#pragma once

namespace ld::dynlib {

template <class F> struct ReturnOfT;
template <class R, class... A> struct ReturnOfT<R(A...)> { using type = R; };
/// ReturnOf<decltype(::SDL_Delay)> is void.
template <class F> using ReturnOf = typename ReturnOfT<F>::type;

} // namespace ld::dynlib
