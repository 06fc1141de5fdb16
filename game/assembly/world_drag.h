// Pieces that live in the world rather than on the canvas: a flat piece dragged onto its
// outline under an orthographic camera, a 3D object dropped onto a tagged target, and a wheel
// that turns between two limits while the screen is held.
#pragma once

#include <string>

#include "engine/core/behaviour.h"
#include "engine/physics/collider2d.h"
#include "engine/physics/physics.h"

namespace ld::game {

/// Half the side of the snap square around a world outline, in world units (inclusive).
inline constexpr float kWorldSnapTolerance = 1.5f;

/// A flat piece with a 2D box collider, seen through an orthographic main camera: carried at 1.7
/// times its size, snaps onto partTop within 1.5 units in x and y and is fixed there for good,
/// else goes home at its home size. Raises nothing; nothing counts it.
class PartBottom : public Behaviour {
public:
    ObjectRef partTop;                        ///< the outline
    float scalePart = 1;                      ///< own local scale x at first frame: the size at home
    static constexpr float scaleLevel = 1.7f; ///< the size while carried (not a scene field)
    Ref<BoxCollider2D> colliderPart;          ///< the piece's own 2D collider, found at first frame
    Vec2 mousePos{0, 0};                      ///< pointer world point (x, y) at the last drag
    Vec2 startPosition{0, 0};                 ///< position (x, y) at first frame: home
    float deltaX = 0, deltaY = 0;             ///< pointer world point minus the piece, taken at press
    bool mouseButtonReleased = false;         ///< placed for good

    static void describe(ClassBuilder<PartBottom>& b);
    bool wantsPointer() const override { return true; }
    void onFirstFrame() override;
    void onPress(const PointerEvent& e) override;
    void onDrag(const PointerEvent& e) override;
    void onRelease(const PointerEvent& e) override;
};

/// A 3D object dragged at its own depth in front of the main camera; on release it jumps onto
/// the object under the finger when that object's tag is destinationTag, else stays put.
class DragDrop : public Behaviour {
public:
    Vec3 offset{0, 0, 0}; ///< own position minus the pointer world point, at press
    std::string destinationTag = "DropArea";

    static void describe(ClassBuilder<DragDrop>& b);
    bool wantsPointer() const override { return true; }
    void onPress(const PointerEvent& e) override;
    void onDrag(const PointerEvent& e) override;
    void onRelease(const PointerEvent& e) override;

private:
    /// The pointer's screen point at the depth of this object, back in the world.
    Vec3 pointerWorldPoint(Vec2 screen) const;
    Collider& ownCollider() const;
};

/// Turns target about one of its own axes by speed degrees a second while the screen is held,
/// between minValue and maxValue.
class WheelRotate : public Behaviour {
public:
    enum class RotAxis { XAxis = 0, YAxis = 1, ZAxis = 2 };
    friend constexpr RotAxis enumLast(RotAxis) { return RotAxis::ZAxis; }
    float speed = 0;
    float minValue = 0, maxValue = 0;
    Vec3 myRotation{0, 0, 0}; ///< target's local Euler degrees, from first frame on
    ObjectRef target;
    RotAxis myRotAxis = RotAxis::XAxis;

    static void describe(ClassBuilder<WheelRotate>& b);
    void onFirstFrame() override;
    void onFrame() override;
};

/// The pointer's screen point (x, y in logical pixels, z the depth) in the world through the
/// main camera; no main camera throws EngineError.
Vec3 screenToWorldThroughMain(const Engine& e, const Vec3& screen);

} // namespace ld::game
