// Base class of game behaviours: a component with shortcuts to the engine's services.
#pragma once

#include <string>

#include "engine/core/engine.h"

namespace ld {

class ProgressStore;

class Behaviour : public Component {
protected:
    static Engine& engine() { return Engine::current(); }
    /// Frame time in game seconds.
    static float deltaTime() { return engine().time().deltaTime; }
    static float fixedDeltaTime() { return engine().time().fixedDeltaTime; }
    static double gameTime() { return engine().time().time; }
    static Input& input() { return engine().input(); }
    static Random& random() { return engine().random(); }
    /// The progress store (integers under string keys).
    static ProgressStore& prefs();

    /// Calls the named method of this behaviour after seconds of game time.
    void invoke(const std::string& method, double seconds) { engine().invoke(this, method, seconds); }
    bool isInvoking(const std::string& method = "") const { return engine().isInvoking(this, method); }
    void cancelInvoke(const std::string& method = "") { engine().cancelInvoke(this, method); }
    /// Starts a resumable routine owned by this behaviour.
    void startRoutine(Routine r) { engine().startRoutine(this, std::move(r)); }
    void stopAllRoutines() { engine().stopRoutines(this); }

    static void destroy(Object& o) { engine().destroy(&o); }
    static void destroy(Object& o, double seconds) { engine().destroyAfter(&o, seconds); }
    static Object& clone(const Object& original, Object* parent = nullptr) { return *engine().clone(original, parent); }
    static Object& clone(const Object& original, const Vec3& pos, const Quat& rot, Object* parent = nullptr) {
        return *engine().clone(original, pos, rot, parent);
    }
    template <typename T> static T* findObjectOfType() { return engine().findObjectOfType<T>(); }
    static Object* findByName(const std::string& n) { return engine().findByName(n); }
    static Object* findWithTag(const std::string& t) { return engine().findWithTag(t); }

    static void loadScene(const std::string& name) { engine().requestScene(name); }
    static void loadScene(int buildIndex) { engine().requestScene(buildIndex); }
    static int activeSceneIndex() { return engine().activeSceneIndex(); }
};

} // namespace ld
