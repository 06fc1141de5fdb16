// A small engine for tests: scenes built in code, a recorder of hooks.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/behaviour.h"
#include "engine/core/log.h"

namespace ld::test {

/// A scene source whose scenes are functions that build root objects.
class CodeScenes : public SceneSource {
public:
    // A scene's index is its position here. The function runs again on each build, so opening the
    // same scene twice makes new objects.
    std::vector<std::pair<std::string, std::function<std::vector<Object*>()>>> scenes;
    int sceneCount() const override { return static_cast<int>(scenes.size()); }
    std::string sceneName(int i) const override { return scenes[static_cast<std::size_t>(i)].first; }
    // Takes the first of several equal names, and gives -1 when none matches.
    int sceneIndex(const std::string& n) const override {
        for (int i = 0; i < sceneCount(); ++i)
            if (sceneName(i) == n) return i;
        return -1;
    }
    bool buildScene(int i, std::vector<Object*>& roots, std::string&, Pools*) override {
        // Replaces whatever the list held. The index is not checked, so it has to be within 0 to
        // sceneCount() - 1.
        roots = scenes[static_cast<std::size_t>(i)].second();
        return true;
    }
};

/// Every hook it receives goes to one shared journal as "<object>:<hook>".
class Recorder : public Behaviour {
public:
    // One list for the whole process, so entries outlive the engine that caused them until someone
    // clears them.
    static std::vector<std::string>& journal() {
        static std::vector<std::string> j;
        return j;
    }
    ObjectRef cloneOnCreate; ///< cloned (as a root) from onCreate when set
    ObjectRef target;        ///< used by onFrame when failOnFrame is set
    bool failOnFrame = false;
    int frames = 0;
    static void describe(ClassBuilder<Recorder>& b) {
        b.name("Recorder")
            .field("cloneOnCreate", &Recorder::cloneOnCreate)
            .field("target", &Recorder::target)
            .field("failOnFrame", &Recorder::failOnFrame)
            .method("Ping", &Recorder::Ping);
    }
    void note(const std::string& h) { journal().push_back(object().name() + ":" + h); }
    void onCreate() override {
        note("create");
        // The note above comes first, so the clone's own entries follow this object's "create" in
        // the journal.
        if (Object* t = cloneOnCreate.get()) clone(*t);
    }
    void onEnable() override { note("enable"); }
    void onDisable() override { note("disable"); }
    void onFirstFrame() override { note("first"); }
    void onFrame() override {
        ++frames;
        note("frame");
        // With an empty target the arrow throws before note is called, leaving just the "frame"
        // entry for that turn.
        if (failOnFrame) note("target " + target->name());
    }
    void onDestroy() override { note("destroy"); }
    void Ping() { note("ping"); }
};

class EngineTest : public ::testing::Test {
protected:
    // A fixture that overrides this must call it first: it creates the engine and drops the
    // journal and log history left by the previous test.
    void SetUp() override {
        Registry::get().add<Recorder>();
        Recorder::journal().clear();
        log::clearHistory();
        log::setPrinting(false);
        engine = std::make_unique<Engine>();
        scenes = std::make_shared<CodeScenes>();
        engine->setSceneSource(scenes);
    }
    void TearDown() override {
        // The engine goes while printing is still off, so what it logs on the way down stays out
        // of the test output.
        engine.reset();
        log::setPrinting(true);
    }
    /// A new object outside the scene with a Recorder (for scene builders).
    static Object* make(const std::string& name, Object* parent = nullptr, bool active = true) {
        auto* o = new Object(name);
        o->addComponent<Recorder>();
        if (parent) o->transform().setParent(parent, false);
        // Done before the object joins a scene, so its Recorder is not created until the first
        // activation.
        if (!active) o->setActive(false);
        return o;
    }
    // Names scenes by count, "Scene0" for the first, and opens the new one at once. The builder
    // has run by the time this returns, so pointers it assigns through captured references are
    // ready to use.
    void open(std::function<std::vector<Object*>()> build) {
        scenes->scenes.push_back({"Scene" + std::to_string(scenes->scenes.size()), std::move(build)});
        ASSERT_TRUE(engine->openScene(scenes->sceneCount() - 1));
    }
    void frame(int n = 1) {
        // Sixty steps make one second of game time, so frame(30) advances about 0.5 s.
        for (int i = 0; i < n; ++i) engine->step(1.0f / 60.0f);
    }
    static std::vector<std::string>& journal() { return Recorder::journal(); }
    std::unique_ptr<Engine> engine;
    std::shared_ptr<CodeScenes> scenes;
};

} // namespace ld::test
