/*
 * Turns scene data and pointer input into a working interface. Layout runs down the object tree:
 * layoutTree derives each rect's local position from its anchors and its parent's rect, and a
 * later move of the object is written back into the anchored position. Pointer transitions reach
 * UiSystem::dispatch, which hit-tests the canvases, remembers the pressed object and sends it the
 * drags and the release that follow. Buttons answer with named method calls resolved through the
 * Registry, sliders with a new value for their listeners. The interface classes must be registered
 * and the module installed before any of this runs.
 */
#include "engine/ui/ui.h"

#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

#include "engine/core/log.h"

namespace ld {

// ---- descriptions ----------------------------------------------------------------------------

void Canvas::describe(ClassBuilder<Canvas>& b) { b.name("Canvas").field("sortOrder", &Canvas::sortOrder); }

void RectTransform::describe(ClassBuilder<RectTransform>& b) {
    b.name("RectTransform")
        .field("anchorMin", &RectTransform::anchorMin)
        .field("anchorMax", &RectTransform::anchorMax)
        .field("pivot", &RectTransform::pivot)
        .field("size", &RectTransform::size)
        .field("position", &RectTransform::position);
}

// Each range applies to the field named just before it. fillAmount is bound to the private member
// itself, so its range does for data what setFillAmount does for code.
void Image::describe(ClassBuilder<Image>& b) {
    b.name("Image")
        .field("color", &Image::color)
        .choice("shape", &Image::shape,
                {"rect", "rounded", "circle", "triangle", "star", "arrow", "heart", "ring", "restart"})
        .field("cornerRadius", &Image::cornerRadius)
        .field("sprite", &Image::sprite)
        .field("raycastTarget", &Image::raycastTarget)
        .field("hitPadding", &Image::hitPadding)
        .field("fillMethod", &Image::fillMethod)
        .field("fillOrigin", &Image::fillOrigin)
        .range(0, 3)
        .field("fillAmount", &Image::fillAmount_)
        .range(0, 1)
        .field("preserveAspect", &Image::preserveAspect);
}

// NaN becomes 0 first, because std::clamp compares and would let it through.
void Image::setFillAmount(float f) { fillAmount_ = std::isnan(f) ? 0.0f : std::clamp(f, 0.0f, 1.0f); }

void Text::describe(ClassBuilder<Text>& b) {
    b.name("Text")
        .field("text", &Text::text)
        .field("fontSize", &Text::fontSize)
        .field("color", &Text::color)
        .choice("alignment", &Text::alignment, {"left", "center", "centre", "middle", "right"})
        .field("raycastTarget", &Text::raycastTarget)
        .field("bold", &Text::bold)
        .field("outlineColor", &Text::outlineColor);
}

void CanvasGroup::describe(ClassBuilder<CanvasGroup>& b) {
    b.name("CanvasGroup")
        .field("alpha", &CanvasGroup::alpha)
        .field("blocksRaycasts", &CanvasGroup::blocksRaycasts)
        .field("interactable", &CanvasGroup::interactable);
}

void Button::describe(ClassBuilder<Button>& b) {
    b.name("Button")
        .field("interactable", &Button::interactable)
        .field("onClick", &Button::onClick)
        .field("pressScale", &Button::pressScale)
        .field("back", &Button::back);
}

// ---- click bindings --------------------------------------------------------------------------

void FieldTraits<ButtonBinding>::load(ButtonBinding& v, const nlohmann::json& j, LoadContext& c) {
    if (!j.is_object()) {
        c.fail("expected a click binding {\"method\": \"Class.Method\"}, got " + schema::jsonKind(j));
        return;
    }
    // A misspelt key is reported under its own path, but loading goes on, so one pass can report
    // further mistakes in the same binding.
    for (auto it = j.begin(); it != j.end(); ++it)
        if (it.key() != "method" && it.key() != "target" && it.key() != "arg") {
            c.push(it.key());
            c.fail("unknown key '" + it.key() + "' of a click binding (method, target, arg)");
            c.pop();
        }
    if (!j.contains("method") || !j["method"].is_string()) {
        c.push("method");
        c.fail("a click binding needs \"method\": \"Class.Method\"");
        c.pop();
        return;
    }
    const std::string m = j["method"].get<std::string>();
    // The first dot splits the name: "Shop.open" gives class "Shop" and method "open", and any
    // further dot stays in the method part.
    const auto dot = m.find('.');
    c.push("method");
    if (dot == std::string::npos) {
        c.fail("expected \"Class.Method\", got \"" + m + "\"");
        c.pop();
        return;
    }
    v.className = m.substr(0, dot);
    v.methodName = m.substr(dot + 1);
    const ClassInfo* ci = Registry::get().find(v.className);
    const MethodInfo* mi = ci ? ci->method(v.methodName) : nullptr;
    if (!ci)
        c.fail("unknown type '" + v.className + "'");
    else if (!mi)
        c.fail(v.className + " has no method '" + v.methodName + "' that data may call");
    c.pop();
    if (j.contains("target")) {
        c.push("target");
        ObjectRef r;
        FieldTraits<ObjectRef>::load(r, j["target"], c);
        v.target = r;
        c.pop();
    }
    // The method decides which argument is legal, so without one there is nothing to check "arg"
    // against. The target has been read by now, so its errors are still reported.
    if (!mi) return;
    const bool hasArg = j.contains("arg");
    c.push("arg");
    // Each case tests hasArg before touching j["arg"], since operator[] on a const json object
    // requires the key to exist. When an argument is missing or unreadable, v.arg keeps the value
    // it had.
    switch (mi->arg) {
    case ArgKind::None:
        if (hasArg) c.fail(m + " takes no argument");
        v.arg = std::monostate{};
        break;
    case ArgKind::Int: {
        long long x = 0;
        if (!hasArg)
            c.fail(m + " needs an integer argument");
        else if (schema::readInt(j["arg"], x, c))
            v.arg = static_cast<int>(x);
        break;
    }
    case ArgKind::Float: {
        float x = 0;
        if (!hasArg)
            c.fail(m + " needs a number argument");
        else if (schema::readFloat(j["arg"], x, c))
            v.arg = x;
        break;
    }
    case ArgKind::String: {
        std::string x;
        if (!hasArg)
            c.fail(m + " needs a string argument");
        else if (schema::readString(j["arg"], x, c))
            v.arg = x;
        break;
    }
    }
    c.pop();
}

// The order matters: the plain assignment also overwrites d.target, so the copy that takes the
// clone map into account has to come second.
void FieldTraits<ButtonBinding>::copy(const ButtonBinding& s, ButtonBinding& d, const CloneMap& m) {
    d = s;
    FieldTraits<ObjectRef>::copy(s.target, d.target, m);
}

void callBindings(Component& owner, const std::vector<ButtonBinding>& bindings, const char* what) {
    Engine& e = owner.engine();
    // Loops over a copy, because a called method may change the very list it was called from.
    for (const ButtonBinding& b : std::vector<ButtonBinding>(bindings)) {
        Object* target = b.target ? b.target.get() : &owner.object();
        const ClassInfo* ci = Registry::get().find(b.className);
        const MethodInfo* mi = ci ? ci->method(b.methodName) : nullptr;
        if (!target || !mi) {
            log::error(what, " of ", owner.className(), " on '", owner.object().path(), "' aborted: target of ",
                       b.className, ".", b.methodName, " is missing");
            continue;
        }
        // The method is called on the target's component of the named class, so naming an object
        // is not enough: it must carry that class too.
        Component* comp = target->getComponent(*ci);
        if (!comp) {
            log::error(what, " of ", owner.className(), " on '", owner.object().path(), "' aborted: '", target->path(),
                       "' has no ", b.className);
            continue;
        }
        e.guarded(b.methodName.c_str(), comp, [&] { mi->call(*comp, b.arg); });
    }
}

void Button::click() { callBindings(*this, onClick, "click"); }

// The scale at the time of the press is kept, so that release and disable can restore it exactly
// instead of dividing by pressScale.
void Button::onPress(const PointerEvent&) {
    if (!interactable) return;
    held_ = true;
    restScale_ = transform().localScale();
    if (pressScale != 1.0f) transform().setLocalScale(restScale_ * pressScale);
}

// Ignored unless this button accepted the press. The scale is restored before the hit test, so the
// full-size rect counts: a 100 wide button held at 0.9 spans only 45 units each side of a centred
// pivot, yet a release 47 units out still clicks.
void Button::onRelease(const PointerEvent& e) {
    if (!held_) return;
    held_ = false;
    transform().setLocalScale(restScale_);
    if (!interactable || !isActiveAndEnabled()) return;
    // A click is a release over the same button.
    Object* hit = UiSystem::hitTest(engine(), e.position);
    // The hit is often a label or picture below the button, so the search climbs the parents until
    // it meets this object.
    for (Object* o = hit; o; o = o->transform().parent())
        if (o == &object()) {
            click();
            return;
        }
}

// A button disabled while held returns to its size and forgets the press, so a release that comes
// later does not click.
void Button::onDisable() {
    if (held_) {
        held_ = false;
        transform().setLocalScale(restScale_);
    }
}

// ---- slider ------------------------------------------------------------------------------------

void Slider::describe(ClassBuilder<Slider>& b) {
    b.name("Slider")
        .field("minValue", &Slider::minValue)
        .field("maxValue", &Slider::maxValue)
        .field("wholeNumbers", &Slider::wholeNumbers)
        .field("interactable", &Slider::interactable)
        .field("fillRect", &Slider::fillRect)
        .field("handleRect", &Slider::handleRect)
        .field("value", &Slider::value_)
        .check([](const Slider& s) {
            return s.minValue <= s.maxValue ? std::string()
                                            : "minValue " + schema::formatNumber(s.minValue) + " is above maxValue " +
                                                  schema::formatNumber(s.maxValue);
        });
}

// The negated comparison covers equal, reversed and NaN bounds, and so avoids a division by zero.
// The clamp is needed because the bounds are public and may change after the value was set. Range
// 10 to 20 with value 15 gives 0.5.
float Slider::normalizedValue() const {
    if (!(maxValue > minValue)) return 0;
    return std::clamp((value_ - minValue) / (maxValue - minValue), 0.0f, 1.0f);
}

void Slider::setValue(float v) {
    if (std::isnan(v)) return;
    const float lo = std::min(minValue, maxValue), hi = std::max(minValue, maxValue);
    v = std::clamp(v, lo, hi);
    if (wholeNumbers) v = std::round(v);
    if (v == value_) return;
    value_ = v;
    showValue();
    onValueChanged.invoke(v);
}

// The pointer is measured against the slider's own rect, so a press anywhere on it moves the value
// there. With width 200 and pivot 0.5 the rect starts at -100; local x 50 gives (50 + 100) / 200 =
// 0.75, which is 7.5 on a range of 0 to 10.
void Slider::follow(Vec2 pointer) {
    if (!interactable) return;
    auto* rect = object().getComponent<RectTransform>();
    if (!rect) return;
    const Vec3 local = object().transform().inverseTransformPoint(Vec3(pointer, 0));
    const float width = rect->rectSize().x;
    if (width <= 0) return;
    const float t = std::clamp((local.x - rect->rectMin().x) / width, 0.0f, 1.0f);
    setValue(minValue + (maxValue - minValue) * t);
}

void Slider::showValue() {
    // Relayout needs the screen size and throws outside a scene, so until then the value is only
    // stored; onCreate shows it.
    if (!object().engine()) return;
    const float t = normalizedValue();
    if (Object* f = fillRect.get())
        if (auto* r = f->getComponent<RectTransform>()) {
            r->anchorMin = {0, 0};
            r->anchorMax = {t, 1};
            r->relayout();
        }
    if (Object* h = handleRect.get())
        if (auto* r = h->getComponent<RectTransform>()) {
            r->anchorMin = {t, 0.5f};
            r->anchorMax = {t, 0.5f};
            r->relayout();
        }
}

// ---- layout ----------------------------------------------------------------------------------

Vec2 RectTransform::screen() const {
    Engine* e = object().engine();
    if (!e) throw EngineError("'" + object().path() + "' is not in a scene: its screen is unknown");
    return e->screenSize();
}

Vec2 RectTransform::rectSize() const { return rectSize(screen()); }

// The size is the anchors' span plus size: a parent 1000 wide, anchors 0.25 and 0.75 and size -40
// give 500 - 40 = 460. Nothing is cached; each call climbs the parents through parentRect.
Vec2 RectTransform::rectSize(Vec2 screen) const {
    if (object().getComponent<Canvas>()) return screen;
    Vec2 pmin, psize;
    parentRect(pmin, psize, screen);
    return psize * (anchorMax - anchorMin) + size;
}

// Gives the parent's rect in the parent's local space, where child positions live. A parent of 400
// by 200 with a centred pivot starts at (-200, -100), while a canvas starts at (0, 0) whatever its
// pivot. Under a parent with neither component the rect is empty, so anchors have no effect and
// position counts from the parent's origin.
void RectTransform::parentRect(Vec2& min, Vec2& sz, Vec2 screen) const {
    Object* p = object().transform().parent();
    if (!p) {
        min = {0, 0};
        sz = screen;
        return;
    }
    if (auto* pr = p->getComponent<RectTransform>()) {
        sz = pr->rectSize(screen);
        min = p->getComponent<Canvas>() ? Vec2(0, 0) : -pr->pivot * sz;
        return;
    }
    if (p->getComponent<Canvas>()) {
        min = {0, 0};
        sz = screen;
        return;
    }
    min = {0, 0};
    sz = {0, 0};
}

Vec2 RectTransform::anchorReference(Vec2 pmin, Vec2 psize) const {
    const Vec2 aMin = pmin + anchorMin * psize;
    const Vec2 aMax = pmin + anchorMax * psize;
    return aMin + (aMax - aMin) * pivot;
}

// Tested in local space, so the object's scale and rotation count. Edges are inside. Padding moves
// the corner out once and grows the size twice: width 100 with padding 10 and a centred pivot
// reaches from -60 to 60.
bool RectTransform::contains(Vec2 p, Vec2 padding) const {
    const Vec3 local = object().transform().inverseTransformPoint(Vec3(p, 0));
    const Vec2 mn = (object().getComponent<Canvas>() ? Vec2(0, 0) : rectMin()) - padding;
    const Vec2 sz = rectSize() + 2.0f * padding;
    return local.x >= mn.x && local.x <= mn.x + sz.x && local.y >= mn.y && local.y <= mn.y + sz.y;
}

// Setting an element's position moves it in canvas pixels: the anchored position follows.
void RectTransform::onTransformChanged(unsigned what) {
    // This is the inverse of layoutTree. Moves made by the layout itself are skipped, since there
    // position is the input.
    if (!(what & kLocalPosition) || laying_ || object().getComponent<Canvas>() || !object().engine()) return;
    Vec2 pmin, psize;
    parentRect(pmin, psize, screen());
    const Vec3 lp = object().transform().localPosition();
    position = Vec2(lp.x, lp.y) - anchorReference(pmin, psize);
}

// Only x and y are set, so an element keeps its z; a canvas goes to the origin. Objects without a
// rect stay put, but their children are still visited.
void layoutTree(Object& o, Vec2 screenSize) {
    if (auto* r = o.getComponent<RectTransform>()) {
        Vec3 lp = o.transform().localPosition();
        if (o.getComponent<Canvas>()) {
            lp = {0, 0, 0};
        } else {
            Vec2 pmin, psize;
            r->parentRect(pmin, psize, screenSize);
            const Vec2 p = r->anchorReference(pmin, psize) + r->position;
            lp.x = p.x;
            lp.y = p.y;
        }
        r->laying_ = true;
        o.transform().setLocalPosition(lp);
        r->laying_ = false;
    }
    for (Object* c : o.transform().children()) layoutTree(*c, screenSize);
}

void RectTransform::relayout() { layoutTree(object(), screen()); }

void RectTransform::onAttach() { listenToTransform(); }

// ---- pointer dispatch --------------------------------------------------------------------------

namespace {

/// Whether the object takes pointer hits, and how far beyond its rect.
bool takesHits(Object& o, Vec2& padding) {
    // An image is asked before a text, so an object with both gets the image's padding. Negative
    // padding counts as 0.
    padding = {0, 0};
    if (auto* i = o.getComponent<Image>(); i && i->raycastTarget && i->enabled()) {
        padding = glm::max(i->hitPadding, Vec2(0, 0));
        return true;
    }
    if (auto* t = o.getComponent<Text>(); t && t->raycastTarget && t->enabled()) return true;
    return false;
}

// Children come before their parent and later siblings before earlier ones, so the last in order
// wins. An inactive object or a group that does not block raycasts hides its whole subtree.
// Children are tested even where they stick out of the parent's rect.
Object* hitIn(Object& o, Vec2 p) {
    if (!o.activeInHierarchy()) return nullptr;
    if (auto* g = o.getComponent<CanvasGroup>(); g && !g->blocksRaycasts) return nullptr;
    const auto& ch = o.transform().children();
    for (auto it = ch.rbegin(); it != ch.rend(); ++it)
        if (Object* h = hitIn(**it, p)) return h;
    Vec2 padding{0, 0};
    if (takesHits(o, padding))
        if (auto* r = o.getComponent<RectTransform>(); r && r->contains(p, padding)) return &o;
    return nullptr;
}

// Climbs to the nearest object with an active pointer component, so a press on a label reaches the
// button around it.
Object* handlerFor(Object* hit) {
    for (Object* o = hit; o; o = o->transform().parent())
        for (auto& c : o->components())
            if (c->wantsPointer() && c->isActiveAndEnabled()) return o;
    return nullptr;
}

template <typename F> void sendTo(Object* o, const char* hook, F&& f) {
    if (!o) return;
    // The components are gathered first because a hook may add to the object's list during the
    // loop. Whether the object still exists and the component is enabled is asked again before
    // each call, as an earlier hook may have changed either.
    std::vector<Component*> comps;
    for (auto& c : o->components())
        if (c->wantsPointer()) comps.push_back(c.get());
    const ObjectRef alive(o);
    for (Component* c : comps) {
        if (!alive.get()) return;
        if (c->isActiveAndEnabled()) Engine::guarded(hook, c, [&] { f(*c); });
    }
}

} // namespace

void UiSystem::dispatch() {
    Engine& e = *engine_;
    for (const PointerTransition& t : e.input().pointerTransitions()) {
        PointerEvent ev{t.position, t.position - lastPos_, pressPos_};
        lastPos_ = t.position;
        switch (t.kind) {
        case PointerTransition::Down: {
            pressPos_ = t.position;
            ev.pressPosition = t.position;
            // The pointer may have jumped since the last touch, so a press starts with no
            // movement.
            ev.delta = {0, 0};
            Object* hit = hitTest(e, t.position);
            // The world picker is asked only when no element was hit. An element without a handler
            // therefore still blocks the world behind it.
            Object* target =
                hit ? handlerFor(hit) : (worldPress_ && !e.gamePaused() ? worldPress_(t.position) : nullptr);
            pressed_ = ObjectRef(target);
            sendTo(target, "onPress", [&](Component& c) { c.onPress(ev); });
            break;
        }
        case PointerTransition::Move:
            // Drags go to the pressed object even after the pointer has left it, which lets a
            // slider follow a finger beyond its rect.
            sendTo(pressed_.get(), "onDrag", [&](Component& c) { c.onDrag(ev); });
            break;
        case PointerTransition::Up: {
            Object* target = pressed_.get();
            // Cleared before the hook runs, so pressed() is already empty during onRelease.
            pressed_ = nullptr;
            sendTo(target, "onRelease", [&](Component& c) { c.onRelease(ev); });
            break;
        }
        }
    }
    // Stops at the first key found, so both keys in one frame press the button once.
    for (const char* key : kBackKeys)
        if (e.input().keyDown(key)) {
            pressBack(e);
            break;
        }
}

bool UiSystem::pressBack(Engine& e) {
    for (Button* b : e.findObjectsOfType<Button>()) {
        if (!b->back || !b->interactable || !b->isActiveAndEnabled()) continue;
        const auto* rect = b->object().getComponent<RectTransform>();
        if (!rect) continue;
        // The centre is found in local space, then moved to world space for the same hit test a
        // finger gets. A pivot of (0, 0) and size 200 by 100 give (100, 50). The button or
        // something below it must take pointer hits, or it is passed over.
        const Vec2 centre = rect->rectMin() + rect->rectSize() * 0.5f;
        const Vec3 at = b->transform().transformPoint(Vec3(centre, 0));
        for (Object* o = hitTest(e, Vec2(at)); o; o = o->transform().parent())
            if (o == &b->object()) {
                b->click();
                return true;
            }
    }
    return false;
}

Object* UiSystem::hitTest(Engine& e, Vec2 p) {
    std::vector<std::pair<int, Object*>> canvases;
    int order = 0;
    for (Object* r : e.roots()) {
        if (!r->activeInHierarchy()) continue;
        // The key sorts by sortOrder first and then by place among the roots, so on a tie the
        // later canvas wins: sortOrder 1 as the second canvas gives 100001 and beats 7 from
        // sortOrder 0.
        if (auto* c = r->getComponent<Canvas>()) canvases.push_back({c->sortOrder * 100000 + order++, r});
    }
    std::sort(canvases.begin(), canvases.end(), [](auto& a, auto& b) { return a.first > b.first; });
    for (auto& [k, root] : canvases) {
        if (Object* h = hitIn(*root, p)) return h;
    }
    return nullptr;
}

void registerUiTypes() {
    Registry& r = Registry::get();
    r.add<Canvas>();
    r.add<RectTransform>();
    r.add<Image>();
    r.add<Text>();
    r.add<CanvasGroup>();
    r.add<Button>();
    r.add<Slider>();
}

UiSystem& UiSystem::addTo(Engine& e) {
    registerUiTypes();
    if (auto* ui = e.findModule<UiSystem>()) return *ui;
    return e.addModule<UiSystem>();
}

// The other module hooks use engine_, so install has to run before them.
void UiSystem::install(Engine& e) { engine_ = &e; }
void UiSystem::runStage(Stage, float) { dispatch(); }
void UiSystem::prepareTree(Object& o) { layoutTree(o, engine_->screenSize()); }

} // namespace ld
