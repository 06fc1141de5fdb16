// The hold-to-drive truck: pushed along its heading while the screen is held, kept on the
// track's centre line with roll removed, put back onto solid ground when it falls or turns
// around, and the three things that happen on the track told through class-wide hubs.
#pragma once

#include <memory>

#include "engine/assets/assets.h"
#include "engine/core/behaviour.h"
#include "engine/core/hub.h"
#include "engine/physics/physics.h"
#include "game/shell/grownups.h"

namespace ld::game {

/// On the truck (tag "Player"; its first child is "FlipDetector").
class TouchHoldAccelerate : public Behaviour, public HintProgress {
public:
    bool move = false;                            ///< driven this frame: held, or within tapDriveSeconds of a press
    bool isGrounded = false;                      ///< a hold pushes forward (true) or pitches (false)
    Ref<Rigidbody> rb;                            ///< the truck's own body, found at first frame
    ObjectRef flipDecetor;                        ///< the first child when it is named "FlipDetector"
    Vec3 startPos{0, 0, 0};                       ///< position at first frame
    Vec3 endPos{0, 0, 0};                         ///< position at the last drop below deadHeight
    float deadHeight = 0;                         ///< falling below this y respawns the truck
    float speed = 20;                             ///< forward push strength
    float rotationSpeed = 2;                      ///< pitch torque strength while not grounded
    RaycastHit hit;                               ///< the hit of the last respawn ray
    static constexpr float maxDist = 100;         ///< length of each respawn ray (fixed)
    std::shared_ptr<Template> _destroyCoinEffect; ///< shown where a coin is collected
    /// A press drives for at least this long, so a short tap moves the truck too (0: a press
    /// drives only while held). Holding drives exactly as before.
    float tapDriveSeconds = 0;
    /// A truck in the water of a restart zone that is driven this long without getting on
    /// (stuck between the banks) is put back as after a fall (0: never).
    float stuckRescueSeconds = 0;

    /// The truck hit the finish box.
    static MulticastHub<> OnGameOver;
    /// The truck entered a restart zone.
    static MulticastHub<> OnGameRestart;
    /// The truck collected a coin.
    static MulticastHub<> OnCoin;

    static void describe(ClassBuilder<TouchHoldAccelerate>& b);
    void onFirstFrame() override;
    void onFrame() override;
    void onPhysicsStep() override;
    void onCollisionEnter(const Contact& c) override;
    void onTriggerEnter(const Contact& c) override;
    /// Centre line and turn-around check (every frame; the yaw is logged when it turns round).
    void CarControl();
    /// Puts the truck back on the first ground found by ten rays down left of endPos at the
    /// start z; the argument is ignored. Trap pieces never count as ground. Once the truck has
    /// finished it stays at the finish.
    void ReGeneration(Object* _gameobject = nullptr);
    /// How far along the track the truck has ever got from its start (idle hint).
    float hintProgress() const override { return furthest_; }
    /// The truck has reached the finish box (it stands there for the rest of the level).
    bool finished() const { return rb && rb->isKinematic; }

private:
    float driveLeft_ = 0;
    float furthest_ = 0;
    bool inWater_ = false; ///< entered a restart zone since the last respawn
    float stuckZ_ = 0;     ///< z when the truck last got on while in the water
    float stuckFor_ = 0;   ///< seconds driven in the water without getting on
    /// In the water and driven without getting on for stuckRescueSeconds: respawn.
    void rescueWhenStuck();
    bool turnedRound_ = false; ///< the last yaw check found the truck turned round
    friend void keepOnTrack(Transform& t, TouchHoldAccelerate& tha);
};

/// Companion on the truck: the centre-line and turn-around checks once more every frame.
class CarSelfRighting : public Behaviour {
public:
    Ref<TouchHoldAccelerate> tha; ///< on the same object, found at first frame

    static void describe(ClassBuilder<CarSelfRighting>& b);
    void onFirstFrame() override;
    void onFrame() override;
};

/// The centre-line and turn-around steps both behaviours run: x other than 0 is put back to 0
/// with roll removed (heading and pitch kept); a yaw over 160 degrees respawns through tha.
void keepOnTrack(Transform& t, TouchHoldAccelerate& tha);

/// True when an object is a trap piece (never respawn ground).
bool isTrapPiece(const Object& o);

} // namespace ld::game
