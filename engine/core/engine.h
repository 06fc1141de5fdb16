// The engine: the open scene, the lifecycle and the frame order, deferred destroy and scene
// load, clone, lookups, delayed calls, routines, game time, modules, services and the failure
// boundary. The frame order is written once, in docs/architecture.md ("One frame").
#pragma once

#include <any>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "engine/core/gizmos.h"
#include "engine/core/hook_list.h"
#include "engine/core/input.h"
#include "engine/core/module.h"
#include "engine/core/object.h"
#include "engine/core/pool.h"
#include "engine/core/random.h"
#include "engine/core/routine.h"

namespace ld {

/// Most physics steps one frame runs (a frame of maxDeltaTime at the default step takes 17).
inline constexpr int kMaxPhysicsStepsPerFrame = 100;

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
    /// Builds the scene's objects (not yet live), in the engine's pools when given. On failure
    /// fills error and builds nothing.
    virtual bool buildScene(int index, std::vector<Object*>& roots, std::string& error, Pools* pools) = 0;
};

/// Copies an object tree outside any scene (no hooks run); references that point inside the
/// tree follow the copies. The copy's root gets rootName. The copies are made in pools when
/// given (an engine's, for a copy that goes into its scene), otherwise on the heap.
Object* copyTree(const Object& src, const std::string& rootName, CloneMap* mapOut = nullptr, Pools* pools = nullptr);

class Engine {
public:
    /// A new engine with an empty scene; the class-wide event hubs start empty.
    Engine();
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // ---- modules -------------------------------------------------------------------------
    /// Adds a module (installed at once); the engine owns it. One module per type.
    template <typename T, typename... A> T& addModule(A&&... args) {
        if (findModule<T>()) throw EngineError("module installed twice");
        auto m = std::make_unique<T>(std::forward<A>(args)...);
        T& ref = *m;
        addModule(std::move(m));
        return ref;
    }
    void addModule(std::unique_ptr<EngineModule> m);
    template <typename T> T* findModule() const {
        for (auto& m : modules_)
            if (auto* t = dynamic_cast<T*>(m.get())) return t;
        return nullptr;
    }
    template <typename T> T& module() const {
        if (T* t = findModule<T>()) return *t;
        throw EngineError(std::string("module not installed: ") + typeid(T).name());
    }

    /// Per-engine state of a kind, made on first use and dropped with the engine (the sound
    /// service of the scene, and other "one per run" values that used to be globals).
    template <typename T> T& state() {
        auto it = states_.find(typeid(T));
        if (it == states_.end()) it = states_.emplace(typeid(T), std::make_shared<T>()).first;
        return *std::static_pointer_cast<T>(it->second);
    }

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
    /// Editor drawing of this engine (filled by collectGizmos).
    Gizmos& gizmos() { return gizmos_; }
    /// Runs onDrawGizmos of every enabled component that draws, into gizmos().
    void collectGizmos();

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
    /// The memory the scene's objects and components come from.
    const Pools& pools() const { return pools_; }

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
    template <typename F> static bool guarded(const char* hook, const Component* c, F&& f) {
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
    /// Marks a component's entries in the frame lists after its start, enable or live state
    /// changed: it runs when live, started and enabled in an active object.
    void refreshRunning(Component& c);
    void onReparented(Object& o, Object* oldParent);
    /// Removes every object and pending work (between tests).
    void clearScene();

private:
    struct Delayed {
        ObjectRef object;
        Component* target;
        const struct MethodInfo* method;
        std::string name;
        double due;
        unsigned long long seq;
    };
    struct RoutineState {
        ObjectRef object;
        Component* owner;
        Routine::Handle handle;
        double resumeAt;
        long long resumeFrame;
        bool stopped;
    };

    void enterScene(Object& o, bool persistent);
    void adopt(Object& root, Object* parent);
    void setEngine(Object& o);
    void addLive(Component& c);
    void runStage(Stage s, float dt);
    template <typename F> void forEachRunnable(HookList& list, F&& f);
    void dropFromLists(Component& c);
    void activateTree(Object& o);
    void runCreateEnable(Object& o);
    void deactivateTree(Object& o);
    void runDisable(Object& o);
    void setActiveFlags(Object& o, bool parentActive, std::vector<Object*>* changed);
    void runFirstFrames();
    void runPhysics(float dt);
    void runDelayed();
    void runRoutines();
    void resumeRoutine(std::size_t index);
    void flushDestroys();
    /// Disable and destroy hooks of a tree about to go (its parts not yet doomed), which it marks doomed.
    void runDestroyHooks(Object& o, std::vector<Object*>& tree);
    static void collectLiving(Object& o, std::vector<Object*>& out);
    void applySceneLoad();
    void destroyNow(Object& o);

    // First, so it goes last: every object and component of the scene lives in it.
    Pools pools_;
    std::unordered_map<std::type_index, std::any> services_;
    std::shared_ptr<SceneSource> scenes_;
    Input input_;
    Random random_;
    GameTime time_;
    Vec2 screenSize_{1920, 1080};
    std::vector<std::unique_ptr<EngineModule>> modules_;
    std::vector<EngineModule*> stageModules_[5];
    std::unordered_map<std::type_index, std::shared_ptr<void>> states_;
    Gizmos gizmos_;
    std::vector<Object*> roots_;
    // Live components by the per-frame hooks they override (frame, late frame, physics step),
    // each marked runnable or not; a component is in the lists of its class's hooks only, so
    // empty hooks cost nothing.
    static constexpr unsigned kListHooks[3] = {kHookFrame, kHookLateFrame, kHookPhysicsStep};
    enum { kFrameList, kLateList, kPhysicsList };
    HookList lists_[3];
    std::vector<Component*> pendingStart_;
    // Objects whose destroy was asked for. Scene objects are freed only by the destroy pass,
    // which drops entries for the objects it frees, so plain pointers do (no liveness tokens).
    std::vector<Object*> pendingDestroy_;
    std::vector<std::pair<ObjectRef, double>> timedDestroy_;
    std::vector<Delayed> delayed_;
    unsigned long long delayedSeq_ = 0;
    std::vector<RoutineState> routines_;
    int activeScene_ = -1;
    int pendingScene_ = -1;
    bool paused_ = false;
    float physicsAccumulator_ = 0;
    void prepare(Object& o) {
        for (auto& m : modules_) m->prepareTree(o);
    }
    std::mutex postMutex_;
    std::vector<std::function<void()>> posted_;
};

} // namespace ld
