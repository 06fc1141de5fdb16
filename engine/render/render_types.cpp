#include "engine/render/render_types.h"

#include "engine/core/registry.h"
#include "engine/render/camera.h"
#include "engine/render/mesh.h"
#include "engine/render/particles.h"

namespace ld {

void registerRenderTypes() {
    Registry& r = Registry::get();
    r.add<Camera>();
    r.add<MeshRenderer>();
    r.add<ParticleSystem>();
}

} // namespace ld
