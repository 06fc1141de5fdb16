/*
 * Runs a puzzle of track tiles that must all be turned to yaw 0. Each tile takes a random angle
 * and registers with the manager on its first frame; the manager then turns more tiles if too few
 * lie crooked, and counts the wrong ones a little later. A press turns a tile, and its release
 * empties RailiesControl and counts again. A count that finds no wrong tile brings out the
 * locomotive and confetti. RailiesControl also serves as a lock: while it is empty, presses are
 * ignored.
 */
#include "game/rails/rail_puzzle.h"

#include <algorithm>
#include <cmath>

#include "engine/core/error.h"
#include "game/shell/grownups.h"
#include "game/shell/sound.h"

namespace ld::game {

void RailManager::describe(ClassBuilder<RailManager>& b) {
    b.name("RailManager")
        .field("locomotivePlayer", &RailManager::locomotivePlayer)
        .field("Railies", &RailManager::Railies)
        .field("RailiesControl", &RailManager::RailiesControl)
        .field("startText", &RailManager::startText)
        .field("endText", &RailManager::endText)
        .field("uiFillImage", &RailManager::uiFillImage)
        .field("confetti1", &RailManager::confetti1)
        .field("confetti2", &RailManager::confetti2)
        .method("StartCrooked", &RailManager::StartCrooked)
        .method("RegisterStartControl", &RailManager::RegisterStartControl)
        .method("ControlRailies", &RailManager::ControlRailies);
}

// Tiles add themselves on their first frames, so entries saved in the scene would be counted on
// top of them.
void RailManager::onCreate() {
    Railies.clear();
    RailiesControl.clear();
}

void RailManager::onFirstFrame() {
    Object* start = findWithTag("Start");
    if (!start) throw EngineError("the scene has no active object tagged \"Start\" (the locomotive)");
    locomotivePlayer.assignKeepingName(start);
    // Hidden until ControlRailies finds no wrong tile.
    locomotivePlayer->setActive(false);
    invoke("StartCrooked", 0.0); // this frame, after every tile's first frame
    // Must come after StartCrooked, which still changes which tiles are wrong.
    invoke("RegisterStartControl", 0.2);
}

int RailManager::crookedAtStart() const {
    int turnable = 0;
    for (const Ref<RoadRotation>& r : Railies) turnable += r.get() && r->canTurn() ? 1 : 0;
    // Five turnable tiles ask for 2 crooked ones, two ask for 1, and none asks for 0.
    return std::min(turnable, turnable >= 3 ? 2 : 1);
}

// Tops up what the tiles' own random angles gave: with a target of 2 and one tile already crooked,
// one more is turned. Tiles beyond the target are left as they are.
void RailManager::StartCrooked() {
    std::vector<RoadRotation*> straight;
    int crooked = 0;
    for (const Ref<RoadRotation>& r : Railies) {
        if (!r.get()) continue;
        if (r->wrong())
            ++crooked;
        else if (r->canTurn())
            straight.push_back(r.get());
    }
    for (int want = crookedAtStart(); crooked < want && !straight.empty(); ++crooked) {
        const auto pick = static_cast<std::size_t>(random().range(0, static_cast<int>(straight.size())));
        RoadRotation& tile = *straight[pick];
        // Taking the tile out keeps it from being picked twice and lets the loop end when none is
        // left.
        straight.erase(straight.begin() + static_cast<long>(pick));
        std::vector<int> turned;
        // Uses the same test as canTurn, so turned has at least one entry for every tile in
        // straight. Angles {0, 90, 180} leave indices 1 and 2.
        for (std::size_t i = 0; i < tile.rotetitRoad.size(); ++i)
            if (tile.rotetitRoad[i] % 360 != 0) turned.push_back(static_cast<int>(i));
        tile.startAt(turned[static_cast<std::size_t>(random().range(0, static_cast<int>(turned.size())))]);
    }
    showGlow();
}

void RailManager::showGlow() {
    const bool easy = settingOn(prefs(), setting::kEasyPlacing);
    for (const Ref<RoadRotation>& r : Railies)
        if (r.get()) r->setGlow(easy && r->wrong());
}

void RailManager::RegisterRail(RoadRotation& rail) { Railies.emplace_back(&rail); }

// A rail that is not in the list is ignored.
void RailManager::UnregisterRail(RoadRotation& railKilled) {
    auto it = std::find_if(Railies.begin(), Railies.end(),
                           [&](const Ref<RoadRotation>& r) { return r.get() == &railKilled; });
    if (it != Railies.end()) Railies.erase(it);
}

// Only appends; a caller that wants a fresh count must empty RailiesControl first.
void RailManager::collectWrong() {
    for (const Ref<RoadRotation>& r : Railies)
        if (r.get() && r->wrong()) RailiesControl.push_back(r);
}

void RailManager::RegisterStartControl() {
    collectWrong(); // on top of what the list holds, as the first count always has
    endText->text = std::to_string(Railies.size());
    showCount();
}

// Expects RailiesControl emptied by the caller, as onRelease does: leftover entries would count as
// wrong and hold the locomotive back.
void RailManager::ControlRailies() {
    collectWrong();
    if (RailiesControl.empty()) {
        locomotivePlayer->setActive(true);
        confetti1->setActive(true);
        confetti2->setActive(true);
    }
    showCount();
}

// With 8 tiles and 2 wrong, the text shows 6 and the bar fills to 0.75.
void RailManager::showCount() {
    showGlow();
    const int n = static_cast<int>(Railies.size());
    const int w = static_cast<int>(RailiesControl.size());
    startText->text = std::to_string(n - w);
    // With no tile at all the bar stays empty (1 ÷ 0 would fill it with nonsense).
    uiFillImage->setFillAmount(n == 0 ? 0.0f : (1.0f / static_cast<float>(n)) * static_cast<float>(n - w));
}

void RoadRotation::describe(ClassBuilder<RoadRotation>& b) {
    b.name("RoadRotation")
        .field("rotetitRoad", &RoadRotation::rotetitRoad)
        .range(-360, 360)
        .field("cauntRotetitStart", &RoadRotation::cauntRotetitStart)
        .field("cauntRotetit", &RoadRotation::cauntRotetit)
        .field("m_RailManager", &RoadRotation::m_RailManager)
        .field("glowPlate", &RoadRotation::glowPlate)
        // The puzzle is solved when every tile stands at exactly 0.
        .rule([](const RoadRotation& r) {
            if (r.rotetitRoad.empty()) return std::string("rotetitRoad is empty: the tile has no angle");
            return std::find(r.rotetitRoad.begin(), r.rotetitRoad.end(), 0) != r.rotetitRoad.end()
                       ? std::string()
                       : std::string("rotetitRoad has no angle 0: the tile can never stand straight");
        });
}

// Multiples of 360 do not count as a turn, so a tile with only {0, 360} is never chosen to start
// crooked.
bool RoadRotation::canTurn() const {
    return std::any_of(rotetitRoad.begin(), rotetitRoad.end(), [](int a) { return a % 360 != 0; });
}

// Sets the index along with the yaw, so the next press goes on from this angle.
void RoadRotation::startAt(int index) {
    cauntRotetit = index;
    cauntRotetitStart = at(rotetitRoad, index, "rotetitRoad");
    setYaw(cauntRotetitStart);
}

void RoadRotation::setGlow(bool on) {
    MeshRenderer* plate = glowPlate.get();
    // Every count calls this again. Without the check for an unchanged state, a second call would
    // save the glowing colour as the plate's own and start another routine.
    if (!plate || on == glowing_) return;
    glowing_ = on;
    if (on) {
        plateColor_ = plate->color;
        startRoutine(Glow());
    } else {
        // Ends every routine of this tile, not just Glow. The colour is then put back because the
        // routine leaves the plate at whatever blend it had reached.
        stopAllRoutines();
        plate->color = plateColor_;
    }
}

Routine RoadRotation::Glow() {
    // A soft warm glow, breathing about once a second and a half.
    for (;;) {
        if (MeshRenderer* plate = glowPlate.get()) {
            const float t = 0.5f + 0.5f * std::sin(static_cast<float>(gameTime()) * 4.2f);
            // t swings between 0 and 1, so k stays between 0.55 and 1 and the plate never falls
            // back to its own colour while glowing.
            const float k = 0.55f + 0.45f * t;
            const Color& c = plateColor_;
            // Blends from the saved colour, not the current one, or the plate would creep to the
            // warm tone and stay there. A red of 0.2 at k = 0.55 becomes 0.64; alpha is kept.
            plate->color = {c.r + (1.0f - c.r) * k, c.g + (0.93f - c.g) * k, c.b + (0.45f - c.b) * k, c.a};
        }
        co_await nextFrame();
    }
}

void RoadRotation::onFirstFrame() {
    m_RailManager.assignKeepingName(findObjectOfType<RailManager>());
    // Throws before RegisterRail, so a tile without angles never enters the counts.
    if (rotetitRoad.empty()) throw EngineError("rotetitRoad is empty: the tile has no angle and takes no part");
    const int r = random().range(0, static_cast<int>(rotetitRoad.size()));
    cauntRotetitStart = rotetitRoad[static_cast<std::size_t>(r)];
    setYaw(cauntRotetitStart);
    m_RailManager->RegisterRail(*this);
    cauntRotetit = r;
}

void RoadRotation::onPress(const PointerEvent&) {
    // The list is empty before the first count and once the puzzle is solved, so a solved tile
    // cannot be turned away again.
    if (m_RailManager->RailiesControl.empty()) return;
    playFx(engine(), FxTypes::BUTTONPRESS);
    const int last = static_cast<int>(rotetitRoad.size()) - 1;
    // Wraps after the last angle: three angles go 0, 1, 2, 0.
    cauntRotetit = cauntRotetit >= last ? 0 : cauntRotetit + 1;
    setYaw(at(rotetitRoad, cauntRotetit, "rotetitRoad"));
}

// Counting waits for the release, so the locomotive does not appear while the finger is still
// down.
void RoadRotation::onRelease(const PointerEvent&) {
    m_RailManager->RailiesControl.clear();
    m_RailManager->ControlRailies();
}

// Compares without tolerance, so it relies on the yaw 0 set by setYaw reading back as exactly 0.
bool RoadRotation::wrong() const { return transform().eulerAngles().y != 0.0f; }

void RoadRotation::setYaw(int degrees) {
    // A pure yaw in world space, whatever the tile's orientation was.
    transform().setRotation(math::fromEuler({0, static_cast<float>(degrees), 0}));
}

} // namespace ld::game
