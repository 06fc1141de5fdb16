/*
 * Runs confetti-like particle effects: Play starts a cycle and emits its first bursts, and each
 * later frame simulate moves and ages the live particles, drops the expired ones, then advances
 * the cycle clock and emits the bursts it passed. New particles come from Emit, which draws their
 * values from the system's own generator and stops at the particle cap. The functions at the end
 * load a burst from JSON and turn it into text.
 */
#include "engine/render/particles.h"

#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

#include "engine/core/engine.h"

namespace ld {

// A range or choice belongs to the field it is chained to, so a new field must not be put between
// a field and its range.
void ParticleSystem::describe(ClassBuilder<ParticleSystem>& b) {
    // Ranges: a cycle, a life or a count outside them would stall a frame or outgrow memory.
    b.name("ParticleSystem")
        .field("playOnAwake", &ParticleSystem::playOnAwake)
        .field("loop", &ParticleSystem::loop)
        .field("duration", &ParticleSystem::duration)
        .range(kMinCycle, kMaxSeconds)
        .field("startLifetime", &ParticleSystem::startLifetime)
        .range(0, kMaxSeconds)
        .field("startSpeed", &ParticleSystem::startSpeed)
        .range(-kMaxMagnitude, kMaxMagnitude)
        .field("startSize", &ParticleSystem::startSize)
        .range(0, kMaxMagnitude)
        .field("gravity", &ParticleSystem::gravity)
        .range(-kMaxMagnitude, kMaxMagnitude)
        .field("drag", &ParticleSystem::drag)
        .range(0, 1000)
        .field("colors", &ParticleSystem::colors)
        .field("burstMin", &ParticleSystem::burstMin)
        .range(0, kMaxParticleCount)
        .field("burstMax", &ParticleSystem::burstMax)
        .range(0, kMaxParticleCount)
        .field("bursts", &ParticleSystem::bursts)
        .choice("shape", &ParticleSystem::shape, {"cone", "sphere"})
        .field("coneAngle", &ParticleSystem::coneAngle)
        .range(0, 180)
        .field("radius", &ParticleSystem::radius)
        .range(0, kMaxMagnitude)
        .field("maxParticles", &ParticleSystem::maxParticles)
        .range(0, kMaxParticleCount)
        .method("Play", &ParticleSystem::Play)
        .method("Stop", &ParticleSystem::Stop)
        .method("Emit", &ParticleSystem::Emit);
}

namespace {
/// The seeds handed to the particle systems of one engine, in order.
struct ParticleSeeds {
    std::uint32_t last = 0x51ED;
};
} // namespace

// Seeds are handed out in the order in which systems first emit. The first system of an engine
// gets 20973 + 7919 = 28892, the same as the fallback, and the second gets 36811.
void ParticleSystem::seed() {
    if (seeded_) return;
    seeded_ = true;
    // Outside a scene (a system driven by hand) the first seed of a run serves.
    std::uint32_t s = 0x51ED + 7919;
    if (Engine* e = object().engine()) s = e->state<ParticleSeeds>().last += 7919;
    rng_.seed(s);
}

void ParticleSystem::onEnable() {
    if (playOnAwake) Play();
}

// Live particles go too, so an object that is enabled again starts without leftovers.
void ParticleSystem::onDisable() { clear(); }

void ParticleSystem::onLateFrame() { simulate(engine().time().deltaTime); }

// Particles that are still alive stay and count towards maxParticles, so a restart overlaps the
// previous run.
void ParticleSystem::Play() {
    playing_ = true;
    cycleTime_ = 0;
    startCycle();
}

// A minimum above the maximum is stored as given; countBetween puts the two in order when it
// draws.
void ParticleSystem::setBurstCounts(int i, int minCount, int maxCount) {
    minCount = std::clamp(minCount, 0, kMaxParticleCount);
    maxCount = std::clamp(maxCount, 0, kMaxParticleCount);
    if (i == 0) {
        burstMin = minCount;
        burstMax = maxCount;
        return;
    }
    ParticleBurst& b = at(bursts, i - 1, "the particle bursts");
    b.minCount = minCount;
    b.maxCount = maxCount;
}

int ParticleSystem::countBetween(int a, int b) {
    // Counts set from code are kept in range too, so the draw's bound (hi + 1) cannot overflow.
    const int lo = std::clamp(std::min(a, b), 0, kMaxParticleCount);
    const int hi = std::clamp(std::max(a, b), 0, kMaxParticleCount);
    // The upper bound is exclusive, so hi + 1 lets hi itself come up: 40 and 40 give range(40,
    // 41), which is 40.
    return rng_.range(lo, hi + 1);
}

// Bursts at time 0 have to be emitted here, because burstsBetween leaves out the start of its
// interval.
void ParticleSystem::startCycle() {
    burst();
    for (const ParticleBurst& b : bursts)
        if (b.time <= 0) Emit(countBetween(b.minCount, b.maxCount));
}

// The half-open interval keeps a burst from firing twice: one at 0.5 fires in the step that ends
// at 0.5 and not in the step that begins there.
void ParticleSystem::burstsBetween(float from, float to) {
    for (const ParticleBurst& b : bursts)
        if (b.time > from && b.time <= to) Emit(countBetween(b.minCount, b.maxCount));
}

void ParticleSystem::Stop() { playing_ = false; }

void ParticleSystem::clear() {
    particles_.clear();
    playing_ = false;
}

void ParticleSystem::burst() { Emit(countBetween(burstMin, burstMax)); }

// Particles beyond the cap are dropped, not postponed. With n of 0 or less nothing happens, and
// the system does not use up a seed.
void ParticleSystem::Emit(int n) {
    if (n <= 0) return;
    seed();
    const Transform& t = transform();
    const Vec3 origin = t.position();
    const Quat rot = t.rotation();
    const Vec3 ls = t.lossyScale();
    // One factor serves for sizes, speeds and distances: the larger of the x and y scales, without
    // sign, so a mirrored object emits like an unmirrored one.
    const float scale = std::max(std::abs(ls.x), std::abs(ls.y));
    const float cosMax = std::cos(std::clamp(coneAngle, 0.0f, 180.0f) * kDeg2Rad);
    const bool sphere = shape == "sphere";
    const int cap = std::clamp(maxParticles, 0, kMaxParticleCount);
    if (particles_.capacity() < static_cast<std::size_t>(cap)) particles_.reserve(static_cast<std::size_t>(cap));
    for (int i = 0; i < n && static_cast<int>(particles_.size()) < cap; ++i) {
        Vec3 dir;
        if (sphere) {
            Vec3 v = rng_.insideUnitSphere();
            // A vector this close to zero has no usable direction to normalize, so straight up
            // stands in.
            dir = glm::length(v) > 1e-4f ? glm::normalize(v) : Vec3(0, 1, 0);
        } else {
            // Uniform within the cone around +y.
            const float c = rng_.range(cosMax, 1.0f);
            // c is the cosine of the angle from the axis. Drawing it evenly, rather than the
            // angle, spreads directions evenly over the cone's cap: 30 degrees draws c from 0.866
            // to 1. The max keeps rounding from putting a negative number under the root.
            const float s = std::sqrt(std::max(0.0f, 1 - c * c));
            const float a = rng_.range(0.0f, 6.2831853f);
            dir = {s * std::cos(a), c, s * std::sin(a)};
        }
        dir = rot * dir;
        Particle p;
        p.position = origin + (radius > 0 ? rng_.insideUnitSphere() * radius * scale : Vec3(0));
        p.velocity = dir * startSpeed * scale * rng_.range(0.6f, 1.0f);
        p.color = colors.empty() ? Color{1, 1, 1, 1}
                                 : colors[static_cast<std::size_t>(rng_.range(0, static_cast<int>(colors.size())))];
        p.size = startSize * scale * rng_.range(0.7f, 1.2f);
        p.aspect = rng_.range(0.45f, 0.8f);
        p.rotation = rng_.range(0.0f, 360.0f);
        p.spin = rng_.range(-400.0f, 400.0f);
        p.flutter = rng_.range(0.0f, 6.2831853f);
        p.flutterSpeed = rng_.range(4.0f, 10.0f);
        p.age = 0;
        // The floor gives a particle a short life even when startLifetime is 0. The default 2.5
        // gives 2 to 2.5 seconds.
        p.lifetime = std::max(0.05f, startLifetime * rng_.range(0.8f, 1.0f));
        particles_.push_back(p);
    }
}

// Live particles move before new ones are emitted, so a new particle is first shown at its
// starting place with age 0. A step of 0 or less changes nothing.
void ParticleSystem::simulate(float dt) {
    if (dt <= 0) return;
    const Vec3 ls = transform().lossyScale();
    const float scale = std::max(std::abs(ls.x), std::abs(ls.y));
    // The share of velocity kept: drag 1.2 over 0.02 seconds keeps 0.976. Without the floor at 0,
    // a large drag or a long step would reverse the velocity.
    const float keep = std::max(0.0f, 1 - drag * dt);
    for (Particle& p : particles_) {
        p.age += dt;
        p.velocity.y -= gravity * scale * dt;
        p.velocity *= keep;
        p.position += p.velocity * dt;
        p.rotation += p.spin * dt;
        p.flutter += p.flutterSpeed * dt;
    }
    std::erase_if(particles_, [](const Particle& p) { return p.age >= p.lifetime; });
    // A stopped system gets this far, so its remaining particles still finish their lives.
    if (!playing_) return;
    float from = cycleTime_;
    cycleTime_ += dt;
    // At most a few cycles a frame: a cycle far shorter than a frame (set from code, where the
    // loader's range does not reach) skips the cycles it cannot show rather than looping on a
    // subtraction that no longer changes the time.
    for (int cycles = 0;; ++cycles) {
        // The end is capped at duration, so a burst listed later than that does not fire.
        burstsBetween(from, std::min(cycleTime_, duration));
        if (cycleTime_ < duration) break;
        // The negated comparison is also true for a duration that is not a number, which then ends
        // the effect instead of looping.
        if (!loop || !(duration >= kMinCycle)) {
            playing_ = false;
            break;
        }
        // The next cycle starts over with its own bursts.
        cycleTime_ = cycles + 1 < kMaxCyclesPerStep ? cycleTime_ - duration : std::fmod(cycleTime_, duration);
        // The time left over counts towards the new cycle: time 1.25 with duration 1 leaves 0.25,
        // and the next pass emits the listed bursts up to there.
        from = 0;
        startCycle();
        if (cycles + 1 >= kMaxCyclesPerStep) break;
    }
}

} // namespace ld

// Keys missing from the object leave their members as they were. Each key is pushed while its
// value is read and popped afterwards, on failure too.
void ld::FieldTraits<ld::ParticleBurst>::load(ParticleBurst& v, const nlohmann::json& j, LoadContext& c) {
    if (!j.is_object()) {
        c.fail("expected a burst {\"time\", \"minCount\", \"maxCount\"}, got " + schema::jsonKind(j));
        return;
    }
    for (auto it = j.begin(); it != j.end(); ++it) {
        c.push(it.key());
        long long n = 0;
        if (it.key() == "time") {
            // Written as a negated range so that a time that is not a number fails as well.
            if (schema::readFloat(*it, v.time, c) && !(v.time >= 0 && v.time <= kMaxSeconds))
                c.fail("a burst time must be from 0 to " + schema::formatNumber(kMaxSeconds) + " seconds, got " +
                       schema::formatNumber(v.time));
        } else if (it.key() == "minCount" || it.key() == "maxCount") {
            // The count is read into a long long and checked before it is narrowed to int.
            if (schema::readInt(*it, n, c)) {
                if (n < 0 || n > kMaxParticleCount)
                    c.fail("a burst count must be 0 to " + std::to_string(kMaxParticleCount) + ", got " +
                           std::to_string(n));
                else
                    (it.key() == "minCount" ? v.minCount : v.maxCount) = static_cast<int>(n);
            }
        } else {
            c.fail("unknown key '" + it.key() + "' of a burst (time, minCount, maxCount)");
        }
        c.pop();
    }
}

std::string ld::FieldTraits<ld::ParticleBurst>::text(const ParticleBurst& v) {
    return schema::formatFloat(v.time) + " " + std::to_string(v.minCount) + " " + std::to_string(v.maxCount);
}
