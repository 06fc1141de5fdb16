// A running game: the engine with its services, the assets folder and the progress store.
// The executable, the scenario runner, the tests and the benchmarks all start the game here.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/assets/assets.h"
#include "engine/core/engine.h"

namespace ld {

/// The languages the system prefers, best first ("de_DE", "en"), from SDL; empty when it
/// reports none. Does not need SDL_Init.
std::vector<std::string> systemLanguages();

/// The per-user data folder's name under the platform's preference folder.
inline constexpr const char* kDataFolderName = "little-depot";

/// The per-user folder for saved data (little-depot under the platform's preference folder),
/// created if needed; "./data" when the platform has none. Progress in the folder older
/// versions used is moved into it first (moveOldProgress). Does not need SDL_Init.
std::string defaultDataDir();
/// Moves the progress store and its side files from oldDir into newDir when newDir has no
/// store of its own; with a store in both, keeps both and says so in the log. True when moved.
bool moveOldProgress(const std::string& oldDir, const std::string& newDir);

class ProgressStore;

struct HostConfig {
    std::string assetsDir;          ///< the assets folder
    std::string dataDir = "memory"; ///< folder of the progress store; "memory" keeps it in memory
    std::uint32_t seed = 1;
    Vec2 screen{1920, 1080};            ///< logical screen size
    std::string adProvider = "never";   ///< advert provider: "house", "never" or "instant"
    double adDelay = 1.0;               ///< seconds the house provider takes to load
    std::vector<std::string> languages; ///< preferred languages, best first ("de_DE"); empty: English
    /// The assets folder's build list as another database read it (the asset checker's scene
    /// runs); null: read build.json.
    std::shared_ptr<const AssetDB::BuildList> buildList;
};

class GameHost {
public:
    explicit GameHost(const HostConfig& config);
    ~GameHost();
    GameHost(const GameHost&) = delete;
    GameHost& operator=(const GameHost&) = delete;

    Engine& engine() { return *engine_; }
    AssetDB& assets() { return *assets_; }
    ProgressStore& prefs() { return *prefs_; }
    /// Faults of the build list, empty when it loaded.
    const std::vector<AssetFault>& buildFaults() const { return buildFaults_; }

    /// Opens build index 0, or the named scene. False (logged) when it cannot.
    bool start(const std::string& scene = "");
    /// One frame of dt seconds.
    void frame(float dt = 1.0f / 60.0f) { engine_->step(dt); }
    /// Frames of 1/60 s for that much time.
    void run(double seconds);

private:
    std::unique_ptr<Engine> engine_;
    std::shared_ptr<AssetDB> assets_;
    std::shared_ptr<ProgressStore> prefs_;
    std::vector<AssetFault> buildFaults_;
};

/// Registers every component class (engine and game) with the schema; safe to call again.
void registerAllTypes();
class PhysicsWorld;
/// The world picker of pointer presses: the object whose collider is nearest under a screen
/// point along the main camera's ray, 3D colliders and 2D box colliders alike (triggers
/// included; a 2D collider wins a tie). Null without a main camera or a hit.
Object* pickWorld(Engine& engine, PhysicsWorld& physics, Vec2 screenPoint);
/// Adds the loaders of every asset kind to an assets database.
void addAssetLoaders(AssetDB& db);
/// The assets folder next to the executable, or the installed one.
std::string defaultAssetsDir(const std::string& argv0);

} // namespace ld
