// Splines of control points (cubic Bezier or Catmull-Rom), split at a parameter, an
// arc-length table that turns distances into parameters, and a follower that travels along a
// spline. docs/platform.md, "Splines".
#pragma once

#include <array>
#include <vector>

#include "engine/core/behaviour.h"

namespace ld {

/// Bezier: 3n + 1 points, curve i runs from point 3i to 3i + 3 with two handles between.
/// Catmull-Rom: n + 3 points, curve i runs from point i + 1 to i + 2 and passes through every
/// point but the first and the last, which only shape the ends.
enum class SplineKind { Bezier = 0, CatmullRom = 1 };

/// A spline on its object. Control points are in the object's local space; the parameter t
/// runs from 0 to curveCount(), curve floor(t) at local parameter t − floor(t).
class Spline : public Component {
public:
    SplineKind kind = SplineKind::Bezier;
    std::vector<Vec3> points;
    static void describe(ClassBuilder<Spline>& b);

    /// Fewest points a kind needs (4 for both).
    static int minimumPoints(SplineKind) { return 4; }
    /// "" when the points suit the kind, else why not.
    static std::string checkPoints(SplineKind k, std::size_t count);
    int curveCount() const;
    /// Point at parameter t (clamped to [0, curveCount()]) in local and in world space.
    Vec3 localPoint(float t) const;
    Vec3 point(float t) const;
    /// Derivative dP/dt in local space.
    Vec3 localTangent(float t) const;
    /// The Bezier control points of one curve (a Catmull-Rom curve in its Bezier form).
    std::array<Vec3, 4> bezier(int curve) const;
    /// The curve split at local parameter u: the seven Bezier points of its two halves in
    /// order, the split point in the middle (index 3), local space.
    std::vector<Vec3> split(int curve, float u) const;
    /// Moves one control point (local space); an index outside the points throws EngineError.
    void setControlPoint(int index, const Vec3& p);
    const Vec3& controlPoint(int index) const;
    /// Grows each time a control point moves (arc-length tables rebuild on a change).
    unsigned version() const { return version_; }

private:
    void requireCurves() const;
    unsigned version_ = 0;
};

/// Cumulative arc length at evenly spaced parameters; distances map back by interpolation.
class ArcLengthTable {
public:
    void build(const Spline& s, int samplesPerCurve);
    bool current(const Spline& s) const { return built_ && version_ == s.version() && spline_ == &s; }
    float length() const { return lengths_.empty() ? 0 : lengths_.back(); }
    /// Parameter at a distance along the spline from its start, d clamped to [0, length()].
    float parameterAtDistance(float d) const;

private:
    std::vector<float> lengths_;
    float step_ = 0;
    bool built_ = false;
    unsigned version_ = 0;
    const Spline* spline_ = nullptr;
};

/// The arc-length reparameterisation of a spline, as a component (so data can point at it).
/// Lengths are in the spline's local units.
class SplineArcLength : public Component {
public:
    Ref<Spline> spline;
    int samplesPerCurve = 64; ///< > 0
    static void describe(ClassBuilder<SplineArcLength>& b);

    /// Builds the table (again) from the spline's points.
    void initialise();
    /// The whole length; builds the table first when the spline changed.
    float length();
    float parameterAtDistance(float distance);
    /// Point of the spline at a parameter (world space).
    Vec3 point(float t) const { return spline->point(t); }
    Spline& target() const { return *spline; }

private:
    ArcLengthTable table_;
};

/// Travels along a spline at a speed (distance per second along the curve), placed at the
/// parameter offset + the parameter of the distance travelled; it wraps to the start when
/// looping, else stops at the end.
class SplineFollower : public Behaviour {
public:
    Ref<Spline> spline;
    float speed = 1;
    float offset = 0; ///< parameter added to the travelled distance's parameter
    bool loop = true;
    bool faceForward = false; ///< turn the object along the curve's direction
    float distance = 0;       ///< travelled so far
    static void describe(ClassBuilder<SplineFollower>& b);

    /// The parameter the follower stands at now.
    float parameter();
    /// Puts the object at its parameter.
    void place();
    void onFirstFrame() override { place(); }
    void onFrame() override;

private:
    ArcLengthTable table_;
};

/// Registers the spline component classes; safe to call again.
void registerSplineTypes();

} // namespace ld
