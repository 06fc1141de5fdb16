/*
 * Adds the render component classes to the one registry that Registry::get returns, so that the
 * rest of the engine can find them there.
 */
#include "engine/render/render_types.h"

#include "engine/core/registry.h"
#include "engine/render/camera.h"
#include "engine/render/light.h"
#include "engine/render/mesh.h"
#include "engine/render/particles.h"
#include "engine/render/shadow.h"

namespace ld {

void registerRenderTypes() {
    Registry& r = Registry::get();
    r.add<Camera>();
    r.add<MeshRenderer>();
    r.add<ParticleSystem>();
    r.add<DirectionalLight>();
    r.add<ShadowBlob>();
}

} // namespace ld
