// Base class of game behaviours: a component with shortcuts to the engine's services.
#pragma once

#include <string>

#include "engine/core/engine.h"
#include "engine/core/progress.h"

namespace ld {

class Behaviour : public Component {
protected:
    /// Frame time in game seconds.
    float deltaTime() const { return engine().time().deltaTime; }
    float fixedDeltaTime() const { return engine().time().fixedDeltaTime; }
    double gameTime() const { return engine().time().time; }
    Input& input() const { return engine().input(); }
    Random& random() const { return engine().random(); }
    /// Editor drawing (from onDrawGizmos).
    Gizmos& gizmos() const { return engine().gizmos(); }
    /// The progress store (integers under string keys).
    ProgressStore& prefs() const { return engine().service<ProgressStore>(); }

    /// Calls the named method of this behaviour after seconds of game time.
    void invoke(const std::string& method, double seconds) { engine().invoke(this, method, seconds); }
    bool isInvoking(const std::string& method = "") const { return engine().isInvoking(this, method); }
    void cancelInvoke(const std::string& method = "") { engine().cancelInvoke(this, method); }
    /// Starts a resumable routine owned by this behaviour.
    void startRoutine(Routine r) { engine().startRoutine(this, std::move(r)); }
    void stopAllRoutines() { engine().stopRoutines(this); }

    void destroy(Object& o) const { engine().destroy(&o); }
    void destroy(Object& o, double seconds) const { engine().destroyAfter(&o, seconds); }
    Object& clone(const Object& original, Object* parent = nullptr) const { return *engine().clone(original, parent); }
    Object& clone(const Object& original, const Vec3& pos, const Quat& rot, Object* parent = nullptr) const {
        return *engine().clone(original, pos, rot, parent);
    }
    template <typename T> T* findObjectOfType() const { return engine().findObjectOfType<T>(); }
    Object* findByName(const std::string& n) const { return engine().findByName(n); }
    Object* findWithTag(const std::string& t) const { return engine().findWithTag(t); }

    void loadScene(const std::string& name) const { engine().requestScene(name); }
    void loadScene(int buildIndex) const { engine().requestScene(buildIndex); }
    int activeSceneIndex() const { return engine().activeSceneIndex(); }
};

} // namespace ld
