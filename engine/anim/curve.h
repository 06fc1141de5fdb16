// Animation curves: a float function of time given by keys (time, value, in and out slopes),
// Hermite between keys, with a wrap mode before the first key and after the last.
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "engine/core/registry.h"

namespace ld {

/// What a curve does outside its keys: hold the end value, repeat, or run back and forth.
enum class CurveWrap { Clamp, Loop, PingPong };

/// One key of a curve; slopes are value per unit of time.
struct CurveKey {
    float time = 0;
    float value = 0;
    float inTangent = 0;
    float outTangent = 0;
};

class AnimationCurve {
public:
    AnimationCurve() = default;
    /// Keys sorted by time, slopes as given.
    explicit AnimationCurve(std::vector<CurveKey> keys, CurveWrap pre = CurveWrap::Clamp,
                            CurveWrap post = CurveWrap::Clamp);
    /// A curve of one value for all time.
    static AnimationCurve constant(float value);
    /// A straight line from (t0, v0) to (t1, v1), held beyond both ends.
    static AnimationCurve linear(float t0, float v0, float t1, float v1);

    /// The value at time t; throws EngineError when the curve has no keys.
    float evaluate(float t) const;
    const std::vector<CurveKey>& keys() const { return keys_; }
    bool empty() const { return keys_.empty(); }
    CurveWrap preWrap = CurveWrap::Clamp;
    CurveWrap postWrap = CurveWrap::Clamp;

private:
    float wrapTime(float t) const;
    std::vector<CurveKey> keys_;
};

} // namespace ld

/// A curve in a scene file: {"keys": [[time, value], [time, value, inSlope, outSlope], ...],
/// "preWrap": "clamp" | "loop" | "pingPong", "postWrap": ...}. Times must rise strictly; a key
/// without slopes gets the slope of the line through its neighbours (two such keys: a line).
/// A curve needs at least one key.
template <> struct ld::FieldTraits<ld::AnimationCurve> {
    static constexpr const char* name = "curve";
    static void load(AnimationCurve& v, const nlohmann::json& j, LoadContext& c);
    static void copy(const AnimationCurve& s, AnimationCurve& d, const CloneMap&) { d = s; }
    static std::string text(const AnimationCurve& v);
    static Object* follow(const AnimationCurve&, int) { return nullptr; }
    static void nameRefs(AnimationCurve&, const char*) {}
};
