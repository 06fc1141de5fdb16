// Small effect pieces: a looping sound whose pitch follows live, one-shots at a pitch, and
// particle bursts by their time in each cycle.
#include <climits>
#include <filesystem>
#include <fstream>

#include <unistd.h>

#include "engine/assets/assets.h"
#include "engine/audio/audio_source.h"
#include "engine/render/particles.h"
#include "engine/render/render_types.h"
#include "tests/core/engine_fixture.h"

namespace ld::test {
namespace {

std::shared_ptr<AudioClip> clipNamed(const char* path) {
    auto c = std::make_shared<AudioClip>();
    c->path = path;
    c->samples = {0.1f, 0.2f};
    return c;
}

class EffectsTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        registerAudioTypes();
        out = std::make_shared<SilentAudioBackend>();
        engine->setService<AudioBackend>(out);
        open([] { return std::vector<Object*>{}; });
    }
    std::shared_ptr<SilentAudioBackend> out;
};

TEST_F(EffectsTest, ALoopingEngineSoundFollowsItsPitchLiveAndOneShotsKeepTheirs) {
    auto& src = engine->createObject("Truck")->addComponent<AudioSource>();
    src.clip = clipNamed("sounds/engine.wav");
    src.loop = true;
    src.Play();
    ASSERT_EQ(out->played().size(), 1u);
    const VoiceId v = 1; // the silent output numbers voices from 1
    ASSERT_NE(out->voice(v), nullptr);
    for (float p : {0.5f, 1.5f, 0.25f}) {
        src.setPitch(p);
        EXPECT_FLOAT_EQ(out->voice(v)->pitch, p);
    }
    src.setVolume(0.3f);
    EXPECT_FLOAT_EQ(out->voice(v)->volume, 0.3f);

    src.PlayOneShot(clipNamed("sounds/horn.wav"), 2, 1.5f); // at the source's pitch × 1.5
    src.PlayOneShot(nullptr);                               // nothing
    ASSERT_EQ(out->played().size(), 2u);
    EXPECT_EQ(out->played()[1].path, "sounds/horn.wav");
    EXPECT_FLOAT_EQ(out->played()[1].pitch, 0.25f * 1.5f);
    EXPECT_FLOAT_EQ(out->played()[1].volume, 0.6f);
    EXPECT_FALSE(out->played()[1].loop);
    EXPECT_TRUE(out->isPlaying(v)); // the one-shot did not touch the loop

    src.Stop();
    src.setPitch(2); // nothing playing: kept for the next Play
    src.Play();
    EXPECT_FLOAT_EQ(out->played().back().pitch, 2);
}

class BurstTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        registerRenderTypes();
        open([] { return std::vector<Object*>{}; });
        ps = &engine->createObject("Fx")->addComponent<ParticleSystem>();
        ps->playOnAwake = false;
        ps->startLifetime = 100; // nothing dies during a test
        ps->burstMin = ps->burstMax = 5;
        ps->bursts = {{0.25f, 3, 3}, {0.5f, 10, 10}};
        ps->duration = 1;
        ps->clear(); // it played on joining the scene
    }
    ParticleSystem* ps = nullptr;
};

TEST_F(BurstTest, BurstsComeAtTheirTimesInEveryCycle) {
    ps->Play();
    EXPECT_EQ(ps->particleCount(), 5);
    ps->simulate(0.2f);
    EXPECT_EQ(ps->particleCount(), 5);
    ps->simulate(0.1f); // 0.3: the burst at 0.25
    EXPECT_EQ(ps->particleCount(), 8);
    ps->simulate(0.4f); // 0.7: and at 0.5
    EXPECT_EQ(ps->particleCount(), 18);
    ps->simulate(0.4f); // 1.1: not looping, the cycle ends
    EXPECT_EQ(ps->particleCount(), 18);
    EXPECT_FALSE(ps->isEmitting());

    ps->clear();
    ps->loop = true;
    ps->Play();
    ps->simulate(1.3f); // the rest of one cycle, the start of the next and its burst at 0.25
    EXPECT_EQ(ps->particleCount(), 5 + 3 + 10 + 5 + 3);
}

// Values set from code, where the loader's ranges do not reach.
TEST_F(BurstTest, ACycleTooShortForAFloatStepEndsTheStep) {
    ParticleSystem& p = *ps;
    p.bursts.clear();
    p.loop = true;
    p.duration = 1e-10f; // 1e-10 subtracted from 1 leaves 1: a loop on it would never end
    p.burstMin = p.burstMax = 1;
    p.maxParticles = 50;
    p.Play();
    for (int i = 0; i < 10; ++i) p.simulate(1.0f / 60);
    EXPECT_FALSE(p.isEmitting()) << "a cycle below the shortest stops the system";
    EXPECT_LE(p.particleCount(), 50);
    // A cycle in range and a step so long that subtracting the cycle leaves it unchanged.
    p.duration = 0.02f;
    p.Play();
    p.simulate(1e30f);
    EXPECT_TRUE(p.isEmitting());
    EXPECT_LE(p.particleCount(), 50);
}

TEST_F(BurstTest, CountsAtTheTopOfTheIntegerRangeDoNotOverflow) {
    ParticleSystem& p = *ps;
    p.maxParticles = INT_MAX;
    p.setBurstCounts(0, 0, INT_MAX);
    EXPECT_EQ(p.burstMax, kMaxParticleCount);
    p.burstMax = INT_MAX; // as a field set from code
    p.bursts.push_back({0, INT_MAX, INT_MAX});
    p.Play();
    EXPECT_LE(p.particleCount(), kMaxParticleCount);
}

TEST_F(BurstTest, CountsSetAtRunTimeAndEmitByHand) {
    ps->setBurstCounts(0, 100, 100); // the first burst
    ps->setBurstCounts(1, 0, 0);     // the burst at 0.25 silenced
    EXPECT_THROW(ps->setBurstCounts(3, 1, 1), EngineError);
    ps->Play();
    ps->simulate(0.3f);
    EXPECT_EQ(ps->particleCount(), 100);
    ps->Stop();
    ps->Emit(7); // stopped systems still emit by hand
    EXPECT_EQ(ps->particleCount(), 107);
    ps->maxParticles = 110;
    ps->Emit(50);
    EXPECT_EQ(ps->particleCount(), 110);
}

TEST(ParticleBurstFields, ABadBurstIsRefusedAtLoadWithItsPath) {
    registerRenderTypes();
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("ld-bursts-" + std::to_string(::getpid()));
    fs::create_directories(dir / "scenes");
    const std::pair<const char*, const char*> cases[] = {
        {R"([{"time": 0.5, "minCount": -1}])",
         "/objects/0/components/0/bursts/0/minCount: a burst count must be 0 to 100000, got -1"},
        {R"([{"time": 0.5}, {"count": 3}])",
         "/objects/0/components/0/bursts/1/count: unknown key 'count' of a burst (time, minCount, maxCount)"},
    };
    for (const auto& [bursts, fault] : cases) {
        std::ofstream(dir / "scenes/S.json")
            << R"({"objects": [{"components": [{"type": "ParticleSystem", "bursts": )" << bursts << "}]}]}";
        AssetDB db(dir.string());
        std::vector<Object*> roots;
        std::vector<AssetFault> faults;
        EXPECT_FALSE(db.buildSceneFile("scenes/S.json", roots, faults));
        ASSERT_EQ(faults.size(), 1u);
        EXPECT_EQ(faults[0].line(), std::string("scenes/S.json: ") + fault);
    }
    fs::remove_all(dir);
}

} // namespace
} // namespace ld::test
