/*
 * Builds a fresh engine world, steps it for a fixed 600 frames and prints the cost beside counts
 * that show how the simulation turned out. One explicit sync after all objects exist puts the
 * making of bodies into the build time, not the frame time. Entry counts, box heights and step
 * times are read after the last frame, while the engine still lives.
 */
#include "physics_bench.h"

#include <chrono>
#include <cstdio>
#include <vector>

#include "engine/core/behaviour.h"
#include "engine/physics/physics.h"

namespace {

using Clock = std::chrono::steady_clock;

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

/// Turns its object 100 degrees a second about its own y axis.
class PeerProp : public ld::Behaviour {
public:
    static void describe(ld::ClassBuilder<PeerProp>& b) { b.name("BenchPeerProp"); }
    void onFrame() override { transform().rotate(ld::Vec3(0, 100.0f * deltaTime(), 0)); }
};

/// Counts what enters its trigger.
class EntryCounter : public ld::Behaviour {
public:
    static void describe(ld::ClassBuilder<EntryCounter>& b) { b.name("BenchEntryCounter"); }
    void onTriggerEnter(const ld::Contact&) override { ++entries; }
    int entries = 0;
};

} // namespace

void runPhysicsPeerBench(int n, int m, int k) {
    ld::Registry::get().add<PeerProp>();
    ld::Registry::get().add<EntryCounter>();
    ld::Engine e;
    ld::PhysicsWorld& physics = ld::PhysicsWorld::addTo(e);
    const auto t0 = Clock::now();
    for (int i = 0; i < n; ++i) {
        ld::Object* o = e.createObject("Prop");
        // Integer division starts a new row every 100 props: prop 250 sits at x 50, z 12. Props
        // get no collider or rigid body.
        o->transform().setLocalPosition({static_cast<float>(i % 100), 0, 10 + static_cast<float>(i / 100)});
        o->addComponent<PeerProp>();
    }
    ld::Object* floor = e.createObject("Floor");
    floor->transform().setPosition({0, -0.5f, 0});
    floor->addComponent<ld::BoxCollider>().size = {400, 1, 400};
    for (int i = 0; i < m; ++i) {
        ld::Object* o = e.createObject("Box");
        // Ten boxes to a layer, 2 apart, each layer 1.5 higher: box 23 starts at x 6, y 5.
        o->transform().setPosition({2.0f * static_cast<float>(i % 10), 2 + 1.5f * static_cast<float>(i / 10), 0});
        o->addComponent<ld::BoxCollider>();
        o->addComponent<ld::Rigidbody>().mass = 1;
    }
    std::vector<ld::Object*> boxes;
    for (ld::Object* o : e.roots())
        if (o->name() == "Box") boxes.push_back(o);
    std::vector<EntryCounter*> counters;
    for (int i = 0; i < k; ++i) {
        ld::Object* o = e.createObject("Trigger");
        // Positions repeat after ten triggers: with k at 20, triggers 3 and 13 both sit at x 6, so
        // one box there can count twice.
        o->transform().setPosition({2.0f * static_cast<float>(i % 10), 1, 0});
        auto& s = o->addComponent<ld::SphereCollider>();
        s.radius = 1;
        s.isTrigger = true;
        counters.push_back(&o->addComponent<EntryCounter>());
    }
    physics.sync(); // the Bullet bodies and shapes are made here
    const double build = ms(Clock::now() - t0);
    constexpr int kFrames = 600;
    const auto f0 = Clock::now();
    for (int f = 0; f < kFrames; ++f) e.step(1.0f / 60.0f);
    const double perFrame = ms(Clock::now() - f0) / kFrames;
    int entries = 0;
    for (EntryCounter* c : counters) entries += c->entries;
    int below = 0; // boxes that went through the floor (its top is at y 0)
    // The comparison adds 0 or 1. Position is the box's centre, so a unit box at rest on the floor
    // is near 0.5 and does not count.
    for (ld::Object* o : boxes) below += o->transform().position().y < 0;
    // The module's own share of its steps: bringing Bullet up to date, writing placements
    // back and the contacts, against the whole step (Bullet's own step included).
    const ld::PhysicsWorld::StepTimes& t = physics.stepTimes();
    // These are sums in seconds, so the row divides by t.steps and scales by 1e6 for microseconds;
    // both ratios print 0 when there is nothing to divide by.
    const double own = t.sync + t.writeBack + t.contacts;
    const double step = own + t.simulate;
    std::printf("physics peer N %5d M %4d K %4d: build %8.3f ms, frame %8.1f us (%5.2f%% of budget), %d trigger "
                "entries, %d boxes below the floor, module's own share of a step %4.1f%% (%.1f of %.1f us)\n",
                n, m, k, build, perFrame * 1000.0, perFrame / (1000.0 / 60.0) * 100.0, entries, below,
                step > 0 ? own / step * 100.0 : 0.0, t.steps ? own / t.steps * 1e6 : 0.0,
                t.steps ? step / t.steps * 1e6 : 0.0);
}
