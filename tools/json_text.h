// The text the level generators write: compact, each number that holds a float written with the
// fewest digits that read back as that float ("0.06", not "0.05999999865889549"). The game reads
// the same values from fewer bytes.
#pragma once

#include <charconv>
#include <cstdlib>
#include <string>

#include <nlohmann/json.hpp>

namespace ld::tools {

/// Replaces every float-valued number of the tree by the double nearest its shortest decimal,
/// where that double reads back (as the game reads a float field) as the same float.
template <typename Json> void shortenFloats(Json& j) {
    if (j.is_structured()) {
        for (auto& v : j) shortenFloats(v);
        return;
    }
    if (!j.is_number_float()) return;
    const double d = j.template get<double>();
    const float f = static_cast<float>(d);
    if (static_cast<double>(f) != d) return; // not a float's value: left as it is
    char buf[32];
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf - 1, f);
    if (ec != std::errc()) return;
    *end = '\0';
    const double shortest = std::strtod(buf, nullptr);
    if (static_cast<float>(shortest) == f) j = shortest;
}

/// The generated file's text: compact, floats shortened, keys in the order they were made.
template <typename Json> std::string levelText(Json j) {
    shortenFloats(j);
    return j.dump();
}

} // namespace ld::tools
