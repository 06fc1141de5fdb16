// The music module on the recording output: one loop per family, carried through a family,
// cross-faded between families, faded out on stop, and moved to a new output when it changes.
#include <gtest/gtest.h>

#include <memory>

#include "engine/audio/backend.h"
#include "engine/audio/music.h"

namespace ld {
namespace {

// Steps an engine in frames of 0.1 s against a silent backend and reads back which voices were
// started and how loud they are. The fixture installs that backend as the audio service before
// adding the music player, and sets a fade of one second, so each frame moves a fade by a tenth.
// Clips are short constant buffers told apart by their path, which is how volumeOf finds a voice.
std::shared_ptr<AudioClip> loop(const char* path) {
    auto c = std::make_shared<AudioClip>();
    c->path = path;
    c->samples.assign(100, 0.1f);
    return c;
}

class MusicTest : public ::testing::Test {
protected:
    Engine engine;
    std::shared_ptr<SilentAudioBackend> out = std::make_shared<SilentAudioBackend>();
    MusicPlayer* music = nullptr;
    std::shared_ptr<AudioClip> menus = loop("sounds/music-menus.wav"), rails = loop("sounds/music-rails.wav");

    void SetUp() override {
        engine.setService<AudioBackend>(out);
        music = &MusicPlayer::addTo(engine);
        music->fadeSeconds = 1.0f;
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) engine.step(0.1f);
    }
    /// Volume of the loop voice playing clip, -1 when none plays it.
    float volumeOf(const std::shared_ptr<AudioClip>& clip) {
        // Looks through ids 1 to 63 and takes the first voice with the clip's path. A voice faded
        // to 0 still gives 0, so -1 means it is gone.
        for (VoiceId id = 1; id < 64; ++id)
            if (auto* v = out->voice(id); v && v->path == clip->path) return v->volume;
        return -1;
    }
};

TEST_F(MusicTest, AFamilyGoesOnThroughScenesAndAnotherCrossFades) {
    music->play("menus", menus, 0.2f);
    frames(20);
    EXPECT_FLOAT_EQ(volumeOf(menus), 0.2f) << "faded in to its volume";
    music->play("menus", menus, 0.2f); // the next scene of the family
    EXPECT_EQ(out->played().size(), 1u) << "not started again";

    music->play("rails", rails, 0.3f);
    EXPECT_EQ(music->family(), "rails");
    // Half a second of the one second fade: 0.2 · 0.5 = 0.1 going out and 0.3 · 0.5 = 0.15 coming
    // in.
    frames(5);
    EXPECT_NEAR(volumeOf(menus), 0.1f, 1e-4) << "half way out";
    EXPECT_NEAR(volumeOf(rails), 0.15f, 1e-4) << "half way in";
    // One frame more than the fade needs, which leaves room for rounding in the summed 0.1 s
    // steps.
    frames(6);
    EXPECT_EQ(volumeOf(menus), -1) << "stopped once silent";
    EXPECT_FLOAT_EQ(volumeOf(rails), 0.3f);
    EXPECT_EQ(music->tracks(), 1u);
}

TEST_F(MusicTest, StopFadesOutAndANewOutputTakesTheLoopOn) {
    music->play("menus", menus, 0.2f);
    frames(3);
    auto device = std::make_shared<SilentAudioBackend>();
    engine.setService<AudioBackend>(device);
    frames(1);
    ASSERT_EQ(device->played().size(), 1u) << "the loop moved to the new output";
    EXPECT_TRUE(device->played()[0].loop);

    // volumeOf reads through out, so it must point at the new device from here on.
    out = device;
    music->stop();
    EXPECT_EQ(music->family(), "");
    frames(11);
    EXPECT_EQ(volumeOf(menus), -1);
    EXPECT_EQ(music->tracks(), 0u);
    music->play("menus", nullptr, 0.2f); // a quiet scene: nothing starts
    EXPECT_EQ(music->tracks(), 0u);
}

TEST_F(MusicTest, AFamilyComingBackWhileFadingOutPicksUpWhereItIs) {
    music->play("menus", menus, 0.2f);
    frames(10);
    music->play("rails", rails, 0.2f);
    frames(3);
    music->play("menus", menus, 0.2f);
    frames(1);
    EXPECT_EQ(out->played().size(), 2u) << "the menus loop was not started a second time";
    // Three frames out take the fade from 1 to 0.7 and one frame back in brings it to 0.8, rather
    // than starting again from 0.
    EXPECT_NEAR(volumeOf(menus), 0.2f * 0.8f, 1e-4);
    engine.clearScene();
    EXPECT_EQ(volumeOf(menus), -1) << "a cleared engine is silent at once";
    EXPECT_EQ(volumeOf(rails), -1);
}

} // namespace
} // namespace ld
