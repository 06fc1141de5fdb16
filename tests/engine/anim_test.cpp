// The animation state machine: clips posing children, trigger and bool transitions, playing a
// state at a normalised time, clip lengths, and graphs refused at load by their JSON path.
#include <filesystem>
#include <fstream>

#include <unistd.h>

#include <nlohmann/json.hpp>

#include "engine/anim/animator.h"
#include "engine/assets/assets.h"
#include "tests/core/engine_fixture.h"

namespace ld::test {
namespace {

/// A graph of a lid: "Closed" (no clip) to "Open" on the trigger "open", back on "close";
/// "Spin" loops while the bool "spinning" is true.
const char* kChestGraph = R"({
  "parameters": [{"name": "open", "kind": "trigger"}, {"name": "close", "kind": "trigger"},
                 {"name": "spinning", "kind": "bool"}],
  "clips": [
    {"name": "Opening", "channels": [{"path": "Lid", "property": "rotation", "x": {"keys": [[0, 0], [2, -90]]}}]},
    {"name": "Spin", "loop": true, "length": 4,
     "channels": [{"path": "Lid/Gem", "property": "position", "y": {"keys": [[0, 0], [4, 8]]}}]}],
  "states": [{"name": "Closed"}, {"name": "Open", "clip": "Opening"}, {"name": "Spin", "clip": "Spin"}],
  "entry": "Closed",
  "transitions": [
    {"from": "Closed", "to": "Open", "when": [{"parameter": "open"}]},
    {"from": "Open", "to": "Closed", "when": [{"parameter": "close"}], "exitTime": 1},
    {"from": "*", "to": "Spin", "when": [{"parameter": "spinning", "value": true}]},
    {"from": "Spin", "to": "Closed", "when": [{"parameter": "spinning", "value": false}]}]
})";

/// Reads a graph the way a scene file gives it; faults come back as "<path>: <what>".
struct GraphReader : LoadContext {
    std::vector<std::string> faults, path;
    Object* resolveObject(const std::string&) override { return nullptr; }
    std::shared_ptr<void> loadAsset(std::type_index, const std::string&) override { return nullptr; }
    void fail(const std::string& what) override {
        std::string p;
        for (auto& k : path) p += "/" + k;
        faults.push_back(p + ": " + what);
    }
    void push(const std::string& k) override { path.push_back(k); }
    void pop() override { path.pop_back(); }
    AnimationGraph read(const std::string& text) {
        AnimationGraph g;
        FieldTraits<AnimationGraph>::load(g, nlohmann::json::parse(text), *this);
        return g;
    }
};

class AnimTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        AnimationSystem::addTo(*engine);
        open([] { return std::vector<Object*>{}; });
        chest = engine->createObject("Chest");
        lid = engine->createObject("Lid", chest);
        gem = engine->createObject("Gem", lid);
        GraphReader r;
        machine = &chest->addComponent<AnimationStateMachine>();
        machine->graph = r.read(kChestGraph);
        ASSERT_TRUE(r.faults.empty()) << r.faults[0];
        machine->onCreate(); // the graph was given after creation
    }
    /// Frames of a quarter second each.
    void run(int frames, float dt = 0.25f) {
        for (int i = 0; i < frames; ++i) engine->step(dt);
    }
    Object *chest = nullptr, *lid = nullptr, *gem = nullptr;
    AnimationStateMachine* machine = nullptr;
};

TEST_F(AnimTest, ATriggerStartsTheClipWhichPosesTheChildAndHoldsItsEnd) {
    run(2);
    EXPECT_EQ(machine->currentState(), "Closed");
    EXPECT_FLOAT_EQ(lid->transform().localEulerAngles().x, 0);
    machine->setTrigger("open");
    run(1); // enters "Open" and runs 0.25 s of it
    EXPECT_EQ(machine->currentState(), "Open");
    EXPECT_NEAR(lid->transform().localEulerAngles().x, 360 - 11.25f, 1e-3f);
    run(8); // past the clip's 2 s: the last pose stays
    EXPECT_FLOAT_EQ(machine->normalizedTime(), 1);
    EXPECT_NEAR(lid->transform().localEulerAngles().x, 270, 1e-3f);
    // The trigger was used up: closing and opening again takes a new one.
    machine->setTrigger("close");
    run(1);
    EXPECT_EQ(machine->currentState(), "Closed");
    run(2);
    EXPECT_EQ(machine->currentState(), "Closed");
}

TEST_F(AnimTest, ExitTimeHoldsATriggerUntilTheClipHasRun) {
    machine->setTrigger("open");
    run(1);
    machine->setTrigger("close");
    run(4); // 1.25 s into a 2 s clip: the trigger waits
    EXPECT_EQ(machine->currentState(), "Open");
    run(3);
    EXPECT_EQ(machine->currentState(), "Open"); // reached the end in this frame
    run(1);
    EXPECT_EQ(machine->currentState(), "Closed");
}

TEST_F(AnimTest, ABoolLeadsFromAnyStateAndALoopingClipWraps) {
    machine->setBool("spinning", true);
    EXPECT_TRUE(machine->getBool("spinning"));
    run(20); // 5 s of a 4 s loop: 1 s in
    EXPECT_EQ(machine->currentState(), "Spin");
    EXPECT_NEAR(gem->transform().localPosition().y, 2, 1e-4f);
    EXPECT_NEAR(machine->normalizedTime(), 1.25f, 1e-5f);
    machine->setBool("spinning", false);
    run(1);
    EXPECT_EQ(machine->currentState(), "Closed");
}

TEST_F(AnimTest, PlayEntersAStateAtANormalisedTime) {
    machine->play("Open", 0, 0.5f);
    EXPECT_EQ(machine->currentState(), "Open");
    EXPECT_FLOAT_EQ(machine->normalizedTime(), 0.5f);
    run(1); // 1.25 s into the 2 s clip
    EXPECT_NEAR(lid->transform().localEulerAngles().x, 360 - 56.25f, 1e-3f);
    EXPECT_FLOAT_EQ(machine->normalizedTime(), 0.625f);
    ASSERT_EQ(machine->clips().size(), 2u);
    EXPECT_EQ(machine->clips()[0].name, "Opening");
    EXPECT_FLOAT_EQ(machine->clips()[0].length, 2); // from its last key
    EXPECT_FLOAT_EQ(machine->clips()[1].length, 4); // as given
}

TEST_F(AnimTest, UnknownNamesInPlayAreRefusedByThrowing) {
    EXPECT_THROW(machine->play("Opened"), EngineError);
    EXPECT_THROW(machine->play("Spin", 1), EngineError);
    EXPECT_THROW(machine->setTrigger("opn"), EngineError);
    EXPECT_THROW(machine->setTrigger("spinning"), EngineError); // a bool, not a trigger
    EXPECT_THROW(machine->setBool("open", true), EngineError);
    EXPECT_EQ(machine->currentState(), "Closed");
}

TEST_F(AnimTest, AMissingChildAbortsOnlyThatMachineWithALogLine) {
    lid->setName("Door");
    machine->setTrigger("open");
    run(1);
    bool logged = false;
    for (auto& l : log::history())
        logged =
            logged || l.find("animation of AnimationStateMachine on 'Chest' aborted: clip 'Opening' animates 'Lid'") !=
                          std::string::npos;
    EXPECT_TRUE(logged);
}

TEST_F(AnimTest, ClonesShareTheGraphAndRunApart) {
    Object& copy = *engine->clone(*chest);
    auto* other = copy.getComponent<AnimationStateMachine>();
    ASSERT_NE(other, nullptr);
    machine->setTrigger("open");
    run(1);
    EXPECT_EQ(machine->currentState(), "Open");
    EXPECT_EQ(other->currentState(), "Closed");
}

struct BadGraph {
    const char* name;
    const char* json;
    const char* fault;
};

class BadGraphs : public ::testing::TestWithParam<BadGraph> {};

TEST_P(BadGraphs, AreRefusedWithTheirPath) {
    GraphReader r;
    const AnimationGraph g = r.read(GetParam().json);
    EXPECT_EQ(g.data, nullptr);
    ASSERT_FALSE(r.faults.empty());
    EXPECT_EQ(r.faults[0], GetParam().fault);
}

INSTANTIATE_TEST_SUITE_P(
    Anim, BadGraphs,
    ::testing::Values(
        BadGraph{"UnknownState", R"({"states": [{"name": "A"}], "transitions": [{"from": "A", "to": "B"}]})",
                 "/transitions/0/to: no state named 'B'"},
        BadGraph{"UnknownEntry", R"({"states": [{"name": "A"}], "entry": "Idle"})", "/entry: no state named 'Idle'"},
        BadGraph{"UnknownParameter",
                 R"({"parameters": [{"name": "go", "kind": "trigger"}], "states": [{"name": "A"}],
                     "transitions": [{"from": "*", "to": "A", "when": [{"parameter": "Go"}]}]})",
                 "/transitions/0/when/0/parameter: no parameter named 'Go'"},
        BadGraph{"UnknownClip", R"({"states": [{"name": "A", "clip": "Walk"}]})",
                 "/states/0/clip: no clip named 'Walk'"},
        BadGraph{"CurveWithoutKeys",
                 R"({"clips": [{"name": "C", "channels": [{"property": "scale", "x": {"keys": []}}]}],
                     "states": [{"name": "A"}]})",
                 "/clips/0/channels/0/x: a curve needs at least one key"},
        BadGraph{"CurveKeysMissing",
                 R"({"clips": [{"name": "C", "channels": [{"property": "scale", "y": {"postWrap": "loop"}}]}],
                     "states": [{"name": "A"}]})",
                 "/clips/0/channels/0/y: a curve needs \"keys\""},
        BadGraph{"ClipWithoutLength",
                 R"({"clips": [{"name": "C", "channels": [{"property": "scale", "x": {"keys": [[0, 1]]}}]}],
                     "states": [{"name": "A"}]})",
                 "/clips/0: clip 'C' needs a length above 0 (a \"length\" or keys after time 0)"},
        BadGraph{"NoStates", R"({"parameters": []})", ": an animation graph needs at least one state"},
        BadGraph{"UnknownKind", R"({"parameters": [{"name": "p", "kind": "float"}], "states": [{"name": "A"}]})",
                 "/parameters/0/kind: unknown parameter kind 'float' (bool or trigger)"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AnimLoad, ASceneWithAnUnknownStateNameLoadsNothing) {
    registerAnimTypes();
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("ld-anim-" + std::to_string(::getpid()));
    fs::create_directories(dir / "scenes");
    std::ofstream(dir / "scenes/S.json") << R"({"objects": [{"name": "A", "components": [
        {"type": "AnimationStateMachine", "graph": {"states": [{"name": "Idle"}], "entry": "Run"}}]}]})";
    AssetDB db(dir.string());
    std::vector<Object*> roots;
    std::vector<AssetFault> faults;
    EXPECT_FALSE(db.buildSceneFile("scenes/S.json", roots, faults));
    EXPECT_TRUE(roots.empty());
    ASSERT_EQ(faults.size(), 1u);
    EXPECT_EQ(faults[0].line(), "scenes/S.json: /objects/0/components/0/graph/entry: no state named 'Run'");
    fs::remove_all(dir);
}

} // namespace
} // namespace ld::test
