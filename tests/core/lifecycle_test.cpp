/*
 * Checks the order in which the engine runs hooks, delayed calls and routines over an object's
 * life, from scene opening to destruction. Scenes are built from Recorder objects, the engine is
 * stepped by hand, and the shared journal is then compared. Tests clear the journal before the
 * part they are about, so that entries from the set-up do not count. Time-based checks rest on the
 * fixed step of 1/60 s.
 */
#include <algorithm>

#include "engine_fixture.h"

namespace ld::test {
namespace {

using Journal = std::vector<std::string>;

// Gives -1 for an absent entry, which also compares as less than a real position.
std::ptrdiff_t indexOf(const Journal& j, const std::string& s) {
    auto it = std::find(j.begin(), j.end(), s);
    return it == j.end() ? -1 : it - j.begin();
}

TEST_F(EngineTest, SceneOpensWithCreationAndEnablePerObjectThenFirstFramesThenFrames) {
    open([] {
        Object* a = make("A");
        make("B", a);
        return std::vector<Object*>{a, make("C")};
    });
    // Each object gets create and enable together before the next object starts, a parent before
    // its child, and the roots in the order returned.
    EXPECT_EQ(journal(), (Journal{"A:create", "A:enable", "B:create", "B:enable", "C:create", "C:enable"}));
    journal().clear();
    frame();
    // First frames come before any frame hook, once.
    ASSERT_EQ(journal().size(), 6u);
    // substr(2) drops a one-letter name and its colon, "A:first" becoming "first"; longer names
    // would not work here.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(journal()[static_cast<std::size_t>(i)].substr(2), "first");
    for (int i = 3; i < 6; ++i) EXPECT_EQ(journal()[static_cast<std::size_t>(i)].substr(2), "frame");
    journal().clear();
    frame();
    EXPECT_EQ(journal(), (Journal{"A:frame", "B:frame", "C:frame"}));
}

TEST_F(EngineTest, ObjectClonedDuringCreationRunsItsCreationAtOnce) {
    // The prototype is owned by the test and belongs to no scene, so it gets no hooks itself and
    // "Level:create" is not expected in the journal.
    auto proto = std::unique_ptr<Object>(make("Level"));
    Object* protoPtr = proto.get();
    open([protoPtr] {
        Object* m = make("Manager");
        m->getComponent<Recorder>()->cloneOnCreate = ObjectRef(protoPtr);
        return std::vector<Object*>{m, make("Other")};
    });
    // The clone's create and enable fall between Manager's own create and enable, because clone
    // finishes them before onCreate returns.
    EXPECT_EQ(journal(), (Journal{"Manager:create", "Level(Clone):create", "Level(Clone):enable", "Manager:enable",
                                  "Other:create", "Other:enable"}));
    frame();
    // Proves the entry is there; if it were absent, its -1 would pass the comparison below as
    // well.
    EXPECT_GE(indexOf(journal(), "Level(Clone):first"), 0);
    EXPECT_LT(indexOf(journal(), "Level(Clone):first"), indexOf(journal(), "Level(Clone):frame"));
}

TEST_F(EngineTest, InactiveObjectGetsCreationAndFirstFrameOnFirstActivation) {
    Object* panel = nullptr;
    open([&panel] {
        Object* root = make("Root");
        panel = make("Panel", root, false);
        make("Button", panel);
        return std::vector<Object*>{root};
    });
    frame(3);
    EXPECT_EQ(indexOf(journal(), "Panel:create"), -1);
    // Button is itself active, yet an inactive parent holds back its creation too.
    EXPECT_EQ(indexOf(journal(), "Button:create"), -1);
    journal().clear();

    panel->setActive(true);
    EXPECT_EQ(journal(), (Journal{"Panel:create", "Panel:enable", "Button:create", "Button:enable"}));
    journal().clear();
    frame();
    EXPECT_LT(indexOf(journal(), "Panel:first"), indexOf(journal(), "Panel:frame"));
    EXPECT_LT(indexOf(journal(), "Button:first"), indexOf(journal(), "Button:frame"));

    // Deactivating and activating again: disable, enable; no second creation or first frame.
    journal().clear();
    panel->setActive(false);
    panel->setActive(true);
    frame();
    EXPECT_EQ(std::count(journal().begin(), journal().end(), "Panel:create"), 0);
    EXPECT_EQ(std::count(journal().begin(), journal().end(), "Panel:first"), 0);
    // Index 0, since the journal was cleared just before setActive(false).
    EXPECT_EQ(indexOf(journal(), "Panel:disable"), 0);
}

TEST_F(EngineTest, ObjectActivatedAndDeactivatedBeforeItsFirstFrameGetsItLater) {
    Object* late = nullptr;
    open([&late] { return std::vector<Object*>{late = make("Late", nullptr, false)}; });
    late->setActive(true);
    // Creation has happened by now, but the first frame is still owed. It is not run while the
    // object is inactive, nor lost: it comes after the next activation.
    late->setActive(false);
    frame(2);
    EXPECT_EQ(indexOf(journal(), "Late:first"), -1);
    late->setActive(true);
    frame();
    EXPECT_GE(indexOf(journal(), "Late:first"), 0);
}

TEST_F(EngineTest, DestroyWaitsForTheEndOfTheFrameThenReferencesCompareEmpty) {
    Object* victim = nullptr;
    open([&victim] {
        victim = make("Victim");
        make("Child", victim);
        return std::vector<Object*>{victim};
    });
    frame();
    ObjectRef ref(victim);
    Ref<Recorder> comp(victim->getComponent<Recorder>());
    engine->destroy(victim);
    // Destroying only marks the object. References stay valid until the frame ends, so code later
    // in the same frame can still use it.
    EXPECT_TRUE(ref);
    EXPECT_EQ(ref.get(), victim);
    journal().clear();
    frame();
    EXPECT_FALSE(ref);
    EXPECT_TRUE(ref == nullptr);
    EXPECT_FALSE(comp);
    // Going through a dead reference throws instead of touching freed memory.
    EXPECT_THROW((void)ref->name(), EngineError);
    // The child was not destroyed by name; it goes with its parent.
    EXPECT_EQ(engine->findByName("Child"), nullptr);
    // The victim still ran its frame; then disable and destroy, parents first.
    EXPECT_LT(indexOf(journal(), "Victim:frame"), indexOf(journal(), "Victim:disable"));
    EXPECT_LT(indexOf(journal(), "Victim:disable"), indexOf(journal(), "Victim:destroy"));
    EXPECT_LT(indexOf(journal(), "Victim:destroy"), indexOf(journal(), "Child:destroy"));
}

TEST_F(EngineTest, SceneLoadDestroysTheOldSceneAtTheEndOfTheFrame) {
    open([] { return std::vector<Object*>{make("Old")}; });
    // Added directly instead of through open(), which would switch to it at once.
    scenes->scenes.push_back({"Next", [] { return std::vector<Object*>{make("New")}; }});
    frame();
    journal().clear();
    engine->requestScene("Next");
    EXPECT_EQ(engine->activeSceneName(), "Scene0");
    frame();
    EXPECT_EQ(engine->activeSceneName(), "Next");
    // The old scene is gone completely before the new one is created. New has no frame entry, as
    // the switch comes after this frame's hooks.
    EXPECT_EQ(journal(), (Journal{"Old:frame", "Old:disable", "Old:destroy", "New:create", "New:enable"}));
}

TEST_F(EngineTest, DelayedCallRunsAfterGameTimeAndIsLostWithItsBehaviour) {
    Object *keep = nullptr, *doomed = nullptr;
    open([&] { return std::vector<Object*>{keep = make("Keep"), doomed = make("Doomed")}; });
    engine->invoke(keep->getComponent<Recorder>(), "Ping", 0.5);
    engine->invoke(doomed->getComponent<Recorder>(), "Ping", 0.5);
    // A wrong method name fails at the call itself, not when the delay runs out.
    EXPECT_THROW(engine->invoke(keep->getComponent<Recorder>(), "NoSuchMethod", 0.1), EngineError);
    frame(20);
    // Twenty frames are about 0.333 s, so the call is still pending when its behaviour goes.
    engine->destroy(doomed);
    frame(9); // 0.483 s
    EXPECT_EQ(indexOf(journal(), "Keep:ping"), -1);
    // Frame 30 lands on 0.5 s itself, where rounding could decide either way; frame 31, at about
    // 0.517 s, is clearly past it.
    frame(2);
    EXPECT_GE(indexOf(journal(), "Keep:ping"), 0);
    EXPECT_EQ(indexOf(journal(), "Doomed:ping"), -1);
}

TEST_F(EngineTest, PauseStopsTimeFrameHooksAndDelayedCallsOfTheSceneButNotItsSetUp) {
    Object *scene = nullptr, *kept = nullptr;
    open([&] { return std::vector<Object*>{scene = make("Scene"), kept = make("Kept")}; });
    // Objects kept across scenes are not stopped by a game pause, which the Kept:frame check below
    // relies on.
    engine->keepAcrossScenes(kept);
    frame();
    engine->invoke(scene->getComponent<Recorder>(), "Ping", 0.1);
    engine->setGamePaused(true);
    journal().clear();
    const double t0 = engine->time().time;
    // Made under the pause, as a scene opened under an advert is.
    engine->createObject("Late")->addComponent<Recorder>();
    // Thirty frames would be 0.5 s, well past the 0.1 s delay, if paused time counted.
    frame(30);
    EXPECT_EQ(engine->time().time, t0);
    EXPECT_EQ(indexOf(journal(), "Scene:frame"), -1);
    EXPECT_EQ(indexOf(journal(), "Scene:ping"), -1);
    EXPECT_GE(indexOf(journal(), "Kept:frame"), 0);
    EXPECT_GE(indexOf(journal(), "Late:first"), 0);
    // The pause lets a new object have its first frame, but its frame hook waits until the pause
    // ends.
    EXPECT_EQ(indexOf(journal(), "Late:frame"), -1);
    engine->setGamePaused(false);
    // Seven frames are about 0.117 s, enough for the whole 0.1 s delay to run after the pause.
    frame(7);
    EXPECT_GE(indexOf(journal(), "Scene:ping"), 0);
    EXPECT_GE(indexOf(journal(), "Late:frame"), 0);
}

// Records the frame number at the start and after each wait. The routine keeps the raw pointers
// across its waits, so the list and the engine must still exist whenever it resumes.
Routine steps(Recorder* r, std::vector<long long>* frames, Engine* e) {
    frames->push_back(e->time().frameCount);
    co_await nextFrame();
    frames->push_back(e->time().frameCount);
    co_await waitSeconds(0.5);
    frames->push_back(e->time().frameCount);
    (void)r;
}

TEST_F(EngineTest, RoutineRunsToItsFirstWaitAtOnceThenResumesByFrameAndGameTime) {
    Object* o = nullptr;
    open([&o] { return std::vector<Object*>{o = make("R")}; });
    frame(); // frame 1
    std::vector<long long> at;
    auto* rec = o->getComponent<Recorder>();
    // The routine runs up to its first wait inside this call, so frame 1 is recorded before
    // another step is made.
    engine->startRoutine(rec, steps(rec, &at, engine.get()));
    EXPECT_EQ(at, (std::vector<long long>{1}));
    frame(); // frame 2: resumes after one frame
    EXPECT_EQ(at, (std::vector<long long>{1, 2}));
    // Frames 3 to 31 add about 0.483 s since the wait began in frame 2, just short of 0.5 s.
    frame(29);
    EXPECT_EQ(at.size(), 2u);
    frame(2);
    ASSERT_EQ(at.size(), 3u);
    // Thirty steps after frame 2 make up the 0.5 s, hence 32.
    EXPECT_EQ(at[2], 32);
}

TEST_F(EngineTest, RoutineEndsWithItsObject) {
    Object* o = nullptr;
    open([&o] { return std::vector<Object*>{o = make("R")}; });
    std::vector<long long> at;
    auto* rec = o->getComponent<Recorder>();
    engine->startRoutine(rec, steps(rec, &at, engine.get()));
    engine->destroy(o);
    frame(); // still alive during this frame: its step after one frame runs
    // One entry from startRoutine and one from this frame; the third would need the 0.5 s wait to
    // end.
    EXPECT_EQ(at.size(), 2u);
    // A full second, twice the wait, so a routine that had outlived its object would have added
    // its third entry.
    frame(60);
    EXPECT_EQ(at.size(), 2u);
}

TEST_F(EngineTest, EmptyReferenceAbortsOneHookWhichIsLoggedAndAbortsAgainNextFrame) {
    open([] {
        Object* f = make("Faulty");
        // target is left empty, so onFrame throws at its last statement in each frame.
        f->getComponent<Recorder>()->failOnFrame = true;
        return std::vector<Object*>{f, make("Healthy")};
    });
    frame(2);
    const std::string line = "onFrame of Recorder on 'Faulty' aborted: reference 'target' is empty or destroyed";
    const auto lines = log::history();
    // Two frames give two lines: the failure neither disables the component nor is reported just
    // once.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), line), 2);
    EXPECT_EQ(std::count(journal().begin(), journal().end(), "Faulty:frame"), 2);
    // The healthy object comes after the faulty one and still gets both of its frames.
    EXPECT_EQ(std::count(journal().begin(), journal().end(), "Healthy:frame"), 2);
}

TEST_F(EngineTest, CheckedListIndexAbortsTheHookInsteadOfReadingOutOfBounds) {
    std::vector<int> list{1, 2};
    EXPECT_EQ(at(list, 1), 2);
    // Valid indexes are 0 and 1, so 2 is the first one past the end. The index may be negative,
    // and -1 is refused as well.
    EXPECT_THROW(at(list, 2), EngineError);
    EXPECT_THROW(at(list, -1), EngineError);
}

} // namespace
} // namespace ld::test
