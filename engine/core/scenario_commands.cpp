/*
 * Turns the words of scenario commands into numbers, objects and screen points, and keeps the
 * tables of commands and selectors that the help text is built from. The driver helpers share one
 * pattern: they write the result through a reference and return true, or return what fail gives
 * for an expected and an actual text. Number parsing goes through parseWhole, so a word with
 * trailing text is no number. The tables refuse a duplicate or a missing function with an
 * exception when an entry is added.
 */
#include "engine/core/scenario_commands.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "engine/core/numbers.h"
#include "engine/core/object.h"

namespace ld {

// ---- numbers -----------------------------------------------------------------------------------

bool numbersNear(double a, double b, double tolerance) { return std::abs(a - b) <= tolerance; }

namespace {

/// The whole text as a decimal number; false for anything else, out of range included.
bool parseWhole(const std::string& s, double& out) { return num::parse(s, out); }

} // namespace

// Equal text wins before any parsing, so words that are not numbers can match too. Otherwise both
// sides must be numbers: "1.0" matches "1" even with tolerance 0, while "1" against "one" fails.
bool textsMatch(const std::string& got, const std::string& want, double tolerance) {
    if (got == want) return true;
    double g = 0, w = 0;
    return parseWhole(got, g) && parseWhole(want, w) && numbersNear(g, w, tolerance);
}

std::string formatScenarioNumber(double v) {
    // Whole values print without a fraction, 3.0 as "3". The 1e15 bound keeps the cast within long
    // long and sends infinity to the other branch; NaN gets there because it never equals itself.
    if (v == std::floor(v) && std::abs(v) < 1e15) return std::to_string(static_cast<long long>(v));
    return num::shortest(v);
}

bool namesNonFinite(const std::string& s) {
    // Drops one leading sign at most, so "-INF" is recognised and "--inf" is not.
    std::string w = s.empty() || (s[0] != '+' && s[0] != '-') ? s : s.substr(1);
    for (auto& c : w) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return w == "inf" || w == "infinity" || w == "nan";
}

// Leaves pos on the stop character, or at the end of sel, so the caller must step over the stop
// itself. With "a b]", pos 0 and stops "]", it returns "a b" and pos becomes 3. The result is
// empty when pos already stands on a stop.
std::string readSelectorWord(const std::string& sel, std::size_t& pos, const std::string& stops) {
    std::string s;
    while (pos < sel.size() && stops.find(sel[pos]) == std::string::npos) s += sel[pos++];
    return s;
}

// ---- driver helpers ----------------------------------------------------------------------------

void ScenarioDriver::waitSeconds(double seconds) { frames(std::lround(seconds * 60.0)); }

// n leaves out the command name in a[0], hence the n + 1. Extra arguments pass.
bool ScenarioDriver::need(const ScenarioArgs& a, std::size_t n) {
    if (a.size() < n + 1)
        return fail("'" + a[0] + "' with " + std::to_string(n) + " argument(s)", std::to_string(a.size() - 1));
    return true;
}

bool ScenarioDriver::number(const std::string& s, double& out) {
    if (!parseWhole(s, out)) {
        // The parser refuses what a double cannot hold ("1e999") as out of range: that is no finite number.
        const bool numeric =
            (!s.empty() && s.find_first_not_of("+-.0123456789eE") == std::string::npos) || namesNonFinite(s);
        return fail(numeric ? "a finite number" : "a number", "'" + s + "'");
    }
    if (!std::isfinite(out)) return fail("a finite number", "'" + s + "'");
    return true;
}

// Both bounds are inclusive. out may already be overwritten when this fails, so use it only after
// true.
bool ScenarioDriver::number(const std::string& s, double& out, double min, double max, bool whole) {
    const bool ok =
        parseWhole(s, out) && std::isfinite(out) && out >= min && out <= max && (!whole || out == std::floor(out));
    if (ok) return true;
    return fail(std::string(whole ? "a whole number" : "a number") + " from " + formatScenarioNumber(min) + " to " +
                    formatScenarioNumber(max),
                "'" + s + "'");
}

// A valid selector that matches nothing still succeeds, with out set to null; only a selector
// error fails. Callers must check the pointer.
bool ScenarioDriver::selectOne(const std::string& selector, Object*& out) {
    std::string err;
    auto m = select(selector, err);
    if (!err.empty()) return fail("a valid selector", err);
    out = m.empty() ? nullptr : m.front();
    return true;
}

// Moves i past what it read, two words for X Y or one for a selector, and leaves it alone on
// failure.
bool ScenarioDriver::point(const ScenarioArgs& a, std::size_t& i, Vec2& out) {
    // Pixels are finite and within a float; anything else is read as a selector.
    auto coordinate = [](const std::string& s, float& v) {
        double d = 0;
        if (!parseWhole(s, d) || !std::isfinite(d) || std::abs(d) > 1e9) return false;
        v = static_cast<float>(d);
        return true;
    };
    // Both words must parse before they count as a point. In "5 name" the second does not, so "5"
    // is then tried as a selector.
    float x = 0, y = 0;
    if (i + 1 < a.size() && coordinate(a[i], x) && coordinate(a[i + 1], y)) {
        out = {x, y};
        i += 2;
        return true;
    }
    if (i >= a.size()) return fail("a selector or X Y", "nothing");
    std::string err;
    std::optional<Vec3> off;
    auto m = select(a[i], err, &off);
    if (!err.empty()) return fail("a valid selector", err);
    if (m.empty()) return fail("an object for '" + a[i] + "'", "none");
    // Only the first match is checked; a later active one is not tried.
    if (!m.front()->activeInHierarchy()) return fail("'" + a[i] + "' to be active", "inactive");
    auto p = screenPoint(*m.front(), off.value_or(Vec3(0)));
    if (!p) return fail("a screen point for '" + a[i] + "'", "none (no camera)");
    out = *p;
    ++i;
    return true;
}

// ---- the table ---------------------------------------------------------------------------------

void ScenarioCommands::add(ScenarioCommand c) {
    if (find(c.name)) throw std::logic_error("scenario command '" + c.name + "' is added twice");
    if (!c.run) throw std::logic_error("scenario command '" + c.name + "' has no function");
    commands_.push_back(std::move(c));
}

void ScenarioCommands::addSelector(ScenarioSelector s) {
    for (const auto& o : selectors_)
        if (o.prefix == s.prefix) throw std::logic_error("scenario selector '" + s.prefix + "' is added twice");
    if (!s.match) throw std::logic_error("scenario selector '" + s.prefix + "' has no function");
    selectors_.push_back(std::move(s));
}

const ScenarioCommand* ScenarioCommands::find(const std::string& name) const {
    for (const auto& c : commands_)
        if (c.name == name) return &c;
    return nullptr;
}

std::string ScenarioCommands::help(const std::vector<std::pair<std::string, std::string>>& selectorRows) const {
    auto table = [](const std::vector<std::pair<std::string, std::string>>& rows) {
        std::size_t width = 0;
        for (const auto& r : rows) width = std::max(width, r.first.size());
        // The cap stops one long entry from pushing every help text far right. A longer name keeps
        // its own line, and its help starts on the next, in the same column as the others.
        width = std::min<std::size_t>(width, 40);
        std::string out;
        for (const auto& r : rows) {
            out += "  " + r.first;
            if (r.first.size() > width)
                out += "\n  " + std::string(width, ' ');
            else
                out += std::string(width - r.first.size(), ' ');
            out += "  " + r.second + "\n";
        }
        return out;
    };
    std::vector<std::pair<std::string, std::string>> rows;
    for (const auto& c : commands_)
        rows.emplace_back(c.args.empty() ? c.name : c.name + " " + c.args,
                          c.help + (c.needsScene ? "" : " (also before start)"));
    std::string out =
        "Scenario commands, one a line ('#' starts a comment, \"double quotes\" keep spaces):\n" + table(rows);
    // The caller's selector rows come first, then the registered ones, in one table so that they
    // share a column width.
    rows = selectorRows;
    for (const auto& s : selectors_) rows.emplace_back(s.syntax, s.help);
    return out + "Selectors:\n" + table(rows);
}

} // namespace ld
