// Soft round shadows: a ShadowBlob darkens a soft disc on the ground below its object, fading
// out as the object rises, so that a child sees where a truck will land. The ground is the
// first mesh straight below (the object's own meshes excluded), found on the CPU against the
// scene's MeshRenderers; no GL here, the GL backend draws the discs.
#pragma once

#include <optional>
#include <vector>

#include "engine/core/object.h"
#include "engine/core/registry.h"
#include "engine/math/math.h"

namespace ld {

class Engine;
class MeshRenderer;
class PrimitiveMeshes;

/// A soft dark disc on the ground under its object.
class ShadowBlob : public Component {
public:
    float radius = 1.6f;    ///< of the disc on the ground at height 0 (times the object's scale)
    float darkness = 0.45f; ///< opacity at the disc's centre with the object on the ground
    float softness = 0.6f;  ///< share of the radius over which the edge fades out
    float fadeHeight = 8;   ///< height above the ground at which the shadow is gone
    float maxDistance = 30; ///< how far below the object the ground is looked for
    Vec3 offset{0, 0, 0};   ///< the point the shadow hangs under, in the object's own space
    static void describe(ClassBuilder<ShadowBlob>& b);
};

/// Where a downward ray met a mesh.
struct GroundHit {
    Vec3 point;
    Vec3 normal;    ///< of the face hit, turned upwards
    float distance; ///< from the ray's start
};

/// The first face of an active MeshRenderer straight below `from` within maxDistance, the
/// meshes of `skip`'s tree left out. Primitive meshes come from `primitives`.
std::optional<GroundHit> groundBelow(const Engine& e, Vec3 from, float maxDistance, const Object* skip,
                                     PrimitiveMeshes& primitives);
/// The same among given meshes.
std::optional<GroundHit> groundBelow(const std::vector<const MeshRenderer*>& meshes, Vec3 from, float maxDistance,
                                     const Object* skip, PrimitiveMeshes& primitives);

/// One shadow to draw: a disc of radius on the plane through centre with that normal.
struct ShadowDisc {
    Vec3 centre;
    Vec3 normal;
    float radius;
    float alpha;    ///< at the centre
    float softness; ///< share of the radius that fades
};

/// The discs every active, enabled ShadowBlob casts now (none where no ground is in reach or
/// the object is above its fade height).
void shadowDiscs(const Engine& e, PrimitiveMeshes& primitives, std::vector<ShadowDisc>& out);
/// The same for given blobs over given meshes (the renderer gathers both in one pass).
void shadowDiscs(const std::vector<const ShadowBlob*>& blobs, const std::vector<const MeshRenderer*>& meshes,
                 PrimitiveMeshes& primitives, std::vector<ShadowDisc>& out);

} // namespace ld
