// The grown-ups' corner through the whole game: settings kept across runs of the executable,
// the music switch in the settings scene, and the window loop in the background (SDL window
// events, under the virtual display).
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include <SDL.h>

#include "app/scenario.h"
#include "app/window.h"
#include "engine/audio/backend.h"
#include "engine/audio/music.h"
#include "engine/services/adverts.h"
#include "engine/services/progress_store.h"
#include "engine/ui/ui.h"
#include "game/shell/grownups.h"
#include "tests/support/run_command.h"

namespace ld {
namespace {

namespace fs = std::filesystem;

class TempDir {
public:
    explicit TempDir(const std::string& name)
        : path_(fs::temp_directory_path() / (name + "-" + std::to_string(::getpid()))) {
        fs::remove_all(path_);
        fs::create_directories(path_);
    }
    ~TempDir() { fs::remove_all(path_); }
    fs::path operator/(const std::string& f) const { return path_ / f; }
    std::string str() const { return path_.string(); }

private:
    fs::path path_;
};

test::CommandRun playScenario(const TempDir& dir, const std::string& file, const std::string& text) {
    std::ofstream(dir / file) << text;
    return test::runCommand(std::string(LD_GAME_EXE) + " --headless --assets " + LD_ASSETS_DIR + " --data-dir " +
                            (dir / "data").string() + " --scenario " + (dir / file).string());
}

TEST(GrownupsSettings, EverySettingSurvivesARestartOfTheGame) {
    TempDir dir("ld-settings");
    auto first = playScenario(dir, "set.scn",
                              "start Settings\nframes 1\ntap Canvas/Cards/Sound\ntap Canvas/Cards/Music\n"
                              "tap Canvas/Cards/Easy\ntap Canvas/Cards/Adverts\ntap Canvas/Cards/Limit\n"
                              "tap Canvas/Cards/Limit\n");
    ASSERT_EQ(first.code, 0) << first.out;
    // A fresh run on the same data folder shows and uses what the first one chose.
    auto second = playScenario(dir, "check.scn",
                               "expect-pref SoundEffectsOff 1\nexpect-pref MusicOff 1\nexpect-pref EasyPlacing 1\n"
                               "expect-pref AdvertsOff 1\nexpect-pref PlayTimeLimit 30\nstart Settings\nframes 1\n"
                               "expect-text Canvas/Cards/Sound/State/Label \"Off\"\n"
                               "expect-text Canvas/Cards/Music/State/Label \"Off\"\n"
                               "expect-text Canvas/Cards/Easy/State/Label \"On\"\n"
                               "expect-text Canvas/Cards/Adverts/State/Label \"Off\"\n"
                               "expect-text Canvas/Cards/Limit/State/Label \"30 min\"\n"
                               "start MainMenu\nframes 1\nexpect-sound music-menus.wav 0\n");
    EXPECT_EQ(second.code, 0) << second.out;
    EXPECT_NE(second.out.find("11 passed, 0 failed"), std::string::npos) << second.out;
}

// The time played today is in the store: a second run on the same day goes on from it, and
// opens the rest scene at once once the limit is reached; the next day starts again at 0.
TEST(GrownupsPlayClock, TheTimePlayedTodaySurvivesARestartAndANewDayStartsAgain) {
    TempDir dir("ld-playclock");
    auto first = playScenario(dir, "first.scn",
                              "clock 2026-12-25 10:00\npref PlayTimeLimit 15\nstart MainMenu\nwait 500\n"
                              "start Game4Level\nexpect-pref PlaySecondsToday 500\nwait 100.5\n");
    ASSERT_EQ(first.code, 0) << first.out;
    // The game closed 100.5 s into Game 4: the last seconds were written as it closed.
    auto second = playScenario(dir, "second.scn",
                               "expect-pref PlaySecondsToday 600\nexpect-pref PlayDay 20261225\n"
                               "clock 2026-12-25 16:00\nstart\nwait 299\nexpect-scene MainMenu\n"
                               "wait 120\nexpect-scene MainMenu\nwait 2\nexpect-scene Rest\n");
    ASSERT_EQ(second.code, 0) << second.out;
    EXPECT_NE(second.out.find("5 passed, 0 failed"), std::string::npos) << second.out;
    // The limit reached: a start on the same day shows the rest scene after the boot scene's
    // first frame, and the main menu never opens.
    auto third = playScenario(dir, "third.scn",
                              "clock 2026-12-25 19:30\nstart\nframes 2\nexpect-scene Rest\nwait 5\n"
                              "expect-scene Rest\n");
    EXPECT_EQ(third.code, 0) << third.out;
    EXPECT_NE(third.out.find("2 passed, 0 failed"), std::string::npos) << third.out;
    auto nextDay = playScenario(dir, "next.scn",
                                "clock 2026-12-26 07:15\nstart\nwait 3.5\nexpect-scene MainMenu\n"
                                "expect-pref PlayDay 20261226\nexpect-pref PlaySecondsToday 3\n");
    EXPECT_EQ(nextDay.code, 0) << nextDay.out;
    EXPECT_NE(nextDay.out.find("3 passed, 0 failed"), std::string::npos) << nextDay.out;
}

// A child's tap on the gear rocks it, also while the gate rests (the gear faded) and asks nothing.
TEST(GrownupsGate, ATapOnTheGearRocksItEvenWhileTheGateRests) {
    HostConfig c;
    c.assetsDir = LD_ASSETS_DIR;
    ScenarioRunner r(c);
    ASSERT_TRUE(r.command("start MainMenu"));
    ASSERT_TRUE(r.command("frames 1"));
    Object* gear = r.engine().findByName("Gate");
    Object* panel = r.engine().findByName("GatePanel");
    ASSERT_TRUE(gear && panel);
    auto lean = [&] {
        const float z = gear->transform().localEulerAngles().z;
        return std::min(std::abs(z), std::abs(360 - z));
    };
    auto asking = [&] { return panel->transform().children().at(0)->activeSelf(); };
    EXPECT_LT(lean(), 1e-3f);
    ASSERT_TRUE(r.command("tap Canvas/Gate"));
    ASSERT_TRUE(r.command("frames 3"));
    EXPECT_GT(lean(), 0.5f);
    EXPECT_TRUE(asking());
    ASSERT_TRUE(r.command("tap 100 100")); // beside the card: closed, resting
    EXPECT_FALSE(asking());
    ASSERT_TRUE(r.command("wait 1"));
    EXPECT_LT(lean(), 1e-3f); // the rocking is over
    ASSERT_TRUE(r.command("tap Canvas/Gate"));
    ASSERT_TRUE(r.command("frames 3"));
    EXPECT_GT(lean(), 0.5f);
    EXPECT_FALSE(asking());
    // The resting gear is faded; after the rest it is whole again and asks.
    auto* group = gear->getComponent<CanvasGroup>();
    ASSERT_TRUE(group);
    EXPECT_FLOAT_EQ(group->alpha, 0.4f);
    ASSERT_TRUE(r.command("wait 9"));
    EXPECT_FLOAT_EQ(group->alpha, 1.0f);
    ASSERT_TRUE(r.command("tap Canvas/Gate"));
    EXPECT_TRUE(asking());
}

HostConfig gameConfig() {
    HostConfig c;
    c.assetsDir = LD_ASSETS_DIR;
    c.adProvider = "instant";
    return c;
}

TEST(GrownupsSettings, TheMusicSwitchStopsAndStartsTheLoopAtOnce) {
    ScenarioRunner runner(gameConfig());
    ASSERT_TRUE(runner.command("start Settings"));
    ASSERT_TRUE(runner.command("frames 1"));
    auto& music = runner.host().engine().module<MusicPlayer>();
    EXPECT_EQ(music.family(), "menus");
    ASSERT_TRUE(runner.command("tap Canvas/Cards/Music"));
    EXPECT_EQ(music.family(), "") << "fading out";
    ASSERT_TRUE(runner.command("wait 2"));
    EXPECT_EQ(music.tracks(), 0u);
    ASSERT_TRUE(runner.command("tap Canvas/Cards/Music"));
    EXPECT_EQ(music.family(), "menus");
}

// ---- the window in the background ---------------------------------------------------------

void pushEvent(Uint32 type, Uint8 windowEvent = 0) {
    SDL_Event ev{};
    ev.type = type;
    ev.window.event = windowEvent;
    ASSERT_EQ(SDL_PushEvent(&ev), 1) << SDL_GetError();
}

/// Passes of the loop until the window's state is `foreground` (SDL may hand a pushed event
/// over one poll later); false after five.
bool tickUntil(WindowLoop& loop, GameWindow& w, bool foreground) {
    for (int i = 0; i < 5; ++i) {
        if (!loop.tick()) return false;
        if (w.inForeground() == foreground) return true;
    }
    return false;
}

TEST(GrownupsWindow, GameTimeSoundAndAdvertWaitWhileTheWindowIsInTheBackground) {
    WindowSettings ws;
    ws.hidden = true;
    ws.width = 320;
    ws.height = 180;
    std::string error;
    auto window = GameWindow::open(ws, error);
    ASSERT_NE(window, nullptr) << "needs a display (run under xvfb-run -a): " << error;
    GameHost host(gameConfig());
    WindowLoop loop(*window, host, false);
    ASSERT_TRUE(host.start("MainMenu"));
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(loop.tick());
    auto* out = host.engine().findService<AudioBackend>();
    ASSERT_NE(out, nullptr);
    // An advert on screen when the focus goes stays up, and the game behind it waits.
    auto ad = createInterstitial(host.engine(), "test");
    ad->LoadAd(AdRequest::Builder().Build());
    ad->OnAdLoaded([](InterstitialAd& a, const AdEventArgs&) { a.Show(); });
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(loop.tick());
    ASSERT_TRUE(host.engine().service<AdService>().showing());

    pushEvent(SDL_WINDOWEVENT, SDL_WINDOWEVENT_FOCUS_LOST);
    ASSERT_TRUE(tickUntil(loop, *window, false));
    EXPECT_TRUE(out->paused()) << "sounds and music wait";
    const double gameTime = host.engine().time().time;
    const double realTime = host.engine().time().realTime;
    const long shown = loop.framesShown();
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(loop.tick());
    EXPECT_EQ(host.engine().time().realTime, realTime) << "no frame ran";
    EXPECT_EQ(loop.framesShown(), shown);
    EXPECT_TRUE(host.engine().service<AdService>().showing());

    // The focus back while minimised: still waiting; restored: one ordinary frame, no jump.
    pushEvent(SDL_WINDOWEVENT, SDL_WINDOWEVENT_MINIMIZED);
    pushEvent(SDL_WINDOWEVENT, SDL_WINDOWEVENT_FOCUS_GAINED);
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(loop.tick());
    EXPECT_FALSE(window->inForeground()) << "still minimised";
    EXPECT_EQ(host.engine().time().realTime, realTime);
    pushEvent(SDL_WINDOWEVENT, SDL_WINDOWEVENT_RESTORED);
    ASSERT_TRUE(tickUntil(loop, *window, true));
    EXPECT_FALSE(out->paused());
    EXPECT_NEAR(host.engine().time().realTime - realTime, 1.0 / 60.0, 1e-6) << "one ordinary frame";
    EXPECT_EQ(host.engine().time().time, gameTime) << "the advert still holds game time";
    host.engine().service<AdService>().close();
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(loop.tick());
    EXPECT_GT(host.engine().time().time, gameTime);

    // On a phone the app is sent to the background and comes back.
    pushEvent(SDL_APP_WILLENTERBACKGROUND);
    ASSERT_TRUE(tickUntil(loop, *window, false));
    EXPECT_TRUE(out->paused());
    const double before = host.engine().time().time;
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(loop.tick());
    EXPECT_EQ(host.engine().time().time, before);
    pushEvent(SDL_APP_DIDENTERFOREGROUND);
    ASSERT_TRUE(tickUntil(loop, *window, true));
    EXPECT_GT(host.engine().time().time, before);

    // In a browser a hidden tab gets no frames at all: its going and its coming back arrive
    // together after the time away. The frames after it are ordinary ones, with no jump.
    const double away = host.engine().time().realTime;
    pushEvent(SDL_WINDOWEVENT, SDL_WINDOWEVENT_HIDDEN);
    pushEvent(SDL_WINDOWEVENT, SDL_WINDOWEVENT_SHOWN);
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(loop.tick());
    ASSERT_TRUE(window->inForeground());
    EXPECT_LT(host.engine().time().realTime - away, 0.25) << "three frames, not the 0.4 s away";
}

// A store that keeps each change it is asked for: one setInt, or one batch of setInts.
class ChangeRecordingStore final : public ProgressStore {
public:
    using Change = std::vector<std::pair<std::string, int>>;
    int getInt(const std::string& key) override { return values_->getInt(key); }
    void setInt(const std::string& key, int value) override { setInts({{key, value}}); }
    void setInts(const Change& values) override {
        changes.push_back(values);
        values_->setInts(values);
    }
    std::vector<Change> changes;

private:
    std::unique_ptr<ProgressStore> values_ = openMemoryStore();
};

// Reset progress is one change of the store (one transaction on disk): a reset cut off by the
// game being killed cannot leave some keys reset and others not.
TEST(GrownupsSettings, ResetProgressIsOneChangeOfTheStore) {
    ScenarioRunner r{gameConfig()};
    auto store = std::make_shared<ChangeRecordingStore>();
    r.host().engine().setService<ProgressStore>(store);
    for (const auto& [key, first] : game::progressFirstValues()) store->setInt(key, first + 5);
    store->changes.clear();
    ASSERT_TRUE(r.runText("start Settings\nframes 1\ntap Canvas/Cards/Reset\nanswer-gate\n"
                          "frames 2\nexpect-active Canvas/Cards/Reset/Done true\n"));
    std::vector<ChangeRecordingStore::Change> resets;
    for (const auto& change : store->changes)
        for (const auto& [key, value] : change)
            if (key == "LevelTrainGame1" || key == "CoinGame3") {
                resets.push_back(change);
                break;
            }
    ASSERT_EQ(resets.size(), 1u);
    EXPECT_EQ(resets[0], game::progressFirstValues());
}

} // namespace
} // namespace ld
