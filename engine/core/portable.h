// What the standard libraries we build with do not all have yet, in one place.
//
// The web toolchain's libc++ has coroutines only as <experimental/coroutine> and no
// std::bit_cast. Code names `co::` and `bitCast` from here and never tests the library itself.
// (Floating-point text goes through engine/core/numbers.h, which needs no library support.)
#pragma once

#include <type_traits>

#if __has_include(<coroutine>)
#include <coroutine>
namespace ld::co {
using std::coroutine_handle;
using std::suspend_always;
using std::suspend_never;
} // namespace ld::co
#else
#include <experimental/coroutine>
namespace ld::co {
using std::experimental::coroutine_handle;
using std::experimental::suspend_always;
using std::experimental::suspend_never;
} // namespace ld::co
#endif

namespace ld {

/// The bits of `from` read as a `To` of the same size (std::bit_cast).
template <typename To, typename From> constexpr To bitCast(const From& from) noexcept {
    static_assert(sizeof(To) == sizeof(From), "bitCast needs types of one size");
    static_assert(std::is_trivially_copyable_v<To> && std::is_trivially_copyable_v<From>);
    return __builtin_bit_cast(To, from);
}

} // namespace ld
