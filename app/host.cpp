/*
 * Assembles a playable game from a HostConfig and supplies the platform folders, languages and
 * asset loaders it needs. The GameHost constructor registers the types, creates the engine,
 * connects the assets and the progress store, then adds the services and systems; start() opens a
 * scene and run() steps it in fixed frames. The engine shares ownership of the store with the
 * host, which keeps its own pointers to both store and assets. The free functions before the
 * constructor also serve callers that have no host, such as the asset checker.
 */
#include "app/host.h"

#include <cmath>
#include <filesystem>
#include <optional>

#include <SDL.h>

#include "app/sdl_library.h"
#include "app/sdl_stand_in.h"
#include "engine/anim/animator.h"
#include "engine/audio/audio_source.h"
#include "engine/audio/backend.h"
#include "engine/audio/clip.h"
#include "engine/audio/music.h"
#include "engine/core/clock.h"
#include "engine/core/hub.h"
#include "engine/core/log.h"
#include "engine/course/course.h"
#include "engine/joystick/joystick.h"
#include "engine/physics/collider2d.h"
#include "engine/physics/physics.h"
#include "engine/physics/wheels.h"
#include "engine/render/camera.h"
#include "engine/render/font.h"
#include "engine/render/mesh_file.h"
#include "engine/render/render_types.h"
#include "engine/render/texture.h"
#include "engine/services/adverts.h"
#include "engine/services/progress_store.h"
#include "engine/spline/spline.h"
#include "engine/ui/ui.h"
#include "game/register.h"

namespace fs = std::filesystem;

namespace ld {

namespace {
// The size test keeps a bare "/" intact, while "/data/x//" becomes "/data/x". defaultDataDir()
// depends on this, because the filename() of a path ending in a slash is empty and would not match
// the folder name.
std::string withoutTrailingSlash(std::string dir) {
    while (dir.size() > 1 && (dir.back() == '/' || dir.back() == '\\')) dir.pop_back();
    return dir;
}
} // namespace

bool moveOldProgress(const std::string& oldDir, const std::string& newDir) {
    const fs::path from(oldDir), to(newDir);
    std::error_code ec;
    // The filesystem calls here take an error_code, so a failure is reported through it instead of
    // thrown; an old folder that cannot be examined counts as having no store, and nothing is
    // moved.
    if (!fs::is_regular_file(from / kProgressFileName, ec)) return false;
    if (fs::exists(to / kProgressFileName, ec)) {
        log::info("progress in the old data folder ", from.string(), " is left alone: ", to.string(),
                  " has its own, which is kept");
        return false;
    }
    fs::create_directories(to, ec);
    // The side files first, the store last: a move cut short leaves the store where the next
    // start finds it and moves it again, to its side files.
    for (const char* suffix : {"-wal", "-shm", "-journal", ""}) {
        const std::string name = std::string(kProgressFileName) + suffix;
        if (!fs::exists(from / name, ec)) continue;
        fs::rename(from / name, to / name, ec);
        if (ec) { // another file system: copy, then remove
            ec.clear();
            // Overwriting lets a repeated move replace side files that an interrupted one left in
            // the new folder. The store itself is not at risk of this, since a store already there
            // ended the function above.
            fs::copy_file(from / name, to / name, fs::copy_options::overwrite_existing, ec);
            if (!ec) fs::remove(from / name, ec);
        }
        if (ec) {
            log::warn("could not move ", (from / name).string(), " to ", to.string(), " (", ec.message(),
                      "): the progress stays in the old folder");
            return false;
        }
    }
    fs::remove(from, ec); // only when empty, with the vendor folder above it
    if (!ec) fs::remove(from.parent_path(), ec);
    log::info("progress moved from the old data folder ", from.string(), " to ", to.string());
    return true;
}

namespace {
/// The platform's preference folder of the game, with a trailing slash; nullopt with why. Asks
/// SDL once it is open, else the desktop's plain form (the same folder: SDL's rules).
std::optional<std::string> preferenceFolder(std::string& why) {
    if (!sdlOpen()) return plainPrefPath(kDataFolderName, why);
    char* pref = SDL_GetPrefPath("", kDataFolderName);
    if (!pref) {
        why = SDL_GetError();
        return std::nullopt;
    }
    std::string dir = pref;
    SDL_free(pref);
    return dir;
}
} // namespace

std::string defaultDataDir() {
    std::string why;
    const auto pref = preferenceFolder(why);
    if (!pref) {
        log::warn("No per-user data folder (", why, "); using ./data");
        return "./data";
    }
    std::string dir = withoutTrailingSlash(*pref);
    // Versions before 1.0 kept their data in <preferences>/LittleDepot/LittleDepot.
    const fs::path here(dir);
    // With dir "/home/u/share/little-depot" the old folder is
    // "/home/u/share/LittleDepot/LittleDepot". The move's result is ignored: the new folder is
    // returned whether or not there was anything to bring over. It has to happen before a store is
    // opened in dir, since a store already there would block it.
    if (here.filename() == kDataFolderName)
        moveOldProgress((here.parent_path() / "LittleDepot" / "LittleDepot").string(), dir);
    return dir;
}

std::vector<std::string> systemLanguages() {
    if (!sdlOpen()) return plainPreferredLocales();
    std::vector<std::string> out;
    SDL_Locale* locales = SDL_GetPreferredLocales();
    if (!locales) return out;
    // SDL ends the array with an entry whose language is null. Country may be null too, which
    // gives "en" rather than "en_US". The strings are copied before the single free below releases
    // the whole array.
    for (const SDL_Locale* l = locales; l->language; ++l)
        out.push_back(l->country ? std::string(l->language) + "_" + l->country : std::string(l->language));
    SDL_free(locales);
    return out;
}

// Casts the same ray against both kinds of collider, up to the camera's far clip, and compares the
// distances: flat at 4 beats solid at 6, and solid at 3 beats flat at 4. Nothing beyond the far
// clip can be picked.
Object* pickWorld(Engine& engine, PhysicsWorld& physics, Vec2 screenPoint) {
    Camera* cam = Camera::mainOf(engine);
    if (!cam) return nullptr;
    const Ray ray = cam->screenPointToRay(screenPoint);
    const auto solid = physics.raycast(ray.origin, ray.direction, cam->farClip, {}, QueryTriggers::Collide);
    const auto flat = physics2d::raycast(engine, ray.origin, ray.direction, cam->farClip);
    if (flat && (!solid || flat->distance <= solid->distance)) return flat->object;
    return solid ? solid->object : nullptr;
}

void registerAllTypes() {
    registerUiTypes();
    registerAudioTypes();
    registerRenderTypes();
    registerAdvertTypes();
    registerPhysicsTypes();
    registerWheelTypes();
    registerCourseTypes();
    registerAnimTypes();
    registerSplineTypes();
    registerJoystickTypes();
    game::registerGameTypes();
}

void addAssetLoaders(AssetDB& db) {
    db.addLoader<AudioClip>(".wav", [](const std::string& f, std::string& e) { return loadWav(f, e); });
    db.addLoader<Texture>(".png", [](const std::string& f, std::string& e) { return loadTexture(f, e); });
    db.addLoader<MeshData>(".mesh", [](const std::string& f, std::string& e) { return readMeshFile(f, e); });
    db.addLoader<FontFile>(".ttf", [](const std::string& f, std::string& e) { return loadFontFile(f, e); });
}

// A folder counts as the assets folder only if it holds build.json. For "/usr/bin/little-depot"
// the candidates are "/usr/bin/assets", then "/usr/share/little-depot/assets". Where
// /proc/self/exe cannot be resolved, argv0 is taken relative to the working directory, as is the
// final fallback.
std::string defaultAssetsDir(const std::string& argv0) {
    std::error_code ec;
    fs::path exe = fs::canonical("/proc/self/exe", ec);
    if (ec) exe = fs::absolute(argv0, ec);
    const fs::path dir = exe.parent_path();
    for (const fs::path& p : {dir / "assets", dir / ".." / "share" / "little-depot" / "assets"})
        if (fs::exists(p / "build.json")) return p.lexically_normal().string();
    return "assets";
}

GameHost::GameHost(const HostConfig& config) {
    registerAllTypes();
    engine_ = std::make_unique<Engine>();
    engine_->random().seed(config.seed);
    engine_->setScreenSize(config.screen);
    assets_ = std::make_shared<AssetDB>(config.assetsDir);
    addAssetLoaders(*assets_);
    // A list handed in skips reading the file. A list that fails to load does not stop
    // construction: its faults are logged and kept, so callers must look at buildFaults() before
    // relying on the host.
    if (config.buildList)
        assets_->useBuildList(config.buildList);
    else if (!assets_->loadBuildList(buildFaults_))
        for (auto& f : buildFaults_) log::error(f.line());
    engine_->setSceneSource(assets_);
    if (config.dataDir == "memory")
        prefs_ = openMemoryStore();
    else
        prefs_ = openFileStore(config.dataDir.empty() ? defaultDataDir() : config.dataDir);
    engine_->setService<ProgressStore>(prefs_);
    ProgressSaver::addTo(*engine_); // values a busy store held back are saved on later frames
    // Sound goes to a silent output until a window opens a device.
    engine_->setService<AudioBackend>(std::make_shared<SilentAudioBackend>());
    UiSystem& ui = UiSystem::addTo(*engine_);
    MusicPlayer::addTo(*engine_);
    PhysicsWorld& physics = PhysicsWorld::addTo(*engine_);
    AnimationSystem::addTo(*engine_);
    Clock::addTo(*engine_);
    engine_->state<PreferredLanguages>().tags = config.languages;
    // A press on no interface element goes to the object whose collider (3D or 2D, triggers
    // included) is the nearest under the finger.
    Engine& engine = *engine_;
    // The callback holds references to the engine and its physics world, so it must not be called
    // after the engine is gone. Capturing the engine itself, not the host, keeps it independent of
    // GameHost's members.
    ui.setWorldPress([&engine, &physics](Vec2 point) { return pickWorld(engine, physics, point); });
    auto provider = makeAdProvider(config.adProvider, config.adDelay);
    if (!provider) {
        log::error("advert provider '", config.adProvider, "' is unknown (house, never, instant); no adverts load");
        provider = makeNeverProvider();
    }
    engine_->setService<AdService>(std::make_shared<AdService>(*engine_, std::move(provider)));
}

// Members are destroyed in reverse order, which would leave the engine until last. Resetting it
// here ends it while the host still holds the assets and the progress store.
GameHost::~GameHost() { engine_.reset(); }

bool GameHost::start(const std::string& scene) {
    int index = 0;
    if (!scene.empty()) {
        index = assets_->sceneIndex(scene);
        if (index < 0) {
            log::error("scene '", scene, "' is not in the build list");
            return false;
        }
    }
    return engine_->openScene(index);
}

void GameHost::run(double seconds) {
    // Rounds to the nearest whole frame: 0.5 s gives 30 frames, 0.02 s gives 1, and 0.008 s gives
    // none. Zero or negative time runs nothing.
    const long frames = std::lround(seconds * 60.0);
    for (long i = 0; i < frames; ++i) frame();
}

} // namespace ld
