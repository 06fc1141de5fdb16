// The engine's pools and frame lists: memory handed back and reused, references that stay empty
// when a slot is reused, frame-list places kept while a component is disabled, and the own-y
// turn that keeps its step's sine and cosine.
#include <algorithm>
#include <cstring>
#include <set>

#include "engine/core/pool.h"
#include "engine_fixture.h"

namespace ld::test {
namespace {

TEST(PoolsTest, MemoryGoesBackToWhereItCameFromAndIsReusedFirst) {
    Pools pools;
    // Both sizes asked for, 40 here and 33 below, fall in one size class, which is what lets the
    // second request take the first one's slot.
    void* a = pools.allocate(40);
    void* b = pools.allocate(40);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(a) % Pools::kAlign, 0u);
    EXPECT_TRUE(pools.holds(a));
    EXPECT_EQ(Pools::owner(a), &pools);
    // release is given nothing but the address; it has to find the pools from that, as owner does.
    Pools::release(a);
    EXPECT_EQ(pools.allocate(33), a) << "a freed slot of the same size class is reused first";
    // Too large for a pool: the caller goes to the heap.
    EXPECT_EQ(pools.allocate(Pools::kLargest + 1), nullptr);
    int onTheHeap = 0;
    EXPECT_FALSE(pools.holds(&onTheHeap));
    // a is in use again since allocate(33) returned the same address, so this is its second
    // release for its second allocation.
    Pools::release(a);
    Pools::release(b);
}

TEST(PoolsTest, EverySlotOfManyPagesKnowsItsPoolsAndNoTwoOverlap) {
    // Slots run over many pages and chunks: each is found to be of its own pools, the two sets
    // of pools apart, and slots do not overlap a page's start (where its pool is named).
    Pools first, second;
    std::vector<char*> slots;
    std::vector<void*> others;
    for (int i = 0; i < 20000; ++i) {
        // Both ways of allocating are mixed, so the checks below hold for slots from either.
        auto* p = static_cast<char*>((i % 2 ? first.allocateApart(104) : first.allocate(104)));
        std::memset(p, 0xA5, 104); // would overwrite a page's header if a slot overlapped it
        slots.push_back(p);
        // Taking from the second set in the same loop interleaves the growth of the two, which
        // would bring out a page or chunk counted to the wrong one.
        others.push_back(second.allocate(1000));
    }
    // Once sorted by address, comparing neighbours is enough: if any two slots overlapped, some
    // neighbouring pair would lie less than 104 bytes apart.
    std::sort(slots.begin(), slots.end());
    for (std::size_t i = 0; i < slots.size(); ++i) {
        ASSERT_EQ(Pools::owner(slots[i]), &first) << i;
        ASSERT_TRUE(first.holds(slots[i]));
        ASSERT_FALSE(second.holds(slots[i]));
        if (i > 0) {
            ASSERT_GE(slots[i] - slots[i - 1], 104);
        }
        // A slot must start after its page's header and end within the same page; one that ran
        // over the end would cover the header of the next page.
        const auto offset = reinterpret_cast<std::uintptr_t>(slots[i]) % SlotPool::kPage;
        ASSERT_GE(offset, SlotPool::kPageHeader);
        ASSERT_LE(offset + 104, SlotPool::kPage);
    }
    // Everything goes back while first and second are still alive; both are destroyed when the
    // test returns.
    for (char* p : slots) Pools::release(p);
    for (void* p : others) Pools::release(p);
}

// A component whose behaviour each test supplies as a function, so that objects can be switched,
// added or destroyed from inside a running frame or destroy pass. What ran, and in which order, is
// read from the journal as "name:frame".
class Ticker : public Behaviour {
public:
    static void describe(ClassBuilder<Ticker>& b) { b.name("PoolTicker"); }
    std::function<void(Ticker&)> frameDo, destroyDo;
    void onFrame() override {
        // The entry is written before frameDo runs, so whatever the function changes, this
        // component's own turn is already on record.
        Recorder::journal().push_back(object().name() + ":frame");
        if (frameDo) frameDo(*this);
    }
    void onDestroy() override {
        if (destroyDo) destroyDo(*this);
    }
};

class PoolEngineTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        Registry::get().add<Ticker>();
    }
    Object* ticker(const std::string& name) {
        Object* o = engine->createObject(name);
        o->addComponent<Ticker>();
        return o;
    }
};

TEST_F(PoolEngineTest, DestroyedObjectsGiveTheirSlotsToNewOnesAndOldReferencesStayEmpty) {
    // Sets of addresses, three objects and three components, because the order in which freed
    // slots are handed out again does not matter here.
    std::set<const void*> first;
    std::vector<ObjectRef> refs;
    std::vector<Ref<Ticker>> tickers;
    for (int i = 0; i < 3; ++i) {
        Object* o = ticker("T" + std::to_string(i));
        first.insert(o);
        first.insert(o->getComponent<Ticker>());
        refs.push_back(o->ref());
        tickers.emplace_back(o->getComponent<Ticker>());
    }
    frame();
    for (auto& r : refs) engine->destroy(r.get());
    // The destroyed objects' slots are free again by the end of this frame; new objects made
    // before it could not be expected to take them.
    frame();
    std::set<const void*> second;
    for (int i = 0; i < 3; ++i) {
        Object* o = ticker("U" + std::to_string(i));
        second.insert(o);
        second.insert(o->getComponent<Ticker>());
    }
    EXPECT_EQ(first, second) << "the new objects and components take the freed slots";
    for (auto& r : refs) EXPECT_FALSE(r) << "a reference to a destroyed object stays empty when its slot is reused";
    for (auto& t : tickers) EXPECT_EQ(t.get(), nullptr);
    // Using an empty reference throws, so a stale one cannot quietly reach the new object that now
    // lives at the old address.
    EXPECT_THROW(*refs[0], EngineError);
    journal().clear();
    frame();
    EXPECT_EQ(journal(), (std::vector<std::string>{"U0:frame", "U1:frame", "U2:frame"}));
}

TEST_F(PoolEngineTest, AComponentDisabledFramesAgoKeepsItsPlaceInTheFrameOrder) {
    Object* a = ticker("A");
    Object* b = ticker("B");
    Object* c = ticker("C");
    frame();
    // Two ways to stop running are covered: B's component is disabled, while C's whole object is
    // made inactive.
    b->getComponent<Ticker>()->setEnabled(false);
    c->setActive(false);
    frame(3);
    // A enables B and activates C, both after A: they run this frame, in their old order.
    a->getComponent<Ticker>()->frameDo = [&](Ticker& self) {
        b->getComponent<Ticker>()->setEnabled(true);
        c->setActive(true);
        // The function works once. Left in place, it would switch B and C on again in later frames
        // and undo what the next step sets up.
        self.frameDo = nullptr;
    };
    journal().clear();
    frame();
    EXPECT_EQ(journal(), (std::vector<std::string>{"A:frame", "B:frame", "C:frame"}));
    // B deactivates A, which already ran, and C, still to come: C misses this frame, and both
    // come back in their old places.
    b->getComponent<Ticker>()->frameDo = [&](Ticker& self) {
        a->setActive(false);
        c->setActive(false);
        self.frameDo = nullptr;
    };
    journal().clear();
    frame();
    EXPECT_EQ(journal(), (std::vector<std::string>{"A:frame", "B:frame"}));
    // Both are switched on between frames, C after A, with B running all along. The order A, B, C
    // shows that the places are the original ones and not the order of activation.
    a->setActive(true);
    c->setActive(true);
    journal().clear();
    frame();
    EXPECT_EQ(journal(), (std::vector<std::string>{"A:frame", "B:frame", "C:frame"}));
    // While the game is paused only objects kept across scenes run.
    engine->keepAcrossScenes(c);
    engine->setGamePaused(true);
    journal().clear();
    frame();
    EXPECT_EQ(journal(), (std::vector<std::string>{"C:frame"}));
}

TEST_F(PoolEngineTest, AComponentAddedToAnObjectBeingFreedNeverEntersTheFrameLists) {
    // Under the address sanitizer a freed slot is poisoned: were the added component listed,
    // the next destroy pass would close its place in freed memory.
    Object* c = ticker("C");
    Object* a = ticker("A");
    Object* b = ticker("B");
    frame();
    // A was passed to destroy before B, so when B's hook runs, A is already on its way out and yet
    // gains a second Ticker.
    b->getComponent<Ticker>()->destroyDo = [&](Ticker&) { a->addComponent<Ticker>(); };
    engine->destroy(a);
    engine->destroy(b);
    frame();
    // C is destroyed only to force one more destroy pass, the one that would stumble over a
    // leftover place.
    engine->destroy(c);
    frame();
    ticker("D");
    journal().clear();
    frame(2);
    // One entry per frame and nothing else: a leftover Ticker of A would add entries of its own.
    EXPECT_EQ(journal(), (std::vector<std::string>{"D:frame", "D:frame"}));
}

TEST_F(PoolEngineTest, AParentAndItsChildDestroyedInOneFrameEachGetOneDestroyHook) {
    for (bool childFirst : {false, true}) {
        Object* parent = ticker("P");
        Object* child = engine->createObject("C", parent);
        child->addComponent<Ticker>();
        frame();
        // The hooks hold this counter by reference; they run within the frame() below, while it is
        // still in scope.
        int destroys = 0;
        parent->getComponent<Ticker>()->destroyDo = [&](Ticker&) { ++destroys; };
        child->getComponent<Ticker>()->destroyDo = [&](Ticker&) { ++destroys; };
        // Destroying a parent takes its child along, so the child is reached twice, once by its
        // own call and once through the parent. A count of 3 would mean its hook ran both times.
        engine->destroy(childFirst ? child : parent);
        engine->destroy(childFirst ? parent : child);
        frame();
        EXPECT_EQ(destroys, 2) << (childFirst ? "child first" : "parent first");
        EXPECT_EQ(engine->findByName("P"), nullptr);
    }
}

// Reports its own destruction, from the destructor and not from a destroy hook, so the journal
// shows the order in which the components' memory is really given up.
class Marked : public Behaviour {
public:
    static void describe(ClassBuilder<Marked>& b) { b.name("PoolMarked"); }
    ~Marked() override { Recorder::journal().push_back("gone " + std::to_string(mark)); }
    int mark = 0;
};

TEST_F(PoolEngineTest, ComponentsPastTheTwoInsideTheListKeepTheirOrderAndGoFirstAddedFirst) {
    Registry::get().add<Marked>();
    // The counts go up to two, just past it, and on to nine, so the list is tried both before and
    // after it has to grow.
    for (int count : {1, 2, 3, 5, 9}) {
        Object* o = engine->createObject("Many");
        std::vector<Component*> added;
        for (int i = 0; i < count; ++i) {
            auto& m = o->addComponent<Marked>();
            m.mark = i;
            // The address is noted at once and compared after the later additions, so the test
            // also fails if a component moves when the list grows.
            added.push_back(&m);
        }
        ASSERT_EQ(o->components().size(), static_cast<std::size_t>(count));
        std::vector<Component*> listed;
        for (auto& c : o->components()) listed.push_back(c.get());
        EXPECT_EQ(listed, added) << count;
        EXPECT_EQ(o->components().back().get(), added.back());
        EXPECT_EQ(o->components()[static_cast<std::size_t>(count - 1)].get(), added.back());
        // Cleared just before the destruction, so the journal holds only the "gone" lines; for a
        // count of 3 these are gone 0, gone 1, gone 2.
        journal().clear();
        engine->destroy(o);
        frame();
        std::vector<std::string> gone;
        for (int i = 0; i < count; ++i) gone.push_back("gone " + std::to_string(i));
        EXPECT_EQ(journal(), gone) << count;
    }
}

TEST_F(PoolEngineTest, ObjectsOfOneNameAndTagShareThemAndARenameOrRetagTouchesOnlyItsOwnObject) {
    std::vector<Object*> made;
    for (int i = 0; i < 4; ++i) made.push_back(engine->createObject("Wheel"));
    made.push_back(engine->createObject("Cab"));
    // A reference, so size() below follows the table as it changes. The count taken next includes
    // Wheel and Cab, both with the tag Untagged.
    const NameTable& names = engine->pools().names();
    const std::size_t distinct = names.size();
    // Addresses are compared and not texts, since equal texts in two copies would pass as well.
    EXPECT_EQ(&made[0]->name(), &made[3]->name()) << "one copy of the name";
    made[1]->setName("Spare");
    made[2]->setTag("Front");
    EXPECT_EQ(made[1]->name(), "Spare");
    EXPECT_EQ(made[1]->tag(), "Untagged");
    EXPECT_EQ(made[2]->name(), "Wheel");
    EXPECT_EQ(made[2]->tag(), "Front");
    EXPECT_EQ(made[0]->name(), "Wheel");
    EXPECT_EQ(made[0]->tag(), "Untagged") << "a retag touches its own object only";
    EXPECT_NE(&made[0]->name(), &made[2]->name()) << "the same name under another tag is another pair";
    // The two new pairs are Spare with Untagged and Wheel with Front. The old Wheel pair stays,
    // because the first and fourth objects still bear it.
    EXPECT_EQ(names.size(), distinct + 2);
    made[1]->setName("Cab");
    EXPECT_EQ(&made[1]->name(), &made[4]->name());
    EXPECT_EQ(engine->findWithTag("Front"), made[2]);
    for (Object* o : made) engine->destroy(o);
    frame();
    // The two pairs counted at the start, Wheel and Cab with Untagged, are gone along with those
    // added since, which leaves distinct - 2.
    EXPECT_EQ(names.size(), distinct - 2) << "a pair goes with the last object that bears it";
    EXPECT_EQ(engine->createObject("Wheel")->name(), "Wheel");
}

TEST(TurnTest, ATurnAboutOwnYKeepsItsStepsSineAndCosineOnlyWhileTheStepIsTheSame) {
    struct Case {
        std::vector<float> steps;
        float total;
    };
    // Each row would end elsewhere if a kept sine and cosine were used for the wrong step: in {10,
    // 20, 10} the 20 would turn by 10 and give 30, and in {15, -15, 15} the total would be 45.
    const std::vector<Case> cases = {
        {{10, 10, 10}, 30},
        {{10, 20, 10}, 40},
        {{15, -15, 15}, 15},
        {{0, 90, 90, 0}, 180},
    };
    for (const Case& k : cases) {
        Object o("Spinner");
        o.transform().setLocalRotation(math::fromEuler({0, 30, 0}));
        for (float s : k.steps) o.transform().rotate({0, s, 0});
        // The turn is multiplied on the right because it is about the object's own axis. The start
        // is a pure yaw, so the steps simply add up.
        const Quat want = math::fromEuler({0, 30, 0}) * math::fromEuler({0, k.total, 0});
        EXPECT_NEAR(std::abs(glm::dot(o.transform().localRotation(), want)), 1.0f, 1e-5f) << "total " << k.total;
    }
}

TEST(TurnTest, ATurnAboutOwnYGivesTheBitsOfTheWrittenOutProductStepAfterStep) {
    // A tilted start, so every lane of the rotation is in play, and steps that change.
    Object o("Spinner");
    const Quat start = math::fromEuler({25, 30, -40});
    o.transform().setLocalRotation(start);
    Quat want = o.transform().localRotation();
    for (int i = 0; i < 20000; ++i) {
        // Of each 5000 steps, 4000 repeat one angle, so a kept sine and cosine are used again; the
        // other 1000 go through -0.37 to -2.59 and differ from one step to the next.
        const float degrees = i % 5000 < 4000 ? 1.6667f : -0.37f * static_cast<float>(i % 7 + 1);
        o.transform().rotate({0, degrees, 0});
        // A quaternion holds half the angle. Floating-point results depend on the grouping, so
        // this product must be formed as it is here for the bits to agree.
        const float h = degrees * (kDeg2Rad * 0.5f), c = std::cos(h), s = std::sin(h);
        const Quat q = want;
        // The full quaternion product with (c, 0, s, 0), in w, x, y, z order, with the terms that
        // are zero left out.
        want = Quat(q.w * c - q.y * s, q.x * c - q.z * s, q.w * s + q.y * c, q.z * c + q.x * s);
        const float n2 = glm::dot(want, want);
        // Rounding makes the length drift; it is put right only once its square is more than 1e-5
        // from 1. Normalizing at other steps than rotate does would change the last bits.
        if (n2 < 1 - 1e-5f || n2 > 1 + 1e-5f) want = glm::normalize(want);
        const Quat got = o.transform().localRotation();
        // Compared as bytes, so one differing last bit or a zero of the other sign fails at the
        // step where it arises.
        ASSERT_EQ(std::memcmp(&got, &want, sizeof got), 0)
            << "step " << i << ": " << got.x << " " << got.y << " " << got.z << " " << got.w;
    }
}

} // namespace
} // namespace ld::test
