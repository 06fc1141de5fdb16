// Registration of the render components with the schema.
#pragma once

namespace ld {

/// Registers Camera, MeshRenderer and ParticleSystem; safe to call again.
void registerRenderTypes();

} // namespace ld
