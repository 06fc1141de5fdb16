/*
 * Fills the engine's type registry with the game's component classes, one add call per class, in a
 * single function without arguments or result. It keeps no state of its own: the effect stays in
 * the registry reached through Registry::get(). The includes and the list go together, because
 * each template argument has to name a declared class; a new class needs its header here and its
 * line in the function. The sample classes show what a listed class brings along: a static
 * describe() that gives a ClassBuilder its name and, where it has them, its fields, methods and
 * checks.
 */
#include "game/register.h"

#include "engine/core/registry.h"
#include "game/assembly/drag_drop.h"
#include "game/assembly/level_manager.h"
#include "game/assembly/next_level.h"
#include "game/assembly/world_drag.h"
#include "game/dispatch/dispatch_events.h"
#include "game/dispatch/dispatch_hint.h"
#include "game/dispatch/level_manager_g5.h"
#include "game/dispatch/tutorial.h"
#include "game/driving/garage.h"
#include "game/driving/level.h"
#include "game/driving/track.h"
#include "game/driving/traps.h"
#include "game/driving/truck.h"
#include "game/driving/wheel_car.h"
#include "game/props/dev_menu.h"
#include "game/props/effects.h"
#include "game/props/motion.h"
#include "game/props/rotators.h"
#include "game/props/touch_prop.h"
#include "game/rails/board_camera.h"
#include "game/rails/level_manager_g4.h"
#include "game/rails/rail_hint.h"
#include "game/rails/rail_puzzle.h"
#include "game/rails/routes.h"
#include "game/samples/course.h"
#include "game/samples/samples.h"
#include "game/samples/shooter.h"
#include "game/shell/fit_width.h"
#include "game/shell/gate.h"
#include "game/shell/grownups.h"
#include "game/shell/level_advance.h"
#include "game/shell/menus.h"
#include "game/shell/navigation.h"
#include "game/shell/sound.h"
#include "game/shell/texts.h"

namespace ld::game {

void registerGameTypes() {
    // Held by reference, so the calls below change the shared registry and not a local copy.
    Registry& r = Registry::get();
    r.add<GamePrefs>();
    r.add<Loading>();
    r.add<ButtonManager>();
    r.add<MoveMenu>();
    r.add<SoundManager>();
    r.add<SoundButton>();
    r.add<ButtonManagerMenu>();
    r.add<ButtonManagerMenu2>();
    r.add<NextLevelGame1>();
    r.add<NextLevelGame2>();
    r.add<RestartLevel>();
    r.add<DragDropUI>();
    r.add<DragDropUI2>();
    r.add<GameManagerGame1>();
    r.add<GameManagerGame2>();
    r.add<LevelManagerGame1>();
    r.add<LevelVariableGame1>();
    r.add<NextLevelGame3>();
    r.add<RestartLevelGame3>();
    r.add<ButtonManagerMenu3>();
    r.add<CarGeneratorGame3>();
    r.add<TileGeneratorGame3>();
    r.add<ObstacleRendering>();
    r.add<DeleteObstacles>();
    r.add<TrekObstrContakt>();
    r.add<TouchHoldAccelerate>();
    r.add<CarSelfRighting>();
    r.add<GameManagerGame3>();
    r.add<LevelProgressUIGame3>();
    r.add<SliderPoezd>();
    r.add<CameraControlGame3>();
    r.add<CameraFollow>();
    r.add<CoinContact>();
    r.add<EngineHum>();
    r.add<CameraController>();
    r.add<DestroyGO>();
    r.add<RotatorObject>();
    r.add<WNDRotator>();
    r.add<Rotator>();
    r.add<RotatorD>();
    r.add<RotatorF>();
    r.add<RotatorW>();
    r.add<WheelController>();
    r.add<MaterialMoverD>();
    r.add<DotLine_DemoScript>();
    r.add<Pendulum>();
    r.add<RandomAniStart>();
    r.add<ChestDemoD>();
    r.add<ChestDemoW>();
    r.add<SwtWagon>();
    r.add<TouchProp>();
    r.add<FitWidth>();
    r.add<DevMenu>();
    r.add<StuntTrap>();
    r.add<HoldButton>();
    r.add<SettingToggle>();
    r.add<ProgressReset>();
    r.add<SceneMusic>();
    r.add<PlayTimeGuard>();
    r.add<ParentGate>();
    r.add<GateRequest>();
    r.add<IdleReturn>();
    r.add<LocalText>();
    r.add<IdleHint>();
    r.add<WrongTileHint>();
    r.add<WaitingTrainHint>();
    r.add<Waypoints>();
    r.add<WaypointsG3>();
    r.add<WaypointsG5>();
    r.add<MoveParavozRails>();
    r.add<MoveParavozRailsG3>();
    r.add<MoveParavozRailsG5>();
    r.add<MoveVagon>();
    r.add<MoveVagonG3>();
    r.add<RailManager>();
    r.add<RoadRotation>();
    r.add<GameManagerGame4>();
    r.add<NextLevelGame4>();
    r.add<GlobalEventManagerG4>();
    r.add<FinishLevelG4>();
    r.add<GlobalEventManagerG5>();
    r.add<GameManagerGame5>();
    r.add<NextLevelGame5>();
    r.add<TutorialLevel>();
    r.add<BoardCamera>();
    r.add<PartBottom>();
    r.add<DragDrop>();
    r.add<WheelRotate>();
    r.add<CarScriptCgcs>();
    // Derives from WheelCar, which has no line of its own here; the describe() of this class lists
    // the inherited fields itself.
    r.add<CarScriptCgcsHummer>();
    r.add<CameraOrbit>();
    r.add<GameOverSimulation>();
    // Unqualified names are looked up in ld::game first, so general ones such as Test, Line and
    // Player mean the game's own classes.
    r.add<Test>();
    r.add<Test2>();
    // A plain Component and not a Behaviour: it has no callbacks, only two points, and is
    // registered so that they are described like other fields.
    r.add<Line>();
    // Bounce and KillZone act on a CourseCharacter, an engine class that this list leaves out.
    r.add<Bounce>();
    r.add<FallPlat>();
    r.add<KillZone>();
    r.add<DownhillGem>();
    r.add<LevelProgressUI>();
    r.add<Player>();
    r.add<AnimationController>();
    // Shooter::ShootBT requires this component on the projectile it clones.
    r.add<Bullet>();
    r.add<Mob>();
    r.add<Potal>();
    r.add<Shooter>();
}

} // namespace ld::game
