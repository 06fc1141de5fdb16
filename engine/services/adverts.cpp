/*
 * Loads interstitial adverts through a provider, announces them on the main thread and shows them
 * as a full-screen overlay with the game paused. A load goes from LoadAd through requestLoad to
 * the provider, whose callback only queues the advert in the shared State. Once a frame the
 * delivery module polls the provider, empties that queue and runs the loaded handlers, which may
 * call Show. The overlay's close button leads back to AdService::close, which undoes the pause.
 * The service owns State, while the delivery module and the load callbacks hold it weakly and do
 * nothing once it is gone.
 */
#include "engine/services/adverts.h"

#include <chrono>
#include <mutex>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/registry.h"
#include "engine/ui/ui.h"

namespace ld {

// ---------------------------------------------------------------------------------------------
// Providers

namespace {

/// Loads after a delay, on a timer read each frame. A provider destroyed mid-load never
/// reports the loads it still had.
class HouseProvider final : public AdProvider {
public:
    explicit HouseProvider(double delay) : delay_(delay < 0 ? 0 : delay) {}
    void startLoad(std::function<void()> done) override {
        pending_.push_back(
            {Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(delay_)),
             std::move(done)});
    }
    void poll() override {
        const auto now = Clock::now();
        // Due loads leave the list before any reports: a report may start the next load.
        std::vector<std::function<void()>> due;
        std::erase_if(pending_, [&](Pending& p) {
            if (p.at > now) return false;
            due.push_back(std::move(p.done));
            return true;
        });
        // A load started from one of these callbacks goes into pending_ and waits for the next
        // poll, even with a zero delay.
        for (auto& done : due) done();
    }

private:
    using Clock = std::chrono::steady_clock;
    struct Pending {
        Clock::time_point at;
        std::function<void()> done;
    };
    double delay_;
    std::vector<Pending> pending_;
};

class NeverProvider final : public AdProvider {
public:
    // Drops the callback, so the advert stays in the service's loading list and pendingCount goes
    // on counting it.
    void startLoad(std::function<void()>) override {}
};

class InstantProvider final : public AdProvider {
public:
    // The callback runs before startLoad returns, so a caller must not hold a lock that the
    // callback takes.
    void startLoad(std::function<void()> done) override { done(); }
};

} // namespace

std::unique_ptr<AdProvider> makeHouseProvider(double delaySeconds) {
    return std::make_unique<HouseProvider>(delaySeconds);
}
std::unique_ptr<AdProvider> makeNeverProvider() { return std::make_unique<NeverProvider>(); }
std::unique_ptr<AdProvider> makeInstantProvider() { return std::make_unique<InstantProvider>(); }

// Names match exactly, case included, and the delay matters to "house" alone.
std::unique_ptr<AdProvider> makeAdProvider(const std::string& name, double delaySeconds) {
    if (name == "house") return makeHouseProvider(delaySeconds);
    if (name == "never") return makeNeverProvider();
    if (name == "instant") return makeInstantProvider();
    return nullptr;
}

const char* advertUnitId() { return LD_AD_UNIT_ID; }

// ---------------------------------------------------------------------------------------------
// Service state shared with the providers' threads

struct AdService::State {
    std::unique_ptr<AdProvider> provider;
    std::mutex m;
    std::vector<std::shared_ptr<InterstitialAd>> finished; ///< loads done, not yet delivered (any thread)
    std::vector<std::shared_ptr<InterstitialAd>> loading;  ///< kept alive until delivered (main thread)
    // Doubles as the record of whether an advert is up: showing() is true while this refers to an
    // object.
    ObjectRef overlay;
    bool pausedBefore = false;
    int delivered = 0;
};

namespace {

/// The overlay's own behaviour: its close button calls Close.
class AdvertOverlay : public Component {
public:
    static void describe(ClassBuilder<AdvertOverlay>& b) {
        b.name("AdvertOverlay").method("Close", &AdvertOverlay::Close);
    }
    void Close() {
        if (auto* s = engine().findService<AdService>()) s->close();
    }
};

Object* child(Engine& e, Object* parent, const std::string& name, Vec2 anchorMin, Vec2 anchorMax, Vec2 size, Vec2 pos,
              Vec2 pivot = {0.5f, 0.5f}) {
    Object* o = e.createObject(name, parent);
    auto& r = o->addComponent<RectTransform>();
    r.anchorMin = anchorMin;
    r.anchorMax = anchorMax;
    r.size = size;
    r.position = pos;
    r.pivot = pivot;
    return o;
}

// Touch hits are off unless asked for. The backdrop and the close button ask; the bars of the
// cross drawn over the button do not, so they are no targets of their own.
Image& image(Object* o, Color c, const std::string& shape, bool hits = false) {
    auto& i = o->addComponent<Image>();
    i.color = c;
    i.shape = shape;
    i.raycastTarget = hits;
    return i;
}

Text& text(Object* o, const std::string& s, float size, Color c) {
    auto& t = o->addComponent<Text>();
    t.text = s;
    t.fontSize = size;
    t.color = c;
    return t;
}

/// The house advert: says plainly that it is one, links nowhere, asks for nothing.
Object* buildOverlay(Engine& e) {
    const Vec2 full0{0, 0}, full1{1, 1}, mid{0.5f, 0.5f};
    Object* root = e.createObject("AdvertOverlay");
    root->addComponent<Canvas>().sortOrder = 1000;
    auto& rr = root->addComponent<RectTransform>();
    rr.anchorMin = full0;
    rr.anchorMax = full1;
    rr.size = {0, 0};
    root->addComponent<AdvertOverlay>();

    // The backdrop takes every touch, so nothing reaches the scene below.
    image(child(e, root, "Backdrop", full0, full1, {0, 0}, {0, 0}), {0.99f, 0.95f, 0.82f, 1}, "rect", true);

    Object* label = child(e, root, "AdvertLabel", {0, 1}, {0, 1}, {300, 110}, {60, -50}, {0, 1});
    // Half the label's height of 110, which rounds its ends fully.
    image(label, {0.35f, 0.38f, 0.5f, 1}, "rounded").cornerRadius = 55;
    text(child(e, label, "Text", full0, full1, {0, 0}, {0, 0}), "Advert", 64, {1, 1, 1, 1});

    Object* card = child(e, root, "Card", mid, mid, {1100, 620}, {0, -40});
    image(card, {1, 1, 1, 1}, "rounded").cornerRadius = 60;
    image(child(e, card, "Sun", mid, mid, {220, 220}, {-330, 90}), {1.0f, 0.78f, 0.2f, 1}, "circle");
    image(child(e, card, "Heart", mid, mid, {200, 180}, {0, 100}), {1.0f, 0.42f, 0.5f, 1}, "heart");
    image(child(e, card, "Star", mid, mid, {220, 220}, {330, 90}), {0.35f, 0.72f, 1.0f, 1}, "star");
    text(child(e, card, "Message", mid, mid, {1000, 160}, {0, -170}), "Little Depot", 96, {0.25f, 0.3f, 0.45f, 1});

    // One large close button in a fixed corner; it neither moves nor shrinks.
    Object* close = child(e, root, "AdvertClose", {1, 1}, {1, 1}, {200, 200}, {-40, -40}, {1, 1});
    image(close, {0.93f, 0.33f, 0.3f, 1}, "circle", true);
    auto& b = close->addComponent<Button>();
    b.pressScale = 1;
    // The click finds its target by text, so both strings must match the names given in
    // AdvertOverlay::describe, and the type must be registered; the AdService constructor does
    // that.
    b.onClick.push_back({ObjectRef(root), "AdvertOverlay", "Close", {}});
    Object* x1 = child(e, close, "Cross1", mid, mid, {120, 28}, {0, 0});
    image(x1, {1, 1, 1, 1}, "rounded").cornerRadius = 14;
    x1->transform().setLocalRotation(math::fromEuler({0, 0, 45}));
    Object* x2 = child(e, close, "Cross2", mid, mid, {120, 28}, {0, 0});
    image(x2, {1, 1, 1, 1}, "rounded").cornerRadius = 14;
    x2->transform().setLocalRotation(math::fromEuler({0, 0, -45}));

    // Comes after the last child is added, so that one pass covers the whole tree.
    layoutTree(*root, e.screenSize());
    return root;
}

} // namespace

void registerAdvertTypes() { Registry::get().add<AdvertOverlay>(); }

// ---------------------------------------------------------------------------------------------
// The service

AdService::AdService(Engine& engine, std::unique_ptr<AdProvider> provider)
    : engine_(engine), state_(std::make_shared<State>()) {
    // A null provider becomes one that never finishes, so the code that polls or starts loads
    // needs no null check.
    state_->provider = provider ? std::move(provider) : makeNeverProvider();
    registerAdvertTypes();
    // Notifications reach the game at the start of a frame, on the main thread.
    auto* delivery = engine_.findModule<AdvertDelivery>();
    // An engine keeps one delivery module. A service built later on the same engine reuses it and
    // points it at its own state.
    if (!delivery) delivery = &engine_.addModule<AdvertDelivery>();
    delivery->state = state_;
}

// Takes the whole queue in one swap and releases the lock before any handler runs. A handler may
// call LoadAd, and with the instant provider that locks the same non-recursive mutex again, which
// would deadlock if it were still held here. An advert that finishes during a handler waits for
// the next frame.
void AdService::deliver(State& s) {
    std::vector<std::shared_ptr<InterstitialAd>> ready;
    {
        std::lock_guard lock(s.m);
        ready.swap(s.finished);
    }
    for (auto& ad : ready) {
        // The service lets go of the advert here, but ready still holds it, so it outlives its own
        // handlers.
        std::erase(s.loading, ad);
        ++s.delivered;
        ad->deliverLoaded();
    }
}

void AdService::AdvertDelivery::runStage(Stage, float) {
    // The locked pointer keeps State alive for this call even if a handler destroys the service.
    if (auto s = state.lock()) {
        // Polling before delivering lets a load that falls due this frame be announced in the same
        // frame.
        s->provider->poll();
        deliver(*s);
    }
}

AdService::~AdService() {
    state_->provider.reset(); // a provider's own threads end before the state goes
}

void AdService::setProvider(std::unique_ptr<AdProvider> provider) {
    state_->provider = provider ? std::move(provider) : makeNeverProvider();
}

AdProvider& AdService::provider() { return *state_->provider; }

void AdService::requestLoad(const std::shared_ptr<InterstitialAd>& ad) {
    state_->loading.push_back(ad);
    // State owns the provider and the provider may keep this callback, so a strong pointer here
    // would form a cycle that never frees either. A callback that comes after the service has gone
    // finds nothing to lock and is ignored.
    std::weak_ptr<State> weak = state_;
    state_->provider->startLoad([weak, ad] {
        if (auto s = weak.lock()) {
            // This may run on a provider's thread, so it touches only the guarded finished list;
            // loading belongs to the main thread.
            std::lock_guard lock(s->m);
            s->finished.push_back(ad);
        }
    });
}

int AdService::deliveredCount() const { return state_->delivered; }
int AdService::pendingCount() const { return static_cast<int>(state_->loading.size()); }

// Refuses an advert that has not loaded, or any advert while another is up, and changes nothing in
// either case.
bool AdService::show(InterstitialAd& ad) {
    if (!ad.IsLoaded() || showing()) return false;
    Object* root = buildOverlay(engine_);
    engine_.keepAcrossScenes(root);
    state_->overlay = ObjectRef(root);
    // Must be read before the pause below, or close() would always restore a paused game.
    state_->pausedBefore = engine_.gamePaused();
    engine_.setGamePaused(true);
    ++shown_;
    log::info("advert '", ad.unitId(), "' shown");
    return true;
}

bool AdService::showing() const { return state_->overlay.get() != nullptr; }

Object* AdService::overlay() const { return state_->overlay.get(); }

// Does nothing when no overlay is up. The reference is cleared and the pause restored before the
// closed handler runs, so the handler sees showing() as false and may open another advert. A game
// already paused before the advert stays paused after it.
void AdService::close() {
    Object* o = state_->overlay.get();
    if (!o) return;
    state_->overlay = ObjectRef();
    engine_.destroy(o);
    engine_.setGamePaused(state_->pausedBefore);
    if (closed_) closed_();
}

// ---------------------------------------------------------------------------------------------
// The advert object

std::shared_ptr<InterstitialAd> createInterstitial(Engine& engine, const std::string& unitId) {
    // Shared ownership is required: LoadAd calls shared_from_this, which throws for an object that
    // no shared_ptr owns.
    return std::make_shared<InterstitialAd>(engine, unitId);
}

void InterstitialAd::LoadAd(const AdRequest&) {
    // Keeps an advert from being queued twice. Once Show has used up the load, both flags are
    // false and a new one can start.
    if (loading_ || loaded_) return;
    auto* service = engine_.findService<AdService>();
    if (!service) {
        log::warn("advert '", unitId_, "': no advert service, nothing loads");
        return;
    }
    // Set only after a service is found, so a call made without one can be repeated later.
    loading_ = true;
    service->requestLoad(shared_from_this());
}

void InterstitialAd::Show() {
    if (!loaded_) return;
    auto* service = engine_.findService<AdService>();
    // The load is spent only if the overlay went up; after a refusal the advert stays loaded for
    // another try.
    if (service && service->show(*this)) loaded_ = false;
}

// Sets the flags before calling the handlers, so that a handler can call Show at once. Handlers
// stay subscribed and run again after each later load.
void InterstitialAd::deliverLoaded() {
    loading_ = false;
    loaded_ = true;
    // Handlers may belong to behaviours long gone; each runs on its own so one fault does not
    // keep the others from hearing.
    const auto handlers = handlers_;
    // Walks a copy, because a handler may call OnAdLoaded and so reallocate handlers_; one added
    // that way first hears of the next load.
    for (const auto& h : handlers) {
        try {
            h(*this, AdEventArgs{});
        } catch (const std::exception& ex) {
            log::error("advert loaded handler aborted: ", ex.what());
        }
    }
}

} // namespace ld
