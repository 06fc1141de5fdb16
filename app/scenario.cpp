/*
 * Plays a text scenario against the game and reports which of its checks held. runText feeds the
 * lines to command(), which looks the first word up in a table and runs that row's function. The
 * functions work through a ScenarioDriver: they push input, advance frames of 1/60 s and compare
 * what they find. Objects are named by selectors, which select() resolves afresh against the live
 * object tree at each use. A failure is recorded with file and line, and the run goes on with the
 * next line. Rows that need a scene fail until one has been opened, normally by 'start'.
 */
#include "app/scenario.h"

#include <chrono>
#include <climits>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "app/print.h"
#include "engine/audio/audio_scenario.h"
#include "engine/core/clock.h"
#include "engine/core/log.h"
#include "engine/core/numbers.h"
#include "engine/core/registry.h"
#include "engine/services/adverts.h"
#include "engine/services/progress_store.h"
#include "engine/ui/ui_scenario.h"
#include "game/shell/gate.h"

namespace ld {

// Splits at white space, except that a word beginning with a double quote runs to the closing one:
// tap "name:Big Button" gives the two words tap and name:Big Button. A quote in the middle of an
// unquoted word is a plain character.
std::vector<std::string> splitWords(const std::string& line) {
    std::vector<std::string> out;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i]))) ++i;
        if (i >= line.size()) break;
        std::string w;
        if (line[i] == '"') {
            ++i;
            while (i < line.size() && line[i] != '"') {
                // A backslash takes the next character as it stands, so an escaped quote joins the
                // word instead of ending it.
                if (line[i] == '\\' && i + 1 < line.size()) ++i;
                w += line[i++];
            }
            // Steps past the closing quote. Without one the word runs to the end of the line and i
            // passes the size, which the loop's < allows for. An empty pair of quotes still gives
            // a word.
            ++i;
        } else {
            while (i < line.size() && !std::isspace(static_cast<unsigned char>(line[i]))) w += line[i++];
        }
        out.push_back(w);
    }
    return out;
}

// One slot for the whole process, shared by the runners and empty until something sets it, so
// screenPoint() tests it before calling.
std::function<std::optional<Vec2>(const Engine&, const Vec3&)>& ScenarioRunner::worldToScreen() {
    static std::function<std::optional<Vec2>(const Engine&, const Vec3&)> f;
    return f;
}
// Empty until set, which cmdScreenshot reports as a missing window. The function returns an error
// text, empty on success; its two numbers are the picture's size, with 0 and 0 for the logical
// size.
std::function<std::string(Engine&, const std::string&, int, int)>& ScenarioRunner::screenshot() {
    static std::function<std::string(Engine&, const std::string&, int, int)> f;
    return f;
}

// Owns its host, which is built from config_ once that is filled. The other methods go through
// host_ alone, so they work the same for an owned host and a borrowed one.
ScenarioRunner::ScenarioRunner(HostConfig config) : config_(std::move(config)), commands_(scenarioCommandTable()) {
    owned_ = std::make_unique<GameHost>(config_);
    host_ = owned_.get();
    // Read after the host is built, so expect-log does not search what was logged while building
    // it.
    logMark_ = log::lineCount();
}
// Borrows a running host, which must outlive this runner; owned_ stays empty.
ScenarioRunner::ScenarioRunner(GameHost& running) : host_(&running), commands_(scenarioCommandTable()) {
    logMark_ = log::lineCount();
}
ScenarioRunner::~ScenarioRunner() = default;

bool ScenarioRunner::runFile(const std::string& file) {
    std::error_code ec;
    const auto kind = std::filesystem::status(file, ec).type();
    const char* refusal = nullptr;
    // On Linux a folder can be opened for reading but yields no text, which would play as a
    // scenario without failures; hence the check by kind before opening. If the status itself
    // cannot be taken, ec is set and the attempt to open the file decides.
    if (kind == std::filesystem::file_type::directory)
        refusal = "is a folder, not a scenario file";
    else if (!ec && kind != std::filesystem::file_type::regular)
        refusal = "is not a regular file";
    std::ifstream in;
    if (!refusal) {
        in.open(file);
        if (!in) refusal = "cannot be read";
    }
    if (refusal) {
        // A refusal prints the same closing line as a played scenario, so a reader of the output
        // finds the counts either way.
        printOut(file + ": " + refusal + "\n0 passed, 1 failed\n");
        failed_ = 1;
        return false;
    }
    std::stringstream ss;
    ss << in.rdbuf();
    return runText(ss.str(), file);
}

namespace {

/// The line without its comment: a '#' outside double quotes starts one.
std::string withoutComment(const std::string& l) {
    // In the line expect-log "item #3" # note the first '#' is kept, because a quote is open
    // there, and the line is cut at the second.
    bool quoted = false;
    for (std::size_t i = 0; i < l.size(); ++i) {
        if (l[i] == '"') quoted = !quoted;
        if (l[i] == '#' && !quoted) return l.substr(0, i);
    }
    return l;
}

} // namespace

// The result of command() is ignored, as fail() has already kept the message. Nothing here resets
// the counts, so a second text on the same runner adds to the first one's result.
bool ScenarioRunner::runText(const std::string& text, const std::string& file) {
    file_ = file;
    std::stringstream ss(text);
    std::string l;
    line_ = 0;
    while (std::getline(ss, l)) {
        // Counted before blank and comment lines are skipped, so a failure names the line as an
        // editor numbers it, from 1.
        ++line_;
        const std::string body = withoutComment(l);
        if (splitWords(body).empty()) continue;
        command(body);
    }
    std::string report;
    for (auto& f : failures_) report += f + "\n";
    printOut(report + std::to_string(passed_) + " passed, " + std::to_string(failed_) + " failed\n");
    return failed_ == 0;
}

// A blank line succeeds. An unknown name or a missing scene is recorded before the row's function
// runs, so functions of rows with needsScene can rely on an open scene.
bool ScenarioRunner::command(const std::string& line) {
    const auto a = splitWords(line);
    if (a.empty()) return true;
    const ScenarioCommand* c = commands_.find(a[0]);
    if (!c) return fail("a command", "'" + a[0] + "'");
    if (c->needsScene && engine().activeSceneIndex() < 0) return fail("'start' before '" + a[0] + "'", "no scene");
    return c->run(*this, a);
}

bool ScenarioRunner::fail(const std::string& expected, const std::string& got) {
    ++failed_;
    failures_.push_back(file_ + ":" + std::to_string(line_) + ": expected " + expected + ", got " + got);
    return false;
}
// Counts a check that held. The acting commands in this file, such as tap or wait, return true
// without calling it, so the passed count is not the number of lines run.
bool ScenarioRunner::pass() {
    ++passed_;
    return true;
}

void ScenarioRunner::frames(long n) {
    // A negative budget means no limit. A positive one is used up frame by frame, and at 0 this
    // returns early without recording a failure, so a caller that loops until something happens
    // has to test frameBudgetSpent() itself.
    for (long i = 0; i < n && frameBudget_ != 0; ++i) {
        if (frameBudget_ > 0) --frameBudget_;
        host_->frame(1.0f / 60.0f);
    }
}

// ---- selectors ---------------------------------------------------------------------------------

namespace {

// Lists a parent before its children and finishes one branch before the next. This order decides
// what @N picks and which match is the first.
void collect(Object& o, std::vector<Object*>& out) {
    out.push_back(&o);
    for (Object* c : o.transform().children()) collect(*c, out);
}

// A missing component or field is a plain "no" here, not an error.
bool fieldEquals(Object& o, const std::string& cls, const std::string& field, const std::string& value) {
    Component* c = o.getComponent(cls);
    if (!c) return false;
    const FieldInfo* f = c->classInfo().field(field);
    return f && textsMatch(f->text(*c), value);
}

/// A trailing "+dx,dy[,dz]" of a selector: true when the tail is one (error set when its
/// numbers are not finite).
bool readOffset(const std::string& tail, Vec3& out, std::string& error) {
    // "2,0.5" gives (2, 0.5, 0). A part that is no number returns false, and the caller then
    // leaves the '+' in the selector, as in a name like A+B. Text for an infinity or NaN still
    // counts as an offset, so the user gets an error about it and not a search for an odd name.
    std::vector<float> v;
    std::stringstream ss(tail);
    std::string part;
    bool finite = true;
    while (std::getline(ss, part, ',')) {
        float x = 0;
        if (!num::parse(part, x)) {
            if (!namesNonFinite(part)) return false;
            finite = false;
        }
        v.push_back(x);
    }
    if (tail.empty() || (v.size() != 2 && v.size() != 3)) return false;
    if (!finite) error = "offset '+" + tail + "' is not finite";
    out = Vec3(v[0], v[1], v.size() == 3 ? v[2] : 0.0f);
    return true;
}

bool readIndex(const std::string& sel, std::size_t& pos, int& idx, std::string& error) {
    // The word ends at the next '.' or '@', where the following step begins. stoi throws on text
    // without a leading number and on one too large for int; both become the error. A negative
    // index passes here and is handled in select().
    const std::string n = readSelectorWord(sel, pos, ".@");
    try {
        idx = std::stoi(n);
        return true;
    } catch (...) {
        error = "selector '" + sel + "': bad index '" + n + "'";
        return false;
    }
}

} // namespace

std::vector<Object*> ScenarioRunner::select(const std::string& selIn, std::string& error, std::optional<Vec3>* offset) {
    std::string sel = selIn;
    if (offset) offset->reset();
    // The offset goes first, because the '.' in 0.5 would otherwise be read as a field step. A '+'
    // at position 0 has no selector before it and is left alone.
    const auto plus = sel.rfind('+');
    if (plus != std::string::npos && plus > 0) {
        Vec3 off;
        std::string offsetError;
        if (readOffset(sel.substr(plus + 1), off, offsetError)) {
            if (!offsetError.empty()) {
                error = "selector '" + selIn + "': " + offsetError;
                return {};
            }
            if (offset) *offset = off;
            sel = sel.substr(0, plus);
        }
    }

    std::vector<Object*> all;
    for (Object* r : host_->engine().roots()) collect(*r, all);

    std::vector<Object*> matches;
    std::size_t pos = 0;
    const ScenarioSelector* kind = nullptr;
    // The loop has no break: if several prefixes fit, the last one in the table wins.
    for (const auto& s : commands_.selectors())
        if (sel.rfind(s.prefix, 0) == 0) kind = &s;
    if (kind) {
        pos = kind->prefix.size();
        std::string err;
        kind->match(sel, pos, all, matches, err);
        // Match functions give the bare reason; the selector as the scenario wrote it, offset
        // included, is put in front here.
        if (!err.empty()) {
            error = "selector '" + selIn + "': " + err;
            return {};
        }
    } else {
        // Without a known prefix the text is a path and has to equal an object's whole path; a
        // part of it does not match.
        const std::string path = readSelectorWord(sel, pos, "@.");
        for (Object* o : all)
            if (o->path() == path) matches.push_back(o);
    }

    // "@N" and ".field[@N]" steps.
    while (pos < sel.size()) {
        if (sel[pos] == '@') {
            ++pos;
            int idx = 0;
            if (!readIndex(sel, pos, idx, error)) return {};
            // An index out of range means no match and is not an error: with five cards,
            // expect-exists name:Card@5 false passes.
            if (idx < 0 || static_cast<std::size_t>(idx) >= matches.size()) return {};
            matches = {matches[static_cast<std::size_t>(idx)]};
        } else if (sel[pos] == '.') {
            ++pos;
            const std::string field = readSelectorWord(sel, pos, ".@");
            int idx = 0;
            // An '@' right after a field picks an entry of that field, so it is consumed here and
            // does not reach the branch above, which picks among matches.
            if (pos < sel.size() && sel[pos] == '@' && !readIndex(sel, ++pos, idx, error)) return {};
            // Without an object there is no class to look the field up in, so this is no match and
            // not an unknown field.
            if (matches.empty()) return {};
            // The step starts from the first match alone, and the first of its components that has
            // the field decides.
            Object* from = matches.front();
            Object* to = nullptr;
            bool found = false;
            for (auto& c : from->components())
                if (const FieldInfo* f = c->classInfo().field(field)) {
                    to = f->follow(*c, idx);
                    found = true;
                    break;
                }
            if (!found) {
                error = "selector '" + selIn + "': '";
                error += from->path() + "' has no field '" + field + "'";
                return {};
            }
            // A null target leaves no match and no error, so expect-exists can check that a
            // reference leads nowhere.
            matches.clear();
            if (to) matches.push_back(to);
        } else {
            error = "selector '" + selIn + "': unexpected '" + sel.substr(pos) + "'";
            return {};
        }
    }
    return matches;
}

// The offset is added in world space, before the point is turned into a screen position. The
// table's own functions are asked first, in order, and the first one to give a point wins;
// worldToScreen() is the fallback. nullopt means that none of them could place the object.
std::optional<Vec2> ScenarioRunner::screenPoint(Object& o, const Vec3& offset) {
    const Vec3 p = o.transform().position() + offset;
    for (const auto& f : commands_.screenPoints())
        if (auto s = f(o, p)) return s;
    if (worldToScreen()) return worldToScreen()(host_->engine(), p);
    return std::nullopt;
}

// ---- the commands that need only core ----------------------------------------------------------

namespace {

// Queues the event without running a frame. The commands below run one after each push, so that
// the game can see a press before the release follows.
void touch(ScenarioDriver& d, InputEvent::Kind k, Vec2 p) { d.engine().input().push({k, p, 0, "", 0}); }

bool seconds(ScenarioDriver& d, const std::string& s, double& out) { return d.number(s, out, 0, kScenarioMaxSeconds); }
// The bounds are wide enough for points off the screen, and they keep the later casts to float
// finite.
bool pixels(ScenarioDriver& d, const std::string& s, double& out) { return d.number(s, out, -1e9, 1e9); }

bool cmdSeed(ScenarioDriver& d, const ScenarioArgs& a) {
    double v;
    // A double holds whole numbers of this size exactly, so the largest seed survives the cast
    // below.
    if (!d.need(a, 1) || !d.number(a[1], v, 0, 4294967295.0, true)) return false;
    d.engine().random().seed(static_cast<std::uint32_t>(v));
    return true;
}

bool cmdWait(ScenarioDriver& d, const ScenarioArgs& a) {
    double s;
    if (!d.need(a, 1) || !seconds(d, a[1], s)) return false;
    d.waitSeconds(s);
    return true;
}

bool cmdFrames(ScenarioDriver& d, const ScenarioArgs& a) {
    double n;
    if (!d.need(a, 1) || !d.number(a[1], n, 0, kScenarioMaxFrames, true)) return false;
    d.frames(static_cast<long>(n));
    return true;
}

bool cmdTap(ScenarioDriver& d, const ScenarioArgs& a) {
    std::size_t i = 1;
    Vec2 p;
    // point() starts at word i, which may begin a selector or an X Y pair, and moves i past what
    // it read; cmdDrag relies on this to read two points in a row.
    if (!d.point(a, i, p)) return false;
    touch(d, InputEvent::TouchDown, p);
    d.frames(1);
    touch(d, InputEvent::TouchUp, p);
    d.frames(1);
    return true;
}

bool cmdPressOrMove(ScenarioDriver& d, const ScenarioArgs& a) {
    double x, y;
    if (!d.need(a, 2) || !pixels(d, a[1], x) || !pixels(d, a[2], y)) return false;
    // Serves both press and move; the command's own name picks the event.
    touch(d, a[0] == "press" ? InputEvent::TouchDown : InputEvent::TouchMove,
          Vec2(static_cast<float>(x), static_cast<float>(y)));
    d.frames(1);
    return true;
}

bool cmdRelease(ScenarioDriver& d, const ScenarioArgs&) {
    // Lifts at the last known position, so letting go adds no movement of its own.
    touch(d, InputEvent::TouchUp, d.engine().input().pointerPosition());
    d.frames(1);
    return true;
}

bool cmdDrag(ScenarioDriver& d, const ScenarioArgs& a) {
    std::size_t i = 1;
    Vec2 from, to;
    // Both points are worked out before the press, so a target that moves during the drag is not
    // followed. i then stands on the optional time.
    if (!d.point(a, i, from) || !d.point(a, i, to)) return false;
    double time = 0.25;
    if (i < a.size() && !seconds(d, a[i], time)) return false;
    // Press on the object's point; the release lands where its position meets the target.
    touch(d, InputEvent::TouchDown, from);
    d.frames(1);
    // 0.25 s gives 15 moves, so with press and release the default drag takes 17 frames. A time of
    // 0 still makes one move, as t is exactly 1 in the last step and the pointer has to reach the
    // target before it is lifted.
    const long steps = std::max(1L, std::lround(time * 60.0));
    for (long k = 1; k <= steps; ++k) {
        const float t = static_cast<float>(k) / static_cast<float>(steps);
        touch(d, InputEvent::TouchMove, from + (to - from) * t);
        d.frames(1);
    }
    touch(d, InputEvent::TouchUp, to);
    d.frames(1);
    return true;
}

bool cmdHold(ScenarioDriver& d, const ScenarioArgs& a) {
    double s;
    if (!d.need(a, 1) || !seconds(d, a[1], s)) return false;
    // Kept in c, so press and release use the same point even if the screen size changes
    // meanwhile.
    const Vec2 c = d.engine().screenSize() * 0.5f;
    touch(d, InputEvent::TouchDown, c);
    d.waitSeconds(s);
    touch(d, InputEvent::TouchUp, c);
    d.frames(1);
    return true;
}

bool cmdKey(ScenarioDriver& d, const ScenarioArgs& a) {
    double s;
    if (!d.need(a, 2) || !seconds(d, a[2], s)) return false;
    d.engine().input().push({InputEvent::KeyDown, {}, 0, a[1], 0});
    d.waitSeconds(s);
    // The key goes up even if the frame budget cut the wait short, so it is not left down in the
    // input.
    d.engine().input().push({InputEvent::KeyUp, {}, 0, a[1], 0});
    d.frames(1);
    return true;
}

bool cmdExpectScene(ScenarioDriver& d, const ScenarioArgs& a) {
    if (!d.need(a, 1)) return false;
    const std::string got = d.engine().activeSceneName();
    if (got == a[1]) return d.pass();
    return d.fail("scene " + a[1], got);
}

bool cmdExpectSceneIndex(ScenarioDriver& d, const ScenarioArgs& a) {
    double n;
    if (!d.need(a, 1) || !d.number(a[1], n, 0, INT_MAX, true)) return false;
    const int got = d.engine().activeSceneIndex();
    if (got == static_cast<int>(n)) return d.pass();
    return d.fail("scene index " + a[1], std::to_string(got));
}

// Serves expect-active and expect-exists. selectOne can succeed with a null o when nothing
// matches; that counts as not active and as not existing, so "false" passes in both. An inactive
// object exists but is not active.
bool expectFlag(ScenarioDriver& d, const ScenarioArgs& a, bool active) {
    if (!d.need(a, 2)) return false;
    Object* o;
    if (!d.selectOne(a[1], o)) return false;
    const bool want = a[2] == "true";
    const bool got = active ? (o && o->activeInHierarchy()) : (o != nullptr);
    if (got == want) return d.pass();
    return d.fail(a[1] + (active ? " active " : " exists ") + a[2], got ? "true" : "false");
}

bool cmdExpectCount(ScenarioDriver& d, const ScenarioArgs& a) {
    double n;
    if (!d.need(a, 2) || !d.number(a[2], n, 0, INT_MAX, true)) return false;
    std::string err;
    auto m = d.select(a[1], err);
    // select() is used because several matches are fine here. It also finds inactive objects,
    // which the loop leaves out: of five cards with two inactive, the count is 3.
    if (!err.empty()) return d.fail("a valid selector", err);
    long count = 0;
    for (Object* o : m)
        if (o->activeInHierarchy()) ++count;
    if (count == static_cast<long>(n)) return d.pass();
    return d.fail(a[2] + " active match(es) of " + a[1], std::to_string(count));
}

bool cmdExpectField(ScenarioDriver& d, const ScenarioArgs& a) {
    if (!d.need(a, 3)) return false;
    Object* o;
    if (!d.selectOne(a[1], o)) return false;
    if (!o) return d.fail("an object for '" + a[1] + "'", "none");
    // The first component with a field of that name decides; the same name on a later component is
    // not looked at.
    for (auto& c : o->components())
        if (const FieldInfo* f = c->classInfo().field(a[2])) {
            const std::string got = f->text(*c);
            if (textsMatch(got, a[3])) return d.pass();
            return d.fail(a[2] + " = " + a[3], got);
        }
    return d.fail("a field '" + a[2] + "' on '" + a[1] + "'", "none");
}

bool cmdExpectPosition(ScenarioDriver& d, const ScenarioArgs& a) {
    if (!d.need(a, 4)) return false;
    double x, y, z, tol = 1e-3;
    if (!d.number(a[2], x) || !d.number(a[3], y) || !d.number(a[4], z)) return false;
    if (a.size() > 5 && !d.number(a[5], tol, 0, 1e9)) return false;
    Object* o;
    if (!d.selectOne(a[1], o)) return false;
    if (!o) return d.fail("an object for '" + a[1] + "'", "none");
    const Vec3 p = o->transform().position();
    // The tolerance applies to each axis by itself, not to the distance between the two points.
    if (numbersNear(p.x, x, tol) && numbersNear(p.y, y, tol) && numbersNear(p.z, z, tol)) return d.pass();
    return d.fail("position " + a[2] + " " + a[3] + " " + a[4],
                  schema::formatFloat(p.x) + " " + schema::formatFloat(p.y) + " " + schema::formatFloat(p.z));
}

// The selector kinds of core: by name, tag and component type.
void matchNameOrTag(const std::string& sel, std::size_t& pos, const std::vector<Object*>& all,
                    std::vector<Object*>& out, bool byName) {
    const std::string v = readSelectorWord(sel, pos, "@.");
    for (Object* o : all)
        if ((byName ? o->name() : o->tag()) == v) out.push_back(o);
}

// For type:Card[face=3]@1 this reads class Card, field face and value 3, and leaves pos on the '@'
// for select(). The filter ends at the first ']' and splits at the first '=', so a value may hold
// a '=' but no ']'.
void matchType(const std::string& sel, std::size_t& pos, const std::vector<Object*>& all, std::vector<Object*>& out,
               std::string& error) {
    const std::string cls = readSelectorWord(sel, pos, "[@.");
    std::string field, value;
    bool filter = false;
    if (pos < sel.size() && sel[pos] == '[') {
        const auto close = sel.find(']', pos);
        if (close == std::string::npos) {
            error = "missing ']'";
            return;
        }
        const std::string cond = sel.substr(pos + 1, close - pos - 1);
        const auto eq = cond.find('=');
        if (eq == std::string::npos) {
            error = "expected [field=value]";
            return;
        }
        field = cond.substr(0, eq);
        value = cond.substr(eq + 1);
        filter = true;
        pos = close + 1;
    }
    // Without this check a misspelled class would match nothing, and an expect-exists false or an
    // expect-count of 0 would pass for the wrong reason.
    if (!Registry::get().find(cls)) {
        error = "unknown type '" + cls + "'";
        return;
    }
    for (Object* o : all)
        if (o->getComponent(cls) && (!filter || fieldEquals(*o, cls, field, value))) out.push_back(o);
}

} // namespace

// The bool in a row is its needsScene: with true, command() refuses the row until a scene is open.
// seed has false, so a scenario can set it before 'start'. The texts of the rows are what
// scenarioHelp() prints.
void addCoreScenarioCommands(ScenarioCommands& t) {
    t.add({"seed", "N", "random seed, a whole number from 0 to 4294967295", false, cmdSeed});
    t.add({"wait", "SECONDS", "run frames of 1/60 s for that much game time (up to an hour)", true, cmdWait});
    t.add({"frames", "N", "run N frames of 1/60 s", true, cmdFrames});
    t.add({"tap", "SELECTOR | X Y", "press and release on the selected point or at logical pixels (two frames)", true,
           cmdTap});
    t.add({"press", "X Y", "put the primary pointer down at logical pixels", true, cmdPressOrMove});
    t.add({"move", "X Y", "move the primary pointer", true, cmdPressOrMove});
    t.add({"release", "", "lift the primary pointer where it is", true, cmdRelease});
    t.add({"drag", "SEL TARGET [SECONDS]",
           "press on SEL, move in frame steps (default 0.25 s), release on TARGET (a selector or X Y)", true, cmdDrag});
    t.add({"hold", "SECONDS", "hold the primary pointer at the screen centre", true, cmdHold});
    t.add({"key", "NAME SECONDS", "hold a key", true, cmdKey});
    t.add({"expect-scene", "NAME", "the open scene is NAME", true, cmdExpectScene});
    t.add({"expect-scene-index", "N", "the open scene has build index N", true, cmdExpectSceneIndex});
    t.add({"expect-active", "SELECTOR true|false", "the object is active in the hierarchy", true,
           [](ScenarioDriver& d, const ScenarioArgs& a) { return expectFlag(d, a, true); }});
    t.add({"expect-exists", "SELECTOR true|false", "some object matches", true,
           [](ScenarioDriver& d, const ScenarioArgs& a) { return expectFlag(d, a, false); }});
    t.add({"expect-count", "SELECTOR N", "N active objects match", true, cmdExpectCount});
    t.add({"expect-field", "SELECTOR FIELD VALUE", "a component field of the object reads VALUE (numbers within 1e-4)",
           true, cmdExpectField});
    t.add({"expect-position", "SELECTOR X Y Z [TOL]", "the object's world position (default tolerance 1e-3)", true,
           cmdExpectPosition});
    t.addSelector({"name:", "name:X", "every object named X", [](auto& sel, auto& pos, auto& all, auto& out, auto&) {
                       matchNameOrTag(sel, pos, all, out, true);
                   }});
    t.addSelector({"tag:", "tag:X", "every object tagged X", [](auto& sel, auto& pos, auto& all, auto& out, auto&) {
                       matchNameOrTag(sel, pos, all, out, false);
                   }});
    t.addSelector({"type:", "type:Class[field=value]", "every object carrying that component (whose field reads value)",
                   matchType});
}

// ---- the game's commands: scenes, progress, adverts, screenshots --------------------------------

namespace {

/// Rows that need the game around the engine (the host, the advert service, the window).
ScenarioRunner* gameRunner(ScenarioDriver& d) { return dynamic_cast<ScenarioRunner*>(&d); }

// Fits a function that takes a ScenarioRunner to the table's signature, which passes the
// ScenarioDriver base. If some other driver runs the table, the cast gives null and the command
// fails with a message without calling f.
template <typename F> std::function<bool(ScenarioDriver&, const ScenarioArgs&)> onRunner(F f) {
    return [f](ScenarioDriver& d, const ScenarioArgs& a) {
        ScenarioRunner* r = gameRunner(d);
        if (!r) return d.fail("the game's scenario runner for '" + a[0] + "'", "another driver");
        return f(*r, a);
    };
}

// The limits are those of int, so callers can cast the result.
bool progressValue(ScenarioDriver& d, const std::string& s, double& out) {
    return d.number(s, out, INT_MIN, INT_MAX, true);
}

bool cmdScreenshot(ScenarioRunner& r, const ScenarioArgs& a) {
    if (!r.need(a, 1)) return false;
    // screenshot FILE [WxH]: the picture at the logical size, or scaled to WxH.
    int w = 0, h = 0;
    // Checked before the window, so a bad size is reported in a run without one as well. 640x360
    // gives w 640 and h 360.
    if (a.size() > 2) {
        const auto x = a[2].find('x');
        double dw = 0, dh = 0;
        if (x == std::string::npos || !r.number(a[2].substr(0, x), dw) || !r.number(a[2].substr(x + 1), dh) ||
            dw < 16 || dh < 16 || dw > 7680 || dh > 4320)
            return r.fail("a size WxH from 16x16 to 7680x4320", a[2]);
        w = static_cast<int>(dw);
        h = static_cast<int>(dh);
    }
    if (!ScenarioRunner::screenshot()) return r.fail("a screenshot", "needs a window");
    const std::string err = ScenarioRunner::screenshot()(r.engine(), a[1], w, h);
    if (!err.empty()) return r.fail("a screenshot", err);
    return true;
}

bool cmdAdvert(ScenarioRunner& r, const ScenarioArgs& a) {
    double delay = 0.5;
    if (!r.need(a, 1) || (a.size() > 2 && !r.number(a[2], delay, 0, 600))) return false;
    // Made before the service is touched, so an unknown name leaves the current provider in place.
    auto p = makeAdProvider(a[1], delay);
    if (!p) return r.fail("an advert provider (house, never, instant)", "'" + a[1] + "'");
    auto& ads = r.engine().service<AdService>();
    ads.setProvider(std::move(p));
    // Deliveries up to here belong to earlier requests; wait-advert waits for a count above this
    // mark.
    r.advertMark() = ads.deliveredCount();
    return true;
}

bool cmdWaitAdvert(ScenarioRunner& r, const ScenarioArgs& a) {
    // Frames go on, in step with the clock, until the adverts asked for have loaded and been
    // delivered (at least one since the last 'advert').
    double timeout = 5;
    if (a.size() > 1 && !r.number(a[1], timeout, 0, 600)) return false;
    auto& ads = r.engine().service<AdService>();
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout);
    // With the mark at 3, the loop runs until the count is at least 4 and nothing is pending.
    // pendingCount() alone would not do, as it is also 0 before the game has asked for an advert.
    while (ads.pendingCount() > 0 || ads.deliveredCount() <= r.advertMark()) {
        // Once the budget is spent, frames() returns at once and the game stands still, so waiting
        // for the timeout would be pointless.
        if (std::chrono::steady_clock::now() > until || r.frameBudgetSpent())
            return r.fail("an advert delivered within " + (a.size() > 1 ? a[1] : std::string("5")) + " s", "none");
        r.frames(1);
        // House adverts load in real seconds, while a frame here takes as little time as the
        // machine needs. The pause keeps game time from running far ahead of the clock.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // Moving the mark makes a second wait-advert wait for a new delivery. The extra frame gives
    // the game a chance to act on this one.
    r.advertMark() = ads.deliveredCount();
    r.frames(1);
    return true;
}

void addGameScenarioCommands(ScenarioCommands& t) {
    t.add({"start", "[SCENE]", "open build index 0, or the named scene", false,
           onRunner([](ScenarioRunner& r, const ScenarioArgs& a) {
               if (!r.host().start(a.size() > 1 ? a[1] : ""))
                   return r.fail("the scene to open", "an error (see the log)");
               return true;
           })});
    t.add({"pref", "KEY VALUE", "write a progress value (a whole number)", false,
           onRunner([](ScenarioRunner& r, const ScenarioArgs& a) {
               double v;
               if (!r.need(a, 2) || !progressValue(r, a[2], v)) return false;
               r.host().prefs().setInt(a[1], static_cast<int>(v));
               return true;
           })});
    // Compares with the store and not with the value in memory, so a change that was not written
    // fails: if 4 is expected and held but 3 is saved, the message reads "3 (4 not saved)".
    t.add({"expect-pref", "KEY VALUE", "the progress value as saved (read afresh from the store)", false,
           onRunner([](ScenarioRunner& r, const ScenarioArgs& a) {
               double v;
               if (!r.need(a, 2) || !progressValue(r, a[2], v)) return false;
               const std::optional<int> saved = r.host().prefs().savedInt(a[1]);
               if (!saved) return r.fail(a[1] + " = " + a[2] + " saved", "a store that cannot be read (see the log)");
               if (*saved == static_cast<int>(v)) return r.pass();
               const int held = r.host().prefs().getInt(a[1]);
               return r.fail(a[1] + " = " + a[2] + " saved",
                             std::to_string(*saved) +
                                 (held != *saved ? " (" + std::to_string(held) + " not saved)" : ""));
           })});
    t.add({"expect-log", "\"TEXT\"", "some log line since the scenario began contains TEXT", false,
           onRunner([](ScenarioRunner& r, const ScenarioArgs& a) {
               if (!r.need(a, 1)) return false;
               if (log::contains(a[1], r.logMark())) return r.pass();
               // The history keeps the newest log::kHistoryLines lines: older ones are gone.
               const std::uint64_t dropped = log::firstKept() > r.logMark() ? log::firstKept() - r.logMark() : 0;
               // With the mark at 100 and the oldest kept line at 250, 150 lines can no longer be
               // searched. The message says so, because the text may have been among them.
               return r.fail("a log line containing \"" + a[1] + "\"",
                             dropped ? "none among the kept lines (" + std::to_string(dropped) +
                                           " older lines of this scenario are no longer kept)"
                                     : "none");
           })});
    t.add({"screenshot", "FILE.png [WxH]", "write the picture at the logical size, or scaled to W x H pixels", false,
           onRunner(cmdScreenshot)});
    t.add({"advert", "PROVIDER [DELAY]",
           "adverts come from house (after DELAY real seconds, default 0.5), never or instant", false,
           onRunner(cmdAdvert)});
    t.add({"expect-advert", "shown|none", "whether the advert overlay is up", false,
           onRunner([](ScenarioRunner& r, const ScenarioArgs& a) {
               if (!r.need(a, 1)) return false;
               // Refused here because the comparison below would take another word for "none".
               if (a[1] != "shown" && a[1] != "none") return r.fail("expect-advert shown|none", a[1]);
               const bool shown = r.engine().service<AdService>().showing();
               if (shown == (a[1] == "shown")) return r.pass();
               return r.fail("advert " + a[1], shown ? "shown" : "none");
           })});
    t.add({"wait-advert", "[TIMEOUT]",
           "run frames in step with the clock until the adverts asked for are delivered (default 5 s)", true,
           onRunner(cmdWaitAdvert)});
}

} // namespace

// Builds a new table on each call, so a runner has its own and scenarioHelp() can list the
// commands without a host. A further group of commands joins by a call here.
ScenarioCommands scenarioCommandTable() {
    ScenarioCommands t;
    addCoreScenarioCommands(t);
    addGameScenarioCommands(t);
    addUiScenarioCommands(t);
    addAudioScenarioCommands(t);
    addClockScenarioCommands(t);
    game::addGrownupScenarioCommands(t);
    return t;
}

// The PATH row is passed in by hand, since a bare path has no prefix and so no entry among the
// selectors. The closing lines describe the steps that select() accepts and have to follow changes
// there.
std::string scenarioHelp() {
    return "usage: little-depot --headless --scenario FILE [--assets DIR]\n" +
           scenarioCommandTable().help(
               {{"PATH", "the object at a path of names from a root: Canvas/PanelComplete/Next"}}) +
           "Steps after a selector: @N the N-th match (from 0); .field follows a reference field of the\n"
           "match's component, .field@N entry N of a list field; +dx,dy[,dz] adds an offset to its point.\n"
           "Selectors match inactive objects too; tap and drag need the object active.\n";
}

} // namespace ld
