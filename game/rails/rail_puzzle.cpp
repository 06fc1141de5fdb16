#include "game/rails/rail_puzzle.h"

#include <algorithm>

#include "engine/core/error.h"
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
        .method("RegisterStartControl", &RailManager::RegisterStartControl)
        .method("ControlRailies", &RailManager::ControlRailies);
}

void RailManager::onCreate() {
    Railies.clear();
    RailiesControl.clear();
}

void RailManager::onFirstFrame() {
    Object* start = findWithTag("Start");
    if (!start) throw EngineError("the scene has no active object tagged \"Start\" (the locomotive)");
    locomotivePlayer.assignKeepingName(start);
    locomotivePlayer->setActive(false);
    invoke("RegisterStartControl", 0.2);
}

void RailManager::RegisterRail(RoadRotation& rail) { Railies.emplace_back(&rail); }

void RailManager::UnregisterRail(RoadRotation& railKilled) {
    auto it = std::find_if(Railies.begin(), Railies.end(),
                           [&](const Ref<RoadRotation>& r) { return r.get() == &railKilled; });
    if (it != Railies.end()) Railies.erase(it);
}

void RailManager::collectWrong() {
    for (const Ref<RoadRotation>& r : Railies)
        if (r.get() && r->wrong()) RailiesControl.push_back(r);
}

void RailManager::RegisterStartControl() {
    collectWrong(); // on top of what the list holds, as the first count always has
    endText->text = std::to_string(Railies.size());
    showCount();
}

void RailManager::ControlRailies() {
    collectWrong();
    if (RailiesControl.empty()) {
        locomotivePlayer->setActive(true);
        confetti1->setActive(true);
        confetti2->setActive(true);
    }
    showCount();
}

void RailManager::showCount() {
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
        // The puzzle is solved when every tile stands at exactly 0.
        .rule([](const RoadRotation& r) {
            if (r.rotetitRoad.empty()) return std::string("rotetitRoad is empty: the tile has no angle");
            return std::find(r.rotetitRoad.begin(), r.rotetitRoad.end(), 0) != r.rotetitRoad.end()
                       ? std::string()
                       : std::string("rotetitRoad has no angle 0: the tile can never stand straight");
        });
}

void RoadRotation::onFirstFrame() {
    m_RailManager.assignKeepingName(findObjectOfType<RailManager>());
    if (rotetitRoad.empty()) throw EngineError("rotetitRoad is empty: the tile has no angle and takes no part");
    const int r = random().range(0, static_cast<int>(rotetitRoad.size()));
    cauntRotetitStart = rotetitRoad[static_cast<std::size_t>(r)];
    setYaw(cauntRotetitStart);
    m_RailManager->RegisterRail(*this);
    cauntRotetit = r;
}

void RoadRotation::onPress(const PointerEvent&) {
    if (m_RailManager->RailiesControl.empty()) return;
    playFx(engine(), FxTypes::BUTTONPRESS);
    const int last = static_cast<int>(rotetitRoad.size()) - 1;
    cauntRotetit = cauntRotetit >= last ? 0 : cauntRotetit + 1;
    setYaw(at(rotetitRoad, cauntRotetit, "rotetitRoad"));
}

void RoadRotation::onRelease(const PointerEvent&) {
    m_RailManager->RailiesControl.clear();
    m_RailManager->ControlRailies();
}

bool RoadRotation::wrong() const { return transform().eulerAngles().y != 0.0f; }

void RoadRotation::setYaw(int degrees) {
    // A pure yaw in world space, whatever the tile's orientation was.
    transform().setRotation(math::fromEuler({0, static_cast<float>(degrees), 0}));
}

} // namespace ld::game
