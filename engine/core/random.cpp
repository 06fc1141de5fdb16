#include "engine/core/random.h"

#include <cmath>

namespace ld {

float Random::range(float min, float max) {
    if (!(max > min)) return min;
    // 2^24 + 1 steps over [0, 2^24], so both ends can come out.
    const double t = static_cast<double>(below((1u << 24) + 1)) / static_cast<double>(1u << 24);
    const double v = static_cast<double>(min) + (static_cast<double>(max) - static_cast<double>(min)) * t;
    return static_cast<float>(v);
}

int Random::range(int min, int max) {
    if (max <= min) return min;
    const auto span = static_cast<std::uint32_t>(static_cast<long long>(max) - min); // at most 2^32 - 1
    return static_cast<int>(min + static_cast<long long>(below(span)));
}

std::uint32_t Random::below(std::uint32_t n) {
    // Multiply-shift with rejection (Lemire 2019): the high half of a 64-bit product is the
    // draw; products whose low half falls under 2^32 mod n are drawn again, so every result
    // is equally likely.
    auto next = [this, n] { return static_cast<std::uint64_t>(static_cast<std::uint32_t>(gen_())) * n; };
    std::uint64_t product = next();
    auto low = static_cast<std::uint32_t>(product);
    if (low < n) {
        const std::uint32_t threshold = (0u - n) % n;
        while (low < threshold) {
            product = next();
            low = static_cast<std::uint32_t>(product);
        }
    }
    return static_cast<std::uint32_t>(product >> 32);
}

Vec3 Random::insideUnitSphere() {
    for (;;) {
        const Vec3 p(range(-1.0f, 1.0f), range(-1.0f, 1.0f), range(-1.0f, 1.0f));
        if (glm::dot(p, p) <= 1.0f) return p;
    }
}

} // namespace ld
