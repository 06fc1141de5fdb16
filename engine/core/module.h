// The one way an engine module (interface, audio, rendering, physics, animation, adverts)
// plugs into the engine: it is installed once, hears of objects entering and leaving the
// scene, takes part in the frame stages it names, and is reset with the scene.
#pragma once

#include <string_view>

namespace ld {

class Engine;
class Object;

/// Points of the frame a module can take part in, in frame order (docs/architecture.md has
/// the whole frame).
enum class Stage : unsigned {
    Input = 0,       ///< after input sampling, before first frames (posted work, adverts)
    PhysicsStep = 1, ///< once per fixed step, after the onPhysicsStep hooks: simulate, report contacts
    Pointer = 2,     ///< pointer events (interface first, then the world)
    EndOfFrame = 3,  ///< after late frames, before pending destroys and the scene load
    AfterFrame = 4,  ///< after destroys and the scene load: sound and other per-frame output
};
constexpr unsigned stageBit(Stage s) { return 1u << static_cast<unsigned>(s); }

class EngineModule {
public:
    virtual ~EngineModule() = default;
    /// A short name for logs ("ui", "physics").
    virtual std::string_view moduleName() const = 0;
    /// Called once when the module is added to an engine.
    virtual void install(Engine&) {}
    /// Stages this module takes part in (stageBit of each).
    virtual unsigned stages() const { return 0; }
    /// Runs the module's work of one stage; dt is the fixed step for PhysicsStep, else the
    /// frame time.
    virtual void runStage(Stage, float /*dt*/) {}
    /// A tree about to go live, before its creation hooks (the interface lays it out here).
    virtual void prepareTree(Object&) {}
    /// An object entered the scene (before its creation hooks).
    virtual void objectAdded(Object&) {}
    /// An object leaves the scene (after its destroy hooks, before it is freed).
    virtual void objectRemoved(Object&) {}
    /// The scene was cleared (between tests, and when the engine shuts down).
    virtual void reset() {}
};

} // namespace ld
