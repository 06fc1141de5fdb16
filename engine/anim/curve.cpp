/*
 * Evaluates a value over time from sorted keys, with cubic pieces between them and a wrap mode on
 * each side. Evaluation first folds the time into the range of the keys, then finds the two keys
 * around it and blends their values and slopes. The loader demands rising, finite key times, fills
 * in missing slopes from the neighbouring keys and hands over a curve only when all of it was
 * valid.
 */
#include "engine/anim/curve.h"

#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

#include "engine/core/error.h"

namespace ld {

AnimationCurve::AnimationCurve(std::vector<CurveKey> keys, CurveWrap pre, CurveWrap post)
    : preWrap(pre), postWrap(post), keys_(std::move(keys)) {
    // evaluate() searches by halves and wrapTime() takes the ends as the range, so both need the
    // keys in order of time.
    std::sort(keys_.begin(), keys_.end(), [](const CurveKey& a, const CurveKey& b) { return a.time < b.time; });
}

AnimationCurve AnimationCurve::constant(float value) { return AnimationCurve({{0, value, 0, 0}}); }

AnimationCurve AnimationCurve::linear(float t0, float v0, float t1, float v1) {
    // Equal times would divide by zero, so they get slope 0. Swapped ends give the same slope, and
    // the constructor puts them in order.
    const float slope = t1 != t0 ? (v1 - v0) / (t1 - t0) : 0.0f;
    return AnimationCurve({{t0, v0, slope, slope}, {t1, v1, slope, slope}});
}

float AnimationCurve::wrapTime(float t) const {
    const float first = keys_.front().time, last = keys_.back().time, span = last - first;
    const bool before = t < first;
    // A span of 0 must leave here, before it becomes the divisor below.
    if ((!before && t <= last) || span <= 0) return std::clamp(t, first, last);
    const CurveWrap mode = before ? preWrap : postWrap;
    if (mode == CurveWrap::Clamp) return std::clamp(t, first, last);
    // fmod keeps the sign, so times before the first key are shifted up by one span. With keys
    // from 0 to 2, t = 5 gives 1 and t = -0.5 gives 1.5.
    const float u = std::fmod(t - first, span), inSpan = u < 0 ? u + span : u;
    if (mode == CurveWrap::Loop) return first + inSpan;
    // Back and forth: even laps run forward, odd laps backward.
    const auto lap = static_cast<long long>(std::floor((t - first) / span));
    // With keys from 0 to 2, t = 3 is in lap 1 and gives 2 - 1 = 1; t = -0.5 is in lap -1 and
    // gives 2 - 1.5 = 0.5.
    return lap % 2 == 0 ? first + inSpan : last - inSpan;
}

float AnimationCurve::evaluate(float t) const {
    if (keys_.empty()) throw EngineError("the curve has no keys");
    if (keys_.size() == 1 || !std::isfinite(t)) return keys_.front().value;
    t = wrapTime(t);
    // Finds the first key later than t. The key before it is at or before t, so the two times
    // differ and dt is above 0 even when keys share a time.
    auto hi = std::upper_bound(keys_.begin(), keys_.end(), t, [](float x, const CurveKey& k) { return x < k.time; });
    if (hi == keys_.begin()) return keys_.front().value;
    // Reached when t is exactly the last key's time, as no key is later.
    if (hi == keys_.end()) return keys_.back().value;
    const CurveKey& a = *(hi - 1);
    const CurveKey& b = *hi;
    const float dt = b.time - a.time;
    const float s = (t - a.time) / dt, s2 = s * s, s3 = s2 * s;
    // Cubic Hermite with slopes scaled to the segment.
    return (2 * s3 - 3 * s2 + 1) * a.value + (s3 - 2 * s2 + s) * a.outTangent * dt + (-2 * s3 + 3 * s2) * b.value +
           (s3 - s2) * b.inTangent * dt;
}

namespace {

bool readWrap(const nlohmann::json& j, CurveWrap& out, LoadContext& c) {
    std::string s;
    if (!schema::readString(j, s, c)) return false;
    if (s == "clamp")
        out = CurveWrap::Clamp;
    else if (s == "loop")
        out = CurveWrap::Loop;
    else if (s == "pingPong")
        out = CurveWrap::PingPong;
    else {
        c.fail("unknown wrap '" + s + "' (clamp, loop or pingPong)");
        return false;
    }
    return true;
}

/// A key without slopes takes the slope of the line through its neighbours (one-sided at ends).
void fillSlopes(std::vector<CurveKey>& keys, const std::vector<bool>& given) {
    for (std::size_t i = 0; i < keys.size(); ++i) {
        // A single key has no neighbour to form a line with and keeps its slopes of 0.
        if (given[i] || keys.size() < 2) continue;
        const CurveKey& a = keys[i == 0 ? 0 : i - 1];
        const CurveKey& b = keys[i + 1 == keys.size() ? i : i + 1];
        // Keys (0, 0), (1, 2) and (3, 3) get slopes 2, 1 and 0.5. The divisor isn't 0 because
        // readKeys demands rising times.
        const float slope = (b.value - a.value) / (b.time - a.time);
        keys[i].inTangent = keys[i].outTangent = slope;
    }
}

bool readKeys(const nlohmann::json& j, std::vector<CurveKey>& keys, LoadContext& c) {
    std::vector<bool> given;
    bool ok = true;
    const bool isList = schema::forEachArray(j, c, [&](const nlohmann::json& e) {
        float f[4] = {0, 0, 0, 0};
        // A key is [time, value] or [time, value, in slope, out slope]; any other size is read as
        // two numbers.
        const bool withSlopes = e.is_array() && e.size() == 4;
        if (!schema::readFloats(e, f, withSlopes ? 4 : 2, c)) {
            ok = false;
            return;
        }
        for (float x : f)
            if (!std::isfinite(x)) {
                c.fail("a curve key must be finite");
                ok = false;
                return;
            }
        if (!keys.empty() && f[0] <= keys.back().time) {
            c.fail("curve key times must rise");
            ok = false;
            return;
        }
        keys.push_back({f[0], f[1], f[2], f[3]});
        // Pushed together with the key, so both lists keep the same indices; refused entries add
        // to neither.
        given.push_back(withSlopes);
    });
    ok = ok && isList;
    if (ok) fillSlopes(keys, given);
    return ok;
}

} // namespace

void FieldTraits<AnimationCurve>::load(AnimationCurve& v, const nlohmann::json& j, LoadContext& c) {
    if (!j.is_object()) {
        c.fail("expected a curve {\"keys\": [[time, value], ...]}, got " + schema::jsonKind(j));
        return;
    }
    std::vector<CurveKey> keys;
    CurveWrap pre = CurveWrap::Clamp, post = CurveWrap::Clamp;
    bool ok = true;
    for (auto it = j.begin(); it != j.end(); ++it) {
        c.push(it.key());
        if (it.key() == "keys")
            ok = readKeys(*it, keys, c) && ok;
        else if (it.key() == "preWrap")
            ok = readWrap(*it, pre, c) && ok;
        else if (it.key() == "postWrap")
            ok = readWrap(*it, post, c) && ok;
        else {
            c.fail("unknown key '" + it.key() + "' of a curve (keys, preWrap, postWrap)");
            ok = false;
        }
        c.pop();
    }
    // A curve without keys has no value anywhere: refused here rather than at its first use.
    if (ok && keys.empty()) {
        c.fail(j.contains("keys") ? "a curve needs at least one key" : "a curve needs \"keys\"");
        ok = false;
    }
    // On failure v stays as it was, which lets a caller that passed an empty curve recognise the
    // failure.
    if (ok) v = AnimationCurve(std::move(keys), pre, post);
}

std::string FieldTraits<AnimationCurve>::text(const AnimationCurve& v) {
    return std::to_string(v.keys().size()) + (v.keys().size() == 1 ? " key" : " keys");
}

} // namespace ld
