// The engine: the open scene, the lifecycle and the frame order, deferred destroy and scene
// load, clone, lookups, delayed calls, routines, game time, services and the failure boundary.
//
// One frame, in this order:
//   1. posted main-thread work (advert notifications) and input sampling;
//   2. first-frame hooks of every component due one (repeated until none is due);
//   3. physics: per fixed step, onPhysicsStep of every enabled component, then the step;
//   4. pointer events (interface first, then the world);
//   5. onFrame; due delayed calls and routine steps; onLateFrame;
//   6. pending destroys, then the pending scene load.
#pragma once

#include <any>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "engine/core/object.h"
#include "engine/core/random.h"
#include "engine/core/routine.h"
#include "engine/input/input.h"

namespace ld {

/// Game time of the engine (stops while an interstitial advert is shown).
struct GameTime {
    double time = 0;               ///< game seconds since the engine started
    float deltaTime = 0;           ///< seconds since the last frame (0 while paused)
    float fixedDeltaTime = 0.02f;  ///< the physics step
    float maxDeltaTime = 1.0f / 3; ///< frame time is clamped to this
    double realTime = 0;           ///< seconds of frames, paused or not
    long long frameCount = 0;
};

/// Where scenes come from (the assets module implements it).
class SceneSource {
public:
    virtual ~SceneSource() = default;
    virtual int sceneCount() const = 0;
    virtual std::string sceneName(int index) const = 0;
    /// Build index of a scene name, or -1.
    virtual int sceneIndex(const std::string& name) const = 0;
    /// Builds the scene's objects (not yet live). On failure fills error and builds nothing.
    virtual bool buildScene(int index, std::vector<Object*>& roots, std::string& error) = 0;
};

/// Copies an object tree outside any scene (no hooks run); references that point inside the
/// tree follow the copies. The copy's root gets rootName.
Object* copyTree(const Object& src, const std::string& rootName, CloneMap* mapOut = nullptr);

/// Stages that other modules plug into the frame.
enum class Stage { Input, Physics, Pointer, EndOfFrame };

class Engine {
public:
    Engine();
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    /// The engine of this process (one at a time); throws when none exists.
    static Engine& current();
    static Engine* currentOrNull();

    // ---- services ----------------------------------------------------------------------
    template <typename T> void setService(std::shared_ptr<T> s) { services_[typeid(T)] = std::move(s); }
    template <typename T> T* findService() const {
        auto it = services_.find(typeid(T));
        return it == services_.end() ? nullptr : std::any_cast<std::shared_ptr<T>>(it->second).get();
    }
    template <typename T> T& service() const {
        T* s = findService<T>();
        if (!s) throw EngineError(std::string("service not available: ") + typeid(T).name());
        return *s;
    }
    void setSceneSource(std::shared_ptr<SceneSource> s) { scenes_ = std::move(s); }
    SceneSource* sceneSource() const { return scenes_.get(); }

    Input& input() { return input_; }
    Random& random() { return random_; }
    GameTime& time() { return time_; }
    const GameTime& time() const { return time_; }
    /// Logical screen size: 1080 high, as wide as the aspect makes it.
    Vec2 screenSize() const { return screenSize_; }
    void setScreenSize(Vec2 s) { screenSize_ = s; }

    // ---- scenes ------------------------------------------------------------------------
    /// Opens a scene at once (used at start-up). Returns false, logging why, when it cannot.
    bool openScene(int index);
    /// Asks for a scene load at the end of this frame. Unknown names or indices are refused
    /// with a log line and the current scene stays.
    void requestScene(int index);
    void requestScene(const std::string& name);
    int activeSceneIndex() const { return activeScene_; }
    std::string activeSceneName() const;
    bool sceneLoadPending() const { return pendingScene_ >= 0; }
    const std::vector<Object*>& roots() const { return roots_; }

    // ---- objects -----------------------------------------------------------------------
    /// New empty object in the scene, under parent (or as a root); live at once.
    Object* createObject(const std::string& name, Object* parent = nullptr);
    /// Copies an object tree (a template prototype or a live object) into the scene under
    /// parent; references inside the tree follow the copies. The root is named "<name>(Clone)".
    /// Creation of the copies runs at once when they are active in hierarchy.
    Object* clone(const Object& original, Object* parent = nullptr);
    Object* clone(const Object& original, const Vec3& position, const Quat& rotation, Object* parent = nullptr);
    /// Destroys an object (and its children) at the end of the frame.
    void destroy(Object* o);
    void destroyAfter(Object* o, double seconds);
    /// Objects that outlive scene loads (the advert overlay).
    void keepAcrossScenes(Object* root);

    /// Lookups among the active objects of the scene (persistent ones included).
    Object* findByName(const std::string& name) const;
    Object* findWithTag(const std::string& tag) const;
    template <typename T> T* findObjectOfType() const {
        T* found = nullptr;
        visitActive([&](Object& o) {
            if (found) return;
            for (auto& c : o.components())
                if (auto* t = dynamic_cast<T*>(c.get())) {
                    found = t;
                    return;
                }
        });
        return found;
    }
    template <typename T> std::vector<T*> findObjectsOfType() const {
        std::vector<T*> out;
        visitActive([&](Object& o) {
            for (auto& c : o.components())
                if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
        });
        return out;
    }
    /// Depth-first over every object of the scene, active or not.
    void visitAll(const std::function<void(Object&)>& f) const;
    void visitActive(const std::function<void(Object&)>& f) const;

    // ---- frame -------------------------------------------------------------------------
    /// Runs one frame of dt seconds (clamped to maxDeltaTime).
    void step(float dt);
    /// Adds a module's work to a stage of the frame.
    void addStage(Stage s, std::function<void()> fn) { stages_[static_cast<int>(s)].push_back(std::move(fn)); }
    /// Work done on every new tree before its creation runs (the interface layout).
    void addTreePreparer(std::function<void(Object&)> fn) { preparers_.push_back(std::move(fn)); }
    /// Adds a physics simulation step (called once per fixed step, after onPhysicsStep hooks).
    void addPhysicsStep(std::function<void(float)> fn) { physicsSteps_.push_back(std::move(fn)); }
    /// Game time stops and the scene's hooks pause while set (an advert on screen);
    /// objects kept across scenes still run.
    void setGamePaused(bool p) { paused_ = p; }
    bool gamePaused() const { return paused_; }
    /// Queues work for the main thread; safe from any thread. Runs at the start of a frame.
    void post(std::function<void()> fn);

    // ---- delayed calls and routines --------------------------------------------------------
    /// Calls the named method of c after seconds of game time; lost if c is destroyed first.
    void invoke(Component* c, const std::string& method, double seconds);
    bool isInvoking(const Component* c, const std::string& method) const;
    void cancelInvoke(const Component* c, const std::string& method = "");
    /// Starts a routine owned by c: runs to its first wait at once, then resumes as it asks.
    void startRoutine(Component* c, Routine r);
    void stopRoutines(const Component* c);

    // ---- failure boundary --------------------------------------------------------------
    /// Runs f; an exception aborts it and is logged as
    /// "<hook> of <Class> on '<path>' aborted: <why>". Returns false when aborted.
    template <typename F> bool guarded(const char* hook, const Component* c, F&& f) {
        try {
            f();
            return true;
        } catch (const std::exception& e) {
            logAbort(hook, c, e.what());
            return false;
        }
    }
    static void logAbort(const char* hook, const Component* c, const char* why);

    // ---- used by Object, Transform and the loader ----------------------------------------
    void onActiveChanged(Object& o, bool wasActiveInHierarchy);
    void onComponentAdded(Component& c);
    void onReparented(Object& o, Object* oldParent);
    /// Removes every object and pending work (between tests).
    void clearScene();

private:
    struct Delayed {
        ObjectTable::Id object;
        Component* target;
        const struct MethodInfo* method;
        std::string name;
        double due;
        unsigned long long seq;
    };
    struct RoutineState {
        ObjectTable::Id object;
        Component* owner;
        Routine::Handle handle;
        double resumeAt;
        long long resumeFrame;
        bool stopped;
    };

    void enterScene(Object& o, bool persistent);
    void activateTree(Object& o);
    void runCreateEnable(Object& o);
    void deactivateTree(Object& o);
    void setActiveFlags(Object& o, bool parentActive, std::vector<Object*>* changed);
    void runFirstFrames();
    void runPhysics(float dt);
    void runDelayed();
    void runRoutines();
    void resumeRoutine(std::size_t index);
    void flushDestroys();
    void applySceneLoad();
    void destroyNow(Object& o);
    bool runnable(const Component& c) const;

    std::unordered_map<std::type_index, std::any> services_;
    std::shared_ptr<SceneSource> scenes_;
    Input input_;
    Random random_;
    GameTime time_;
    Vec2 screenSize_{1920, 1080};
    std::vector<Object*> roots_;
    std::vector<Component*> live_;
    std::vector<Component*> pendingStart_;
    std::vector<ObjectRef> pendingDestroy_;
    std::vector<std::pair<ObjectRef, double>> timedDestroy_;
    std::vector<Delayed> delayed_;
    unsigned long long delayedSeq_ = 0;
    std::vector<RoutineState> routines_;
    int activeScene_ = -1;
    int pendingScene_ = -1;
    bool paused_ = false;
    float physicsAccumulator_ = 0;
    std::vector<std::function<void()>> stages_[4];
    std::vector<std::function<void(float)>> physicsSteps_;
    std::vector<std::function<void(Object&)>> preparers_;
    void prepare(Object& o) {
        for (auto& f : preparers_) f(o);
    }
    std::mutex postMutex_;
    std::vector<std::function<void()>> posted_;
};

} // namespace ld
