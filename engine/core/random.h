// The engine-wide seedable random generator.
//
// Ranges are drawn from the generator's raw 32-bit output by our own code, not by the standard
// library's distributions (whose algorithm each library picks), so one seed gives one game on
// every build. The draw is the one GCC's library uses for these calls, so seeds chosen on the
// desktop keep their games.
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
    /// Integer in [0, n) for n >= 1, from as many raw outputs as the draw needs.
    std::uint32_t below(std::uint32_t n);

private:
    std::mt19937 gen_;
};

} // namespace ld
