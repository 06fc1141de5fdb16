// The engine's one error type. Game code never catches it: the hook boundary does.
#pragma once

#include <stdexcept>
#include <string>

namespace ld {

/// Raised by checked references, checked list indexing and engine calls that cannot proceed.
/// The engine catches it around every hook, logs it, and goes on.
struct EngineError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

/// Checked indexing of a list: throws EngineError when i is outside the list.
template <typename V> auto& at(V& list, long long i, const char* what = "list") {
    if (i < 0 || static_cast<unsigned long long>(i) >= list.size())
        throw EngineError(std::string("index ") + std::to_string(i) + " is outside " + what + " (size " +
                          std::to_string(list.size()) + ")");
    return list[static_cast<std::size_t>(i)];
}

} // namespace ld
