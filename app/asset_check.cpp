#include "app/asset_check.h"

#include <cmath>
#include <cstdio>
#include <fstream>

#include "app/host.h"
#include "engine/audio/backend.h"
#include "engine/core/log.h"
#include "engine/ui/ui.h"

namespace ld {
namespace {

constexpr float kFrame = 1.0f / 60.0f;

/// One scene of the build list, run headless with silent audio and a store in memory.
class SceneRun {
public:
    SceneRun(const std::string& assetsDir, int index, std::vector<AssetFault>& faults)
        : host_(config(assetsDir)), index_(index), faults_(faults) {
        host_.engine().setService<AudioBackend>(std::make_shared<SilentAudioBackend>());
        host_.assets().setChecking(true);
        previous_ = log::setListener([this](log::Level level, const std::string& line) { heard(level, line); });
    }
    ~SceneRun() { log::setListener(std::move(previous_)); }
    SceneRun(const SceneRun&) = delete;
    SceneRun& operator=(const SceneRun&) = delete;

    /// Opens the scene afresh; false when it cannot be built (the file check reports why).
    bool open() { return host_.engine().openScene(index_); }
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
    static HostConfig config(const std::string& assetsDir) {
        HostConfig c;
        c.assetsDir = assetsDir;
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
        faults_.push_back({scene, "", "in play: " + line + " (the object comes from " + from + ")"});
    }

    GameHost host_;
    int index_;
    std::vector<AssetFault>& faults_;
    log::Listener previous_;
};

} // namespace

std::vector<AssetFault> checkAssets(const std::string& assetsDir) {
    registerAllTypes();
    // The faults are the report: the runs' own log lines are not printed.
    log::setPrinting(false);
    std::vector<AssetFault> faults;
    std::vector<std::string> scenes;
    {
        AssetDB db(assetsDir);
        addAssetLoaders(db);
        faults = db.checkAll();
        scenes = db.buildList();
    }
    for (int i = 0; i < static_cast<int>(scenes.size()); ++i) {
        std::vector<std::string> buttons;
        {
            SceneRun run(assetsDir, i, faults);
            if (!run.open()) continue;
            run.run(kCheckRunSeconds);
            buttons = run.buttons();
        }
        // Each button in a fresh opening of the scene: a press may leave it.
        SceneRun run(assetsDir, i, faults);
        for (const std::string& b : buttons) {
            if (!run.open()) break;
            run.run(kCheckRunSeconds);
            run.press(b);
            run.run(kCheckRunSeconds / 2);
        }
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
