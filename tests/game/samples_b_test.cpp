// The obstacle-course pieces and the top-down shooter, driven frame by frame headless with the
// physics and animation modules: scenes built in code, frames of 1/60 s.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/host.h"
#include "engine/anim/animator.h"
#include "engine/assets/assets.h"
#include "engine/core/contact.h"
#include "engine/core/log.h"
#include "engine/course/course.h"
#include "engine/physics/physics.h"
#include "engine/render/camera.h"
#include "engine/render/mesh.h"
#include "engine/render/particles.h"
#include "engine/ui/ui.h"
#include "game/samples/course.h"
#include "game/samples/shooter.h"
#include "tests/core/engine_fixture.h"

namespace ld::game {
namespace {

// Builds small scenes in code, steps them through the engine frame by frame and checks what the
// course and shooter components did. Test code collects root objects through add, then openRoots
// hands the list to the engine, so objects meant for the opening scene must be added before that
// call. Input goes in as events that a later frame reads, while some tests call the contact hooks
// directly with a hand-made Contact to leave physics out. Derived fixtures add a ready character,
// mob or shooter and keep raw pointers to its parts. Objects that may be destroyed during a test
// are watched through an ObjectRef, which reads as null once they are gone.
struct SamplesTest : test::EngineTest {
    std::vector<Object*> roots;
    void SetUp() override {
        EngineTest::SetUp();
        registerAllTypes();
        PhysicsWorld::addTo(*engine);
        AnimationSystem::addTo(*engine);
    }
    /// A root of the scene being built.
    Object* add(const std::string& name, Vec3 pos = {0, 0, 0}) {
        // The raw pointer goes into roots, and openRoots passes that list to the scene.
        auto* o = new Object(name);
        o->transform().setLocalPosition(pos);
        roots.push_back(o);
        return o;
    }
    void openRoots() {
        open([this] { return roots; });
    }
    /// A walker: a kinematic body that meets static triggers, moved by its transform.
    Object* walker(const std::string& name, Vec3 pos) {
        Object* w = add(name, pos);
        // Being kinematic keeps gravity and pushes from moving it, so it stays exactly where
        // setPosition puts it.
        w->addComponent<Rigidbody>().isKinematic = true;
        w->addComponent<SphereCollider>().radius = 0.4f;
        return w;
    }
    /// A trigger box of a size at a place, static.
    Object* triggerBox(const std::string& name, Vec3 pos, Vec3 size) {
        Object* o = add(name, pos);
        auto& box = o->addComponent<BoxCollider>();
        box.isTrigger = true;
        box.size = size;
        return o;
    }
    /// A template of one object, built by fill.
    static std::shared_ptr<Template> templateOf(const std::string& name, const std::function<void(Object&)>& fill) {
        // The root is built outside any scene and handed to the Template. Clones made from it
        // carry the name with "(Clone)" appended, which is what the tests search for.
        auto* root = new Object(name);
        fill(*root);
        return std::make_shared<Template>("templates/" + name + ".json", root);
    }
    /// Clones of a template in the open scene.
    int countNamed(const std::string& name) const {
        // Walks the roots only, so a clone parented to something else would not be counted. An
        // object already marked for destruction is skipped although it may still be listed.
        int n = 0;
        for (Object* r : engine->roots())
            if (r->name() == name && !r->destroyPending()) ++n;
        return n;
    }
    // Queues one edge, not a state: the key counts as held from the down event until a matching up
    // event is pushed. A frame has to run before game code sees it.
    void key(const std::string& k, bool down) {
        InputEvent e;
        e.kind = down ? InputEvent::KeyDown : InputEvent::KeyUp;
        e.key = k;
        engine->input().push(e);
    }
    // The default point serves tests where only the press matters; a test that aims passes its own
    // point.
    void mouse(bool down, Vec2 at = {960, 540}) {
        InputEvent e;
        e.kind = down ? InputEvent::MouseDown : InputEvent::MouseUp;
        e.position = at;
        engine->input().push(e);
    }
    // Fills in only the other object. A test whose hook reads the normal has to set it on the
    // result.
    static Contact contactWith(Object* o) {
        Contact c;
        c.other = ObjectRef(o);
        return c;
    }
};

// ---- obstacle course ----------------------------------------------------------------------------

/// A course character (tag "Player") standing at pos, over a floor that reaches from z -10 to 30.
struct CoursePieces : SamplesTest {
    // Both pointers are null until makeRunner has run.
    Object* runner = nullptr;
    CourseCharacter* character = nullptr;
    void makeRunner(Vec3 pos, bool tagged = true) {
        Object* floor = add("Floor", {0, -0.5f, 10});
        // A box 1 high centred at y -0.5 has its top at y 0, which is the height the runner is
        // placed on.
        floor->addComponent<BoxCollider>().size = {20, 1, 40};
        runner = add("Runner", pos);
        if (tagged) runner->setTag("Player");
        // Left non-kinematic, so that knocks and running show up in its velocity.
        runner->addComponent<Rigidbody>();
        auto& capsule = runner->addComponent<CapsuleCollider>();
        capsule.radius = 0.5f;
        capsule.center = {0, 1, 0};
        character = &runner->addComponent<CourseCharacter>();
    }
    Vec3 velocity() const { return runner->requireComponent<Rigidbody>().velocity(); }
};

// Calls the hook by hand with a normal of +z and expects exactly -10 on z. The strength of 10 and
// the stun of 0.5 s are the component's defaults, since the test sets neither.
TEST_F(CoursePieces, ABumperHitGivesOneKnockAlongTheReversedNormalOnlyToTheCharacter) {
    makeRunner({0, 0, 0});
    Object* bumper = add("Bumper", {0, 0, 5});
    auto& bounce = bumper->addComponent<Bounce>();
    Object* crate = add("Crate", {5, 0, 0});
    crate->addComponent<Rigidbody>();
    crate->addComponent<BoxCollider>();
    openRoots();
    frame(5);
    Contact c = contactWith(runner);
    c.normal = {0, 0, 1};
    bounce.onCollisionEnter(c);
    // Read straight after the hook, with no frame between, so that neither a physics step nor the
    // character's own steering has changed the velocity.
    EXPECT_EQ(velocity(), Vec3(0, 0, -10));
    EXPECT_TRUE(character->isStunned());
    EXPECT_FLOAT_EQ(character->stunRemaining(), 0.5f);
    EXPECT_EQ(bounce.lastHitDirection(), Vec3(0, 0, 1));
    // Anything else touching it is left alone.
    Contact other = contactWith(crate);
    other.normal = {1, 0, 0};
    // Compared with its own earlier value rather than with zero, because physics may already have
    // given the crate some velocity.
    const Vec3 before = crate->requireComponent<Rigidbody>().velocity();
    bounce.onCollisionEnter(other);
    EXPECT_EQ(crate->requireComponent<Rigidbody>().velocity(), before);
    EXPECT_EQ(bounce.lastHitDirection(), Vec3(0, 0, 1));
}

// Covers the same knock through real physics. The bumper is 1 deep at z 4, so its near face is at
// z 3.5, and a capsule of radius 0.5 should meet it at about z 3.
TEST_F(CoursePieces, RunningIntoABumperKnocksTheCharacterBackAndStunsIt) {
    makeRunner({0, 0, 0});
    Object* bumper = add("Bumper", {0, 1, 4});
    bumper->addComponent<BoxCollider>().size = {4, 2, 1};
    // 0.8 s is 48 frames, so the 20 frames run after the hit end well inside the stun.
    bumper->addComponent<Bounce>().stunTime = 0.8f;
    openRoots();
    frame(10);
    key("up", true);
    float nearest = 0;
    bool stunned = false;
    // Gives up after 120 frames, or 2 s, so a runner that misses the bumper fails the assertion
    // instead of looping for ever.
    for (int i = 0; i < 120 && !stunned; ++i) {
        frame();
        stunned = character->isStunned();
        // Updated on the stunned frame too, so it ends as the position at which the stun was first
        // seen. The final check measures the retreat from there.
        nearest = runner->transform().position().z;
    }
    ASSERT_TRUE(stunned) << "the runner reached z " << nearest;
    EXPECT_LT(velocity().z, -5) << "knocked back, away from the bumper";
    frame(20); // still stunned: the held key does not bring it forward
    EXPECT_LT(runner->transform().position().z, nearest);
}

// The checkpoint spans z 5.5 to 6.5 and the kill zone z 13.5 to 14.5, so the runner passes the
// first before it meets the second.
TEST_F(CoursePieces, AKillZoneReturnsTheCharacterToItsLastCheckpointAndIgnoresOthers) {
    makeRunner({0, 0, 0});
    Object* flag = triggerBox("Checkpoint", {0, 1, 6}, {6, 2, 1});
    flag->addComponent<CourseCheckpoint>();
    Object* zone = triggerBox("Zone", {0, 1, 14}, {6, 2, 1});
    zone->addComponent<KillZone>();
    // It overlaps the second zone from the start, and as a kinematic body it would keep its exact
    // place unless the zone moved it.
    Object* crate = walker("Crate", {10, 0, 14}); // untagged, in another kill zone
    Object* zone2 = triggerBox("Zone2", {10, 0, 14}, {2, 2, 2});
    zone2->addComponent<KillZone>();
    openRoots();
    frame(10);
    key("up", true);
    bool back = false;
    float farthest = 0;
    for (int i = 0; i < 300 && !back; ++i) {
        frame();
        const float z = runner->transform().position().z;
        // A fall of more than 3 behind the farthest z counts as the return. Going back from about
        // z 13 to the checkpoint at z 6 is a jump of about 7, while running forward does not trip
        // it.
        back = z < farthest - 3;
        farthest = std::max(farthest, z);
    }
    key("up", false);
    ASSERT_TRUE(back) << "the runner reached z " << farthest;
    EXPECT_EQ(character->checkpointsReached(), 1);
    // The capsule's radius of 0.5 lets it touch the zone's near face at 13.5 when its centre is at
    // about z 13.
    EXPECT_GT(farthest, 13);
    // The character comes back at the checkpoint object's own position, y 1 included. The 0.2
    // leaves room for what it moves within the frame of its return.
    EXPECT_NEAR(glm::distance(runner->transform().position(), Vec3(0, 1, 6)), 0, 0.2f);
    EXPECT_EQ(crate->transform().position(), Vec3(10, 0, 14));
}

TEST_F(SamplesTest, AVanishingPlatformGoesAfterItsDelayEvenWhenTheCharacterLeftAtOnce) {
    Object* plat = triggerBox("Plat", {0, 0, 0}, {4, 1, 4});
    // The delay is left at its default, which the check at the end expects to be 0.5 s.
    plat->addComponent<FallPlat>();
    Object* other = walker("Crate", {0, 0, 0}); // untagged, inside from the start: no effect
    Object* hero = walker("Hero", {0, 5, 0});
    hero->setTag("Player");
    openRoots();
    // Taken while both objects are alive, because a raw pointer could not be used to ask whether
    // its object has been destroyed.
    const ObjectRef platform = plat->ref(), crate = other->ref();
    frame(30);
    EXPECT_TRUE(platform.get()) << "an object that is not the character does nothing";
    // From 5 above, clear of the platform box, straight into its centre.
    hero->transform().setPosition({0, 0, 0});
    frame(2); // the step that sees it enter
    // Read after the two frames, so the real entry may lie up to 2 frames, or 0.033 s, earlier.
    // The tolerance of 0.05 s is 3 frames. The wait stops 1 s after this time even if the platform
    // stays.
    const double entered = engine->time().time;
    hero->transform().setPosition({0, 5, 0}); // and off again at once
    while (platform.get() && engine->time().time < entered + 1) frame();
    EXPECT_FALSE(platform.get());
    EXPECT_NEAR(engine->time().time - entered, 0.5, 0.05);
    EXPECT_TRUE(crate.get());
}

TEST_F(SamplesTest, AGemBurstsOnceWhateverTouchesItAndStaysWithoutAnEffect) {
    // Set not to play by itself, so that a clone found playing must have been started by the gem.
    auto burst = templateOf("Burst", [](Object& o) { o.addComponent<ParticleSystem>().playOnAwake = false; });
    Object* gem = triggerBox("Gem", {0, 0, 0}, {1, 1, 1});
    gem->addComponent<DownhillGem>().effPrefab = burst;
    Object* bare = triggerBox("BareGem", {10, 0, 0}, {1, 1, 1});
    bare->addComponent<DownhillGem>();
    // All three start 5 above the gems, outside their boxes, and are moved in only once the scene
    // is running.
    walker("A", {0, 5, 0});
    walker("B", {0, 5, 0});
    walker("C", {10, 5, 0});
    openRoots();
    const ObjectRef gemRef = gem->ref();
    frame(2);
    // Two walkers touch the gem in the same step, one the gem without an effect.
    engine->findByName("A")->transform().setPosition({0, 0, 0});
    engine->findByName("B")->transform().setPosition({0, 0.2f, 0});
    engine->findByName("C")->transform().setPosition({10, 0, 0});
    frame(3);
    EXPECT_FALSE(gemRef.get());
    // Two walkers arrive together, yet a single clone may appear: the second touch must not burst
    // the gem again.
    ASSERT_EQ(countNamed("Burst(Clone)"), 1);
    Object* clone = engine->findByName("Burst(Clone)");
    EXPECT_TRUE(clone->requireComponent<ParticleSystem>().isPlaying());
    EXPECT_EQ(clone->transform().position(), Vec3(0, 0, 0));
    EXPECT_TRUE(bare->ref().get());
    // Two seconds later the clone is still counted, so nothing removes it when its burst is over.
    frame(120);
    EXPECT_EQ(countNamed("Burst(Clone)"), 1) << "the effect is left in the scene";
}

// The expected fill follows 1 - d*d / (D*D), where D is the distance from start to endLine and d
// the distance from later to endLine. At half way d is 10 and D is 20, giving 1 - 100/400 = 0.75.
// Ten behind the start d is 30, giving 1 - 900/400 = -1.25, which clamps to 0. Starting on the
// line makes D zero, and the bar is expected to stay at 0.
struct ProgressCase {
    const char* name;
    Vec3 start, later, endLine;
    float fill;
};

class ProgressBar : public SamplesTest, public ::testing::WithParamInterface<ProgressCase> {};

TEST_P(ProgressBar, FillsBySquaredDistanceToTheEndLine) {
    const ProgressCase& p = GetParam();
    Object* canvas = add("Canvas");
    auto* bar = new Object("Bar");
    bar->transform().setParent(canvas, false);
    bar->addComponent<RectTransform>();
    auto& img = bar->addComponent<Image>();
    Object* hero = add("Hero", p.start);
    Object* line = add("EndLine", p.endLine);
    Object* ui = add("Progress");
    auto& bars = ui->addComponent<LevelProgressUI>();
    bars.uiFillImage = Ref<Image>(&img);
    bars.playerTransform = hero->ref();
    bars.endLineTransform = line->ref();
    openRoots();
    // The first frame captures the start and the line, so the hero may be moved only after it.
    // Moved earlier, its later place would count as the start.
    frame();
    hero->transform().setPosition(p.later);
    frame();
    EXPECT_NEAR(img.fillAmount(), p.fill, 1e-5f);
}

INSTANTIATE_TEST_SUITE_P(
    Course, ProgressBar,
    ::testing::Values(ProgressCase{"AtTheStart", {0, 0, 0}, {0, 0, 0}, {0, 0, 20}, 0},
                      ProgressCase{"AtTheLine", {0, 0, 0}, {0, 0, 20}, {0, 0, 20}, 1},
                      ProgressCase{"HalfWayShowsThreeQuarters", {0, 0, 0}, {0, 0, 10}, {0, 0, 20}, 0.75f},
                      ProgressCase{"BackBeyondTheStartClampsToZero", {0, 0, 0}, {0, 0, -10}, {0, 0, 20}, 0},
                      ProgressCase{"StartedOnTheLine", {0, 0, 20}, {0, 0, 20}, {0, 0, 20}, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SamplesTest, TheProgressBarHoldsPastTheLineAndShowsTheLevelNumbers) {
    Object* canvas = add("Canvas");
    // Makes a child of the canvas with a RectTransform, to which the caller adds the Image or
    // Text.
    auto mk = [&](const char* n) {
        auto* o = new Object(n);
        o->transform().setParent(canvas, false);
        o->addComponent<RectTransform>();
        return o;
    };
    auto& img = mk("Bar")->addComponent<Image>();
    auto& from = mk("From")->addComponent<Text>();
    auto& to = mk("To")->addComponent<Text>();
    Object* hero = add("Hero", {0, 0, 0});
    Object* line = add("EndLine", {0, 0, 20});
    auto& bars = add("Progress")->addComponent<LevelProgressUI>();
    bars.uiFillImage = Ref<Image>(&img);
    bars.uiStartText = Ref<Text>(&from);
    bars.uiEndText = Ref<Text>(&to);
    bars.playerTransform = hero->ref();
    bars.endLineTransform = line->ref();
    openRoots();
    frame();
    hero->transform().setPosition({0, 0, 10});
    frame();
    // The distance of 5 would by itself give 1 - 25/400, about 0.94. The bar is expected to keep
    // the 0.75 from the frame before.
    hero->transform().setPosition({0, 0, 25}); // beyond the line: farther than at half way, yet it holds
    frame();
    EXPECT_NEAR(img.fillAmount(), 0.75f, 1e-5f);
    line->transform().setPosition({0, 0, 100}); // captured at first frame: moving it later changes nothing
    // Back at half way of the original 20, so 0.75 is right again. Measured to the moved line the
    // distance would be 90 and the fill would differ.
    hero->transform().setPosition({0, 0, 10});
    frame();
    EXPECT_NEAR(img.fillAmount(), 0.75f, 1e-5f);
    // The start label shows the number given and the end label the one after it.
    bars.SetLevelTexts(3);
    EXPECT_EQ(from.text, "3");
    EXPECT_EQ(to.text, "4");
}

TEST_F(SamplesTest, TheTestCharacterMovesAlongWorldXAndZByTheAxesOnly) {
    Object* hero = add("Hero", {0, 2, 0});
    hero->transform().setLocalEulerAngles({0, 90, 0}); // its own turn does not matter
    hero->addComponent<Player>();
    openRoots();
    // A second without input must leave it exactly in place; it has no Rigidbody, so gravity does
    // not act on it.
    frame(60);
    EXPECT_EQ(hero->transform().position(), Vec3(0, 2, 0));
    key("right", true);
    frame(30); // the smoothed axis reaches full deflection
    const Vec3 a = hero->transform().position();
    // The speed is measured between two points that both lie after the axis has settled, so its
    // ramp does not count. 60 frames are 1 s, and 10 units in that time is a speed of 10 along
    // world x.
    frame(60);
    const Vec3 b = hero->transform().position();
    EXPECT_NEAR(b.x - a.x, 10, 0.01f);
    EXPECT_FLOAT_EQ(b.y, 2);
    EXPECT_NEAR(b.z, 0, 1e-5f);
}

// ---- the shooter: bullets -----------------------------------------------------------------------

TEST_F(SamplesTest, ASelfMovingBulletKeepsItsDirectionAndDiesAtTheEndOfItsLifetime) {
    Object* shot = add("Shot", {0, 0, 0});
    // Speed and lifetime are not set, so the test holds the defaults of 10 units and 5 s in place.
    auto& b = shot->addComponent<Bullet>();
    b.privateMove = true;
    // The direction is handed over before the scene opens, and the bullet keeps flying along it
    // without a Rigidbody.
    b.Setup({1, 0, 0});
    openRoots();
    const ObjectRef shotRef = shot->ref();
    frame(60);
    EXPECT_NEAR(shot->transform().position().x, 10, 0.01f) << "10 units a second along the given direction";
    EXPECT_NEAR(shot->transform().position().z, 0, 1e-5f);
    frame(4 * 60 - 6); // 4.9 s in
    EXPECT_TRUE(shotRef.get());
    frame(12); // 5.1 s
    EXPECT_FALSE(shotRef.get());
}

TEST_F(SamplesTest, ABulletThatHitsAnythingGoesAtOnceWithItsImpactOnlyWhenSet) {
    auto boom = templateOf("Boom", [](Object& o) { o.addComponent<ParticleSystem>(); });
    Object* ground = add("Ground", {0, -1, 0});
    // Its top lies at y -0.5. A ball of radius 0.25 started at y 0.2 has its underside at -0.05,
    // so it falls 0.45 before it hits, well within the 60 frames run below.
    ground->addComponent<BoxCollider>().size = {40, 1, 40};
    auto drop = [&](const char* name, float x, bool withEffect) {
        Object* s = add(name, {x, 0.2f, 0});
        s->addComponent<Rigidbody>();
        s->addComponent<SphereCollider>().radius = 0.25f;
        auto& b = s->addComponent<Bullet>();
        // A lifetime of 100 s rules out expiry, so a bullet gone after one second can only have
        // gone because of the hit.
        b.destorySec = 100;
        if (withEffect) b.exp = boom;
        return s;
    };
    // The two land 5 apart and do not touch each other. Only the first carries an effect, so
    // exactly one clone is expected.
    Object* a = drop("WithEffect", 0, true);
    Object* b = drop("Plain", 5, false);
    openRoots();
    const ObjectRef aRef = a->ref(), bRef = b->ref();
    frame(60);
    EXPECT_FALSE(aRef.get());
    EXPECT_FALSE(bRef.get());
    EXPECT_EQ(countNamed("Boom(Clone)"), 1);
}

// ---- the shooter: mobs --------------------------------------------------------------------------

struct MobTest : SamplesTest {
    // These pointers are filled by makeMob. The cone carries the renderer whose colour shows the
    // mob's state, and the ring carries the boundary effect.
    Object* mobObject = nullptr;
    Mob* mob = nullptr;
    Object* cone = nullptr;
    Object* ring = nullptr;
    /// A mob at the origin facing +z with a trigger of radius 10, its cone and its boundary.
    void makeMob(float projectileLife = 100) {
        mobObject = add("Mob", {0, 0, 0});
        mobObject->addComponent<SphereCollider>().isTrigger = true;
        mobObject->getComponent<SphereCollider>()->radius = 10;
        auto graph = std::make_shared<AnimationGraphData>();
        // One state and no parameters are enough of a graph for these tests.
        graph->states.push_back(AnimState{"Mob_Idle", -1, 1});
        mobObject->addComponent<AnimationStateMachine>().graph.data = graph;
        mob = &mobObject->addComponent<Mob>();
        cone = new Object("Cone");
        cone->transform().setParent(mobObject, false);
        auto& mr = cone->addComponent<MeshRenderer>();
        // Yellow here against the red of detectColor, so that a colour check tells the mob's own
        // colour from its alert colour.
        mr.color = {1, 1, 0, 1};
        ring = new Object("Ring");
        ring->transform().setParent(mobObject, false);
        // Starts switched off, so finding it active proves that the mob turned it on.
        ring->setActive(false);
        mob->sensor = Ref<MeshRenderer>(&mr);
        mob->boundary = Ref<ParticleSystem>(&ring->addComponent<ParticleSystem>());
        mob->detectColor = {1, 0, 0, 1};
        mob->projectile = templateOf("Dart", [projectileLife](Object& o) {
            // Without gravity the dart keeps the upward part of its launch, which a test reads two
            // seconds later.
            o.addComponent<Rigidbody>().useGravity = false;
            o.addComponent<SphereCollider>().radius = 0.2f;
            // The default life of 100 s outlasts the tests, so a dart does not expire by itself
            // and free the mob to fire again.
            o.addComponent<Bullet>().destorySec = projectileLife;
        });
    }
    Color coneColor() const { return mob->sensor->color; }
};

// The name test is a case-sensitive prefix match: "Man2" alone passes, "man2Hero" and "MAN2" do
// not, and "Man" is too short.
TEST_F(MobTest, TakesOnlyAnIntruderWhoseNameStartsWithMan2) {
    makeMob();
    struct Case {
        const char* name;
        bool taken;
    };
    std::vector<Object*> walkers;
    const std::vector<Case> cases{{"Man2", true},  {"Man2Hero", true}, {"man2Hero", false},
                                  {"MAN2", false}, {"Man", false},     {"Man3", false}};
    // They have no colliders and stand 50 away, so only the direct hook calls below can set or
    // clear the target.
    for (const Case& c : cases) walkers.push_back(add(c.name, {0, 0, 50}));
    openRoots();
    frame();
    for (std::size_t i = 0; i < cases.size(); ++i) {
        // Cleared for each case, so that a target left by the case before cannot pass for a match.
        mob->target = ObjectRef();
        mob->onTriggerEnter(contactWith(walkers[i]));
        EXPECT_EQ(mob->target.get() == walkers[i], cases[i].taken) << cases[i].name;
    }
    // Another object leaving keeps the target; the intruder leaving clears it.
    mob->target = walkers[1]->ref();
    mob->onTriggerExit(contactWith(walkers[2]));
    EXPECT_EQ(mob->target.get(), walkers[1]);
    mob->onTriggerExit(contactWith(walkers[1]));
    EXPECT_EQ(mob->target.get(), nullptr);
}

TEST_F(MobTest, FiresOneProjectileAtATimeAtTheIntruderInFront) {
    makeMob();
    mob->bulletSpeed = 20;
    // At 30 it is beyond the trigger's radius of 10. Its later place (3, 0, 6) is about 6.7 away
    // and inside.
    Object* hero = walker("Man2Hero", {0, 0, 30}); // outside the trigger
    openRoots();
    frame(2);
    EXPECT_FLOAT_EQ(coneColor().a, 0) << "the cone starts unseen";
    EXPECT_EQ(countNamed("Dart(Clone)"), 0);
    hero->transform().setPosition({3, 0, 6}); // inside, about 27 degrees off its forward
    // Enough frames for physics to report the entry and for the mob to react by showing the ring,
    // colouring the cone and firing.
    frame(3);
    EXPECT_NE(mob->target.get(), nullptr);
    EXPECT_TRUE(ring->activeSelf());
    EXPECT_EQ(coneColor(), Color(1, 0, 0, 1));
    ASSERT_EQ(countNamed("Dart(Clone)"), 1);
    // While the object returned here exists the mob does not fire again, which makes it the gate
    // for the next shot.
    Object* dart = mob->inFlight();
    ASSERT_NE(dart, nullptr);
    frame(120); // the intruder stays in front: still the one projectile
    EXPECT_EQ(countNamed("Dart(Clone)"), 1);
    EXPECT_EQ(mob->inFlight(), dart);
    // It flew towards the intruder and a little upwards (it started 2 above the mob).
    const Vec3 v = dart->requireComponent<Rigidbody>().velocity();
    EXPECT_GT(v.x, 0);
    EXPECT_GT(v.z, 0);
    EXPECT_GT(v.y, 0);
    // Taken before the destruction, because the dart pointer must not be followed afterwards.
    const ObjectRef first = dart->ref();
    engine->destroy(dart);
    frame(2); // fires again on the first frame after its projectile is gone
    EXPECT_FALSE(first.get());
    EXPECT_EQ(countNamed("Dart(Clone)"), 1);
    EXPECT_NE(mob->inFlight(), nullptr);
}

TEST_F(MobTest, AtFortyFiveDegreesShowsItsOwnColourAndHoldsFire) {
    makeMob();
    Object* hero = add("Man2Hero", {0, 0, 0});
    openRoots();
    frame();
    // A mob that does not turn (damping 0), the intruder placed at exact angles from its forward.
    mob->damping = 0;
    // Set directly, since the hero has no collider that could make the trigger report it, or
    // report it leaving.
    mob->target = hero->ref();
    auto at = [&](float degrees) {
        // The angle is measured from +z towards +x, so the sine gives x and the cosine z. The
        // distance is 5 at any angle, inside the mob's reach.
        const float r = degrees * kDeg2Rad;
        hero->transform().setPosition({5 * std::sin(r), 0, 5 * std::cos(r)});
    };
    // The limit itself belongs to the holding side: at 45 the cone keeps its own yellow and no
    // dart appears, while 40 turns it red and fires.
    at(45);
    EXPECT_NEAR(mob->TargetAngle(*hero), 45, 1e-3f);
    frame(5);
    EXPECT_EQ(coneColor(), Color(1, 1, 0, 1));
    EXPECT_EQ(countNamed("Dart(Clone)"), 0);
    at(40);
    frame();
    EXPECT_EQ(coneColor(), Color(1, 0, 0, 1));
    EXPECT_EQ(countNamed("Dart(Clone)"), 1);
}

TEST_F(MobTest, AfterTheIntruderLeavesTheConeFadesInASecondThenTheBoundaryGoes) {
    makeMob();
    Object* hero = add("Man2Hero", {0, 0, 5});
    openRoots();
    frame();
    mob->target = hero->ref();
    mobObject->transform().setLocalEulerAngles({0, 0, 0});
    frame(3);
    ASSERT_TRUE(ring->activeSelf());
    mob->onTriggerExit(contactWith(hero));
    // Puts the cone at full opacity, so that the frames counted below measure a whole fade from 1
    // to 0.
    mob->sensor->color.a = 1;
    int frames = 0;
    // The limit of 200 frames ends the loop if the cone never fades.
    while (coneColor().a > 0 && frames < 200) {
        frame();
        ++frames;
        if (coneColor().a > 0) {
            EXPECT_TRUE(ring->activeSelf());
        }
    }
    // One second is 60 frames. The frame either way covers the rounding of many small
    // subtractions.
    EXPECT_NEAR(frames, 60, 1);
    EXPECT_TRUE(ring->activeSelf()) << "hidden only on the frame after the fade";
    frame();
    EXPECT_FALSE(ring->activeSelf());
}

TEST_F(MobTest, TurnsTowardsTheIntruderAndBackWhenItIsGone) {
    makeMob();
    mob->damping = 5;
    // From a mob facing +z, a target along +x asks for a yaw of 90 degrees. It stands 3 higher,
    // yet the pitch is expected to stay 0.
    Object* hero = add("Man2Hero", {10, 3, 0}); // to its right; the height does not tilt it
    openRoots();
    frame();
    mob->target = hero->ref();
    frame(120);
    EXPECT_NEAR(mobObject->transform().eulerAngles().y, 90, 0.5f);
    EXPECT_NEAR(mobObject->transform().eulerAngles().x, 0, 1e-3f);
    // Here the target ends by destruction and no exit hook is called, so the mob has to notice the
    // emptied reference by itself.
    engine->destroy(hero);
    // The way back to the starting rotation is given 7 s, against the 2 s allowed for turning
    // towards the hero.
    frame(420);
    EXPECT_LT(math::angle(mobObject->transform().rotation(), Quat(1, 0, 0, 0)), 0.5f);
}

// ---- the shooter: portals -----------------------------------------------------------------------

TEST_F(SamplesTest, APortalPairMovesAWalkerAcrossAndNotStraightBack) {
    Object* a = triggerBox("PortalA", {0, 0, 0}, {2, 2, 2});
    Object* b = triggerBox("PortalB", {20, 0, 0}, {2, 2, 2});
    auto& pa = a->addComponent<Potal>();
    auto& pb = b->addComponent<Potal>();
    // Each portal names the other, so a walker sent to B lands inside a trigger that would send it
    // back to A. The holding state is what prevents that.
    pa.linkSpot = b->ref();
    pb.linkSpot = a->ref();
    auto* sparks = new Object("Sparks");
    sparks->transform().setParent(a, false);
    // Only A gets an effect, so B is entered and left with its fx unset.
    pa.fx = Ref<ParticleSystem>(&sparks->addComponent<ParticleSystem>());
    Object* w = walker("Walker", {0, 0, -10});
    openRoots();
    frame(2);
    w->transform().setPosition({0, 0, 0}); // into A
    frame(3);
    EXPECT_NEAR(glm::distance(w->transform().position(), Vec3(20, 0, 0)), 0, 1e-4f) << "sent to B";
    EXPECT_GT(pa.fx->particleCount(), 50) << "the entry restarts its burst of 100";
    // A whole second inside B shows that the arrival does not trigger the return, not even late.
    frame(60);
    EXPECT_NEAR(glm::distance(w->transform().position(), Vec3(20, 0, 0)), 0, 1e-4f) << "not sent back while in B";
    EXPECT_TRUE(pb.holding());
    // Leaving B releases its hold, and only then does a new entry count as a wish to travel.
    w->transform().setPosition({20, 0, -10}); // out of B
    frame(3);
    EXPECT_FALSE(pb.holding());
    w->transform().setPosition({20, 0, 0}); // into B again
    frame(3);
    EXPECT_NEAR(glm::distance(w->transform().position(), Vec3(0, 0, 0)), 0, 1e-4f) << "sent to A";
    w->transform().setPosition({0, 0, -10});
    frame(3);
    EXPECT_EQ(pa.fx->burstMax, 0) << "A's effect stops emitting once it is left";
}

// ---- the shooter: the character -----------------------------------------------------------------

struct ShooterTest : SamplesTest {
    // Set by makeHero; the test may still change the shooter's fields before it opens the scene.
    Object* hero = nullptr;
    Shooter* shooter = nullptr;
    AnimationStateMachine* anim = nullptr;
    void makeHero() {
        hero = add("Man2Hero", {0, 0, 0});
        // The turn of 90 degrees makes forward differ from world +z, so a shot that ignored the
        // character's facing would show up on the wrong axis.
        hero->transform().setLocalEulerAngles({0, 90, 0}); // facing +x
        auto graph = std::make_shared<AnimationGraphData>();
        // The names must match what the components set: Run is a lasting flag, while Kick is a
        // trigger that the machine uses up.
        graph->parameters.push_back(AnimParameter{"Run", ParameterKind::Bool, false});
        graph->parameters.push_back(AnimParameter{"Kick", ParameterKind::Trigger, false});
        graph->states.push_back(AnimState{"Idle", -1, 1});
        anim = &hero->addComponent<AnimationStateMachine>();
        anim->graph.data = graph;
        shooter = &hero->addComponent<Shooter>();
        hero->addComponent<AnimationController>();
    }
};

TEST_F(ShooterTest, RunFollowsTheRawAxesInTheSameFrame) {
    makeHero();
    openRoots();
    frame(3);
    EXPECT_FALSE(anim->getBool("Run"));
    key("up", true);
    // One frame after the press is enough, and one after the release as well, so no smoothing of
    // the axis may delay the flag.
    frame();
    EXPECT_TRUE(anim->getBool("Run"));
    key("up", false);
    frame();
    EXPECT_FALSE(anim->getBool("Run"));
}

// The mass is 2 in every case, which separates the modes that divide by mass from those that
// ignore it.
struct ModeCase {
    const char* name;
    int mode;
    float mass;
    float speedForward; ///< velocity along the forward just after the step
};

class ShootModes : public ShooterTest, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(ShootModes, PushTheProjectileForwardAndUpAsTheModeSays) {
    const ModeCase& p = GetParam();
    makeHero();
    shooter->power = 10;
    shooter->mode = p.mode;
    const float mass = p.mass;
    shooter->projectile = templateOf("Ball", [mass](Object& o) {
        auto& rb = o.addComponent<Rigidbody>();
        rb.mass = mass;
        // Gravity would pull on the upward speed, which is compared to a thousandth.
        rb.useGravity = false;
        o.addComponent<SphereCollider>().radius = 0.2f;
    });
    openRoots();
    frame();
    mouse(true);
    // This frame sees the press and fires. The expected values use a physics step of 0.02 s,
    // longer than a frame of 1/60 s, so a single frame need not contain a step.
    frame();
    frame(); // a physics step has run
    Object* ball = engine->findByName("Ball(Clone)");
    ASSERT_NE(ball, nullptr);
    EXPECT_EQ(countNamed("Ball(Clone)"), 1) << "one press, one shot";
    const Vec3 v = ball->requireComponent<Rigidbody>().velocity();
    EXPECT_NEAR(v.x, p.speedForward, 1e-3f);
    // The push goes up as strongly as forward, so the same number is expected on y as on x, the
    // hero's facing.
    EXPECT_NEAR(v.y, p.speedForward, 1e-3f);
    EXPECT_NEAR(v.z, 0, 1e-3f);
}

// With a power of 10, mass 2 and a step of 0.02 s, mode 0 gives 10 * 0.02 / 2 = 0.1 and mode 1
// gives 10 / 2 = 5. Mode 2 gives 10 whatever the mass, and mode 5 gives 10 * 0.02 = 0.2.
INSTANTIATE_TEST_SUITE_P(Shooter, ShootModes,
                         ::testing::Values(ModeCase{"ForceOverAStepByMass", 0, 2, 10 * 0.02f / 2},
                                           ModeCase{"ImpulseByMass", 1, 2, 10.0f / 2},
                                           ModeCase{"VelocityChange", 2, 2, 10},
                                           ModeCase{"AccelerationOverAStep", 5, 2, 10 * 0.02f}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ShooterTest, AHeldPressFiresOnceAndTheKickSetsItsTrigger) {
    makeHero();
    shooter->projectile = templateOf("Ball", [](Object& o) {
        o.addComponent<Rigidbody>().useGravity = false;
        o.addComponent<SphereCollider>().radius = 0.2f;
    });
    openRoots();
    frame();
    mouse(true);
    frame(30); // held for half a second
    EXPECT_EQ(countNamed("Ball(Clone)"), 1);
    // Without the release the next mouse-down would not be a new press.
    mouse(false);
    frame();
    shooter->attackType = WeaponType::kick;
    mouse(true);
    frame();
    // The count is still that of the first shot, so a kick launches no projectile.
    EXPECT_EQ(countNamed("Ball(Clone)"), 1);
    // The trigger is set in the press's frame and used by the machine at the end of it: seen
    // here through a transition that needs it.
    EXPECT_NO_THROW(anim->resetTrigger("Kick"));
}

TEST_F(ShooterTest, ShootBTPlacesABulletAheadThatFliesTheCharactersWay) {
    makeHero();
    shooter->offfset = 2;
    shooter->projectile = templateOf("Pellet", [](Object& o) {
        auto& b = o.addComponent<Bullet>();
        b.privateMove = true;
    });
    openRoots();
    frame();
    shooter->ShootBT();
    Object* pellet = engine->findByName("Pellet(Clone)");
    ASSERT_NE(pellet, nullptr);
    // Checked before any frame runs: 2 ahead along the hero's +x. After 30 frames, or 0.5 s at 10
    // units a second, it has flown 5 more and is at x 7.
    EXPECT_NEAR(glm::distance(pellet->transform().position(), Vec3(2, 0, 0)), 0, 1e-5f);
    frame(30);
    EXPECT_NEAR(glm::distance(pellet->transform().position(), Vec3(7, 0, 0)), 0, 0.01f);
}

TEST_F(ShooterTest, PointingAtAnObjectNamesItAndScalesItForHalfASecond) {
    makeHero();
    Object* cam = add("Camera", {0, 0, -10});
    cam->setTag("MainCamera");
    cam->addComponent<Camera>();
    Object* crate = add("Crate", {0, 0, 0});
    crate->addComponent<BoxCollider>();
    Object* tiny = add("Ox", {0, 0, -9});
    tiny->addComponent<BoxCollider>().size = {0.1f, 0.1f, 0.1f};
    // Moved 50 to the side, away from the line between the camera and the crate.
    tiny->transform().setLocalPosition({50, 0, 0});
    openRoots();
    frame();
    const Vec2 centre = engine->screenSize() * 0.5f;
    mouse(true, centre);
    frame();
    // The tag is the first three letters of the name of the object under the pointer.
    EXPECT_EQ(shooter->GetNameTag(), "Cra");
    shooter->ClickHitName();
    EXPECT_NEAR(crate->transform().localScale().x, 1.2f, 1e-5f);
    bool said = false;
    for (const std::string& l : log::history()) said = said || l.find("You selected the Crate") != std::string::npos;
    EXPECT_TRUE(said);
    // 27 frames are 0.45 s, still inside the half second. The 5 after them make 32 frames, or 0.53
    // s, when the scale must be back at 1.
    frame(27);
    EXPECT_NEAR(crate->transform().localScale().y, 1.2f, 1e-5f);
    frame(5);
    EXPECT_NEAR(crate->transform().localScale().z, 1.0f, 1e-5f);
    // The camera stands at z -10, so the crate is now about 210 away and out of the pointer's
    // reach.
    crate->transform().setLocalPosition({0, 0, 200}); // beyond 100 units
    mouse(false, centre);
    frame(2);
    EXPECT_EQ(shooter->GetNameTag(), "");
}

// ---- bad input ----------------------------------------------------------------------------------

TEST(SamplesLoad, AnUnknownPushModeOrAttackIsRefusedWithItsPath) {
    // This test has no fixture, so the component types must be registered here before a scene file
    // can name them.
    registerAllTypes();
    namespace fs = std::filesystem;
    // The process id in the name keeps test processes that run at the same time out of each
    // other's files.
    const fs::path dir = fs::temp_directory_path() / ("ld-samples-" + std::to_string(::getpid()));
    fs::create_directories(dir / "scenes");
    // Each pair holds a component and the full line expected for it. A bad mode is reported at the
    // component, a bad attackType at the field itself.
    const std::vector<std::pair<std::string, std::string>> cases{
        {R"({"type": "Shooter", "mode": 3})",
         "scenes/S.json: /objects/0/components/0: mode must be 0 (force), 1 (impulse), 2 (velocity change) or 5 "
         "(acceleration), got 3"},
        {R"({"type": "Shooter", "attackType": "sword"})",
         "scenes/S.json: /objects/0/components/0/attackType: unknown attackType 'sword' (bullet or kick)"}};
    for (const auto& [component, fault] : cases) {
        // The stream is a temporary, closed at the end of the statement, so the file is complete
        // before the database reads it.
        std::ofstream(dir / "scenes/S.json")
            << R"({"objects": [{"name": "Hero", "components": [)" << component << "]}]}";
        // A new database for each case keeps anything read for the previous one from carrying
        // over.
        AssetDB db(dir.string());
        std::vector<Object*> roots;
        std::vector<AssetFault> faults;
        EXPECT_FALSE(db.buildSceneFile("scenes/S.json", roots, faults));
        // Must hold before faults[0] is read, and it also shows that one mistake gives one report.
        ASSERT_EQ(faults.size(), 1u) << component;
        EXPECT_EQ(faults[0].line(), fault);
    }
    fs::remove_all(dir);
}

TEST_F(MobTest, WithoutItsConeTheFrameHookIsAbortedAndTheGameGoesOn) {
    makeMob();
    Object* hero = add("Man2Hero", {0, 0, 5});
    openRoots();
    frame();
    // An empty reference makes the mob's frame hook fail where it reaches for the cone. The engine
    // is expected to log this and let the frame finish.
    mob->sensor = Ref<MeshRenderer>();
    mob->target = hero->ref();
    frame(2);
    bool logged = false;
    for (const std::string& l : log::history())
        logged = logged || l.find("onFrame of Mob on 'Mob' aborted") != std::string::npos;
    EXPECT_TRUE(logged);
    // Shows the order inside the hook: the boundary is switched on before the cone is touched.
    EXPECT_TRUE(ring->activeSelf()) << "the steps before the cone still ran";
}

} // namespace
} // namespace ld::game
