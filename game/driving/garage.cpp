/*
 * Pages through display trucks in the garage and spawns the chosen one in the level. The two
 * scenes share nothing but the index in the progress store: the garage writes it just before
 * loading the level, and the spawner reads it at creation. Both pass it through truckIndex against
 * their own list.
 */
#include "game/driving/garage.h"

#include "engine/core/log.h"
#include "game/shell/sound.h"

namespace ld::game {

// The sign is tested first, because a negative number cast to size_t would become a huge one. With
// n = 3, stored 2 stays 2 and stored 3 gives 0; an empty list also gives 0, which is no valid
// entry there.
int truckIndex(int stored, std::size_t n) { return stored >= 0 && static_cast<std::size_t>(stored) < n ? stored : 0; }

void ButtonManagerMenu3::describe(ClassBuilder<ButtonManagerMenu3>& b) {
    b.name("ButtonManagerMenu3")
        .field("coinText", &ButtonManagerMenu3::coinText)
        .field("levelCaunt", &ButtonManagerMenu3::levelCaunt)
        .field("carName", &ButtonManagerMenu3::carName)
        .field("_buildPoint", &ButtonManagerMenu3::_buildPoint)
        .field("_levelMenuGame3", &ButtonManagerMenu3::_levelMenuGame3)
        .field("newObjLevel", &ButtonManagerMenu3::newObjLevel)
        .field("_currentLevelMenu", &ButtonManagerMenu3::_currentLevelMenu)
        .method("RightMenuArena", &ButtonManagerMenu3::RightMenuArena)
        .method("LeftMenuArena", &ButtonManagerMenu3::LeftMenuArena)
        .method("StartLevelGame3", &ButtonManagerMenu3::StartLevelGame3);
}

void ButtonManagerMenu3::onFirstFrame() {
    ProgressStore& p = prefs();
    // The driving level counts from 1, so zero or a negative number is raised to 1 before it is
    // shown.
    if (p.getInt(kTruckLevelKey) <= 0) p.setInt(kTruckLevelKey, 1);
    if (p.getInt(kCoinKey) == 0) p.setInt(kCoinKey, 0);
    if (p.getInt(kCurrentTruckKey) == 0) p.setInt(kCurrentTruckKey, 0);
    // A stored truck that is not in the carousel (a damaged store, a truck taken out) opens on
    // the first one, so the garage always shows a truck and the arrows always work.
    _currentLevelMenu = truckIndex(p.getInt(kCurrentTruckKey), _levelMenuGame3.size());
    coinText->text = std::to_string(p.getInt(kCoinKey));
    levelCaunt->text = std::to_string(p.getInt(kTruckLevelKey));
    CreateCars();
}

// Builds the truck at _currentLevelMenu but does not remove the one on show; the arrow methods
// destroy that first.
void ButtonManagerMenu3::CreateCars() {
    const auto& tmpl = at(_levelMenuGame3, _currentLevelMenu, "_levelMenuGame3");
    if (!tmpl) throw EngineError("_levelMenuGame3 entry " + std::to_string(_currentLevelMenu) + " is empty");
    Object& stand = *_buildPoint;
    Object& shown = clone(*tmpl->root(), stand.transform().position() + Vec3(0, 1, 0), Quat(1, 0, 0, 0), &stand);
    // The clone takes its template's name, since carName shows that to the player.
    shown.setName(tmpl->root()->name());
    newObjLevel.assignKeepingName(&shown);
    carName->text = shown.name();
}

void ButtonManagerMenu3::RightMenuArena() {
    if (Object* o = newObjLevel.get()) destroy(*o);
    const int n = static_cast<int>(_levelMenuGame3.size());
    // With three trucks, index 2 becomes 3, equals n and wraps to 0.
    if (_currentLevelMenu < n) ++_currentLevelMenu;
    if (_currentLevelMenu == n) _currentLevelMenu = 0;
    log::debug(_currentLevelMenu);
    CreateCars();
    playFx(engine(), FxTypes::BUTTONPRESS);
}

void ButtonManagerMenu3::LeftMenuArena() {
    if (Object* o = newObjLevel.get()) destroy(*o);
    const int n = static_cast<int>(_levelMenuGame3.size());
    // At the first truck 0 becomes -1 and is put back to 0, so the same truck is destroyed and
    // cloned anew.
    if (_currentLevelMenu < n) --_currentLevelMenu;
    if (_currentLevelMenu < 0) _currentLevelMenu = 0;
    log::debug(_currentLevelMenu);
    CreateCars();
    playFx(engine(), FxTypes::BUTTONPRESS);
}

void ButtonManagerMenu3::StartLevelGame3() {
    playFx(engine(), FxTypes::BUTTONPRESS);
    // Must be stored before the scene loads, as the spawner reads it there.
    prefs().setInt(kCurrentTruckKey, _currentLevelMenu);
    loadScene("Game3Level");
}

// ---- CarGeneratorGame3 -------------------------------------------------------------------------

void CarGeneratorGame3::describe(ClassBuilder<CarGeneratorGame3>& b) {
    b.name("CarGeneratorGame3")
        .field("_buildPoint", &CarGeneratorGame3::_buildPoint)
        .field("_levelCar", &CarGeneratorGame3::_levelCar)
        .method("BildCar", &CarGeneratorGame3::BildCar);
}

void CarGeneratorGame3::BildCar() {
    // Checked again because _levelCar is a separate list and may be shorter than the garage's.
    const int i = truckIndex(prefs().getInt(kCurrentTruckKey), _levelCar.size());
    const auto& tmpl = at(_levelCar, i, "_levelCar");
    if (!tmpl) throw EngineError("_levelCar entry " + std::to_string(i) + " is empty");
    Object& point = *_buildPoint;
    clone(*tmpl->root(), point.transform().position(), Quat(1, 0, 0, 0), &point);
}

} // namespace ld::game
