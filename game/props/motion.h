// Ambient motion for decorative objects: a pendulum, scrolling textures, a chest that opens
// and closes on a loop, a looping clip started at a random point, a wagon pulled after a target.
#pragma once

#include "engine/anim/animator.h"
#include "engine/core/behaviour.h"
#include "engine/core/routine.h"
#include "engine/render/mesh.h"

namespace ld::game {

/// Swings about its own z: angle = limit x sin(T + random x speed) degrees, T the running time.
/// The period is always 2 pi seconds; speed only scales the random phase.
class Pendulum : public Behaviour {
public:
    float speed = 1.5f;
    float limit = 75;
    bool randomStart = false;
    float random = 0; ///< the phase drawn at creation from [0, 1] when randomStart is set
    static void describe(ClassBuilder<Pendulum>& b);
    /// The swing's angle at running time t.
    float angleAt(double t) const;
    void onCreate() override;
    void onFrame() override;
};

/// Scrolls the main texture of its own renderer: offset (0, T x scrollSpeed), T the running time.
class MaterialMoverD : public Behaviour {
public:
    float scrollSpeed = 0.5f;
    Ref<MeshRenderer> rend; ///< replaced at first frame by the object's own renderer
    static void describe(ClassBuilder<MaterialMoverD>& b);
    void onFirstFrame() override;
    void onFrame() override;
};

/// Scrolls the main texture of a line along x by speed a second, from the offset it had at
/// creation. Does nothing without lineRenderer.
class DotLine_DemoScript : public Behaviour {
public:
    Ref<MeshRenderer> lineRenderer;
    float speed = 1;
    Vec2 mainTextureOffset{0, 0};
    static void describe(ClassBuilder<DotLine_DemoScript>& b);
    void Init();
    void UpdateMainTextureOffset();
    void onCreate() override { Init(); }
    void onFrame() override { UpdateMainTextureOffset(); }
};

/// Starts the looping state clipString of its object's state machine at a random point of
/// its clip, so that copies do not move in step.
class RandomAniStart : public Behaviour {
public:
    float frameLangth = 0;           ///< the matching clip's length, seconds
    Ref<AnimationStateMachine> anim; ///< the object's own state machine, found at first frame
    std::string clipString;          ///< the clip's name, which is also its state's
    static void describe(ClassBuilder<RandomAniStart>& b);
    void onFirstFrame() override;
};

/// Opens and closes a chest for as long as it lives: the trigger "open" at 0, 4, 8 s, "close"
/// at 2, 6, 10 s (ChestDemoD and ChestDemoW).
template <typename Self> class ChestLoop : public Behaviour {
public:
    Ref<AnimationStateMachine> chestAnim; ///< replaced at creation by the object's own
    static void describeFields(ClassBuilder<Self>& b) {
        b.template field<Ref<AnimationStateMachine>>("chestAnim", &ChestLoop::chestAnim);
    }
    void onCreate() override {
        chestAnim.assignKeepingName(object().template getComponent<AnimationStateMachine>());
        startRoutine(OpenCloseChest());
    }

private:
    // One routine, round after round: open, two seconds, close, two seconds.
    Routine OpenCloseChest() {
        for (;;) {
            chestAnim->setTrigger("open");
            co_await waitSeconds(2);
            chestAnim->setTrigger("close");
            co_await waitSeconds(2);
        }
    }
};

class ChestDemoD : public ChestLoop<ChestDemoD> {
public:
    static void describe(ClassBuilder<ChestDemoD>& b);
};

class ChestDemoW : public ChestLoop<ChestDemoW> {
public:
    static void describe(ClassBuilder<ChestDemoW>& b);
};

/// A wagon pulled along the world x axis after TargetConnection, closing Speed x step of the
/// gap each physics step, and turned to face the target.
class SwtWagon : public Behaviour {
public:
    ObjectRef TargetConnection;
    float Offset = 0; ///< kept for the scenes; not used
    float Speed = 10;
    static void describe(ClassBuilder<SwtWagon>& b);
    void onFirstFrame() override {}
    void onPhysicsStep() override;
};

} // namespace ld::game
