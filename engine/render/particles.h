// Particle systems: bursts of small rotating rounded quads (confetti is the main use).
// Simulated on the CPU in onLateFrame with game time; the renderer draws what is alive.
//
// Particles live in the world space of their system's object: under a Canvas that is canvas
// pixels (sizes and speeds in pixels), elsewhere world units. Gravity pulls along world -y.
#pragma once

#include <string>
#include <vector>

#include "engine/core/object.h"
#include "engine/core/registry.h"
#include "engine/core/random.h"
#include "engine/math/math.h"

namespace ld {

class ParticleSystem : public Component {
public:
    struct Particle {
        Vec3 position;
        Vec3 velocity;
        Color color;
        float size;      ///< width; the height is size * aspect
        float aspect;
        float rotation;  ///< degrees about the view axis
        float spin;      ///< degrees per second
        float flutter;   ///< phase of the 3D flip (radians)
        float flutterSpeed;
        float age;
        float lifetime;
    };

    bool playOnAwake = true;   ///< plays when the object becomes active
    bool loop = false;         ///< repeats the burst every `duration` seconds
    float duration = 1;        ///< seconds of one cycle
    float startLifetime = 2.5f;
    float startSpeed = 6;      ///< units (pixels under a canvas) per second
    float startSize = 0.25f;   ///< units (pixels under a canvas)
    float gravity = 6;         ///< downward acceleration, units per second squared
    float drag = 1.2f;         ///< share of speed lost per second (confetti floats)
    std::vector<Color> colors = {{1.0f, 0.33f, 0.33f, 1}, {1.0f, 0.75f, 0.15f, 1}, {0.35f, 0.8f, 0.35f, 1},
                                 {0.25f, 0.6f, 1.0f, 1},  {0.8f, 0.45f, 0.95f, 1}, {1.0f, 0.55f, 0.8f, 1}};
    int burstMin = 40;         ///< particles of the burst at the start of each cycle
    int burstMax = 40;
    std::string shape = "cone"; ///< "cone" (around the object's up, +y) or "sphere"
    float coneAngle = 30;      ///< degrees from the axis (cone)
    float radius = 0;          ///< emission from within this distance of the object
    int maxParticles = 1000;
    static void describe(ClassBuilder<ParticleSystem>& b);

    /// Starts (or restarts) the effect: the first burst comes at once.
    void Play();
    /// Stops emitting; live particles finish their lives.
    void Stop();
    /// Emits n particles now.
    void Emit(int n);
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
};

} // namespace ld
