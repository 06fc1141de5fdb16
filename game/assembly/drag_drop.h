// Draggable vehicle parts of the assembly games: a part follows the finger, shows half
// transparent at its placed size while carried, and on release either snaps onto its outline
// (announcing it on the game's hub) or, with a soft "boing", slides back home at its home size.
#pragma once

#include "engine/core/behaviour.h"
#include "engine/core/hub.h"
#include "engine/ui/ui.h"
#include "game/shell/grownups.h"

namespace ld::game {

/// Half the side of the snap square around an outline, in canvas pixels (inclusive).
inline constexpr float kSnapTolerance = 100.5f;

/// Seconds a tapped part takes to glide onto its outline with easy placing on.
inline constexpr float kEasyGlideSeconds = 0.4f;

/// Seconds a part dropped away from its outline takes to slide back home.
inline constexpr float kSlideHomeSeconds = 0.3f;

/// What the two games' parts share; Self names the class and its hub (`Self::hub()`).
/// With the easy-placing setting on, a tap (press and release without a drag) on a part at
/// home glides it onto its outline in kEasyGlideSeconds, and then it is released there.
template <typename Self> class DragPart : public Behaviour, public HintSource {
public:
    ObjectRef partTop;            ///< the outline this part belongs on
    Vec3 offset{0, 0, 0};         ///< part position minus pointer position, taken at press
    Ref<CanvasGroup> canvasGroup; ///< found or added at creation
    float scalePartStart = 1;     ///< own local scale x at creation: the size at home
    float scalePartFinish = 1;    ///< the outline's local scale x at creation: carried and placed size
    Vec2 startPosition{0, 0};     ///< position at creation: home
    Ref<Image> imagePart;         ///< the part's image; stops taking hits once placed
    Ref<RectTransform> rectTransform;

    bool wantsPointer() const override { return true; }
    void onCreate() override;
    void onPress(const PointerEvent& e) override;
    void onDrag(const PointerEvent& e) override;
    void onRelease(const PointerEvent& e) override;
    void onFrame() override;
    /// From home to the outline while the part waits at home.
    bool hintPath(Vec2& from, Vec2& to) const override;

protected:
    static void describeFields(ClassBuilder<Self>& b);

private:
    void setUniformScale(float s) { transform().setLocalScale({s, s, 1}); }
    bool atHome() const;
    void release();
    void slideHome();
    bool placed_ = false;
    bool dragged_ = false;
    float glide_ = -1; ///< seconds into the easy-placing glide, -1 when not gliding
    float slide_ = -1; ///< seconds into the slide home after a wrong drop, -1 when not sliding
    Vec2 slideFrom_{0, 0};
    float slideScaleFrom_ = 1;
};

/// A Game 1 part; raises `OnPartSum` once when placed.
class DragDropUI : public DragPart<DragDropUI> {
public:
    static MulticastHub<> OnPartSum;
    static MulticastHub<>& hub() { return OnPartSum; }
    static void describe(ClassBuilder<DragDropUI>& b);
};

/// A Game 2 part; raises `OnPartSumG2` once when placed.
class DragDropUI2 : public DragPart<DragDropUI2> {
public:
    static MulticastHub<> OnPartSumG2;
    static MulticastHub<>& hub() { return OnPartSumG2; }
    static void describe(ClassBuilder<DragDropUI2>& b);
};

} // namespace ld::game
