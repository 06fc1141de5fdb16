// Interstitial adverts: the five operations the games use, over a provider.
//
//   auto ad = createInterstitial(engine, unitId);             // 1. an advert object for a unit
//   ad->LoadAd(AdRequest::Builder().Build());           // 2, 3. an empty request; returns at once
//   ad->OnAdLoaded([](InterstitialAd& s, const AdEventArgs&) { s.Show(); }); // 4. loaded handler
//   ad->Show();                                         // 5. full screen, over any scene
//
// Providers finish loading on any thread; the loaded notification is always delivered on the
// main thread at the start of a later frame, so a handler subscribed right after LoadAd is
// never missed. While an advert shows, game time stops and the scene takes no input.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/module.h"

namespace ld {

class Engine;
class Object;

/// An advert request; built empty.
struct AdRequest {
    class Builder {
    public:
        AdRequest Build() const { return {}; }
    };
};

/// The (empty) argument record of advert notifications.
struct AdEventArgs {};

class InterstitialAd : public std::enable_shared_from_this<InterstitialAd> {
public:
    using LoadedHandler = std::function<void(InterstitialAd& sender, const AdEventArgs& args)>;
    InterstitialAd(Engine& engine, std::string unitId) : engine_(engine), unitId_(std::move(unitId)) {}

    /// Asks the provider to load; returns at once.
    void LoadAd(const AdRequest& request);
    /// Subscribes a handler to the loaded notification.
    void OnAdLoaded(LoadedHandler handler) { handlers_.push_back(std::move(handler)); }
    /// Shows the advert full screen when it has loaded; does nothing otherwise. An advert
    /// shows once: showing it again needs a new load.
    void Show();
    bool IsLoaded() const { return loaded_; }
    const std::string& unitId() const { return unitId_; }

    /// Called on the main thread by the service when loading finished.
    void deliverLoaded();

private:
    Engine& engine_;
    std::string unitId_;
    bool loaded_ = false;
    bool loading_ = false;
    std::vector<LoadedHandler> handlers_;
};

/// Where adverts come from. startLoad may finish on any thread by calling done().
class AdProvider {
public:
    virtual ~AdProvider() = default;
    virtual void startLoad(std::function<void()> done) = 0;
    /// Called on the main thread at the start of every frame: a provider that keeps time
    /// instead of a thread (no page has threads) finishes its due loads here.
    virtual void poll() {}
};

/// The local house provider: loading finishes on the first frame after delaySeconds (wall
/// clock), on a timer, with no thread.
std::unique_ptr<AdProvider> makeHouseProvider(double delaySeconds);
/// Never finishes loading (tests).
std::unique_ptr<AdProvider> makeNeverProvider();
/// Finishes loading at once (tests); the notification still arrives on the next frame.
std::unique_ptr<AdProvider> makeInstantProvider();
/// A provider by name: "house" (with delay), "never", "instant"; null for an unknown name.
std::unique_ptr<AdProvider> makeAdProvider(const std::string& name, double delaySeconds);

/// The advert service of an engine (an engine service): provider, overlay, pause.
class AdService {
public:
    AdService(Engine& engine, std::unique_ptr<AdProvider> provider);
    ~AdService();
    void setProvider(std::unique_ptr<AdProvider> provider);
    AdProvider& provider();

    /// Puts the advert overlay above every scene (it survives scene loads) and stops game
    /// time until its close button is pressed. A second show while one is open does nothing.
    /// True when the overlay went up.
    bool show(InterstitialAd& ad);
    bool showing() const;
    /// Closes the overlay (the close button calls this), then calls the closed handler.
    void close();
    /// Called after the overlay closed (the game plays its close sound); one handler, replaced
    /// by the next call, empty for none.
    void setClosedHandler(std::function<void()> handler) { closed_ = std::move(handler); }
    /// The overlay's root object while it shows.
    Object* overlay() const;
    /// Number of adverts shown since start.
    int shownCount() const { return shown_; }
    /// Number of loaded notifications delivered since start.
    int deliveredCount() const;
    /// Adverts asked to load whose notification has not been delivered yet.
    int pendingCount() const;

    /// Hands an advert object to the provider; the service keeps it alive until its loaded
    /// notification has been delivered (InterstitialAd::LoadAd calls this).
    void requestLoad(const std::shared_ptr<InterstitialAd>& ad);

    struct State;
    /// Delivers finished loads at the start of each frame, on the main thread.
    struct AdvertDelivery : EngineModule {
        std::weak_ptr<State> state;
        std::string_view moduleName() const override { return "adverts"; }
        unsigned stages() const override { return stageBit(Stage::Input); }
        void runStage(Stage, float) override;
    };

private:
    static void deliver(State& s);
    Engine& engine_;
    int shown_ = 0;
    std::shared_ptr<State> state_;
    std::function<void()> closed_;
};

/// Creates an advert object for a unit identifier, served by the running engine's service.
std::shared_ptr<InterstitialAd> createInterstitial(Engine& engine, const std::string& unitId);

/// The advert unit identifier of this build (a build setting).
const char* advertUnitId();

/// Registers the overlay's component with the schema; safe to call again.
void registerAdvertTypes();

} // namespace ld
