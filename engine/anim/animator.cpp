/*
 * Turns a JSON animation graph into checked, shared data and plays it on objects, one state at a
 * time. Loading replaces names with indices, so the lists are read in order of dependency, and the
 * field receives the graph only when every part passed. At run time a machine holds its current
 * state, the time in it, the parameter values and the resolved target objects. Callers set
 * parameters or force a state; each update then takes a transition, advances the time and writes
 * curve values into transforms. The module keeps the list of enabled machines and updates them in
 * its stage.
 */
#include "engine/anim/animator.h"

#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

#include "engine/core/error.h"

namespace ld {

// The first match wins when names repeat; -1 means no such state, which the loader and play() turn
// into an error.
int AnimationGraphData::findState(std::string_view n) const {
    for (std::size_t i = 0; i < states.size(); ++i)
        if (states[i].name == n) return static_cast<int>(i);
    return -1;
}
// The index found here also addresses the machine's values_, which is filled in the same order as
// the parameters.
int AnimationGraphData::findParameter(std::string_view n) const {
    for (std::size_t i = 0; i < parameters.size(); ++i)
        if (parameters[i].name == n) return static_cast<int>(i);
    return -1;
}

// ---- loading -------------------------------------------------------------------------------

namespace {

/// Reads the keys of a JSON object that are allowed; refuses any other key.
bool onlyKeys(const nlohmann::json& j, std::initializer_list<const char*> allowed, const char* what, LoadContext& c) {
    if (!j.is_object()) {
        c.fail(std::string("expected ") + what + " (an object), got " + schema::jsonKind(j));
        return false;
    }
    bool ok = true;
    // The loop goes on after an unknown key, so each one gets its own message with the list of
    // allowed keys.
    for (auto it = j.begin(); it != j.end(); ++it) {
        if (std::find_if(allowed.begin(), allowed.end(), [&](const char* k) { return it.key() == k; }) != allowed.end())
            continue;
        std::string list;
        for (const char* k : allowed) list += std::string(list.empty() ? "" : ", ") + k;
        c.push(it.key());
        c.fail("unknown key '" + it.key() + "' of " + what + " (" + list + ")");
        c.pop();
        ok = false;
    }
    return ok;
}

/// Runs f on j[key] with the path pushed, when the key is there.
template <typename F> bool withKey(const nlohmann::json& j, const char* key, LoadContext& c, F&& f) {
    auto it = j.find(key);
    // A missing key counts as success and leaves the default in place. Required keys therefore
    // need their own contains() check before this call.
    if (it == j.end()) return true;
    c.push(key);
    const bool ok = f(*it);
    c.pop();
    return ok;
}

bool requireName(const nlohmann::json& j, std::string& out, const char* what, LoadContext& c) {
    if (!j.contains("name")) {
        c.fail(std::string(what) + " needs a \"name\"");
        return false;
    }
    return withKey(j, "name", c, [&](const nlohmann::json& e) { return schema::readString(e, out, c); });
}

bool readParameter(const nlohmann::json& j, AnimParameter& p, LoadContext& c) {
    if (!onlyKeys(j, {"name", "kind", "value"}, "a parameter", c)) return false;
    // Here and in the readers below, "&& ok" comes after the call. With ok first, one bad field
    // would short-circuit the rest and their errors would go unreported.
    bool ok = requireName(j, p.name, "a parameter", c);
    ok = withKey(j, "kind", c,
                 [&](const nlohmann::json& e) {
                     std::string k;
                     if (!schema::readString(e, k, c)) return false;
                     if (k == "bool")
                         p.kind = ParameterKind::Bool;
                     else if (k == "trigger")
                         p.kind = ParameterKind::Trigger;
                     else {
                         c.fail("unknown parameter kind '" + k + "' (bool or trigger)");
                         return false;
                     }
                     return true;
                 }) &&
         ok;
    // Accepted for a trigger too, but without effect there: onCreate starts every trigger unset.
    ok = withKey(j, "value", c, [&](const nlohmann::json& e) { return schema::readBool(e, p.value, c); }) && ok;
    return ok;
}

// The path may be left out and then stays "", the animated object itself. The property is required
// although the struct has a default, so a forgotten one can't silently drive the position.
bool readChannel(const nlohmann::json& j, ClipChannel& ch, LoadContext& c) {
    if (!onlyKeys(j, {"path", "property", "x", "y", "z"}, "a channel", c)) return false;
    bool ok = withKey(j, "path", c, [&](const nlohmann::json& e) { return schema::readString(e, ch.path, c); });
    if (!j.contains("property")) {
        c.fail("a channel needs a \"property\" (position, rotation or scale)");
        ok = false;
    }
    ok = withKey(j, "property", c,
                 [&](const nlohmann::json& e) {
                     std::string s;
                     if (!schema::readString(e, s, c)) return false;
                     if (s == "position")
                         ch.property = ClipProperty::Position;
                     else if (s == "rotation")
                         ch.property = ClipProperty::Rotation;
                     else if (s == "scale")
                         ch.property = ClipProperty::Scale;
                     else {
                         c.fail("unknown property '" + s + "' (position, rotation or scale)");
                         return false;
                     }
                     return true;
                 }) &&
         ok;
    static const char* const axes[3] = {"x", "y", "z"};
    for (int a = 0; a < 3; ++a)
        ok = withKey(j, axes[a], c,
                     [&](const nlohmann::json& e) {
                         AnimationCurve curve;
                         FieldTraits<AnimationCurve>::load(curve, e, c);
                         // The curve loader assigns its result only on success, so a curve that is
                         // still empty here means it failed.
                         if (curve.empty()) return false; // the curve reader said why
                         ch.axis[a] = std::move(curve);
                         // Set only together with a curve that has keys; readClip and pose() rely
                         // on this when they use the axis.
                         ch.has[a] = true;
                         return true;
                     }) &&
             ok;
    // Tested only while everything else passed, so a channel whose single curve was refused
    // doesn't also get this message.
    if (ok && !ch.has[0] && !ch.has[1] && !ch.has[2]) {
        c.fail("a channel needs a curve for at least one of x, y and z");
        ok = false;
    }
    return ok;
}

bool readClip(const nlohmann::json& j, AnimationClip& clip, LoadContext& c) {
    if (!onlyKeys(j, {"name", "length", "loop", "channels"}, "a clip", c)) return false;
    bool ok = requireName(j, clip.name, "a clip", c);
    ok = withKey(j, "loop", c, [&](const nlohmann::json& e) { return schema::readBool(e, clip.loop, c); }) && ok;
    ok = withKey(j, "channels", c,
                 [&](const nlohmann::json& e) {
                     bool each = true;
                     const bool list = schema::forEachArray(e, c, [&](const nlohmann::json& x) {
                         // The element is added before it is read and stays in the list even when
                         // reading fails. That does no harm, because a failure anywhere drops the
                         // whole graph.
                         clip.channels.emplace_back();
                         each = readChannel(x, clip.channels.back(), c) && each;
                     });
                     return list && each;
                 }) &&
         ok;
    // The length below is taken from the channels' last keys, so it is worked out only when every
    // channel was read in full.
    if (!ok) return false;
    // Without a length the clip lasts until its last key.
    float last = 0;
    // Takes the latest key over all channels and axes: curves ending at 1.5 s and 2 s give a
    // length of 2 s.
    for (const ClipChannel& ch : clip.channels)
        for (int a = 0; a < 3; ++a)
            if (ch.has[a]) last = std::max(last, ch.axis[a].keys().back().time);
    // Stored before "length" is read, so a length in the file replaces it and a missing one leaves
    // it.
    clip.length = last;
    ok = withKey(j, "length", c, [&](const nlohmann::json& e) { return schema::readFloat(e, clip.length, c); });
    // Written as a negation so that NaN is refused as well. normalizedTime() divides by this
    // length and pose() uses it as the divisor of fmod, so 0 must not get through.
    if (ok && !(clip.length > 0)) {
        c.fail("clip '" + clip.name + "' needs a length above 0 (a \"length\" or keys after time 0)");
        ok = false;
    }
    return ok;
}

/// A name that must be one of the graph's states.
bool stateName(const nlohmann::json& e, const AnimationGraphData& g, int& out, bool anyAllowed, LoadContext& c) {
    std::string n;
    if (!schema::readString(e, n, c)) return false;
    // The star is tested before the lookup, so as the source of a transition it means any state
    // even if a state has that name. For "to" and "entry" it is looked up like any other name.
    if (anyAllowed && n == "*") {
        out = -1;
        return true;
    }
    out = g.findState(n);
    if (out < 0) c.fail("no state named '" + n + "'");
    return out >= 0;
}

// Needs the graph's clips to be complete, since the clip name is turned into an index here.
// Without a "clip" the state keeps -1 and plays nothing.
bool readState(const nlohmann::json& j, AnimState& s, const AnimationGraphData& g, LoadContext& c) {
    if (!onlyKeys(j, {"name", "clip", "speed"}, "a state", c)) return false;
    bool ok = requireName(j, s.name, "a state", c);
    ok = withKey(j, "speed", c, [&](const nlohmann::json& e) { return schema::readFloat(e, s.speed, c); }) && ok;
    ok = withKey(j, "clip", c,
                 [&](const nlohmann::json& e) {
                     std::string n;
                     if (!schema::readString(e, n, c)) return false;
                     // The loop doesn't stop at a match, so the last of several clips with the
                     // same name is used. The index starts at -1, and a value still below 0
                     // afterwards means no clip matched.
                     for (std::size_t i = 0; i < g.clips.size(); ++i)
                         if (g.clips[i].name == n) s.clip = static_cast<int>(i);
                     if (s.clip < 0) c.fail("no clip named '" + n + "'");
                     return s.clip >= 0;
                 }) &&
         ok;
    return ok;
}

// Without a "value" the condition asks for true. The value only matters for bools; for a trigger,
// takeTransition() looks only at whether it is set.
bool readCondition(const nlohmann::json& j, AnimCondition& cond, const AnimationGraphData& g, LoadContext& c) {
    if (!onlyKeys(j, {"parameter", "value"}, "a condition", c)) return false;
    if (!j.contains("parameter")) {
        c.fail("a condition needs a \"parameter\"");
        return false;
    }
    bool ok = withKey(j, "parameter", c, [&](const nlohmann::json& e) {
        std::string n;
        if (!schema::readString(e, n, c)) return false;
        cond.parameter = g.findParameter(n);
        if (cond.parameter < 0) c.fail("no parameter named '" + n + "'");
        return cond.parameter >= 0;
    });
    ok = withKey(j, "value", c, [&](const nlohmann::json& e) { return schema::readBool(e, cond.value, c); }) && ok;
    return ok;
}

bool readTransition(const nlohmann::json& j, AnimTransition& t, const AnimationGraphData& g, LoadContext& c) {
    if (!onlyKeys(j, {"from", "to", "when", "exitTime"}, "a transition", c)) return false;
    bool ok = true;
    // Both ends must be written out. Otherwise the defaults would turn a forgotten "from" into any
    // state and a forgotten "to" into the first state.
    for (const char* k : {"from", "to"})
        if (!j.contains(k)) {
            c.fail(std::string("a transition needs \"") + k + "\"");
            ok = false;
        }
    ok = withKey(j, "from", c, [&](const nlohmann::json& e) { return stateName(e, g, t.from, true, c); }) && ok;
    ok = withKey(j, "to", c, [&](const nlohmann::json& e) { return stateName(e, g, t.to, false, c); }) && ok;
    ok = withKey(j, "exitTime", c, [&](const nlohmann::json& e) { return schema::readFloat(e, t.exitTime, c); }) && ok;
    // Without "when" the list stays empty and the transition passes as soon as its source state
    // and exit time allow it.
    ok = withKey(j, "when", c,
                 [&](const nlohmann::json& e) {
                     bool each = true;
                     const bool list = schema::forEachArray(e, c, [&](const nlohmann::json& x) {
                         t.when.emplace_back();
                         each = readCondition(x, t.when.back(), g, c) && each;
                     });
                     return list && each;
                 }) &&
         ok;
    return ok;
}

// Appends a default element for each array entry and lets readOne fill it in place. The reference
// passed to readOne is valid only during that call, because the next append may move the elements.
// A missing key leaves the list empty and succeeds.
template <typename T, typename F>
bool readList(const nlohmann::json& j, const char* key, std::vector<T>& out, LoadContext& c, F&& readOne) {
    return withKey(j, key, c, [&](const nlohmann::json& e) {
        bool each = true;
        const bool list = schema::forEachArray(e, c, [&](const nlohmann::json& x) {
            out.emplace_back();
            each = readOne(x, out.back()) && each;
        });
        return list && each;
    });
}

} // namespace

void FieldTraits<AnimationGraph>::load(AnimationGraph& v, const nlohmann::json& j, LoadContext& c) {
    if (!onlyKeys(j, {"parameters", "clips", "states", "entry", "transitions"}, "an animation graph", c)) return;
    auto g = std::make_shared<AnimationGraphData>();
    // Parameters and clips first: states and transitions name them.
    bool ok = readList(j, "parameters", g->parameters, c, [&](auto& x, auto& p) { return readParameter(x, p, c); });
    ok = readList(j, "clips", g->clips, c, [&](auto& x, auto& clip) { return readClip(x, clip, c); }) && ok;
    // Stops here because states would otherwise also report clips as missing that had merely
    // failed to load.
    if (!ok) return;
    ok = readList(j, "states", g->states, c, [&](auto& x, auto& s) { return readState(x, s, *g, c); });
    if (!ok) return;
    // Guarantees that the default entry, index 0, names a real state when the file gives no
    // "entry".
    if (g->states.empty()) {
        c.fail("an animation graph needs at least one state");
        return;
    }
    ok = withKey(j, "entry", c, [&](const nlohmann::json& e) { return stateName(e, *g, g->entry, false, c); });
    ok = readList(j, "transitions", g->transitions, c, [&](auto& x, auto& t) { return readTransition(x, t, *g, c); }) &&
         ok;
    // Any failure leaves v with the graph it had before. From here on the data is reached only
    // through a pointer to const, so machines can share it.
    if (ok) v.data = std::move(g);
}

std::string FieldTraits<AnimationGraph>::text(const AnimationGraph& v) {
    if (!v.data) return "none";
    return std::to_string(v.data->states.size()) + " states, " + std::to_string(v.data->clips.size()) + " clips";
}

// ---- the state machine -----------------------------------------------------------------------

void AnimationStateMachine::describe(ClassBuilder<AnimationStateMachine>& b) {
    b.name("AnimationStateMachine")
        .field("graph", &AnimationStateMachine::graph)
        .field("speed", &AnimationStateMachine::speed)
        .method("SetTrigger", &AnimationStateMachine::setTrigger)
        .method("Play", &AnimationStateMachine::playState);
}

// Throws when no graph is set. Code that must accept a machine without a graph, such as onCreate
// and update, tests graph.data first.
const AnimationGraphData& AnimationStateMachine::data() const {
    if (!graph.data) throw EngineError("the state machine has no graph");
    return *graph.data;
}

const std::vector<AnimationClip>& AnimationStateMachine::clips() const { return data().clips; }

// Turns a name into an index of values_ and refuses the wrong kind, so setBool can't set a
// trigger, nor setTrigger a bool. The message names the kind the parameter really has, the
// opposite of the one asked for.
int AnimationStateMachine::parameter(const std::string& name, ParameterKind kind) const {
    const int i = data().findParameter(name);
    if (i < 0) throw EngineError("no animation parameter named '" + name + "'");
    if (data().parameters[static_cast<std::size_t>(i)].kind != kind)
        throw EngineError("animation parameter '" + name + "' is a " +
                          (kind == ParameterKind::Bool ? "trigger, not a bool" : "bool, not a trigger"));
    return i;
}

// values_ is filled by onCreate; while it is still empty, at() throws instead of writing outside
// it.
void AnimationStateMachine::setBool(const std::string& name, bool value) {
    values_.at(static_cast<std::size_t>(parameter(name, ParameterKind::Bool))) = value;
}
bool AnimationStateMachine::getBool(const std::string& name) const {
    return values_.at(static_cast<std::size_t>(parameter(name, ParameterKind::Bool)));
}
// The trigger stays set over any number of frames until a transition uses it or resetTrigger
// clears it.
void AnimationStateMachine::setTrigger(const std::string& name) {
    values_.at(static_cast<std::size_t>(parameter(name, ParameterKind::Trigger))) = true;
}
void AnimationStateMachine::resetTrigger(const std::string& name) {
    values_.at(static_cast<std::size_t>(parameter(name, ParameterKind::Trigger))) = false;
}

void AnimationStateMachine::play(const std::string& state, int layer, float normalizedTime) {
    if (layer != 0) throw EngineError("animation layer " + std::to_string(layer) + " does not exist (only layer 0)");
    const int s = data().findState(state);
    if (s < 0) throw EngineError("no animation state named '" + state + "'");
    const AnimState& st = data().states[static_cast<std::size_t>(s)];
    // A state without a clip has no length, so any normalised time becomes 0 s.
    const float length = st.clip < 0 ? 0 : data().clips[static_cast<std::size_t>(st.clip)].length;
    // Normalised time becomes seconds: 0.5 in a clip of 4 s enters at 2 s. NaN or infinity enters
    // at the start. Transition conditions aren't consulted and set triggers stay set; the objects
    // move at the next update.
    enter(s, std::isfinite(normalizedTime) ? normalizedTime * length : 0);
}

// Before any state has been entered this reports the entry state, the one the machine would start
// in.
const std::string& AnimationStateMachine::currentState() const {
    return data().states.at(static_cast<std::size_t>(state_ < 0 ? data().entry : state_)).name;
}

float AnimationStateMachine::normalizedTime() const {
    if (state_ < 0) return 0;
    const AnimState& st = data().states[static_cast<std::size_t>(state_)];
    if (st.clip < 0) return 0;
    // Not wrapped for looping clips: 3 s into a clip of 2 s gives 1.5. The loader guarantees a
    // length above 0.
    return time_ / data().clips[static_cast<std::size_t>(st.clip)].length;
}

// Every change of state goes through here. Parameter values and set triggers are left as they are.
void AnimationStateMachine::enter(int state, float seconds) {
    state_ = state;
    time_ = seconds;
}

// Also serves as a full restart: parameters return to their starting values, the resolved targets
// are forgotten and the entry state begins at 0 s.
void AnimationStateMachine::onCreate() {
    if (!graph.data) return;
    values_.clear();
    for (const AnimParameter& p : graph.data->parameters) values_.push_back(p.kind == ParameterKind::Bool && p.value);
    // One empty list for each clip; channelTarget() sizes a list when its clip is first posed.
    targets_.assign(graph.data->clips.size(), {});
    enter(graph.data->entry, 0);
}

void AnimationStateMachine::onEnable() {
    AnimationSystem* sys = engine().findModule<AnimationSystem>();
    if (!sys) throw EngineError("the animation module is not installed");
    sys->add(this);
}

void AnimationStateMachine::onDisable() {
    // The object may have no engine, or the engine no animation module; in both cases there is no
    // list to leave.
    if (Engine* e = object().engine())
        if (AnimationSystem* sys = e->findModule<AnimationSystem>()) sys->remove(this);
}

// Tries the transitions in file order and takes the first that passes, so earlier ones have
// priority. It returns after one, and the new state's own transitions wait for the next update.
void AnimationStateMachine::takeTransition() {
    const AnimationGraphData& g = data();
    for (const AnimTransition& t : g.transitions) {
        if (t.from >= 0 && t.from != state_) continue;
        // Without this, an any-state transition whose bool stays true would restart its target
        // every frame. A transition that names the same state as source and target may still
        // restart it.
        if (t.from < 0 && t.to == state_) continue; // "any state" never re-enters the state it is in
        // An exit time of 0.9 on a clip of 2 s holds the transition back until 1.8 s. A state
        // without a clip stays at 0, so it can't reach an exit time above 0.
        if (t.exitTime >= 0 && normalizedTime() < t.exitTime) continue;
        bool pass = true;
        for (const AnimCondition& c : t.when) {
            const auto i = static_cast<std::size_t>(c.parameter);
            const bool trigger = g.parameters[i].kind == ParameterKind::Trigger;
            if (trigger ? !values_[i] : values_[i] != c.value) pass = false;
        }
        if (!pass) continue;
        // Triggers are cleared only after all conditions have passed. Clearing them during the
        // test would lose a trigger whenever another condition of the same transition wasn't met
        // yet.
        for (const AnimCondition& c : t.when) {
            const auto i = static_cast<std::size_t>(c.parameter);
            if (g.parameters[i].kind == ParameterKind::Trigger) values_[i] = false; // used up
        }
        enter(t.to, 0);
        return;
    }
}

void AnimationStateMachine::update(float dt) {
    if (!graph.data) return;
    // onCreate does nothing without a graph and leaves the state at -1; a graph assigned later is
    // started here.
    if (state_ < 0) onCreate();
    // Runs before the time advances, so exit times are compared with the time reached in the last
    // update, and a state entered now already receives this frame's dt.
    takeTransition();
    const AnimState& st = data().states[static_cast<std::size_t>(state_)];
    // Both speeds scale the step: dt 0.1 with a state speed of 2 and a machine speed of 0.5 adds
    // 0.1 s.
    time_ += dt * st.speed * speed;
    if (st.clip >= 0) {
        const AnimationClip& clip = data().clips[static_cast<std::size_t>(st.clip)];
        // A clip that doesn't loop stops at its end and holds that pose, with normalizedTime() at
        // 1. Looping time keeps growing, and pose() wraps it.
        if (!clip.loop) time_ = std::clamp(time_, 0.0f, clip.length);
    }
    pose();
}

// Finds the object a channel drives and remembers it, so the path is walked once. A remembered
// object is used for as long as its reference yields one, even if it was renamed or moved; after
// that the path is walked again.
Object* AnimationStateMachine::channelTarget(std::size_t clip, std::size_t channel) {
    auto& refs = targets_.at(clip);
    const auto& channels = data().clips[clip].channels;
    if (refs.size() != channels.size()) refs.assign(channels.size(), ObjectRef());
    if (Object* o = refs[channel].get()) return o;
    const std::string& path = channels[channel].path;
    Object* o = &object();
    std::size_t start = 0;
    // Takes one name per turn. For "Hips/Leg" the first turn reads "Hips" and sets start to 5, the
    // second reads "Leg" and sets start to 9, past the size of 8, which ends the loop. An empty
    // path skips it and gives the object itself.
    while (!path.empty() && start <= path.size()) {
        const std::size_t slash = std::min(path.find('/', start), path.size());
        const std::string name = path.substr(start, slash - start);
        Object* next = nullptr;
        // Only direct children are searched, and the first with the name wins.
        for (Object* c : o->transform().children())
            if (c->name() == name) {
                next = c;
                break;
            }
        if (!next)
            throw EngineError("clip '" + data().clips[clip].name + "' animates '" + path + "', which is not under '" +
                              object().name() + "'");
        o = next;
        start = slash + 1;
    }
    refs[channel] = ObjectRef(o);
    return o;
}

void AnimationStateMachine::pose() {
    const AnimState& st = data().states[static_cast<std::size_t>(state_)];
    if (st.clip < 0) return;
    const auto ci = static_cast<std::size_t>(st.clip);
    const AnimationClip& clip = data().clips[ci];
    float t = time_;
    if (clip.loop) {
        // fmod keeps the sign of the time, which a negative speed or start time can make negative:
        // -0.5 s in a clip of 2 s stays -0.5, and adding the length gives 1.5.
        t = std::fmod(t, clip.length);
        if (t < 0) t += clip.length;
    }
    for (std::size_t k = 0; k < clip.channels.size(); ++k) {
        const ClipChannel& ch = clip.channels[k];
        Transform& tr = channelTarget(ci, k)->transform();
        // Starts from the object's present value, because the whole vector is written back below
        // and axes without a curve must keep theirs.
        Vec3 v = ch.property == ClipProperty::Position   ? tr.localPosition()
                 : ch.property == ClipProperty::Rotation ? tr.localEulerAngles()
                                                         : tr.localScale();
        for (int a = 0; a < 3; ++a)
            if (ch.has[a]) v[a] = ch.axis[a].evaluate(t);
        if (ch.property == ClipProperty::Position)
            tr.setLocalPosition(v);
        else if (ch.property == ClipProperty::Rotation)
            tr.setLocalEulerAngles(v);
        else
            tr.setLocalScale(v);
    }
}

// ---- the module -----------------------------------------------------------------------------

AnimationSystem& AnimationSystem::addTo(Engine& e) {
    // Comes before the early return, so the types are registered even when the module is already
    // installed.
    registerAnimTypes();
    if (AnimationSystem* m = e.findModule<AnimationSystem>()) return *m;
    return e.addModule<AnimationSystem>();
}

void AnimationSystem::add(AnimationStateMachine* m) {
    // A machine added twice would be updated twice a frame and play at double speed.
    for (auto& r : machines_)
        if (r.get() == m) return;
    machines_.emplace_back(m);
}

void AnimationSystem::remove(AnimationStateMachine* m) {
    // Clears out references whose machine is gone along with the one asked for.
    std::erase_if(machines_, [m](const Ref<AnimationStateMachine>& r) { return r.get() == m || !r.get(); });
}

void AnimationSystem::runStage(Stage, float dt) {
    // By index up to the size at the start: a machine's pose may enable or disable others.
    const std::size_t n = machines_.size();
    // The second bound keeps the index inside the list when an update removes machines from it.
    for (std::size_t i = 0; i < n && i < machines_.size(); ++i) {
        AnimationStateMachine* m = machines_[i].get();
        if (!m || !m->isActiveAndEnabled()) continue;
        Engine::guarded("animation", m, [&] { m->update(dt); });
    }
    // Done after the loop, since erasing during it would shift the machines still to come.
    std::erase_if(machines_, [](const Ref<AnimationStateMachine>& r) { return !r.get(); });
}

void registerAnimTypes() { Registry::get().add<AnimationStateMachine>(); }

} // namespace ld
