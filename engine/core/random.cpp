#include "engine/core/random.h"

#include <cmath>

namespace ld {

float Random::range(float min, float max) {
    if (!(max > min)) return min;
    // 24 random bits over [0, 2^24], so both ends can come out.
    std::uniform_int_distribution<std::uint32_t> d(0, 1u << 24);
    const double t = static_cast<double>(d(gen_)) / static_cast<double>(1u << 24);
    const double v = static_cast<double>(min) + (static_cast<double>(max) - static_cast<double>(min)) * t;
    return static_cast<float>(v);
}

int Random::range(int min, int max) {
    if (max <= min) return min;
    std::uniform_int_distribution<long long> d(min, static_cast<long long>(max) - 1);
    return static_cast<int>(d(gen_));
}

Vec3 Random::insideUnitSphere() {
    for (;;) {
        const Vec3 p(range(-1.0f, 1.0f), range(-1.0f, 1.0f), range(-1.0f, 1.0f));
        if (glm::dot(p, p) <= 1.0f) return p;
    }
}

} // namespace ld
