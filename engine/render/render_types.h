// Registration of the render components with the schema.
#pragma once

namespace ld {

/// Registers Camera, MeshRenderer, ParticleSystem, DirectionalLight and ShadowBlob; safe to
/// call again.
void registerRenderTypes();

} // namespace ld
