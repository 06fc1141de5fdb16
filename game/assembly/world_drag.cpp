/*
 * Moves and turns world objects with the pointer, in three independent behaviours. One drags a
 * piece and on release either fixes it on its outline or sends it home; one drags an object at its
 * own depth and drops it onto whatever tagged object a ray finds; one turns a target while the
 * pointer is held. The two dragging behaviours convert pointer positions through the main camera
 * and record the grab distance at press, which the following drag calls rely on.
 */
#include "game/assembly/world_drag.h"

#include <cmath>
#include <limits>
#include <utility>

#include "engine/render/camera.h"
#include "game/shell/sound.h"

namespace ld::game {

namespace {

// Looked up afresh on each call rather than stored, so a change of main camera takes effect at the
// next pointer event.
Camera& mainCamera(const Engine& e) {
    Camera* c = Camera::mainOf(e);
    if (!c) throw EngineError("no main camera in the scene");
    return *c;
}

} // namespace

Vec3 screenToWorldThroughMain(const Engine& e, const Vec3& screen) { return mainCamera(e).screenToWorldPoint(screen); }

// ---- PartBottom ---------------------------------------------------------------------------------

void PartBottom::describe(ClassBuilder<PartBottom>& b) {
    b.name("PartBottom")
        .field("partTop", &PartBottom::partTop)
        .field("scalePart", &PartBottom::scalePart)
        .field("colliderPart", &PartBottom::colliderPart)
        .field("mousePos", &PartBottom::mousePos)
        .field("startPosition", &PartBottom::startPosition)
        .field("deltaX", &PartBottom::deltaX)
        .field("deltaY", &PartBottom::deltaY)
        .field("mouseButtonReleased", &PartBottom::mouseButtonReleased);
}

// Home position and home size are whatever the piece has at its first frame. Only the x scale is
// kept, and going home writes it to both x and y.
void PartBottom::onFirstFrame() {
    const Vec3 p = transform().position();
    startPosition = {p.x, p.y};
    mouseButtonReleased = false;
    colliderPart.assignKeepingName(object().getComponent<Collider>());
    scalePart = transform().localScale().x;
}

void PartBottom::onPress(const PointerEvent& e) {
    if (mouseButtonReleased) return;
    const Vec3 w = screenToWorldThroughMain(engine(), Vec3(e.position, 0));
    const Vec3 p = transform().position();
    // Remembers where the piece was gripped, so it does not jump to the pointer. Pressed at world
    // (5, 3) with the piece at (4, 1), the deltas are 1 and 2; dragging to (8, 6) then puts the
    // piece at (7, 4).
    deltaX = w.x - p.x;
    deltaY = w.y - p.y;
}

void PartBottom::onDrag(const PointerEvent& e) {
    if (mouseButtonReleased) return;
    const Vec3 w = screenToWorldThroughMain(engine(), Vec3(e.position, 0));
    mousePos = {w.x, w.y};
    transform().setPosition({mousePos.x - deltaX, mousePos.y - deltaY, 0});
    transform().setLocalScale({scaleLevel, scaleLevel, 1});
}

void PartBottom::onRelease(const PointerEvent&) {
    const Vec3 here = transform().position();
    const Vec3 outline = partTop->transform().position(); // an empty outline stops here: the piece stays put
    if (std::abs(here.x - outline.x) <= kWorldSnapTolerance && std::abs(here.y - outline.y) <= kWorldSnapTolerance &&
        !mouseButtonReleased) {
        transform().setPosition({outline.x, outline.y, 0});
        // From here on onPress and onDrag return at once, so the piece cannot be carried off its
        // outline again.
        mouseButtonReleased = true;
        colliderPart->setEnabled(false); // placed for good: the piece no longer takes the pointer
        playFx(engine(), FxTypes::PLACEPART);
        return; // a placed piece keeps its carried size
    }
    // Going home is immediate, with no slide, and also follows a press without a drag when the
    // piece lies away from its outline.
    transform().setPosition({startPosition.x, startPosition.y, 0});
    transform().setLocalScale({scalePart, scalePart, 1});
}

// ---- DragDrop -----------------------------------------------------------------------------------

void DragDrop::describe(ClassBuilder<DragDrop>& b) {
    b.name("DragDrop").field("offset", &DragDrop::offset).field("destinationTag", &DragDrop::destinationTag);
}

// A screen point has no depth of its own, so the object's present depth from the camera is
// borrowed. The result lies at that depth, and dragging moves the object across the view rather
// than towards or away from the camera.
Vec3 DragDrop::pointerWorldPoint(Vec2 screen) const {
    Camera& cam = mainCamera(engine());
    const float depth = cam.worldToScreenPoint(transform().position()).z;
    return cam.screenToWorldPoint({screen.x, screen.y, depth});
}

Collider& DragDrop::ownCollider() const {
    Collider* c = object().getComponent<Collider>();
    if (!c) throw EngineError("'" + object().name() + "' has no collider");
    return *c;
}

void DragDrop::onPress(const PointerEvent& e) {
    // Measured with the same conversion onDrag uses, so a drag event at the press position leaves
    // the object where it is.
    offset = transform().position() - pointerWorldPoint(e.position);
    ownCollider().setEnabled(false); // so that the drop ray passes through the object
}

void DragDrop::onDrag(const PointerEvent& e) { transform().setPosition(pointerWorldPoint(e.position) + offset); }

void DragDrop::onRelease(const PointerEvent& e) {
    const Vec3 point = pointerWorldPoint(e.position);
    const Vec3 from = mainCamera(engine()).transform().position();
    Collider& own = ownCollider();
    if (auto* world = engine().findModule<PhysicsWorld>()) {
        // The ray starts at the camera and runs through the pointer's world point with no length
        // limit, so a destination lying behind the dragged object can still be hit.
        const auto hit = world->raycast(from, point - from, std::numeric_limits<float>::infinity());
        // Just the one hit returned is examined. Without a hit, with another tag or without a
        // physics world, the object stays where it was dropped.
        if (hit && hit->object && hit->object->tag() == destinationTag)
            transform().setPosition(hit->object->transform().position());
    }
    // Switched back on only after the ray has been cast; any earlier and the ray could strike the
    // dragged object itself.
    own.setEnabled(true);
}

// ---- WheelRotate --------------------------------------------------------------------------------

void WheelRotate::describe(ClassBuilder<WheelRotate>& b) {
    b.name("WheelRotate")
        .field("speed", &WheelRotate::speed)
        .field("minValue", &WheelRotate::minValue)
        .field("maxValue", &WheelRotate::maxValue)
        .field("myRotation", &WheelRotate::myRotation)
        .field("target", &WheelRotate::target)
        .field("myRotAxis", &WheelRotate::myRotAxis);
}

// The angles are read once and then accumulated in myRotation, so while the pointer is held, turns
// made to the target elsewhere are overwritten.
void WheelRotate::onFirstFrame() { myRotation = target->transform().localEulerAngles(); }

void WheelRotate::onFrame() {
    // Limits entered the wrong way round are put in order before the clamp uses them: 30 and -30
    // become -30 to 30.
    if (minValue > maxValue) std::swap(minValue, maxValue);
    if (!input().primaryHeld()) return;
    float* angle = nullptr;
    switch (myRotAxis) {
    case RotAxis::XAxis:
        angle = &myRotation.x;
        break;
    case RotAxis::YAxis:
        angle = &myRotation.y;
        break;
    case RotAxis::ZAxis:
        angle = &myRotation.z;
        break;
    }
    // Only the chosen axis is advanced and clamped. At speed 90 with a frame of 0.02 seconds, an
    // angle of 44 would reach 45.8 and is held at a maxValue of 45. With none of the three axes
    // selected, the angles are written back unchanged.
    if (angle) {
        *angle += speed * deltaTime();
        if (*angle < minValue)
            *angle = minValue;
        else if (*angle > maxValue)
            *angle = maxValue;
    }
    target->transform().setLocalEulerAngles(myRotation);
}

} // namespace ld::game
