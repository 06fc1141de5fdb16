// The table of scenario commands, and what a command needs from the runner that plays it.
//
// The scenario runner (app/scenario.h) owns no command of its own: it splits a line into words,
// finds the command's row here and calls its function with a ScenarioDriver. Every module adds
// its rows (and its selector kinds and screen points) through one function of its own, e.g.
// addUiScenarioCommands(ScenarioCommands&), so a new module brings its expectations without
// touching the runner. This layer knows only core: the engine, objects and numbers.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/math/math.h"

namespace ld {

class Engine;
class Object;

/// The words of one command line; [0] is the command's name.
using ScenarioArgs = std::vector<std::string>;

/// The runner as a command sees it: the engine, selectors, frames and the pass/fail record.
class ScenarioDriver {
public:
    virtual ~ScenarioDriver() = default;

    virtual Engine& engine() = 0;
    /// Every object matching a selector, in scene order (inactive ones included). A malformed
    /// selector sets error; a trailing "+dx,dy[,dz]" goes to offset when one is asked for.
    virtual std::vector<Object*> select(const std::string& selector, std::string& error,
                                        std::optional<Vec3>* offset = nullptr) = 0;
    /// The screen point of an object at its position plus offset (logical pixels), if it has one.
    virtual std::optional<Vec2> screenPoint(Object& o, const Vec3& offset) = 0;
    /// Counts a met expectation; returns true.
    virtual bool pass() = 0;
    /// Records "file:line: expected EXPECTED, got GOT"; returns false.
    virtual bool fail(const std::string& expected, const std::string& got) = 0;
    /// Runs n frames of 1/60 s.
    virtual void frames(long n) = 0;

    // ---- helpers every command uses (each fails with its own message and returns false) ----

    /// Runs round(seconds * 60) frames.
    void waitSeconds(double seconds);
    /// At least n arguments after the command's name.
    bool need(const ScenarioArgs& a, std::size_t n);
    /// A finite number written whole, e.g. "0.5", "-3", "1e3".
    bool number(const std::string& s, double& out);
    /// A finite number from min to max (whole: an integer too).
    bool number(const std::string& s, double& out, double min, double max, bool whole = false);
    /// The first match of a selector (null when none); false only for a malformed selector.
    bool selectOne(const std::string& selector, Object*& out);
    /// A point at a[i]: "X Y" in logical pixels or an active object's selector (with offset);
    /// advances i past what it read.
    bool point(const ScenarioArgs& a, std::size_t& i, Vec2& out);
};

/// The longest a scenario may run in one command: an hour of game time.
inline constexpr double kScenarioMaxSeconds = 3600;
inline constexpr double kScenarioMaxFrames = kScenarioMaxSeconds * 60;

/// One command of the table.
struct ScenarioCommand {
    std::string name;                                              ///< "expect-text"
    std::string args;                                              ///< synopsis of the arguments: "SELECTOR \"TEXT\""
    std::string help;                                              ///< one line
    bool needsScene;                                               ///< refused before 'start'
    std::function<bool(ScenarioDriver&, const ScenarioArgs&)> run; ///< false when it failed
};

/// A selector kind named by a prefix ("button:"). match reads the kind's words from sel at pos
/// (just past the prefix), leaves pos on the first character it did not use (an "@N" or
/// ".field" step may follow), and appends to out the objects of all that match; it sets
/// error for a malformed selector.
struct ScenarioSelector {
    std::string prefix; ///< "button:"
    std::string syntax; ///< "button:Class.Method[(arg)]"
    std::string help;
    std::function<void(const std::string& sel, std::size_t& pos, const std::vector<Object*>& all,
                       std::vector<Object*>& out, std::string& error)>
        match;
};

/// Gives the screen point of objects a module places (the interface's canvas pixels); nullopt
/// for objects it does not place.
using ScenarioScreenPoint = std::function<std::optional<Vec2>(Object& o, const Vec3& position)>;

class ScenarioCommands {
public:
    /// Adds a command; a name given twice is a programming fault and throws std::logic_error.
    void add(ScenarioCommand c);
    void addSelector(ScenarioSelector s);
    /// Screen points are asked in the order added; the first answer wins.
    void addScreenPoint(ScenarioScreenPoint f) { points_.push_back(std::move(f)); }

    const ScenarioCommand* find(const std::string& name) const;
    const std::vector<ScenarioCommand>& commands() const { return commands_; }
    const std::vector<ScenarioSelector>& selectors() const { return selectors_; }
    const std::vector<ScenarioScreenPoint>& screenPoints() const { return points_; }

    /// One line per command ("name ARGS   help"), then the selector kinds: first the rows
    /// given (the runner's own grammar), then the table's.
    std::string help(const std::vector<std::pair<std::string, std::string>>& selectorRows = {}) const;

private:
    std::vector<ScenarioCommand> commands_;
    std::vector<ScenarioSelector> selectors_;
    std::vector<ScenarioScreenPoint> points_;
};

/// The one tolerance of scenario comparisons.
inline constexpr double kScenarioTolerance = 1e-4;
/// |a - b| <= tolerance.
bool numbersNear(double a, double b, double tolerance = kScenarioTolerance);
/// Equal texts, or two numbers (each text wholly a number) within the tolerance: "0.5" matches
/// "0.50001".
bool textsMatch(const std::string& got, const std::string& want, double tolerance = kScenarioTolerance);
/// A number as the runner prints it in messages: whole numbers in digits ("1000000000"), others
/// in their shortest form ("0.5").
std::string formatScenarioNumber(double v);
/// "inf", "infinity" or "nan" in any case, signed or not: words the number reader refuses that
/// a script meant as numbers (so a fault says "not finite" rather than "not a number").
bool namesNonFinite(const std::string& s);
/// Reads sel from pos up to (not including) the first character of stops; advances pos.
std::string readSelectorWord(const std::string& sel, std::size_t& pos, const std::string& stops);

} // namespace ld
