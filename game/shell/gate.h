// The grown-ups' gate: a question in words ("Tap seven, two, five") on a pad of the digits 0-9
// in a new random order each time. The right three digits run what asked for the gate (open
// the settings, reset the progress); a wrong digit, a tap beside the pad or 15 s without an
// answer close it without a sound, and the gate rests for 10 s. Settings' idle return lives
// here too. docs/grownups.md tells how they fit together.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "engine/core/behaviour.h"
#include "engine/ui/ui.h"

namespace ld {
class ScenarioCommands;
}

namespace ld::game {

class GateRequest;

/// When the gate may ask again: the engine's frame seconds (realTime), across scene loads.
struct GateRest {
    double until = -1;
};

/// The gate's panel and its question. `digits` are the ten pad buttons, each with a Text
/// below it and a click bound to Digit(slot) on this object; `backdrop` taps call Cancel.
class ParentGate : public Behaviour {
public:
    ObjectRef panel; ///< shown while the gate asks
    Ref<Text> question;
    std::vector<ObjectRef> digits; ///< the pad's ten buttons, slot 0 to 9
    float answerSeconds = 15;
    float restSeconds = 10;
    static void describe(ClassBuilder<ParentGate>& b);

    void onCreate() override;
    void onFrame() override;
    /// Asks the question for who (it hears passed() on the right answer). False when resting
    /// or already asking.
    bool ask(GateRequest& who);
    /// A pad button: the digit it shows this time.
    void Digit(int slot);
    /// A tap beside the pad: closed as a wrong answer.
    void Cancel();

    bool asking() const { return asking_; }
    /// Right digits tapped so far in this asking.
    int entered() const { return entered_; }
    bool resting() const;
    /// The digits asked for, in order.
    const std::array<int, 3>& answer() const { return answer_; }
    /// The digit slot shows now.
    int digitAt(int slot) const { return pad_.at(static_cast<std::size_t>(slot)); }

private:
    void fail();
    void close();
    bool asking_ = false;
    std::array<int, 10> pad_{0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    std::array<int, 3> answer_{0, 0, 0};
    int entered_ = 0;
    float left_ = 0; ///< seconds left to answer
    ObjectRef requester_;
};

/// What opens the gate (the gear, the reset card): a click bound to Ask wobbles it and asks the
/// gate's question; the right answer runs onPassed. While the gate rests a tap only wobbles, and
/// a CanvasGroup on the object (if it has one) fades to restAlpha.
class GateRequest : public Behaviour {
public:
    ObjectRef gate;           ///< the object with the ParentGate
    float wobbleDegrees = 10; ///< 0: the rotation is left alone
    float restAlpha = 0.4f;   ///< the object's CanvasGroup alpha while the gate rests
    std::vector<ButtonBinding> onPassed;
    static void describe(ClassBuilder<GateRequest>& b);

    void Ask();
    /// The gate was answered rightly.
    void passed();
    void onFrame() override;

private:
    float wobble_ = 0; ///< seconds of wobble left
};

/// Leaves a scene for another after `seconds` without a touch (the settings return to the
/// main menu by themselves).
class IdleReturn : public Behaviour {
public:
    float seconds = 60;
    std::string scene = "MainMenu";
    static void describe(ClassBuilder<IdleReturn>& b);
    void onFrame() override;
    float idle() const { return idle_; }

private:
    float idle_ = 0;
    bool left_ = false;
};

/// The grown-ups' scenario rows: `answer-gate [right|wrong]` reads the open gate's question
/// and taps the digits it names (wrong: a digit it does not name first), `language CODE`.
void addGrownupScenarioCommands(ScenarioCommands& t);

} // namespace ld::game
