// Clips (transform curves over time on child paths), the state graph that plays them (bool and
// trigger parameters, states, transitions) and the per-object state machine that runs a graph.
// docs/platform.md, "Animation".
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/anim/curve.h"
#include "engine/core/behaviour.h"
#include "engine/core/module.h"

namespace ld {

/// Which part of a transform a channel drives: local position, local Euler angles (degrees)
/// or local scale.
enum class ClipProperty { Position, Rotation, Scale };

/// Curves for the x, y and z of one property of one object; an axis without a curve keeps
/// the object's own value.
struct ClipChannel {
    std::string path; ///< names from the animated object down ("" is the object itself)
    ClipProperty property = ClipProperty::Position;
    AnimationCurve axis[3];
    bool has[3] = {false, false, false};
};

/// A named clip: channels over [0, length] seconds.
struct AnimationClip {
    std::string name;
    float length = 0; ///< seconds; > 0
    bool loop = false;
    std::vector<ClipChannel> channels;
};

enum class ParameterKind { Bool, Trigger };

struct AnimParameter {
    std::string name;
    ParameterKind kind = ParameterKind::Bool;
    bool value = false; ///< starting value (bools)
};

struct AnimState {
    std::string name;
    int clip = -1; ///< index into the clips, -1 for a state that plays nothing
    float speed = 1;
};

/// One condition of a transition: a trigger is set, or a bool has a value.
struct AnimCondition {
    int parameter = 0;
    bool value = true;
};

struct AnimTransition {
    int from = -1; ///< state index, -1 from any state
    int to = 0;
    std::vector<AnimCondition> when;
    float exitTime = -1; ///< normalised time the state must have reached first; < 0 for none
};

/// The shared, read-only description of a state machine. In a file:
/// {"parameters": [{"name", "kind": "bool"|"trigger", "value"}], "clips": [{"name", "length",
///  "loop", "channels": [{"path", "property": "position"|"rotation"|"scale", "x", "y", "z"}]}],
///  "states": [{"name", "clip", "speed"}], "entry": state, "transitions": [{"from": state|"*",
///  "to", "when": [{"parameter", "value"}], "exitTime"}]}
/// Every name a state or transition gives must exist; the loader refuses the file otherwise.
struct AnimationGraphData {
    std::vector<AnimParameter> parameters;
    std::vector<AnimationClip> clips;
    std::vector<AnimState> states;
    std::vector<AnimTransition> transitions;
    int entry = 0;
    int findState(std::string_view n) const;
    int findParameter(std::string_view n) const;
};

/// A scene field holding a graph; copies share the data.
struct AnimationGraph {
    std::shared_ptr<const AnimationGraphData> data;
};

/// The animation state machine of one object.
class AnimationStateMachine : public Behaviour {
public:
    AnimationGraph graph;
    float speed = 1; ///< multiplies every state's speed
    static void describe(ClassBuilder<AnimationStateMachine>& b);

    /// The graph's clips, in file order, each with its length in seconds.
    const std::vector<AnimationClip>& clips() const;
    void setBool(const std::string& name, bool value);
    bool getBool(const std::string& name) const;
    void setTrigger(const std::string& name);
    void resetTrigger(const std::string& name);
    /// Enters a state at once at a normalised time (0 start, 1 end of its clip). Only layer 0
    /// exists. An unknown state or layer throws EngineError (the calling hook is aborted).
    void play(const std::string& state, int layer = 0, float normalizedTime = 0);
    /// play(state) from data (a button binding).
    void playState(const std::string& state) { play(state); }
    const std::string& currentState() const;
    /// Time in the current state over its clip's length (beyond 1 for a looping clip that
    /// has run more than once; 0 for a state without a clip).
    float normalizedTime() const;

    /// Takes at most one transition, advances the state's time by dt and poses the objects
    /// (called by the animation module once a frame).
    void update(float dt);

    void onCreate() override;
    void onEnable() override;
    void onDisable() override;

private:
    const AnimationGraphData& data() const;
    int parameter(const std::string& name, ParameterKind kind) const;
    void enter(int state, float seconds);
    void takeTransition();
    void pose();
    Object* channelTarget(std::size_t clip, std::size_t channel);
    int state_ = -1;
    float time_ = 0;
    std::vector<bool> values_;
    std::vector<std::vector<ObjectRef>> targets_; ///< resolved channel paths, per clip
};

/// The module that runs every enabled state machine at the end of the frame, after the late
/// frame hooks; each machine's update runs inside the failure boundary.
class AnimationSystem : public EngineModule {
public:
    /// Installs the module once and returns it.
    static AnimationSystem& addTo(Engine& e);
    std::string_view moduleName() const override { return "animation"; }
    unsigned stages() const override { return stageBit(Stage::EndOfFrame); }
    void runStage(Stage, float dt) override;
    void reset() override { machines_.clear(); }
    void add(AnimationStateMachine* m);
    void remove(AnimationStateMachine* m);
    std::size_t count() const { return machines_.size(); }

private:
    std::vector<Ref<AnimationStateMachine>> machines_;
};

/// Registers the animation component classes; safe to call again.
void registerAnimTypes();

} // namespace ld

template <> struct ld::FieldTraits<ld::AnimationGraph> {
    static constexpr const char* name = "animation graph";
    static void load(AnimationGraph& v, const nlohmann::json& j, LoadContext& c);
    static void copy(const AnimationGraph& s, AnimationGraph& d, const CloneMap&) { d = s; }
    static std::string text(const AnimationGraph& v);
    static Object* follow(const AnimationGraph&, int) { return nullptr; }
    static void nameRefs(AnimationGraph&, const char*) {}
};
