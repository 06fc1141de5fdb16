// little-depot: the game executable.
#include <csignal>
#include <iostream>

#include "app/host.h"
#include "app/options.h"
#include "app/scenario.h"
#include "app/window.h"
#include "engine/core/log.h"

namespace {
volatile std::sig_atomic_t g_stop = 0;
void onSignal(int) { g_stop = 1; }
} // namespace

int main(int argc, char** argv) {
    using namespace ld;
    std::string error;
    auto parsed = parseOptions(argc, argv, error);
    if (!parsed) {
        const bool help = error.rfind("usage:", 0) == 0;
        (help ? std::cout : std::cerr) << error << (error.back() == '\n' ? "" : "\n");
        return help ? 0 : 2;
    }
    const Options& o = *parsed;

    HostConfig config;
    config.assetsDir = o.assets.empty() ? defaultAssetsDir(argv[0]) : o.assets;
    config.dataDir = o.dataDir;
    config.seed = o.seed;
    config.adProvider = !o.adverts.empty() ? o.adverts : (o.headless || !o.scenario.empty() ? "never" : "house");
    config.adDelay = o.advertDelay;

    if (o.checkAssets) {
        registerAllTypes();
        AssetDB db(config.assetsDir);
        addAssetLoaders(db);
        const auto faults = db.checkAll();
        for (const auto& f : faults) std::cout << f.line() << "\n";
        std::cout << (faults.empty() ? "assets ok: " : "asset faults: ") << faults.size() << " fault(s) in "
                  << config.assetsDir << std::endl;
        return faults.empty() ? 0 : 1;
    }

    if (!o.scenario.empty()) {
        if (config.dataDir.empty()) config.dataDir = "memory";
        ScenarioRunner runner(config);
        return runner.runFile(o.scenario) ? 0 : 1;
    }

    if (!o.screenshot.empty()) return runScreenshot(o, config);
    if (!o.headless) return runWindowed(o, config);

    GameHost host(config);
    if (!host.buildFaults().empty()) return 1;
    if (!host.start(o.scene)) return 1;
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    for (long i = 0; (o.frames < 0 || i < o.frames) && !g_stop; ++i) host.frame();
    return 0;
}
