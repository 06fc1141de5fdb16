// The advert service: loading off the main thread, notifications on it, the overlay over any
// scene, and the pause and input block while it shows.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "app/scenario.h"
#include "engine/core/engine.h"
#include "engine/services/adverts.h"

namespace ld {
namespace {

/// Finishes a load only when the test says so, from a thread of the test's choosing.
struct ManualProvider : AdProvider {
    std::mutex m;
    std::vector<std::function<void()>> pending;
    void startLoad(std::function<void()> done) override {
        std::lock_guard lock(m);
        pending.push_back(std::move(done));
    }
    void finishOnOtherThread() {
        std::vector<std::function<void()>> p;
        {
            std::lock_guard lock(m);
            p.swap(pending);
        }
        std::thread([p] {
            for (auto& d : p) d();
        }).join();
    }
};

struct AdvertTest : ::testing::Test {
    ScenarioRunner runner{[] {
        HostConfig c;
        c.assetsDir = LD_ASSETS_DIR;
        return c;
    }()};
    Engine& e() { return runner.host().engine(); }
    AdService& ads() { return e().service<AdService>(); }
    void run(const std::string& line) { ASSERT_TRUE(runner.command(line)) << line << ": " << runner.failures().back(); }

    /// An advert asked to load the way the games ask, showing itself when loaded.
    std::shared_ptr<InterstitialAd> request() {
        auto ad = createInterstitial(e(), advertUnitId());
        ad->LoadAd(AdRequest::Builder().Build());
        ad->OnAdLoaded([](InterstitialAd& sender, const AdEventArgs&) { sender.Show(); });
        return ad;
    }
};

TEST_F(AdvertTest, LoadFinishingAfterTheNextSceneOpenedShowsOverThatScene) {
    auto* manual = new ManualProvider;
    ads().setProvider(std::unique_ptr<AdProvider>(manual));
    run("start Game3Menu");
    {
        // The requesting side lets go of its advert at once, as a destroyed behaviour would.
        request();
    }
    run("tap name:Back");
    run("wait 0.2");
    run("expect-scene MainMenu");
    EXPECT_FALSE(ads().showing());
    EXPECT_EQ(ads().pendingCount(), 1);

    manual->finishOnOtherThread();
    EXPECT_FALSE(ads().showing()) << "the notification waits for the main thread";
    run("frames 1");
    ASSERT_TRUE(ads().showing());
    run("expect-scene MainMenu");
    Object* overlay = ads().overlay();
    ASSERT_NE(overlay, nullptr);
    EXPECT_EQ(overlay->name(), "AdvertOverlay");
    run("expect-text AdvertOverlay/AdvertLabel/Text Advert");
    EXPECT_EQ(ads().shownCount(), 1);
    EXPECT_EQ(ads().pendingCount(), 0);
}

TEST_F(AdvertTest, HouseProviderLoadsOnItsTimerAndNotifiesOnTheMainThread) {
    ads().setProvider(makeHouseProvider(0.05));
    run("start Game3Menu");
    auto ad = createInterstitial(e(), advertUnitId());
    ad->LoadAd(AdRequest::Builder().Build());
    std::thread::id heardOn;
    int heard = 0;
    ad->OnAdLoaded([&](InterstitialAd& s, const AdEventArgs&) {
        heardOn = std::this_thread::get_id();
        ++heard;
        EXPECT_EQ(&s, ad.get());
    });
    run("wait-advert 5");
    EXPECT_EQ(heard, 1);
    EXPECT_EQ(heardOn, std::this_thread::get_id());
    EXPECT_TRUE(ad->IsLoaded());
    EXPECT_FALSE(ads().showing()) << "loading alone shows nothing";
    run("frames 30");
    EXPECT_EQ(heard, 1);
}

TEST_F(AdvertTest, NeverLoadingProviderShowsNothingAndChangesNothing) {
    run("advert never");
    run("start Game3Menu");
    auto ad = request();
    const double t0 = e().time().time;
    run("wait 2");
    EXPECT_FALSE(ads().showing());
    EXPECT_FALSE(ad->IsLoaded());
    EXPECT_NEAR(e().time().time - t0, 2.0, 1e-6) << "game time runs on";
    ad->Show(); // not loaded: nothing
    EXPECT_FALSE(ads().showing());
    run("tap name:Back");
    run("wait 0.2");
    run("expect-scene MainMenu");
    run("expect-advert none");
}

TEST_F(AdvertTest, OverlayBlocksTheSceneAndStopsGameTimeUntilClosed) {
    run("advert instant");
    run("start Game3Menu");
    auto ad = request();
    run("frames 1");
    run("expect-advert shown");

    const double t0 = e().time().time;
    run("tap name:Back"); // under the overlay: the backdrop takes it
    run("wait 1");
    run("expect-scene Game3Menu");
    EXPECT_EQ(e().time().time, t0) << "game time stands still while the advert shows";
    EXPECT_EQ(e().time().deltaTime, 0.0f);

    // The overlay survives a scene load and its close button stays where it was.
    Object* close = e().findByName("AdvertClose");
    ASSERT_NE(close, nullptr);
    const Vec3 at = close->transform().position();
    e().requestScene(e().activeSceneIndex());
    run("frames 2");
    run("expect-advert shown");
    EXPECT_EQ(e().findByName("AdvertClose")->transform().position(), at);

    run("tap name:AdvertClose");
    run("frames 1");
    run("expect-advert none");
    run("wait 0.5");
    EXPECT_GT(e().time().time, t0);
    run("tap name:Back");
    run("wait 0.2");
    run("expect-scene MainMenu");

    ad->Show(); // an advert shows once
    run("frames 1");
    run("expect-advert none");
    EXPECT_EQ(ads().shownCount(), 1);
}

TEST(AdvertProviders, UnknownNameIsRefusedAndTheUnitIdIsTheBuildSetting) {
    EXPECT_EQ(makeAdProvider("nope", 0), nullptr);
    EXPECT_NE(makeAdProvider("house", 0), nullptr);
    EXPECT_STREQ(advertUnitId(), LD_AD_UNIT_ID);
}

TEST(AdvertProviders, HouseProviderDestroyedMidLoadNeverReports) {
    std::atomic<int> done{0};
    {
        auto p = makeHouseProvider(30);
        p->startLoad([&] { ++done; });
        p->startLoad([&] { ++done; });
    } // must return at once, not after 30 s
    EXPECT_EQ(done.load(), 0);
}

} // namespace
} // namespace ld
