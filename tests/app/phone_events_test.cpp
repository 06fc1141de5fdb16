// What a phone sends the game beside touches: the lifecycle events (handled in an event watch,
// possibly on another thread) and the back key, which must not take a child past an advert.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include <SDL.h>

#include "app/app_events.h"
#include "app/scenario.h"
#include "engine/audio/backend.h"
#include "engine/core/log.h"
#include "engine/services/adverts.h"
#include "engine/services/progress_store.h"
#include "engine/ui/ui.h"

namespace ld {
namespace {

/// A store that counts the times it is asked to land held-back values.
class CountingStore final : public ProgressStore {
public:
    int getInt(const std::string& key) override { return values_->getInt(key); }
    void setInt(const std::string& key, int value) override { values_->setInt(key, value); }
    bool savePending() override {
        ++landed;
        return true;
    }
    std::atomic<int> landed{0};

private:
    std::unique_ptr<ProgressStore> values_ = openMemoryStore();
};

HostConfig gameConfig() {
    HostConfig c;
    c.assetsDir = LD_ASSETS_DIR;
    return c;
}

/// The event subsystem for one test, its queue emptied after.
struct SdlEvents {
    SdlEvents() { EXPECT_EQ(SDL_InitSubSystem(SDL_INIT_EVENTS), 0) << SDL_GetError(); }
    ~SdlEvents() {
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        SDL_QuitSubSystem(SDL_INIT_EVENTS);
    }
};

void push(Uint32 type) {
    SDL_Event ev{};
    ev.type = type;
    ASSERT_EQ(SDL_PushEvent(&ev), 1) << SDL_GetError();
}

struct AppEventsTest : ::testing::Test {
    SdlEvents sdl;
    ScenarioRunner runner{gameConfig()};
    std::shared_ptr<CountingStore> store = std::make_shared<CountingStore>();
    SilentAudioBackend audio;
    AppEvents events{runner.host(), [this] { return &audio; }};
    void SetUp() override { runner.host().engine().setService<ProgressStore>(store); }
};

// Each event acts as it is sent, before the loop polls: the app may be stopped right after.
TEST_F(AppEventsTest, BackgroundLandsProgressAndPausesSoundTerminatingLandsLowMemoryDropsFiles) {
    ASSERT_TRUE(runner.command("start MainMenu"));
    push(SDL_APP_WILLENTERBACKGROUND);
    EXPECT_EQ(store->landed, 1);
    EXPECT_TRUE(audio.paused());
    push(SDL_APP_DIDENTERBACKGROUND);
    EXPECT_EQ(store->landed, 2);
    push(SDL_APP_WILLENTERFOREGROUND);
    push(SDL_APP_DIDENTERFOREGROUND);
    EXPECT_EQ(store->landed, 2) << "coming back saves nothing";
    push(SDL_APP_TERMINATING);
    EXPECT_EQ(store->landed, 3);
    log::clearHistory();
    push(SDL_APP_LOWMEMORY);
    ASSERT_TRUE(log::contains("low memory: dropped ")) << testing::PrintToString(log::history());
    EXPECT_FALSE(log::contains("low memory: dropped 0 ")) << "the opened scene's file was kept until now";
    log::clearHistory();
    push(SDL_APP_LOWMEMORY);
    EXPECT_TRUE(log::contains("low memory: dropped 0 parsed scene file(s)"));
    ASSERT_TRUE(runner.command("start MainMenu")) << "a dropped file is read again";
    ASSERT_TRUE(runner.command("frames 2"));
}

// On a phone the events come from the system's thread while a frame may be running: the watch
// waits for the frame (the loop holds the step lock) and then lands the progress.
TEST_F(AppEventsTest, AnEventFromTheSystemsThreadWaitsForTheFrameInProgress) {
    std::unique_lock frame(events.stepping());
    std::atomic<bool> sent{false};
    std::thread system([&] {
        push(SDL_APP_WILLENTERBACKGROUND);
        sent = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(sent.load()) << "the watch ran in the middle of a frame";
    EXPECT_EQ(store->landed, 0);
    frame.unlock();
    system.join();
    EXPECT_EQ(store->landed, 1);
    EXPECT_TRUE(audio.paused());
}

// The back key presses the scene's back button only where a finger could: not through the
// advert overlay that covers it.
TEST(BackKey, PressesNothingUnderAnAdvertAndTheBackButtonOnceItCloses) {
    ScenarioRunner runner{gameConfig()};
    ASSERT_TRUE(runner.command("start Game1Menu"));
    ASSERT_TRUE(runner.command("frames 2"));
    Engine& e = runner.host().engine();
    ASSERT_TRUE(runner.command("advert instant"));
    auto ad = createInterstitial(e, "test");
    ad->LoadAd(AdRequest::Builder().Build());
    ad->OnAdLoaded([](InterstitialAd& a, const AdEventArgs&) { a.Show(); });
    ASSERT_TRUE(runner.command("frames 3"));
    ASSERT_TRUE(e.service<AdService>().showing());
    EXPECT_FALSE(UiSystem::pressBack(e));
    ASSERT_TRUE(runner.command("key escape 0.05"));
    ASSERT_TRUE(runner.command("wait 0.5"));
    EXPECT_EQ(e.activeSceneName(), "Game1Menu");
    e.service<AdService>().close();
    ASSERT_TRUE(runner.command("frames 1")); // the overlay goes at the end of the frame
    ASSERT_TRUE(runner.command("key escape 0.05"));
    ASSERT_TRUE(runner.command("wait 0.5"));
    EXPECT_EQ(e.activeSceneName(), "MainMenu");
    EXPECT_FALSE(UiSystem::pressBack(e)) << "the main menu has no back button";
}

} // namespace
} // namespace ld
