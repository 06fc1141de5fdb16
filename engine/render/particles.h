// Particle systems: bursts of small rotating rounded quads (confetti is the main use).
// Simulated on the CPU in onLateFrame with game time; the renderer draws what is alive.
//
// Particles live in the world space of their system's object: under a Canvas that is canvas
// pixels (sizes and speeds in pixels), elsewhere world units. Gravity pulls along world -y.
#pragma once

#include <string>
#include <vector>

#include "engine/core/object.h"
#include "engine/core/random.h"
#include "engine/core/registry.h"
#include "engine/math/math.h"

namespace ld {

/// Limits of a particle system's values (the loader refuses values outside them): seconds of a
/// cycle (shortest and longest) and of a life, particles of a burst or alive at once, speeds,
/// sizes and distances.
inline constexpr float kMinCycle = 0.01f;
inline constexpr float kMaxSeconds = 3600;
inline constexpr int kMaxParticleCount = 100000;
inline constexpr float kMaxMagnitude = 1e6f;
/// Cycles a looping system starts in one simulation step at most.
inline constexpr int kMaxCyclesPerStep = 8;

/// A burst of a particle system's cycle: a count drawn from [minCount, maxCount] at `time`
/// seconds after the cycle starts.
struct ParticleBurst {
    float time = 0;
    int minCount = 0;
    int maxCount = 0;
};

class ParticleSystem : public Component {
public:
    struct Particle {
        Vec3 position;
        Vec3 velocity;
        Color color;
        float size; ///< width; the height is size * aspect
        float aspect;
        float rotation; ///< degrees about the view axis
        float spin;     ///< degrees per second
        float flutter;  ///< phase of the 3D flip (radians)
        float flutterSpeed;
        float age;
        float lifetime;
    };

    bool playOnAwake = true; ///< plays when the object becomes active
    bool loop = false;       ///< repeats the burst every `duration` seconds
    float duration = 1;      ///< seconds of one cycle
    float startLifetime = 2.5f;
    float startSpeed = 6;    ///< units (pixels under a canvas) per second
    float startSize = 0.25f; ///< units (pixels under a canvas)
    float gravity = 6;       ///< downward acceleration, units per second squared
    float drag = 1.2f;       ///< share of speed lost per second (confetti floats)
    std::vector<Color> colors = {{1.0f, 0.33f, 0.33f, 1}, {1.0f, 0.75f, 0.15f, 1}, {0.35f, 0.8f, 0.35f, 1},
                                 {0.25f, 0.6f, 1.0f, 1},  {0.8f, 0.45f, 0.95f, 1}, {1.0f, 0.55f, 0.8f, 1}};
    int burstMin = 40; ///< particles of the first burst, at the start of each cycle
    int burstMax = 40;
    std::vector<ParticleBurst> bursts; ///< further bursts of each cycle, by their time
    std::string shape = "cone";        ///< "cone" (around the object's up, +y) or "sphere"
    float coneAngle = 30;              ///< degrees from the axis (cone)
    float radius = 0;                  ///< emission from within this distance of the object
    int maxParticles = 1000;
    static void describe(ClassBuilder<ParticleSystem>& b);

    /// Starts (or restarts) the effect: the first burst comes at once.
    void Play();
    /// Stops emitting; live particles finish their lives.
    void Stop();
    /// Emits n particles now (up to maxParticles alive), playing or not.
    void Emit(int n);
    /// Sets the counts of burst i: 0 is the first (burstMin, burstMax), i ≥ 1 is bursts[i - 1];
    /// throws EngineError for a burst that does not exist.
    void setBurstCounts(int i, int minCount, int maxCount);
    /// Removes every live particle and stops.
    void clear();

    /// Emitting, or particles still alive.
    bool isPlaying() const { return playing_ || !particles_.empty(); }
    /// Still emitting (within its cycle, or looping).
    bool isEmitting() const { return playing_; }
    /// Alive particles (playing or not).
    int particleCount() const { return static_cast<int>(particles_.size()); }
    const std::vector<Particle>& particles() const { return particles_; }
    /// Advances the simulation by dt seconds (onLateFrame calls it with the frame time).
    void simulate(float dt);

    void onEnable() override;
    void onDisable() override;
    void onLateFrame() override;

private:
    std::vector<Particle> particles_;
    bool playing_ = false;
    float cycleTime_ = 0;
    Random rng_;
    bool seeded_ = false;
    /// Seeds the generator at first use from the engine's run (systems of one run each get
    /// their own sequence; the same in every run).
    void seed();
    void burst();
    /// A count drawn from [a, b] (either order), kept to 0..kMaxParticleCount.
    int countBetween(int a, int b);
    /// The first burst and the listed bursts due at a cycle's start (time 0 or before).
    void startCycle();
    /// Listed bursts whose time lies in (from, to].
    void burstsBetween(float from, float to);
};

} // namespace ld

/// A burst in a scene file: {"time": seconds, "minCount": n, "maxCount": n} (each optional;
/// counts 0 or more, time finite).
template <> struct ld::FieldTraits<ld::ParticleBurst> {
    static constexpr const char* name = "burst";
    static void load(ParticleBurst& v, const nlohmann::json& j, LoadContext& c);
    static void copy(const ParticleBurst& s, ParticleBurst& d, const CloneMap&) { d = s; }
    static std::string text(const ParticleBurst& v);
    static Object* follow(const ParticleBurst&, int) { return nullptr; }
    static void nameRefs(ParticleBurst&, const char*) {}
};
