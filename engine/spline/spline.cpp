/*
 * Evaluates Bezier and Catmull-Rom splines, measures their length and moves objects along them.
 * Both kinds are turned into four Bezier control points per curve, so points, tangents and splits
 * share the same cubic formulas. A spline parameter counts curves: its whole part picks the curve
 * and its fraction the place within it. Equal parameter steps do not cover equal distances, so a
 * sampled length table converts distance to parameter. The table records the spline's version, and
 * its users check that it is current, rebuilding it if not, before reading it.
 */
#include "engine/spline/spline.h"

#include <algorithm>
#include <cmath>

#include "engine/core/error.h"

namespace ld {

namespace {

Vec3 cubic(const std::array<Vec3, 4>& b, float u) {
    const float v = 1 - u;
    return v * v * v * b[0] + 3 * v * v * u * b[1] + 3 * v * u * u * b[2] + u * u * u * b[3];
}

Vec3 cubicDerivative(const std::array<Vec3, 4>& b, float u) {
    const float v = 1 - u;
    return 3 * v * v * (b[1] - b[0]) + 6 * v * u * (b[2] - b[1]) + 3 * u * u * (b[3] - b[2]);
}

} // namespace

void Spline::describe(ClassBuilder<Spline>& b) {
    b.name("Spline")
        .choice("kind", &Spline::kind, {{"bezier", SplineKind::Bezier}, {"catmullRom", SplineKind::CatmullRom}})
        .field("points", &Spline::points)
        .check([](const Spline& s) { return checkPoints(s.kind, s.points.size()); });
}

std::string Spline::checkPoints(SplineKind k, std::size_t count) {
    const auto need = static_cast<std::size_t>(minimumPoints(k));
    // The minimum is tested first because count is unsigned: with no points, count - 1 would wrap
    // to a multiple of 3 and pass.
    if (k == SplineKind::Bezier && (count < need || (count - 1) % 3 != 0))
        return "points: a bezier spline needs 3n + 1 points (4, 7, 10, ...), got " + std::to_string(count);
    if (k == SplineKind::CatmullRom && count < need)
        return "points: a catmullRom spline needs at least 4 points, got " + std::to_string(count);
    return "";
}

// Returns 0 for an invalid point count instead of throwing. Seven points make 2 Bezier curves, (7
// - 1) / 3, or 4 Catmull-Rom curves, 7 - 3.
int Spline::curveCount() const {
    if (!checkPoints(kind, points.size()).empty()) return 0;
    const int n = static_cast<int>(points.size());
    return kind == SplineKind::Bezier ? (n - 1) / 3 : n - 3;
}

void Spline::requireCurves() const {
    const std::string why = checkPoints(kind, points.size());
    if (!why.empty()) throw EngineError("spline on '" + object().path() + "': " + why);
}

std::array<Vec3, 4> Spline::bezier(int curve) const {
    requireCurves();
    if (curve < 0 || curve >= curveCount())
        throw EngineError("curve " + std::to_string(curve) + " is outside the spline (" + std::to_string(curveCount()) +
                          " curves)");
    const auto i = static_cast<std::size_t>(curve);
    // Neighbouring curves share an end point, so curve 1 uses points 3 to 6.
    if (kind == SplineKind::Bezier) return {points[3 * i], points[3 * i + 1], points[3 * i + 2], points[3 * i + 3]};
    const Vec3 &p0 = points[i], &p1 = points[i + 1], &p2 = points[i + 2], &p3 = points[i + 3];
    // The curve runs from p1 to p2; p0 and p3 only shape its ends. The Catmull-Rom tangent at p1
    // is (p2 - p0) / 2 and a Bezier's starting derivative is 3 * (b1 - b0), hence the division by
    // 6.
    return {p1, p1 + (p2 - p0) / 6.0f, p2 - (p3 - p1) / 6.0f, p2};
}

namespace {
/// The curve and its local parameter of a spline parameter, clamped to the spline.
std::pair<int, float> locate(float t, int curves) {
    // NaN would pass through the clamp and has no valid conversion to int.
    if (!std::isfinite(t)) t = 0;
    t = std::clamp(t, 0.0f, static_cast<float>(curves));
    // The spline's very end belongs to the last curve: with 3 curves, t = 3 gives curve 2 at u =
    // 1, not a curve 3 that doesn't exist.
    const int c = std::min(static_cast<int>(std::floor(t)), curves - 1);
    return {c, t - static_cast<float>(c)};
}
} // namespace

Vec3 Spline::localPoint(float t) const {
    // Must come before locate, which would return curve -1 for a spline with no curves.
    requireCurves();
    const auto [c, u] = locate(t, curveCount());
    return cubic(bezier(c), u);
}

Vec3 Spline::point(float t) const { return transform().transformPoint(localPoint(t)); }

// The derivative per unit of parameter, not normalised; it can be zero where control points
// coincide.
Vec3 Spline::localTangent(float t) const {
    requireCurves();
    const auto [c, u] = locate(t, curveCount());
    return cubicDerivative(bezier(c), u);
}

// Cuts one curve in two by repeated interpolation (de Casteljau) and leaves the spline unchanged.
// Of the seven points returned, the first four and the last four are the two halves, sharing the
// middle one.
std::vector<Vec3> Spline::split(int curve, float u) const {
    const std::array<Vec3, 4> b = bezier(curve);
    u = std::clamp(std::isfinite(u) ? u : 0.0f, 0.0f, 1.0f);
    const Vec3 p01 = glm::mix(b[0], b[1], u), p12 = glm::mix(b[1], b[2], u), p23 = glm::mix(b[2], b[3], u);
    const Vec3 p012 = glm::mix(p01, p12, u), p123 = glm::mix(p12, p23, u);
    const Vec3 m = glm::mix(p012, p123, u);
    return {b[0], p01, p012, m, p123, p23, b[3]};
}

void Spline::setControlPoint(int index, const Vec3& p) {
    at(points, index, "the spline's points") = p;
    // Lets a length table that stored the earlier version find itself out of date.
    ++version_;
}

const Vec3& Spline::controlPoint(int index) const { return at(points, index, "the spline's points"); }

// ---- arc length ------------------------------------------------------------------------------

void ArcLengthTable::build(const Spline& s, int samplesPerCurve) {
    const int curves = s.curveCount();
    if (curves == 0) s.localPoint(0); // throws, naming why
    const int n = std::max(1, samplesPerCurve) * curves;
    step_ = static_cast<float>(curves) / static_cast<float>(n);
    lengths_.assign(static_cast<std::size_t>(n) + 1, 0);
    Vec3 prev = s.localPoint(0);
    for (int i = 1; i <= n; ++i) {
        const Vec3 p = s.localPoint(static_cast<float>(i) * step_);
        // Sums straight chords between local-space samples, so the total slightly underestimates
        // curved stretches and ignores scale on the spline's transform.
        lengths_[static_cast<std::size_t>(i)] = lengths_[static_cast<std::size_t>(i - 1)] + glm::length(p - prev);
        prev = p;
    }
    built_ = true;
    version_ = s.version();
    spline_ = &s;
}

float ArcLengthTable::parameterAtDistance(float d) const {
    if (lengths_.size() < 2) return 0;
    if (!std::isfinite(d)) d = 0;
    d = std::clamp(d, 0.0f, length());
    // Starting at the second entry keeps i - 1 valid when d is 0. With lengths 0, 2, 6 and a step
    // of 0.5, d = 3 finds i = 2, f = 0.25 and returns 0.625.
    const auto hi = std::lower_bound(lengths_.begin() + 1, lengths_.end(), d);
    const auto i = static_cast<std::size_t>(hi - lengths_.begin());
    const float a = lengths_[i - 1], b = lengths_[i];
    const float f = b > a ? (d - a) / (b - a) : 0;
    return (static_cast<float>(i - 1) + f) * step_;
}

void SplineArcLength::describe(ClassBuilder<SplineArcLength>& b) {
    b.name("SplineArcLength")
        .field("spline", &SplineArcLength::spline)
        .field("samplesPerCurve", &SplineArcLength::samplesPerCurve)
        .method("Initialise", &SplineArcLength::initialise)
        .check([](const SplineArcLength& a) {
            return a.samplesPerCurve > 0 ? std::string()
                                         : "samplesPerCurve must be above 0, got " + std::to_string(a.samplesPerCurve);
        });
}

void SplineArcLength::initialise() { table_.build(*spline, samplesPerCurve); }

float SplineArcLength::length() {
    if (!table_.current(*spline)) initialise();
    return table_.length();
}

float SplineArcLength::parameterAtDistance(float d) {
    if (!table_.current(*spline)) initialise();
    return table_.parameterAtDistance(d);
}

// ---- follower --------------------------------------------------------------------------------

void SplineFollower::describe(ClassBuilder<SplineFollower>& b) {
    b.name("SplineFollower")
        .field("spline", &SplineFollower::spline)
        .field("speed", &SplineFollower::speed)
        .field("offset", &SplineFollower::offset)
        .field("loop", &SplineFollower::loop)
        .field("faceForward", &SplineFollower::faceForward)
        .field("distance", &SplineFollower::distance);
}

float SplineFollower::parameter() {
    Spline& s = *spline;
    if (!table_.current(s)) table_.build(s, 64);
    const float length = table_.length(), curves = static_cast<float>(s.curveCount());
    float d = distance;
    // The second fmod brings negative distances into range: -3 on a length of 10 becomes 7. The
    // distance field itself is not wrapped.
    if (loop && length > 0) d = std::fmod(std::fmod(d, length) + length, length);
    // The offset is in curves, not distance, and can push t past the end, so t is wrapped or
    // clamped again below.
    float t = offset + table_.parameterAtDistance(d);
    if (loop) t = std::fmod(std::fmod(t, curves) + curves, curves);
    return std::clamp(t, 0.0f, curves);
}

void SplineFollower::place() {
    const float t = parameter();
    transform().setPosition(spline->point(t));
    if (faceForward) {
        // A w of 0 leaves the spline's translation out of the direction.
        const Vec3 dir = Vec3(spline->transform().localToWorld() * Vec4(spline->localTangent(t), 0));
        // A near-zero tangent cannot be normalised, so the previous rotation stays.
        if (glm::length(dir) > 1e-6f) transform().setRotation(math::lookRotation(glm::normalize(dir), math::kUp));
    }
}

void SplineFollower::onFrame() {
    distance += speed * deltaTime();
    place();
}

void registerSplineTypes() {
    Registry& r = Registry::get();
    r.add<Spline>();
    r.add<SplineArcLength>();
    r.add<SplineFollower>();
}

} // namespace ld
