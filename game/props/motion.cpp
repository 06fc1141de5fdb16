/*
 * Moves decorative objects: swings, texture scrolling, clips started at random points and a wagon
 * trailing its target. The pendulum and one scroller compute their state directly from the running
 * time, while the line scroller adds up frame times and the wagon closes part of its gap at each
 * physics step.
 */
#include "game/props/motion.h"

#include <algorithm>
#include <cmath>

#include "engine/core/log.h"

namespace ld::game {

void Pendulum::describe(ClassBuilder<Pendulum>& b) {
    b.name("Pendulum")
        .field("speed", &Pendulum::speed)
        .field("limit", &Pendulum::limit)
        .field("randomStart", &Pendulum::randomStart)
        .field("random", &Pendulum::random);
}

// The phase is random · speed in radians: 0.5 at speed 1.5 gives 0.75, so a limit of 75 starts
// near 51 degrees. The sine is taken in double, so a long running time keeps its precision.
float Pendulum::angleAt(double t) const { return limit * static_cast<float>(std::sin(t + random * speed)); }

void Pendulum::onCreate() {
    if (randomStart) random = engine().random().range(0.0f, 1.0f);
}

void Pendulum::onFrame() { transform().setLocalEulerAngles({0, 0, angleAt(gameTime())}); }

void MaterialMoverD::describe(ClassBuilder<MaterialMoverD>& b) {
    b.name("MaterialMoverD").field("scrollSpeed", &MaterialMoverD::scrollSpeed).field("rend", &MaterialMoverD::rend);
}

void MaterialMoverD::onFirstFrame() { rend.assignKeepingName(object().getComponent<MeshRenderer>()); }

void MaterialMoverD::onFrame() {
    rend->sharedMaterial().setTextureOffset("_MainTex", {0, static_cast<float>(gameTime()) * scrollSpeed});
}

void DotLine_DemoScript::describe(ClassBuilder<DotLine_DemoScript>& b) {
    b.name("DotLine_DemoScript")
        .field("lineRenderer", &DotLine_DemoScript::lineRenderer)
        .field("speed", &DotLine_DemoScript::speed)
        .field("mainTextureOffset", &DotLine_DemoScript::mainTextureOffset)
        .method("Init", &DotLine_DemoScript::Init)
        .method("UpdateMainTextureOffset", &DotLine_DemoScript::UpdateMainTextureOffset);
}

void DotLine_DemoScript::Init() {
    // Starting from the material's own offset avoids a jump on the first scrolled frame; it
    // replaces any value loaded into the field.
    if (lineRenderer) mainTextureOffset = lineRenderer->sharedMaterial().mainTextureOffset();
}

void DotLine_DemoScript::UpdateMainTextureOffset() {
    if (!lineRenderer) return;
    mainTextureOffset.x += deltaTime() * speed;
    lineRenderer->sharedMaterial().setMainTextureOffset(mainTextureOffset);
}

void RandomAniStart::describe(ClassBuilder<RandomAniStart>& b) {
    b.name("RandomAniStart")
        .field("frameLangth", &RandomAniStart::frameLangth)
        .field("anim", &RandomAniStart::anim)
        .field("clipString", &RandomAniStart::clipString);
}

void RandomAniStart::onFirstFrame() {
    anim.assignKeepingName(object().getComponent<AnimationStateMachine>());
    bool matched = false;
    for (const AnimationClip& clip : anim->clips()) {
        // An empty clipString matches nothing and ends in the log line below.
        if (clipString.empty() || clip.name != clipString) continue;
        matched = true;
        frameLangth = clip.length;
        const float r = random().range(0.0f, frameLangth);
        // Play receives the start as a share of the clip: r = 0.5 s in a 2 s clip becomes 0.25.
        anim->play(clipString, 0, r * (1 / frameLangth));
    }
    if (!matched) log::info("There is no clip name or no matching clips : ", object().name());
}

void ChestDemoD::describe(ClassBuilder<ChestDemoD>& b) {
    b.name("ChestDemoD");
    describeFields(b);
}

void ChestDemoW::describe(ClassBuilder<ChestDemoW>& b) {
    b.name("ChestDemoW");
    describeFields(b);
}

void SwtWagon::describe(ClassBuilder<SwtWagon>& b) {
    b.name("SwtWagon")
        .field("TargetConnection", &SwtWagon::TargetConnection)
        .field("Offset", &SwtWagon::Offset)
        .field("Speed", &SwtWagon::Speed);
}

void SwtWagon::onPhysicsStep() {
    const Vec3 p = transform().position();
    const Vec3 q = TargetConnection->transform().position();
    // Keeps the wagon's own y and z, so only x follows the target.
    const Vec3 goal{q.x, p.y, p.z};
    // Speed 10 with a 0.02 s step closes 0.2 of the gap, so 5 units shrink to 4. The clamp stops a
    // large product from carrying the wagon past the target.
    const float f = std::clamp(Speed * fixedDeltaTime(), 0.0f, 1.0f);
    const Vec3 moved = p + (goal - p) * f;
    transform().setPosition(moved);
    // On the target itself there is no direction to face: keep the rotation it has.
    if (glm::length(q - moved) > 1e-6f) transform().setRotation(math::lookRotation(q - moved, math::kUp));
}

} // namespace ld::game
