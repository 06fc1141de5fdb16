/*
 * Turns a scene's directional light into plain numbers for shading. An engine's light comes from
 * mainOf, its colours are multiplied by their strengths, and where there is no light a fixed
 * default is returned, so callers get a filled setting either way.
 */
#include "engine/render/light.h"

#include "engine/core/engine.h"

namespace ld {

void DirectionalLight::describe(ClassBuilder<DirectionalLight>& b) {
    b.name("DirectionalLight")
        .field("color", &DirectionalLight::color)
        .field("intensity", &DirectionalLight::intensity)
        .field("ambientColor", &DirectionalLight::ambientColor)
        .field("ambient", &DirectionalLight::ambient)
        .field("skyFill", &DirectionalLight::skyFill);
}

DirectionalLight* DirectionalLight::mainOf(const Engine& e) {
    // With several enabled lights, the first one in the order of findObjectsOfType wins and the
    // rest are ignored.
    for (DirectionalLight* l : e.findObjectsOfType<DirectionalLight>())
        if (l->enabled()) return l;
    return nullptr;
}

// The light travels along the object's forward, so the direction towards it is the rotated forward
// negated.
Vec3 DirectionalLight::towardsLight() const { return -glm::normalize(transform().rotation() * math::kForward); }

LightSetting lightOf(const Engine& e) { return lightOf(DirectionalLight::mainOf(e)); }

LightSetting lightOf(const DirectionalLight* l) {
    if (l) {
        const Vec3 sun = Vec3(l->color.r, l->color.g, l->color.b) * l->intensity;
        const Vec3 amb = Vec3(l->ambientColor.r, l->ambientColor.g, l->ambientColor.b) * l->ambient;
        return {l->towardsLight(), sun, amb, l->skyFill};
    }
    // The default: a strong ambient and a gentle sky-to-ground tint under a soft sun.
    return {glm::normalize(Vec3(-0.35f, 0.85f, -0.45f)), Vec3(0.38f), Vec3(0.58f), 0.12f};
}

} // namespace ld
