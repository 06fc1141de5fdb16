#include "game/assembly/drag_drop.h"

#include <cmath>

#include "game/shell/sound.h"

namespace ld::game {

MulticastHub<> DragDropUI::OnPartSum("OnPartSum");
MulticastHub<> DragDropUI2::OnPartSumG2("OnPartSumG2");

template <typename Self> void DragPart<Self>::describeFields(ClassBuilder<Self>& b) {
    // Members of the shared base, described on each class (base-to-derived member pointers).
    b.template field<ObjectRef>("partTop", &DragPart::partTop)
        .template field<Vec3>("offset", &DragPart::offset)
        .template field<Ref<CanvasGroup>>("canvasGroup", &DragPart::canvasGroup)
        .template field<float>("scalePartStart", &DragPart::scalePartStart)
        .template field<float>("scalePartFinish", &DragPart::scalePartFinish)
        .template field<Vec2>("startPosition", &DragPart::startPosition)
        .template field<Ref<Image>>("imagePart", &DragPart::imagePart)
        .template field<Ref<RectTransform>>("rectTransform", &DragPart::rectTransform);
}

template <typename Self> void DragPart<Self>::onCreate() {
    CanvasGroup* group = object().template getComponent<CanvasGroup>();
    if (!group) group = &object().template addComponent<CanvasGroup>();
    canvasGroup.assignKeepingName(group);
    scalePartStart = transform().localScale().x;
    // An empty outline stops creation here (logged); such a part can never be placed.
    scalePartFinish = partTop->transform().localScale().x;
    imagePart.assignKeepingName(object().template getComponent<Image>());
    rectTransform.assignKeepingName(object().template getComponent<RectTransform>());
    const Vec3 p = transform().position();
    startPosition = {p.x, p.y};
}

template <typename Self> void DragPart<Self>::onPress(const PointerEvent& e) {
    if (glide_ >= 0) return; // on its way to the outline
    slide_ = -1;             // caught on its way home: carried from where it is
    dragged_ = false;
    offset = transform().position() - Vec3(e.position, 0);
    canvasGroup->alpha = 0.5f;
    canvasGroup->blocksRaycasts = false; // what lies under the carried part keeps the pointer
    playFx(engine(), FxTypes::PICKUP);   // last: without a sound service the part is still carried
}

template <typename Self> void DragPart<Self>::onDrag(const PointerEvent& e) {
    if (glide_ >= 0) return;
    dragged_ = true;
    transform().setPosition(Vec3(e.position, 0) + offset);
    setUniformScale(scalePartFinish);
}

template <typename Self> bool DragPart<Self>::atHome() const {
    const Vec3 p = transform().position();
    return std::abs(p.x - startPosition.x) < 0.5f && std::abs(p.y - startPosition.y) < 0.5f;
}

template <typename Self> void DragPart<Self>::onRelease(const PointerEvent&) {
    if (glide_ >= 0) return;
    if (!dragged_ && atHome() && settingOn(prefs(), setting::kEasyPlacing)) {
        glide_ = 0; // still not taking the pointer: the glide ends in a release at the outline
        canvasGroup->alpha = 1;
        return;
    }
    release();
}

template <typename Self> void DragPart<Self>::onFrame() {
    if (slide_ >= 0) {
        slideHome();
        return;
    }
    if (glide_ < 0) return;
    glide_ = std::min(glide_ + deltaTime(), kEasyGlideSeconds);
    const float t = glide_ / kEasyGlideSeconds;
    const float k = t * t * (3 - 2 * t);
    const Vec3 target = partTop->transform().position();
    const Vec2 at = startPosition + (Vec2(target.x, target.y) - startPosition) * k;
    transform().setPosition({at.x, at.y, 0});
    setUniformScale(scalePartStart + (scalePartFinish - scalePartStart) * k);
    if (glide_ < kEasyGlideSeconds) return;
    glide_ = -1;
    transform().setPosition({target.x, target.y, 0});
    release();
}

template <typename Self> void DragPart<Self>::slideHome() {
    slide_ = std::min(slide_ + deltaTime(), kSlideHomeSeconds);
    const float t = slide_ / kSlideHomeSeconds;
    const float k = 1 - (1 - t) * (1 - t) * (1 - t); // fast away, easing in at home
    const Vec2 at = slideFrom_ + (startPosition - slideFrom_) * k;
    transform().setPosition({at.x, at.y, 0});
    setUniformScale(slideScaleFrom_ + (scalePartStart - slideScaleFrom_) * k);
    if (slide_ < kSlideHomeSeconds) return;
    slide_ = -1;
    transform().setPosition({startPosition.x, startPosition.y, 0});
    setUniformScale(scalePartStart);
}

template <typename Self> bool DragPart<Self>::hintPath(Vec2& from, Vec2& to) const {
    if (placed_ || glide_ >= 0 || !partTop || !atHome()) return false;
    from = startPosition;
    const Vec3 t = partTop->transform().position();
    to = {t.x, t.y};
    return true;
}

template <typename Self> void DragPart<Self>::release() {
    const Vec3 here = transform().position();
    const Vec3 target = partTop->transform().position();
    // A square of 201 x 201 pixels around the outline, both edges included; x is tested first.
    if (std::abs(here.x - target.x) <= kSnapTolerance && std::abs(here.y - target.y) <= kSnapTolerance) {
        transform().setPosition({target.x, target.y, 0});
        placed_ = true;
        Self::hub().raise();
        playFx(engine(), FxTypes::PLACEPART);
        imagePart->raycastTarget = false; // placed for good: the part no longer takes the pointer
        canvasGroup->alpha = 1;
        canvasGroup->blocksRaycasts = true;
        return;
    }
    canvasGroup->alpha = 1;
    canvasGroup->blocksRaycasts = true;
    if (!dragged_ || atHome()) { // lifted and put down where it lay: home at once, no complaint
        transform().setPosition({startPosition.x, startPosition.y, 0});
        setUniformScale(scalePartStart);
        return;
    }
    // Dropped away from its outline: a soft "boing", and it slides home (onFrame).
    slideFrom_ = {here.x, here.y};
    slideScaleFrom_ = transform().localScale().x;
    transform().setPosition({here.x, here.y, 0});
    slide_ = 0;
    playFx(engine(), FxTypes::BOING);
}

template class DragPart<DragDropUI>;
template class DragPart<DragDropUI2>;

void DragDropUI::describe(ClassBuilder<DragDropUI>& b) {
    b.name("DragDropUI").hub(OnPartSum);
    describeFields(b);
}

void DragDropUI2::describe(ClassBuilder<DragDropUI2>& b) {
    b.name("DragDropUI2").hub(OnPartSumG2);
    describeFields(b);
}

} // namespace ld::game
