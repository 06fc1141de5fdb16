/*
 * Asks a question whose answer is tapped on a shuffled digit pad, and calls the requester back
 * once the third right digit is in. A wrong digit, a cancel or a timeout closes the panel and
 * starts a rest kept in engine state, so gates of one engine share it. Requests read that rest
 * each frame to fade themselves. The idle return needs no gate: it counts untouched time and loads
 * a scene. The scenario commands at the end answer the gate through its visible text and touch
 * input, not through its stored answer.
 */
#include "game/shell/gate.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "engine/core/clock.h"
#include "engine/core/scenario_commands.h"
#include "game/shell/texts.h"

namespace ld::game {

// ---- ParentGate ------------------------------------------------------------------------------

void ParentGate::describe(ClassBuilder<ParentGate>& b) {
    b.name("ParentGate")
        .field("panel", &ParentGate::panel)
        .field("question", &ParentGate::question)
        .field("digits", &ParentGate::digits)
        .field("answerSeconds", &ParentGate::answerSeconds)
        .field("restSeconds", &ParentGate::restSeconds)
        .method("Digit", &ParentGate::Digit)
        .method("Cancel", &ParentGate::Cancel)
        .check([](const ParentGate& g) -> std::string {
            // Ten exactly, because ask() reads pad_ at every button's index and the drawn digits
            // can be any of the ten; with fewer buttons a digit asked for might not be on the pad.
            if (g.digits.size() != 10)
                return "digits must list the ten pad buttons, got " + std::to_string(g.digits.size());
            // Written as negated comparisons so that NaN is refused too.
            if (!(g.answerSeconds > 0) || !(g.restSeconds >= 0))
                return "answerSeconds must be above 0 and restSeconds 0 or more";
            return "";
        });
}

void ParentGate::onCreate() { panel->setActive(false); }

bool ParentGate::resting() const { return engine().state<GateRest>().until > engine().time().realTime; }

bool ParentGate::ask(GateRequest& who) {
    // A refusal comes before any change, so a second request cannot replace the requester or the
    // question of the one under way.
    if (asking_ || resting()) return false;
    // A new order of the pad and three different digits, from the engine's generator.
    for (int i = 9; i > 0; --i)
        std::swap(pad_[static_cast<std::size_t>(i)], pad_[static_cast<std::size_t>(random().range(0, i + 1))]);
    // Each draw swaps its pick to the front and the next draw starts behind it, so the three
    // digits differ. If the first draw takes index 7, the pool begins with 7 and 0 moves to index
    // 7, where later draws can still find it.
    std::array<int, 10> pool{0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    for (int i = 0; i < 3; ++i) {
        std::swap(pool[static_cast<std::size_t>(i)], pool[static_cast<std::size_t>(random().range(i, 10))]);
        answer_[static_cast<std::size_t>(i)] = pool[static_cast<std::size_t>(i)];
    }
    // The marks {0}, {1} and {2} may stand anywhere in the text; their numbers give the order in
    // which the digits must be tapped.
    std::string q = localText(engine(), "gate.question");
    for (int i = 0; i < 3; ++i) {
        const std::string mark = "{" + std::to_string(i) + "}";
        if (auto at = q.find(mark); at != std::string::npos)
            q.replace(at, mark.size(), digitWord(engine(), answer_[static_cast<std::size_t>(i)]));
    }
    question->text = q;
    for (std::size_t s = 0; s < digits.size(); ++s)
        digits[s]->requireComponent<Button>(); // a pad slot that is no button is a scene fault
    for (std::size_t s = 0; s < digits.size(); ++s)
        if (Text* label = digits[s]->getComponentInChildren<Text>()) label->text = std::to_string(pad_.at(s));
    entered_ = 0;
    left_ = answerSeconds;
    requester_ = &who.object();
    asking_ = true;
    panel->setActive(true);
    return true;
}

void ParentGate::Digit(int slot) {
    if (!asking_ || slot < 0 || slot > 9) return;
    // entered_ is the index of the next digit due and stays within 0 to 2 while asking. With an
    // answer of 7, 2, 5 and a pad starting 4, 7, a first tap on slot 1 is right and one on slot 0
    // fails at once.
    if (pad_[static_cast<std::size_t>(slot)] != answer_[static_cast<std::size_t>(entered_)]) {
        fail();
        return;
    }
    if (++entered_ < 3) return;
    // Taken before close(), which clears requester_. Closing first also means that the bindings
    // run by passed() find the gate no longer asking. A right answer starts no rest.
    Object* who = requester_.get();
    close();
    if (who)
        if (auto* r = who->getComponent<GateRequest>()) r->passed();
}

void ParentGate::Cancel() {
    // The guard keeps a tap on a closed gate from starting or prolonging a rest.
    if (asking_) fail();
}

void ParentGate::fail() {
    close();
    // The end of the rest is an absolute time, so it passes without any object counting it down.
    engine().state<GateRest>().until = engine().time().realTime + restSeconds;
}

void ParentGate::close() {
    asking_ = false;
    requester_ = nullptr;
    panel->setActive(false);
}

void ParentGate::onFrame() {
    if (!asking_) return;
    left_ -= deltaTime();
    if (left_ <= 0) fail();
}

// ---- GateRequest -----------------------------------------------------------------------------

void GateRequest::describe(ClassBuilder<GateRequest>& b) {
    b.name("GateRequest")
        .field("gate", &GateRequest::gate)
        .field("wobbleDegrees", &GateRequest::wobbleDegrees)
        .field("restAlpha", &GateRequest::restAlpha)
        .field("onPassed", &GateRequest::onPassed)
        .method("Ask", &GateRequest::Ask);
}

void GateRequest::Ask() {
    // Set before asking and whatever ask() returns, so a tap during the rest still gets a visible
    // answer.
    if (wobbleDegrees != 0) wobble_ = 0.45f;
    gate->requireComponent<ParentGate>().ask(*this);
}

void GateRequest::passed() { callBindings(*this, onPassed, "gate"); }

void GateRequest::onFrame() {
    // Written on every frame, so an alpha set on this group from elsewhere does not last.
    if (auto* group = object().getComponent<CanvasGroup>())
        group->alpha = gate->requireComponent<ParentGate>().resting() ? restAlpha : 1.0f;
    if (wobble_ <= 0) return;
    wobble_ = std::max(0.0f, wobble_ - deltaTime());
    // The swing shrinks with the time left: at 0.225 s and 10 degrees it is 5 * sin(9), about 2.1
    // degrees. At 0 the sine is 0 as well, so the last step leaves the object upright.
    const float lean = wobbleDegrees * (wobble_ / 0.45f) * std::sin(wobble_ * 40.0f);
    transform().setLocalEulerAngles({0, 0, lean});
}

// ---- IdleReturn ------------------------------------------------------------------------------

void IdleReturn::describe(ClassBuilder<IdleReturn>& b) {
    b.name("IdleReturn").field("seconds", &IdleReturn::seconds).sceneName("scene", &IdleReturn::scene);
}

void IdleReturn::onFrame() {
    const Input& in = input();
    if (in.primaryHeld() || in.primaryPressed() || in.touchCount() > 0) {
        idle_ = 0;
        return;
    }
    idle_ += deltaTime();
    // left_ is never reset, so the scene is asked for once even if frames go on before it changes.
    if (idle_ >= seconds && !left_) {
        left_ = true;
        loadScene(scene);
    }
}

// ---- scenario rows ---------------------------------------------------------------------------

namespace {

ParentGate* askingGate(Engine& e) {
    for (ParentGate* g : e.findObjectsOfType<ParentGate>())
        if (g->asking()) return g;
    return nullptr;
}

/// The digits the question names, read from its text as the player sees it.
std::vector<int> digitsAsked(Engine& e, const std::string& text) {
    std::vector<int> out;
    std::string word;
    // Ends the current word and keeps it if it names a digit. "Tap seven, two, five" gives 7, 2,
    // 5, since "Tap" yields a negative value and is dropped.
    auto flush = [&] {
        if (!word.empty()) {
            if (int d = digitOfWord(e, word); d >= 0) out.push_back(d);
            word.clear();
        }
    };
    for (char c : text) {
        // Letters, and the bytes of letters beyond ASCII ("fünf").
        if (std::isalpha(static_cast<unsigned char>(c)) || static_cast<unsigned char>(c) >= 0x80)
            word += c;
        else
            flush();
    }
    // A text that ends in a letter has no separator to close its last word; without this the last
    // digit would be lost.
    flush();
    return out;
}

bool tapDigit(ScenarioDriver& d, ParentGate& gate, int digit) {
    // Finds the button by the label it shows, so a pad whose labels and digits disagree makes the
    // scenario fail.
    for (const ObjectRef& slot : gate.digits) {
        Text* label = slot ? slot->getComponentInChildren<Text>() : nullptr;
        if (!label || label->text != std::to_string(digit)) continue;
        const auto p = d.screenPoint(*slot, {0, 0, 0});
        if (!p) return d.fail("a screen point of the pad's " + std::to_string(digit), "none");
        // Press and release get a frame each, so that the button sees them one after the other.
        d.engine().input().push({InputEvent::TouchDown, *p, 0, "", 0});
        d.frames(1);
        d.engine().input().push({InputEvent::TouchUp, *p, 0, "", 0});
        d.frames(1);
        return true;
    }
    return d.fail("a pad button showing " + std::to_string(digit), "none");
}

bool cmdAnswerGate(ScenarioDriver& d, const ScenarioArgs& a) {
    const std::string how = a.size() > 1 ? a[1] : "right";
    if (how != "right" && how != "wrong") return d.fail("answer-gate right|wrong", how);
    ParentGate* gate = askingGate(d.engine());
    if (!gate) return d.fail("the gate asking its question", "no gate asking");
    const std::vector<int> asked = digitsAsked(d.engine(), gate->question->text);
    if (asked.size() != 3) return d.fail("a question naming three digits", "\"" + gate->question->text + "\"");
    // It need only differ from the first digit asked, as the gate fails on the first mismatch. The
    // remainder turns 9 into 0.
    if (how == "wrong") return tapDigit(d, *gate, (asked[0] + 1) % 10);
    for (int digit : asked)
        if (!tapDigit(d, *gate, digit)) return false;
    return true;
}

} // namespace

void addGrownupScenarioCommands(ScenarioCommands& t) {
    t.add({"answer-gate", "[right|wrong]",
           "read the open gate's question and tap the digits it names (wrong: first a digit it does not name)", true,
           cmdAnswerGate});
    t.add({"language", "CODE",
           "the preferred language of the grown-ups' texts from now on (en, de; scenes opened later)", false,
           [](ScenarioDriver& d, const ScenarioArgs& a) {
               if (!d.need(a, 1)) return false;
               // Replaces the whole list, so no earlier preference remains as a fallback.
               d.engine().state<PreferredLanguages>().tags = {a[1]};
               return true;
           }});
}

} // namespace ld::game
