// The engine-wide seedable random generator.
#pragma once

#include <cstdint>
#include <random>

#include "engine/math/math.h"

namespace ld {

class Random {
public:
    explicit Random(std::uint32_t seed = 1) : gen_(seed) {}
    void seed(std::uint32_t s) { gen_.seed(s); }
    /// Float in [min, max], both ends included; min when max < min.
    float range(float min, float max);
    /// Integer in [min, max), the upper end excluded; min when max <= min.
    int range(int min, int max);
    /// Float in [0, 1].
    float value() { return range(0.0f, 1.0f); }
    /// Point inside the unit sphere (length at most 1).
    Vec3 insideUnitSphere();

private:
    std::mt19937 gen_;
};

} // namespace ld
