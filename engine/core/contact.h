// What a behaviour hears of a contact: the other object and collider, where and which way.
#pragma once

#include "engine/core/handle.h"
#include "engine/math/math.h"

namespace ld {

/// A trigger or collision contact as seen from one of its two objects.
struct Contact {
    ObjectRef other;                    ///< the other object
    Component* otherCollider = nullptr; ///< the other object's collider (valid during the call)
    Vec3 point{0, 0, 0};                ///< a contact point in world space (collisions)
    Vec3 normal{0, 1, 0};               ///< contact normal in world space, pointing towards this object
    Vec3 relativeVelocity{0, 0, 0};     ///< velocity of this object relative to the other
};

} // namespace ld
