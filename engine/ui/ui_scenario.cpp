/*
 * Teaches the scenario driver about the interface. addUiScenarioCommands fills the command table
 * it is given, and the driver later calls the handlers through it. The two expectations resolve a
 * selector to one object, read a component and answer with pass or fail, while the screen command
 * changes the engine's canvas size instead. The selector and the screen-point function work on
 * objects handed to them and keep no state.
 */
#include "engine/ui/ui_scenario.h"

#include "engine/core/engine.h"
#include "engine/ui/canvas_size.h"
#include "engine/ui/ui.h"

namespace ld {

namespace {

bool cmdExpectText(ScenarioDriver& d, const ScenarioArgs& a) {
    if (!d.need(a, 2)) return false;
    Object* o;
    if (!d.selectOne(a[1], o)) return false;
    // selectOne can succeed and still leave the pointer null, so a missing object is reported here
    // as a failed expectation, apart from the early return above.
    if (!o) return d.fail("an object for '" + a[1] + "'", "none");
    auto* t = o->getComponent<Text>();
    if (!t) return d.fail("a Text on '" + a[1] + "'", "none");
    if (t->text == a[2]) return d.pass();
    return d.fail("\"" + a[2] + "\"", "\"" + t->text + "\"");
}

bool cmdExpectFill(ScenarioDriver& d, const ScenarioArgs& a) {
    double v;
    if (!d.need(a, 2) || !d.number(a[2], v)) return false;
    Object* o;
    if (!d.selectOne(a[1], o)) return false;
    // A missing object and an object without an Image end in the same failure message.
    auto* img = o ? o->getComponent<Image>() : nullptr;
    if (!img) return d.fail("an Image on '" + a[1] + "'", "none");
    if (numbersNear(img->fillAmount(), v)) return d.pass();
    return d.fail("fill " + a[2], schema::formatFloat(img->fillAmount()));
}

bool cmdScreen(ScenarioDriver& d, const ScenarioArgs& a) {
    // screen W H: the logical screen from now on (1080 high for the game's canvas); every open
    // canvas is laid out again, as on a resized window.
    double w, h;
    if (!d.need(a, 2) || !d.number(a[1], w) || !d.number(a[2], h)) return false;
    // Both limits are inclusive, and the test runs on the doubles before they are narrowed to
    // float.
    if (w < 160 || h < 120 || w > 7680 || h > 4320)
        return d.fail("a screen from 160x120 to 7680x4320", a[1] + "x" + a[2]);
    applyCanvasSize(d.engine(), {static_cast<float>(w), static_cast<float>(h)});
    return true;
}

// Compares the argument as text, whatever type the binding holds: an int 3 matches "3", and a
// float matches only the spelling formatFloat gives it. Without an argument in the selector, class
// and method alone decide.
bool bindingMatches(const ButtonBinding& b, const std::string& cls, const std::string& method,
                    const std::optional<std::string>& arg) {
    if (b.className != cls || b.methodName != method) return false;
    if (!arg) return true;
    std::string s;
    if (auto* i = std::get_if<int>(&b.arg))
        s = std::to_string(*i);
    else if (auto* f = std::get_if<float>(&b.arg))
        s = schema::formatFloat(*f);
    else if (auto* t = std::get_if<std::string>(&b.arg))
        s = *t;
    return s == *arg;
}

void matchButton(const std::string& sel, std::size_t& pos, const std::vector<Object*>& all, std::vector<Object*>& out,
                 std::string& error) {
    const std::string cls = readSelectorWord(sel, pos, ".");
    ++pos;
    const std::string method = readSelectorWord(sel, pos, "(@.");
    std::optional<std::string> arg;
    if (pos < sel.size() && sel[pos] == '(') {
        const auto close = sel.find(')', pos);
        if (close == std::string::npos) {
            error = "missing ')'";
            return;
        }
        // For "Open(12)" pos is 4 and close is 7, so two characters from index 5 give "12" and pos
        // moves on to 8, just past the bracket.
        arg = sel.substr(pos + 1, close - pos - 1);
        pos = close + 1;
    }
    for (Object* o : all) {
        auto* b = o->getComponent<Button>();
        if (!b) continue;
        // One matching binding is enough; stopping there keeps a button with two matching bindings
        // from being listed twice.
        for (auto& bd : b->onClick)
            if (bindingMatches(bd, cls, method, arg)) {
                out.push_back(o);
                break;
            }
    }
}

/// Objects on a canvas stand in canvas pixels; so do objects made for one but not yet under it
/// (a picture before it is attached).
std::optional<Vec2> canvasPoint(Object& o, const Vec3& p) {
    bool onCanvas = o.getComponent<RectTransform>() != nullptr;
    // The walk starts at the object itself, so the canvas object counts as being on a canvas too.
    for (Object* q = &o; q && !onCanvas; q = q->transform().parent())
        if (q->getComponent<Canvas>()) onCanvas = true;
    if (onCanvas) return Vec2(p.x, p.y);
    return std::nullopt;
}

} // namespace

void addUiScenarioCommands(ScenarioCommands& t) {
    t.add({"expect-text", "SELECTOR \"TEXT\"", "the Text on the object reads TEXT", true, cmdExpectText});
    t.add({"expect-fill", "SELECTOR VALUE", "the Image's fill amount (within 1e-4)", true, cmdExpectFill});
    t.add({"screen", "W H", "the logical screen size from now on (160x120 to 7680x4320); canvases are laid out again",
           false, cmdScreen});
    t.addSelector({"button:", "button:Class.Method[(arg)]", "every button bound to that handler (with that argument)",
                   matchButton});
    t.addScreenPoint(canvasPoint);
}

} // namespace ld
