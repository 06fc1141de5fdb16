// The frame as hooks see it: late frames, enabling and disabling from inside hooks, objects made
// and destroyed while others run their frame, transform notices, and engines one after another.
#include <algorithm>
#include <limits>

#include "engine/core/hub.h"
#include "engine_fixture.h"

namespace ld::test {
namespace {

using Journal = std::vector<std::string>;

long countOf(const Journal& j, const std::string& s) { return std::count(j.begin(), j.end(), s); }

/// Journals like Recorder, and runs a test's script in its frame and late-frame hooks.
class Scripted : public Behaviour {
public:
    static void describe(ClassBuilder<Scripted>& b) { b.name("Scripted").method("Ping", &Scripted::Ping); }
    std::function<void(Scripted&)> frameDo, lateDo;
    void note(const std::string& h) { Recorder::journal().push_back(object().name() + ":" + h); }
    void onCreate() override { note("create"); }
    void onEnable() override { note("enable"); }
    void onDisable() override { note("disable"); }
    void onFirstFrame() override { note("first"); }
    void onFrame() override {
        note("frame");
        if (frameDo) frameDo(*this);
    }
    void onLateFrame() override {
        note("late");
        if (lateDo) lateDo(*this);
    }
    void onDestroy() override { note("destroy"); }
    void Ping() { note("ping"); }
};

/// Counts its physics steps.
class Stepper : public Behaviour {
public:
    static void describe(ClassBuilder<Stepper>& b) { b.name("Stepper"); }
    int steps = 0;
    void onPhysicsStep() override { ++steps; }
};

Routine pingEveryFrame(Scripted* s) {
    for (;;) {
        s->note("routine");
        co_await nextFrame();
    }
}

class FrameHooksTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        Registry::get().add<Scripted>();
    }
    static Object* scripted(const std::string& name, bool enabled = true) {
        auto* o = new Object(name);
        o->addComponent<Scripted>().setEnabled(enabled);
        return o;
    }
    static Scripted& s(Object* o) { return *o->getComponent<Scripted>(); }
};

TEST_F(FrameHooksTest, LateFrameRunsOncePerFrameAfterFramesDelayedCallsAndRoutines) {
    Object *a = nullptr, *b = nullptr;
    open([&] { return std::vector<Object*>{a = scripted("A"), b = scripted("B")}; });
    frame();
    engine->invoke(&s(a), "Ping", 0);
    engine->startRoutine(&s(b), pingEveryFrame(&s(b)));
    journal().clear();
    frame();
    EXPECT_EQ(journal(), (Journal{"A:frame", "B:frame", "A:ping", "B:routine", "A:late", "B:late"}));
    journal().clear();
    engine->setGamePaused(true);
    frame();
    EXPECT_EQ(countOf(journal(), "A:late"), 0) << "a pause stops late frames of the scene too";
}

TEST_F(FrameHooksTest, DisablingAndEnablingFromInsideAFrameHookTakesEffectAtOnce) {
    Object *a = nullptr, *b = nullptr, *c = nullptr;
    open([&] { return std::vector<Object*>{a = scripted("A"), b = scripted("B"), c = scripted("C", false)}; });
    frame();
    s(a).frameDo = [&](Scripted&) {
        s(b).setEnabled(false);
        s(c).setEnabled(true);
        s(a).frameDo = nullptr;
    };
    journal().clear();
    frame();
    // B is disabled before its turn, so it neither frames nor lates; C is enabled at once but
    // waits for its first frame, which comes before its first frame hook, next frame.
    EXPECT_EQ(journal(), (Journal{"A:frame", "B:disable", "C:enable", "A:late"}));
    journal().clear();
    frame();
    EXPECT_EQ(journal(), (Journal{"C:first", "A:frame", "C:frame", "A:late", "C:late"}));

    // A component that disables itself in its frame hook misses its late frame unless another
    // hook enables it again before its turn; it takes no second first frame.
    s(c).frameDo = [](Scripted& self) { self.setEnabled(false); };
    s(a).lateDo = [&](Scripted&) {
        if (!s(c).enabled() && countOf(journal(), "C:disable") == 1) s(c).setEnabled(true);
    };
    journal().clear();
    frame();
    EXPECT_EQ(journal(), (Journal{"A:frame", "C:frame", "C:disable", "A:late", "C:enable", "C:late"}));
    s(a).lateDo = nullptr;
    journal().clear();
    frame();
    EXPECT_EQ(journal(), (Journal{"A:frame", "C:frame", "C:disable", "A:late"}));
    EXPECT_EQ(countOf(journal(), "C:first"), 0);
}

TEST_F(FrameHooksTest, ObjectsMadeOrDestroyedDuringOthersFramesFollowTheDeferredRules) {
    Object *a = nullptr, *b = nullptr;
    open([&] { return std::vector<Object*>{a = scripted("A"), b = scripted("B")}; });
    frame();
    s(a).frameDo = [&](Scripted&) {
        engine->createObject("Made")->addComponent<Scripted>();
        engine->destroy(b);
        s(a).frameDo = nullptr;
    };
    journal().clear();
    frame();
    // Made is created and enabled at once, but frames only from the next frame (after its
    // first frame); B, destroyed by A, still has this frame and goes at its end.
    EXPECT_EQ(journal(), (Journal{"A:frame", "Made:create", "Made:enable", "B:frame", "A:late", "B:late", "B:disable",
                                  "B:destroy"}));
    EXPECT_EQ(engine->findByName("B"), nullptr);
    journal().clear();
    frame();
    EXPECT_EQ(journal(), (Journal{"Made:first", "A:frame", "Made:frame", "A:late", "Made:late"}));

    // Destroying an object that comes earlier in the frame than its destroyer, and destroying
    // oneself, are deferred the same way.
    Object* made = engine->findByName("Made");
    s(made).frameDo = [&](Scripted& self) {
        engine->destroy(a);
        engine->destroy(&self.object());
    };
    journal().clear();
    frame();
    EXPECT_EQ(journal(), (Journal{"A:frame", "Made:frame", "A:late", "Made:late", "A:disable", "A:destroy",
                                  "Made:disable", "Made:destroy"}));
    EXPECT_TRUE(engine->roots().empty());
}

/// Counts the transform notices it hears.
class Watcher : public Component {
public:
    static void describe(ClassBuilder<Watcher>& b) { b.name("TransformWatcher"); }
    void onAttach() override { listenToTransform(); }
    void onTransformChanged(unsigned what) override { heard.push_back(what); }
    std::vector<unsigned> heard;
};

TEST_F(FrameHooksTest, TransformNoticesReachListenersOnTheObjectAndBelowIt) {
    Registry::get().add<Watcher>();
    Object* parent = engine->createObject("Parent");
    Object* child = engine->createObject("Child", parent);
    Object* other = engine->createObject("Other");
    auto& w = child->addComponent<Watcher>();

    child->transform().setLocalPosition({1, 0, 0});
    child->transform().setLocalEulerAngles({0, 90, 0});
    child->transform().rotate({0, 10, 0});
    child->transform().setLocalScale({2, 2, 2});
    parent->transform().setLocalPosition({0, 5, 0});
    EXPECT_EQ(w.heard,
              (std::vector<unsigned>{kLocalPosition, kLocalRotation, kLocalRotation, kLocalScale, kHierarchy}));

    // Moved under another parent: the old one no longer reaches it, the new one does.
    w.heard.clear();
    child->transform().setParent(other);
    EXPECT_EQ(w.heard, (std::vector<unsigned>{kLocalPosition, kLocalRotation, kLocalScale, kHierarchy}));
    w.heard.clear();
    parent->transform().setLocalPosition({0, 6, 0});
    EXPECT_TRUE(w.heard.empty());
    other->transform().setLocalPosition({3, 0, 0});
    EXPECT_EQ(w.heard, (std::vector<unsigned>{kHierarchy}));

    // Once the listener's object is gone, moving its old parent is quiet and safe.
    engine->destroy(child);
    frame();
    other->transform().setLocalPosition({4, 0, 0});
    EXPECT_EQ(other->transform().childCount(), 0u);
}

/// A class with a class-wide hub declared through its builder.
class HubOwner : public Behaviour {
public:
    static MulticastHub<> OnThing;
    static void describe(ClassBuilder<HubOwner>& b) { b.name("HubOwner").hub(OnThing); }
};
MulticastHub<> HubOwner::OnThing("OnThing");

TEST(Engines, SeveralLiveOneAfterAnotherWithTheirOwnStateAndFreshHubs) {
    Registry::get().add<HubOwner>();
    log::setPrinting(false);
    ObjectRef fromFirst;
    {
        Engine first;
        Object* o = first.createObject("Thing");
        HubOwner& h = o->addComponent<HubOwner>();
        HubOwner::OnThing.subscribe(&h, "op", [] {});
        first.gizmos().beginCollect();
        first.gizmos().drawLine({0, 0, 0}, {1, 0, 0});
        fromFirst = ObjectRef(o);
        EXPECT_EQ(HubOwner::OnThing.size(), 1u);
        // A second engine beside the first keeps its own scene and drawing.
        Engine beside;
        EXPECT_EQ(beside.findByName("Thing"), nullptr);
        EXPECT_TRUE(beside.gizmos().lines().empty());
        EXPECT_EQ(o->engine(), &first);
    }
    EXPECT_FALSE(fromFirst) << "a reference into an engine that is gone compares empty";
    Engine second;
    EXPECT_EQ(HubOwner::OnThing.size(), 0u) << "a hub declared through the builder starts empty with each engine";
    EXPECT_EQ(second.findByName("Thing"), nullptr);
    log::setPrinting(true);
}

class SameNameA : public Component {
public:
    static void describe(ClassBuilder<SameNameA>& b) { b.name("SameName"); }
};
class SameNameB : public Component {
public:
    static void describe(ClassBuilder<SameNameB>& b) { b.name("SameName"); }
};

TEST(RegistryTest, ASecondClassUnderATakenNameIsRefusedAndTheFirstStays) {
    Registry::get().add<SameNameA>();
    try {
        Registry::get().add<SameNameB>();
        FAIL() << "a duplicate class name was accepted";
    } catch (const EngineError& e) {
        EXPECT_NE(std::string(e.what()).find("'SameName' is registered twice"), std::string::npos) << e.what();
    }
    const ClassInfo* info = Registry::get().find("SameName");
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->type, std::type_index(typeid(SameNameA)));
    EXPECT_EQ(Registry::get().find(std::type_index(typeid(SameNameB))), nullptr);
}

// A physics step too small to change the time left (0, or far below the frame) ends the frame
// after a bounded count of steps instead of looping for ever; a frame of NaN seconds is none.
TEST_F(FrameHooksTest, APhysicsStepThatMakesNoProgressEndsTheFrame) {
    Registry::get().add<Stepper>();
    Object* o = nullptr;
    open([&] {
        o = new Object("S");
        o->addComponent<Stepper>();
        return std::vector<Object*>{o};
    });
    Stepper& st = *o->getComponent<Stepper>();
    engine->step(0.1f);
    EXPECT_EQ(st.steps, 5) << "0.1 s at the default step of 0.02";
    for (float step : {0.0f, 1e-9f, -1.0f}) {
        st.steps = 0;
        engine->time().fixedDeltaTime = step;
        engine->step(0.3f);
        EXPECT_LE(st.steps, kMaxPhysicsStepsPerFrame) << step;
    }
    engine->time().fixedDeltaTime = 0.02f;
    const double before = engine->time().time;
    engine->step(std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(engine->time().time, before);
}

} // namespace
} // namespace ld::test
