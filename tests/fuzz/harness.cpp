/*
 * Plays one byte buffer at a time through the asset loaders or the scenario runner, in the calling
 * process. runTarget picks the entry by name, and each entry starts by emptying the log, so
 * messages don't pile up over a long run of inputs. Loaders that read from disk get the bytes
 * through a per-process scratch folder, built on first use and overwritten by each input. Error
 * texts and results are dropped: an input passes when the call simply returns.
 */
#include "tests/fuzz/harness.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <streambuf>

#include "app/host.h"
#include "app/scenario.h"
#include "engine/audio/clip.h"
#include "engine/core/log.h"
#include "engine/render/camera.h"
#include "engine/render/font.h"
#include "engine/render/mesh_file.h"
#include "engine/render/texture.h"

namespace fs = std::filesystem;

namespace ld::fuzz {

std::string assetsDir() {
    const char* env = std::getenv("LD_FUZZ_ASSETS");
    // A variable that is set but empty counts as unset.
    return env && *env ? env : LD_ASSETS_DIR;
}

// Depends on the temp directory and the id alone, so a parent can name and remove the folder of a
// child that died before its exit handler ran.
std::string workFolderOf(long pid) { return (fs::temp_directory_path() / ("ld-fuzz-" + std::to_string(pid))).string(); }

namespace {

/// A folder of this process that links every entry of the assets folder and keeps the input in
/// fuzz/input.json; removed at exit.
const fs::path& workFolder() {
    static const fs::path dir = [] {
        const fs::path d = workFolderOf(::getpid());
        // A folder left by an earlier process with the same id would make the links below throw,
        // because they would already exist.
        fs::remove_all(d);
        fs::create_directories(d / "fuzz");
        // The targets are made absolute because a relative one would be resolved from the link's
        // own folder.
        for (const auto& e : fs::directory_iterator(assetsDir()))
            if (e.path().filename() != "build.json")
                fs::create_directory_symlink(fs::absolute(e.path()), d / e.path().filename());
        // atexit takes a plain function, so the lambda captures nothing and works the path out
        // again. The error code keeps a failed removal from throwing out of an exit handler.
        std::atexit([] {
            std::error_code ec;
            fs::remove_all(workFolderOf(::getpid()), ec);
        });
        return d;
    }();
    return dir;
}

void quietLog() {
    static const bool once = [] {
        log::setPrinting(false);
        return true;
    }();
    (void)once;
    log::clearHistory();
}

/// Swallows what the runner prints while it plays an input.
class NullBuffer : public std::streambuf {
protected:
    // There is no put area, so each character arrives here; returning it reports success and keeps
    // std::cout in a good state.
    int overflow(int c) override { return c; }
};

} // namespace

void loadAssetsInput(const std::uint8_t* data, std::size_t size) {
    quietLog();
    registerAllTypes();
    const fs::path dir = workFolder();
    {
        // The block closes the file, and so flushes it, before the loaders open it.
        std::ofstream out(dir / "fuzz" / "input.json", std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    AssetDB db(dir.string());
    addAssetLoaders(db);
    std::vector<Object*> roots;
    std::vector<AssetFault> faults;
    if (db.buildSceneFile("fuzz/input.json", roots, faults))
        for (Object* r : roots) delete r;
    AssetDB again(dir.string());
    addAssetLoaders(again);
    again.loadTemplate("fuzz/input.json", faults);
}

void loadFileInput(const std::uint8_t* data, std::size_t size) {
    quietLog();
    std::string error;
    decodePng(data, size, "fuzz.png", error);
    decodeWav(data, size, "fuzz.wav", error);
    // The font and mesh loaders read files.
    const fs::path file = workFolder() / "fuzz" / "input.bin";
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    readMeshFile(file.string(), error);
    Font font;
    if (font.load(file.string(), "", error)) {
        std::vector<GlyphQuad> quads;
        font.layout("AVA Wo 09 \xC3\x89\xC3\x9F \xE2\x82\xAC ?", 32, false, "center", {400, 100}, quads);
    }
}

void playScenarioInput(const std::uint8_t* data, std::size_t size) {
    quietLog();
    ScenarioRunner::worldToScreen() = mainCameraWorldToScreen;
    HostConfig config;
    config.assetsDir = assetsDir();
    config.dataDir = "memory";
    config.adProvider = "never";
    NullBuffer null;
    std::streambuf* old = std::cout.rdbuf(&null);
    {
        // The inner block destroys the runner while std::cout is still redirected, so output from
        // its teardown is swallowed too.
        ScenarioRunner runner(config);
        runner.setFrameBudget(kScenarioFrames);
        runner.runText(std::string(reinterpret_cast<const char*>(data), size), "fuzz");
    }
    std::cout.rdbuf(old);
}

bool runTarget(const std::string& target, const std::uint8_t* data, std::size_t size) {
    if (target == "assets")
        loadAssetsInput(data, size);
    else if (target == "files")
        loadFileInput(data, size);
    else if (target == "scenario")
        playScenarioInput(data, size);
    else
        return false;
    return true;
}

} // namespace ld::fuzz
