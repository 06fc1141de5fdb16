// The GL-free render layer: particles, primitive meshes and mesh files, without a display.
#include <filesystem>
#include <fstream>

#include "engine/render/mesh.h"
#include "engine/render/mesh_build.h"
#include "engine/render/mesh_file.h"
#include "engine/render/particles.h"
#include "engine/render/render_types.h"
#include "tests/core/engine_fixture.h"

namespace ld::test {
namespace {

class RenderLayerTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        registerRenderTypes();
    }
};

/// The particles of one burst of a fresh system in a fresh engine.
std::vector<ParticleSystem::Particle> burstInFreshEngine(std::unique_ptr<Engine>& engine) {
    engine = std::make_unique<Engine>();
    auto scenes = std::make_shared<CodeScenes>();
    scenes->scenes.push_back({"Confetti", [] {
                                  auto* o = new Object("Confetti");
                                  o->addComponent<ParticleSystem>();
                                  return std::vector<Object*>{o};
                              }});
    engine->setSceneSource(scenes);
    EXPECT_TRUE(engine->openScene(0));
    return engine->findObjectOfType<ParticleSystem>()->particles();
}

TEST_F(RenderLayerTest, ParticleSeedsBelongToTheRunSoEveryEngineDrawsTheSameConfetti) {
    const auto first = burstInFreshEngine(engine);
    const auto second = burstInFreshEngine(engine);
    ASSERT_EQ(first.size(), 40u);
    ASSERT_EQ(second.size(), first.size());
    for (std::size_t i = 0; i < first.size(); ++i) {
        EXPECT_EQ(first[i].velocity, second[i].velocity) << i;
        EXPECT_EQ(first[i].rotation, second[i].rotation) << i;
    }
    // Two systems of one run do not repeat each other.
    auto* other = engine->createObject("Other");
    auto& ps = other->addComponent<ParticleSystem>();
    ASSERT_EQ(ps.particleCount(), 40);
    EXPECT_NE(ps.particles()[0].velocity, engine->findObjectOfType<ParticleSystem>()->particles()[0].velocity);
}

TEST_F(RenderLayerTest, PrimitiveMeshesAreKeptByTheirOwnerAndNamedLoosely) {
    PrimitiveMeshes a, b;
    for (const std::string& name : PrimitiveMeshes::names()) {
        auto m = a.find(name);
        ASSERT_NE(m, nullptr) << name;
        EXPECT_FALSE(m->indices.empty()) << name;
        EXPECT_EQ(m->indices.size() % 3, 0u) << name;
        EXPECT_EQ(a.find(name), m) << "built once per owner: " << name;
        EXPECT_NE(b.find(name), m) << "each owner builds its own: " << name;
    }
    EXPECT_EQ(a.find("Rounded Box"), a.find("roundedBox"));
    EXPECT_EQ(a.find("no such shape"), nullptr);
    const auto box = a.find("box");
    EXPECT_EQ(box->boundsMin, Vec3(-0.5f));
    EXPECT_EQ(box->boundsMax, Vec3(0.5f));
}

} // namespace
} // namespace ld::test
