#include "app/asset_check.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <set>

#include "app/host.h"
#include "engine/audio/backend.h"
#include "engine/core/log.h"
#include "engine/services/progress_store.h"
#include "engine/ui/ui.h"

namespace ld {
namespace {

constexpr float kFrame = 1.0f / 60.0f;

/// The folder checked and its build list, read once for every scene run.
struct Folder {
    std::string dir;
    std::shared_ptr<const AssetDB::BuildList> buildList;
};

/// A level to play: the progress key that picks it and its number (no key: the level a fresh
/// store opens).
struct LevelChoice {
    std::string key;
    int level = 0;
};

/// One scene of the build list, run headless with silent audio and a store in memory.
class SceneRun {
public:
    SceneRun(const Folder& assetsDir, int index, std::vector<AssetFault>& faults, const LevelChoice& level,
             std::set<std::string>& told)
        : host_(config(assetsDir)), index_(index), faults_(faults), level_(level), heard_(told) {
        host_.engine().setService<AudioBackend>(std::make_shared<SilentAudioBackend>());
        host_.assets().setChecking(true);
        previous_ = log::setListener([this](log::Level level, const std::string& line) { heard(level, line); });
    }
    ~SceneRun() { log::setListener(std::move(previous_)); }
    SceneRun(const SceneRun&) = delete;
    SceneRun& operator=(const SceneRun&) = delete;

    /// Opens the scene afresh at the run's level; false when it cannot be built (the file check
    /// reports why).
    bool open() {
        if (!level_.key.empty()) host_.prefs().setInt(level_.key, level_.level);
        return host_.engine().openScene(index_);
    }
    /// The levels the scene's level managers build (ClassInfo::levelKey), with their counts.
    std::vector<std::pair<std::string, int>> levels() {
        std::vector<std::pair<std::string, int>> out;
        host_.engine().visitActive([&](Object& o) {
            for (auto& c : o.components())
                if (const ClassInfo& info = c->classInfo(); !info.levelKey.empty() && info.levelCount)
                    out.emplace_back(info.levelKey, std::min(info.levelCount(*c), kMaxCheckedLevels));
        });
        return out;
    }
    void run(double seconds) {
        for (long i = 0, n = std::lround(seconds / kFrame); i < n; ++i) host_.frame(kFrame);
    }
    /// Paths of the buttons that a finger could press now.
    std::vector<std::string> buttons() {
        std::vector<std::string> paths;
        for (Button* b : host_.engine().findObjectsOfType<Button>())
            if (b->interactable && b->isActiveAndEnabled()) paths.push_back(b->object().path());
        return paths;
    }
    void press(const std::string& path) {
        Object* o = AssetDB::findPath(host_.engine().roots(), path);
        Button* b = o ? o->getComponent<Button>() : nullptr;
        if (b && b->interactable && b->isActiveAndEnabled()) b->click();
    }

private:
    static HostConfig config(const Folder& folder) {
        HostConfig c;
        c.assetsDir = folder.dir;
        c.buildList = folder.buildList;
        c.dataDir = "memory";
        c.adProvider = "never";
        return c;
    }

    // The failure boundary writes "<hook> of <Class> on '<path>' aborted: <why>".
    void heard(log::Level level, const std::string& line) {
        if (level != log::Level::Error || line.find(" aborted: ") == std::string::npos) return;
        const int active = host_.engine().activeSceneIndex();
        const auto& list = host_.assets().buildList();
        const std::string scene = active >= 0 && active < static_cast<int>(list.size())
                                      ? list[static_cast<std::size_t>(active)]
                                      : list[static_cast<std::size_t>(index_)];
        std::string from = scene;
        const std::size_t on = line.find(" on '"), end = line.find("' aborted: ");
        if (on != std::string::npos && end != std::string::npos && end > on) {
            const std::string path = line.substr(on + 5, end - on - 5);
            if (Object* o = AssetDB::findPath(host_.engine().roots(), path)) {
                const std::string origin = host_.assets().originOf(*o);
                if (!origin.empty()) from = origin;
            }
        }
        // A fault of every level is told once, at the first level it shows in.
        if (!heard_.insert(scene + "\n" + line + "\n" + from).second) return;
        const std::string at =
            level_.key.empty() ? "" : " at level " + std::to_string(level_.level) + " (" + level_.key + ")";
        faults_.push_back({scene, "", "in play" + at + ": " + line + " (the object comes from " + from + ")"});
    }

    GameHost host_;
    int index_;
    std::vector<AssetFault>& faults_;
    LevelChoice level_;
    std::set<std::string>& heard_;
    log::Listener previous_;
};

/// Plays a scene at a level: kCheckRunSeconds as it opens, then each button active by then in a
/// fresh opening. Returns the levels its managers build (from the first opening).
std::vector<std::pair<std::string, int>> playScene(const Folder& assetsDir, int index, const LevelChoice& level,
                                                   std::vector<AssetFault>& faults, std::set<std::string>& heard) {
    std::vector<std::string> buttons;
    std::vector<std::pair<std::string, int>> levels;
    {
        SceneRun run(assetsDir, index, faults, level, heard);
        if (!run.open()) return {};
        run.run(kCheckRunSeconds);
        buttons = run.buttons();
        levels = run.levels();
    }
    // Each button in a fresh opening of the scene: a press may leave it.
    SceneRun run(assetsDir, index, faults, level, heard);
    for (const std::string& b : buttons) {
        if (!run.open()) break;
        run.run(kCheckRunSeconds);
        run.press(b);
        run.run(kCheckRunSeconds / 2);
    }
    return levels;
}

} // namespace

std::vector<AssetFault> checkAssets(const std::string& assetsDir) {
    registerAllTypes();
    // The faults are the report: the runs' own log lines are not printed.
    log::setPrinting(false);
    std::vector<AssetFault> faults;
    std::vector<std::string> scenes;
    std::set<std::string> heard;
    Folder folder{assetsDir, nullptr};
    {
        AssetDB db(assetsDir);
        addAssetLoaders(db);
        faults = db.checkAll();
        scenes = db.buildList();
        folder.buildList = db.sharedBuildList();
    }
    for (int i = 0; i < static_cast<int>(scenes.size()); ++i) {
        // The level a fresh store opens, then every level of the scene's level managers.
        for (const auto& [key, count] : playScene(folder, i, {}, faults, heard))
            for (int level = 1; level <= count; ++level) playScene(folder, i, {key, level}, faults, heard);
    }
    log::setPrinting(true);
    return uniqueFaults(faults);
}

namespace {

bool writeWhole(const std::string& path, const std::string& text, std::string& error) {
    const std::string part = path + ".part";
    bool ok = false;
    {
        std::ofstream out(part, std::ios::binary | std::ios::trunc);
        out << text;
        ok = static_cast<bool>(out.flush());
    }
    if (ok && std::rename(part.c_str(), path.c_str()) == 0) return true;
    error = "cannot write " + path;
    std::remove(part.c_str());
    return false;
}

} // namespace

std::vector<AssetFault> writeAssetManifest(const std::string& assetsDir, bool& written, std::string& error) {
    registerAllTypes();
    log::setPrinting(false);
    AssetDB db(assetsDir);
    addAssetLoaders(db);
    std::vector<AssetFault> faults = db.checkAll();
    log::setPrinting(true);
    // The manifest, then the stamps (written after, so newer than every file they speak for);
    // each written beside and renamed, so a reader never sees half of one.
    const std::string path = assetsDir + "/" + kAssetManifest;
    written = writeWhole(path, db.manifestText(false), error) &&
              writeWhole(assetStampsFile(assetsDir), db.manifestText(true), error);
    return faults;
}

} // namespace ld
