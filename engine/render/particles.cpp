#include "engine/render/particles.h"

#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

#include "engine/core/engine.h"

namespace ld {

void ParticleSystem::describe(ClassBuilder<ParticleSystem>& b) {
    b.name("ParticleSystem")
        .field("playOnAwake", &ParticleSystem::playOnAwake)
        .field("loop", &ParticleSystem::loop)
        .field("duration", &ParticleSystem::duration)
        .field("startLifetime", &ParticleSystem::startLifetime)
        .field("startSpeed", &ParticleSystem::startSpeed)
        .field("startSize", &ParticleSystem::startSize)
        .field("gravity", &ParticleSystem::gravity)
        .field("drag", &ParticleSystem::drag)
        .field("colors", &ParticleSystem::colors)
        .field("burstMin", &ParticleSystem::burstMin)
        .field("burstMax", &ParticleSystem::burstMax)
        .field("bursts", &ParticleSystem::bursts)
        .choice("shape", &ParticleSystem::shape, {"cone", "sphere"})
        .field("coneAngle", &ParticleSystem::coneAngle)
        .field("radius", &ParticleSystem::radius)
        .field("maxParticles", &ParticleSystem::maxParticles)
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

void ParticleSystem::onDisable() { clear(); }

void ParticleSystem::onLateFrame() { simulate(engine().time().deltaTime); }

void ParticleSystem::Play() {
    playing_ = true;
    cycleTime_ = 0;
    startCycle();
}

void ParticleSystem::setBurstCounts(int i, int minCount, int maxCount) {
    if (i == 0) {
        burstMin = minCount;
        burstMax = maxCount;
        return;
    }
    ParticleBurst& b = at(bursts, i - 1, "the particle bursts");
    b.minCount = minCount;
    b.maxCount = maxCount;
}

void ParticleSystem::startCycle() {
    burst();
    for (const ParticleBurst& b : bursts)
        if (b.time <= 0) Emit(rng_.range(std::min(b.minCount, b.maxCount), std::max(b.minCount, b.maxCount) + 1));
}

void ParticleSystem::burstsBetween(float from, float to) {
    for (const ParticleBurst& b : bursts)
        if (b.time > from && b.time <= to)
            Emit(rng_.range(std::min(b.minCount, b.maxCount), std::max(b.minCount, b.maxCount) + 1));
}

void ParticleSystem::Stop() { playing_ = false; }

void ParticleSystem::clear() {
    particles_.clear();
    playing_ = false;
}

void ParticleSystem::burst() {
    const int lo = std::min(burstMin, burstMax), hi = std::max(burstMin, burstMax);
    Emit(rng_.range(lo, hi + 1));
}

void ParticleSystem::Emit(int n) {
    if (n <= 0) return;
    seed();
    const Transform& t = transform();
    const Vec3 origin = t.position();
    const Quat rot = t.rotation();
    const Vec3 ls = t.lossyScale();
    const float scale = std::max(std::abs(ls.x), std::abs(ls.y));
    const float cosMax = std::cos(std::clamp(coneAngle, 0.0f, 180.0f) * kDeg2Rad);
    const bool sphere = shape == "sphere";
    if (particles_.capacity() < static_cast<std::size_t>(std::max(0, maxParticles)))
        particles_.reserve(static_cast<std::size_t>(std::max(0, maxParticles)));
    for (int i = 0; i < n && static_cast<int>(particles_.size()) < maxParticles; ++i) {
        Vec3 dir;
        if (sphere) {
            Vec3 v = rng_.insideUnitSphere();
            dir = glm::length(v) > 1e-4f ? glm::normalize(v) : Vec3(0, 1, 0);
        } else {
            // Uniform within the cone around +y.
            const float c = rng_.range(cosMax, 1.0f);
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
        p.lifetime = std::max(0.05f, startLifetime * rng_.range(0.8f, 1.0f));
        particles_.push_back(p);
    }
}

void ParticleSystem::simulate(float dt) {
    if (dt <= 0) return;
    const Vec3 ls = transform().lossyScale();
    const float scale = std::max(std::abs(ls.x), std::abs(ls.y));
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
    if (!playing_) return;
    float from = cycleTime_;
    cycleTime_ += dt;
    for (;;) {
        burstsBetween(from, std::min(cycleTime_, duration));
        if (cycleTime_ < duration) break;
        if (!loop || !(duration > 0)) {
            playing_ = false;
            break;
        }
        // The next cycle starts over with its own bursts.
        cycleTime_ -= duration;
        from = 0;
        startCycle();
    }
}

} // namespace ld

void ld::FieldTraits<ld::ParticleBurst>::load(ParticleBurst& v, const nlohmann::json& j, LoadContext& c) {
    if (!j.is_object()) {
        c.fail("expected a burst {\"time\", \"minCount\", \"maxCount\"}, got " + schema::jsonKind(j));
        return;
    }
    for (auto it = j.begin(); it != j.end(); ++it) {
        c.push(it.key());
        long long n = 0;
        if (it.key() == "time") {
            schema::readFloat(*it, v.time, c);
        } else if (it.key() == "minCount" || it.key() == "maxCount") {
            if (schema::readInt(*it, n, c)) {
                if (n < 0 || n > 100000)
                    c.fail("a burst count must be 0 to 100000, got " + std::to_string(n));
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
