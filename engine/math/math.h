// The engine's math conventions, over glm.
//
// Left-handed, y up, z forward, x right. Euler angles are degrees, applied z first, then x,
// then y (rotation = Ry * Rx * Rz), and read back each in [0, 360). Positive yaw turns forward
// (+z) towards right (+x); positive pitch turns forward towards down.
#pragma once

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

namespace ld {

using Vec2 = glm::vec2;
using Vec3 = glm::vec3;
using Vec4 = glm::vec4;
using Quat = glm::quat;
using Mat4 = glm::mat4;

/// Degrees to radians, with the factor the games use.
inline constexpr float kDeg2Rad = 0.017453292f;
inline constexpr float kRad2Deg = 57.29578f;

/// Colour: red, green, blue, alpha, each 0 to 1.
struct Color {
    float r = 1, g = 1, b = 1, a = 1;
    bool operator==(const Color&) const = default;
};

namespace math {

inline const Vec3 kForward{0, 0, 1};
inline const Vec3 kUp{0, 1, 0};
inline const Vec3 kRight{1, 0, 0};

/// Rotation from Euler degrees (x pitch, y yaw, z roll): Ry * Rx * Rz.
Quat fromEuler(const Vec3& degrees);
/// Euler degrees of a rotation, each in [0, 360); a pure yaw of 0 reads exactly 0.
Vec3 toEuler(const Quat& q);
/// Rotation about an axis by degrees.
Quat angleAxis(float degrees, const Vec3& axis);
/// Rotation whose forward is `forward` and whose up is as close to `up` as possible.
Quat lookRotation(const Vec3& forward, const Vec3& up = kUp);
/// Spherical blend, t clamped to [0, 1].
Quat slerp(const Quat& a, const Quat& b, float t);
/// Normalised linear blend, t clamped to [0, 1].
Quat nlerp(const Quat& a, const Quat& b, float t);
/// Angle in degrees between two rotations (0 to 180).
float angle(const Quat& a, const Quat& b);
/// Turns `from` towards `to` by at most maxDegrees.
Quat rotateTowards(const Quat& from, const Quat& to, float maxDegrees);
/// Moves `from` towards `to` by at most maxDelta.
Vec3 moveTowards(const Vec3& from, const Vec3& to, float maxDelta);
/// Wraps degrees into [0, 360), mapping -0 to +0.
float wrapDegrees(float degrees);
/// Linear blend of scalars with t clamped to [0, 1].
float lerp(float a, float b, float t);

} // namespace math
} // namespace ld
