// Track traps: moving hazards of a driving level. One behaviour covers every kind; its
// `trapType` picks the motion. A trap sleeps until something leaves its trigger zone or stops
// touching it, then runs its kind's motion every frame. A `doNotTouch` trap sends the truck back
// to solid ground when the truck stops touching it; the falling kinds use the truck's dead
// height as the level below which they are removed (Fall) or frozen (Domino).
#pragma once

#include <string>

#include <nlohmann/json_fwd.hpp>

#include "engine/anim/curve.h"
#include "engine/core/behaviour.h"
#include "game/driving/truck.h"

namespace ld::game {

/// Trap kinds, stored in files as their int value.
enum class TrapType : int {
    None = 0,      ///< no motion
    Switch = 1,    ///< turns once to its target angle and stops
    Fall = 2,      ///< drops along a curve, removed below the truck's dead height
    Fan = 3,       ///< spins about its own z without end
    Revolving = 4, ///< turns one way from target to target, pausing at each
    Domino = 5,    ///< released to physics on contact, frozen below the truck's dead height
    Swing = 6,     ///< swings between two angles, pausing at each end
    Slide = 7,     ///< slides between two positions, pausing at each end
};
inline constexpr int kTrapTypeCount = 8;
constexpr TrapType enumLast(TrapType) { return TrapType::Slide; }
/// The name of a kind ("Fan"), or "unknown".
const char* trapTypeName(TrapType t);

/// On a trap piece.
class StuntTrap : public Behaviour {
public:
    ObjectRef carPlayer;          ///< the truck (tag "Player"), found at first frame
    Ref<TouchHoldAccelerate> tha; ///< the truck's behaviour, found at first frame
    Ref<StuntTrap> myTrap;        ///< the StuntTrap on this object (its trapType decides the motion)
    bool trapActivation = false;  ///< the motion runs while set
    bool doNotTouch = false;      ///< the truck is respawned when it stops touching this trap
    TrapType trapType = TrapType::None;
    float speed = 1;              ///< degrees a second (Fan, Revolving) or blend rate a second (Switch, Swing, Slide)
    float angle = 0;              ///< degrees about the own z between the two end rotations
    Quat originAngle{1, 0, 0, 0}; ///< rotation at first frame
    Quat targetAngle{1, 0, 0, 0}; ///< rotation the trap is heading for
    float interval = 1;           ///< seconds of pause at each end (Revolving, Swing, Slide)
    float intervalTimer = 0;      ///< seconds spent at the current end
    AnimationCurve curve;         ///< drop per frame of a Fall trap over normalised time
    float curvePlayTime = 1;      ///< seconds over which the curve runs
    float curvePlayTimer = 0;     ///< seconds since the fall began
    Vec3 slideOffset{0, 0, 0};    ///< far end of a Slide relative to its start
    Vec3 originPos{0, 0, 0};      ///< position at first frame
    Vec3 targetPos{0, 0, 0};      ///< position a Slide is heading for

    static void describe(ClassBuilder<StuntTrap>& b);
    void onFirstFrame() override;
    void onFrame() override;
    void onCollisionExit(const Contact& c) override;
    void onTriggerExit(const Contact& c) override;

    /// One frame of each kind's motion.
    void SwitchTrap();
    void FallTrap();
    void FanTrap();
    void RevolvingTrap();
    void DominoTrap();
    void SwingTrap();
    void SlideTrap();

private:
    /// The kind last logged as unrecognised (logged once per kind, not every frame).
    int unrecognized_ = 0;
    /// The next end of a turning trap: the far rotation when at the origin, else the origin.
    void flipTargetAngle();
};

/// Rotations are the same when their dot product (either sign) exceeds 0.999999.
bool sameRotation(const Quat& a, const Quat& b);
/// Degrees between two rotations, in double precision; 0 within the sameness margin.
double degreesBetween(const Quat& a, const Quat& b);

} // namespace ld::game

/// A trap kind in a file is its int value; a value outside the kinds is refused at load.
template <> struct ld::FieldTraits<ld::game::TrapType> {
    static constexpr const char* name = "trap kind (0 to 7)";
    static void load(game::TrapType& v, const nlohmann::json& j, LoadContext& c);
    static void copy(const game::TrapType& s, game::TrapType& d, const CloneMap&) { d = s; }
    static std::string text(const game::TrapType& v) { return std::to_string(static_cast<int>(v)); }
    static Object* follow(const game::TrapType&, int) { return nullptr; }
    static void nameRefs(game::TrapType&, const char*) {}
};
