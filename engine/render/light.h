// The sun: one directional light for a scene's meshes. Faces are lit by how squarely they face
// the sun (normal . sun direction) over an ambient light that keeps the shadow sides bright, so
// that shapes read at a glance. Without a light in the scene the meshes get the engine's soft
// default light.
#pragma once

#include "engine/core/object.h"
#include "engine/core/registry.h"
#include "engine/math/math.h"

namespace ld {

class Engine;

/// The sun on its object: it shines along the object's forward (+z).
class DirectionalLight : public Component {
public:
    Color color{1.0f, 0.97f, 0.9f, 1}; ///< the sun's colour
    float intensity = 0.5f;            ///< the sun's share on a face turned full to it
    Color ambientColor{1, 1, 1, 1};    ///< light that reaches every face
    float ambient = 0.62f;             ///< its strength
    float skyFill = 0.1f;              ///< extra light on faces turned up (none on faces turned down)
    static void describe(ClassBuilder<DirectionalLight>& b);

    /// The first active, enabled light of an engine's scene, or nullptr.
    static DirectionalLight* mainOf(const Engine& e);
    /// The unit direction towards the sun, in world space.
    Vec3 towardsLight() const;
};

/// The light on mesh faces as plain numbers (what the mesh shader takes).
struct LightSetting {
    Vec3 towardsLight;
    Vec3 sun;     ///< colour times intensity
    Vec3 ambient; ///< colour times strength
    float skyFill;
};

/// The setting of an engine's sun, or the default soft light without one.
LightSetting lightOf(const Engine& e);
/// The setting of a light, or the default soft light for none.
LightSetting lightOf(const DirectionalLight* light);

} // namespace ld
