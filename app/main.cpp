// little-depot: the game executable.
#include <csignal>
#include <string>

// SDL's entry on the platforms where it needs one (a phone renames main to SDL_main); on the
// desktop it changes nothing.
#include <SDL_main.h>

#include "app/asset_check.h"
#include "app/host.h"
#include "app/options.h"
#include "app/print.h"
#include "app/scenario.h"
#include "app/sdl_log.h"
#include "app/window.h"
#include "engine/core/log.h"
#include "engine/render/camera.h"

namespace {
volatile std::sig_atomic_t g_stop = 0;
void onSignal(int) { g_stop = 1; }
} // namespace

int main(int argc, char** argv) {
    using namespace ld;
    installSdlLog(); // every line into SDL's log: the system log on a phone
    ParseStop stop = ParseStop::Usage;
    std::string message;
    auto parsed = parseOptions(argc, argv, stop, message);
    if (!parsed) {
        const bool usageError = stop == ParseStop::Usage;
        const std::string line = message.back() == '\n' ? message : message + "\n";
        usageError ? printErr(line) : printOut(line);
        return usageError ? kExitUsage : kExitOk;
    }
    const Options& o = *parsed;
    RunExtras extras;
    extras.exitAfterFirstFrame = o.exitAfterFirstFrame;
    extras.sizeGiven = o.sizeGiven;
    if (o.scenarioHelp) {
        printOut(scenarioHelp());
        return 0;
    }

    if (o.checkLibraries) return checkLibraries();

    HostConfig config;
    config.assetsDir = o.assets.empty() ? defaultAssetsDir(argv[0]) : o.assets;
    config.dataDir = o.dataDir;
    config.seed = o.seed;
    config.adProvider = !o.adverts.empty() ? o.adverts : (o.headless || !o.scenario.empty() ? "never" : "house");
    config.adDelay = o.advertDelay;
    // Scenarios read English unless they or --language say otherwise: the same words on every
    // machine.
    if (!o.language.empty())
        config.languages = {o.language};
    else if (o.scenario.empty())
        config.languages = systemLanguages();

    if (o.checkAssets) {
        const auto faults = checkAssets(config.assetsDir);
        std::string report;
        for (const auto& f : faults) report += f.line() + "\n";
        printOut(report + (faults.empty() ? "assets ok: " : "asset faults: ") + std::to_string(faults.size()) +
                 " fault(s) in " + config.assetsDir + "\n");
        return faults.empty() ? 0 : 1;
    }

    if (o.writeManifest) {
        bool written = false;
        std::string why;
        const auto faults = writeAssetManifest(config.assetsDir, written, why);
        // Files with faults are left out of the manifest (and checked in full at every load).
        std::string report;
        for (const auto& f : faults) report += f.line() + "\n";
        printOut(report);
        if (!written)
            printErr(why + "\n");
        else
            printOut("asset manifest written: " + std::to_string(faults.size()) + " fault(s) in " + config.assetsDir +
                     "\n");
        return written ? 0 : 1;
    }

    // World points to the screen through the main camera (no GL needed); screenshots open a
    // hidden window at the first one, so scenarios without them need no display.
    ScenarioRunner::worldToScreen() = mainCameraWorldToScreen;
    ScenarioRunner::screenshot() = scenarioScreenshot;

    if (!o.scenario.empty()) {
        if (config.dataDir.empty()) config.dataDir = "memory";
        bool ok = false;
        {
            ScenarioRunner runner(config);
            ok = runner.runFile(o.scenario);
        }
        closeScenarioScreenshots();
        return ok ? 0 : 1;
    }

    if (!o.screenshot.empty()) return runScreenshot(o, config, extras);
    if (!o.headless) return runWindowed(o, config, extras);

    GameHost host(config);
    if (!host.buildFaults().empty()) return 1;
    if (!host.start(o.scene)) return 1;
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    for (long i = 0; (o.frames < 0 || i < o.frames) && !g_stop; ++i) host.frame();
    return 0;
}
