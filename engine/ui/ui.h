// The interface model: canvas, rect layout, image, text, button, group alpha, and pointer
// dispatch. The canvas is laid out in logical pixels, 1080 high, origin bottom left, y up.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/core/behaviour.h"
#include "engine/core/hub.h"
#include "engine/core/module.h"
#include "engine/core/registry.h"
#include "engine/render/texture.h"

namespace ld {

/// The root of an interface: its rect is the whole logical screen.
class Canvas : public Component {
public:
    int sortOrder = 0; ///< higher canvases draw above and take the pointer first
    static void describe(ClassBuilder<Canvas>& b);
};

/// Rect layout: anchors within the parent rect, position of the pivot from the anchors, size.
class RectTransform : public Component {
public:
    Vec2 anchorMin{0.5f, 0.5f};
    Vec2 anchorMax{0.5f, 0.5f};
    Vec2 pivot{0.5f, 0.5f};
    Vec2 size{100, 100}; ///< size added to the anchors' span (the size for point anchors)
    Vec2 position{0, 0}; ///< anchored position of the pivot
    static void describe(ClassBuilder<RectTransform>& b);

    /// The rect's size in its own units.
    Vec2 rectSize() const;
    /// Lower-left corner of the rect in the object's local space.
    Vec2 rectMin() const { return -pivot * rectSize(); }
    /// True when a point in world (canvas) space lies inside the rect, grown by padding (own
    /// units) left and right (x) and below and above (y).
    bool contains(Vec2 worldPoint, Vec2 padding = {0, 0}) const;
    /// Re-lays out this rect and everything under it.
    void relayout();
    void onAttach() override;
    void onTransformChanged(unsigned what) override;

private:
    friend void layoutTree(Object&, Vec2);
    Vec2 anchorReference(Vec2 parentMin, Vec2 parentSize) const;
    void parentRect(Vec2& min, Vec2& size, Vec2 screen) const;
    Vec2 rectSize(Vec2 screen) const;
    Vec2 screen() const;
    bool laying_ = false; ///< set while the layout itself moves the object
};

/// Lays out every rect of a tree against the screen size (used before creation runs).
void layoutTree(Object& root, Vec2 screenSize);

/// A coloured shape or picture; fill amount in 0..1.
class Image : public Component {
public:
    enum class Fill { None = 0, Horizontal = 1, Vertical = 2, Radial = 3 };
    friend constexpr Fill enumLast(Fill) { return Fill::Radial; }
    Color color{1, 1, 1, 1};
    std::string shape =
        "rect"; ///< "rect", "rounded", "circle", "triangle", "star", "arrow", "heart", "ring", "restart"
    float cornerRadius = 24;
    std::shared_ptr<Texture> sprite;
    bool raycastTarget = true; ///< takes pointer hits
    Vec2 hitPadding{0, 0}; ///< hits reach this far (own units, x and y) beyond the rect: a thin picture, a big target
    Fill fillMethod = Fill::None;
    int fillOrigin = 0; ///< horizontal: 0 left, 1 right; radial: 0 bottom, 1 right, 2 top, 3 left
    bool preserveAspect = true;
    static void describe(ClassBuilder<Image>& b);

    float fillAmount() const { return fillAmount_; }
    /// Clamped to [0, 1].
    void setFillAmount(float f);

private:
    float fillAmount_ = 1;
};

/// A line of text in the bundled font.
class Text : public Component {
public:
    std::string text;
    float fontSize = 64;
    Color color{0.2f, 0.2f, 0.3f, 1};
    std::string alignment = "center"; ///< "left", "center", "right"
    bool raycastTarget = false;
    bool bold = true;
    Color outlineColor{1, 1, 1, 0}; ///< alpha 0: no outline
    static void describe(ClassBuilder<Text>& b);
};

/// Transparency for a whole subtree, and whether it takes pointer hits.
class CanvasGroup : public Component {
public:
    float alpha = 1;
    bool blocksRaycasts = true;
    bool interactable = true;
    static void describe(ClassBuilder<CanvasGroup>& b);
};

/// One click binding set in the scene: a method of a component class on a target object.
struct ButtonBinding {
    ObjectRef target; ///< defaults to the button's own object
    std::string className;
    std::string methodName;
    CallArg arg;
};

/// Calls each binding now, each inside the failure boundary; a missing target or class is
/// logged as "<what> of <Class> on '<path>' aborted: ..." and the others still run.
void callBindings(Component& owner, const std::vector<ButtonBinding>& bindings, const char* what);

/// A pressable element: calls its bindings on click (press and release over it).
class Button : public Component {
public:
    bool interactable = true;
    std::vector<ButtonBinding> onClick;
    float pressScale = 0.9f; ///< size while held (1: no motion)
    /// The scene's back button: the back key (a phone's back, Escape) presses it.
    bool back = false;
    static void describe(ClassBuilder<Button>& b);

    bool wantsPointer() const override { return true; }
    void onPress(const PointerEvent&) override;
    void onRelease(const PointerEvent& e) override;
    void onDisable() override;
    /// Runs every binding now, each inside the failure boundary.
    void click();
    bool held() const { return held_; }

private:
    bool held_ = false;
    Vec3 restScale_{1, 1, 1};
};

/// A horizontal slider: the player drags its handle between minValue (left) and maxValue
/// (right). Every change of the value is told to the listeners of onValueChanged; setting the
/// value it already has tells nobody. fillRect (anchored from the left) and handleRect (centred
/// on the value) follow the value when set.
class Slider : public Component {
public:
    float minValue = 0;
    float maxValue = 1;
    bool wholeNumbers = false;
    bool interactable = true;
    ObjectRef fillRect;   ///< grows from the left edge to the value
    ObjectRef handleRect; ///< sits at the value
    /// Told the new value on every change (the value-changed notification).
    EventObject<float> onValueChanged{"Slider.onValueChanged"};
    static void describe(ClassBuilder<Slider>& b);

    float value() const { return value_; }
    /// Clamps (and rounds for wholeNumbers); tells the listeners when the value changes.
    void setValue(float v);
    /// The value as a share of the range, 0 to 1.
    float normalizedValue() const;

    bool wantsPointer() const override { return true; }
    void onCreate() override { showValue(); }
    void onPress(const PointerEvent& e) override { follow(e.position); }
    void onDrag(const PointerEvent& e) override { follow(e.position); }

private:
    void follow(Vec2 pointer);
    void showValue();
    float value_ = 0;
};

/// Pointer dispatch for interface elements; installed into an engine's pointer stage.
/// The interface module: lays out new trees before their creation runs and dispatches the
/// pointer (interface first, then the world picker). Owns this engine's press state.
class UiSystem : public EngineModule {
public:
    /// Adds the module to an engine (registering the interface classes) and returns it.
    static UiSystem& addTo(Engine& e);
    /// Topmost element under a canvas point that takes pointer hits, or nullptr.
    static Object* hitTest(Engine& e, Vec2 point);
    /// Object that received the current press (nullptr when none).
    Object* pressed() const { return pressed_.get(); }
    /// Keys that press the scene's back button: a phone's back key and Escape.
    static constexpr const char* kBackKeys[] = {"ac back", "escape"};
    /// Presses the scene's back button (a Button with back set) that a finger could press now:
    /// active, interactable and topmost at its centre (nothing above it, an advert included).
    /// False, pressing nothing, when there is none (the main menu has none).
    static bool pressBack(Engine& e);
    /// Called when a press lands on no interface element (the world picker sets it).
    void setWorldPress(std::function<Object*(Vec2)> pick) { worldPress_ = std::move(pick); }

    std::string_view moduleName() const override { return "ui"; }
    void install(Engine&) override;
    unsigned stages() const override { return stageBit(Stage::Pointer); }
    void runStage(Stage, float) override;
    void prepareTree(Object& o) override;
    void reset() override { pressed_ = nullptr; }

private:
    void dispatch();
    Engine* engine_ = nullptr;
    ObjectRef pressed_;
    Vec2 pressPos_{0, 0};
    Vec2 lastPos_{0, 0};
    std::function<Object*(Vec2)> worldPress_;
};

void registerUiTypes();

} // namespace ld

template <> struct ld::FieldTraits<ld::ButtonBinding> {
    static constexpr const char* name = "click binding";
    static void load(ButtonBinding& v, const nlohmann::json& j, LoadContext& c);
    static void copy(const ButtonBinding& s, ButtonBinding& d, const CloneMap& m);
    static std::string text(const ButtonBinding& v) { return v.className + "." + v.methodName; }
    static Object* follow(const ButtonBinding& v, int) { return v.target.get(); }
    static void nameRefs(ButtonBinding&, const char*) {}
};
