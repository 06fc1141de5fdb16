// Headless benchmarks: scene load and frame cost per shipped scene, a stress scene built in
// code, and the peak memory of a headless run. Figures are shares of the 16.7 ms frame budget
// of 60 frames a second. `ld_bench --physics N M K` prints only the physics peer row;
// `ld_bench --cold SCENE TIMES` repeats one scene's first load (for a profiler);
// `ld_bench --spinners N` prints one stress row alone (for a peak-memory reading); `ld_bench
// --soak [HOURS]` plays every scene for hours of game time and compares resident memory.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/host.h"
#include "engine/core/behaviour.h"
#include "engine/core/log.h"
#include "physics_bench.h"
#include "soak_bench.h"
#include "store_bench.h"

#if __has_include("bench_window.h")
#include "bench_window.h"
#define LD_HAVE_WINDOW_BENCH 1
#endif

namespace {

using Clock = std::chrono::steady_clock;
constexpr double kBudgetMs = 1000.0 / 60.0;

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

/// Turns its object 100 degrees a second about its own y axis.
class Spinner : public ld::Behaviour {
public:
    static void describe(ld::ClassBuilder<Spinner>& b) { b.name("BenchSpinner"); }
    void onFrame() override { transform().rotate(ld::Vec3(0, 100.0f * deltaTime(), 0)); }
};

void sceneRows(const std::string& assets) {
    ld::HostConfig cfg;
    cfg.assetsDir = assets;
    ld::GameHost host(cfg);
    ld::Engine& e = host.engine();
    std::printf("%-14s %10s %10s %8s %12s %8s\n", "scene", "cold ms", "load ms", "frames", "frame us", "budget");
    for (int i = 0; i < host.assets().sceneCount(); ++i) {
        const std::string name = host.assets().sceneName(i);
        auto t0 = Clock::now();
        if (!e.openScene(i)) {
            std::printf("%-14s failed to load\n", name.c_str());
            continue;
        }
        const double cold = ms(Clock::now() - t0);
        // Warm loads: the file is parsed and its templates cached; this is what a level reload costs.
        constexpr int kLoads = 50;
        t0 = Clock::now();
        for (int k = 0; k < kLoads; ++k) e.openScene(i);
        const double load = ms(Clock::now() - t0) / kLoads;
        // Frames while the scene stays open (the boot scene moves on after 3 s).
        int frames = 0;
        double total = 0;
        for (; frames < 600; ++frames) {
            const auto f0 = Clock::now();
            e.step(1.0f / 60.0f);
            total += ms(Clock::now() - f0);
            if (e.activeSceneIndex() != i || e.sceneLoadPending()) break;
        }
        const double perFrame = frames ? total / frames : 0;
        std::printf("%-14s %10.3f %10.3f %8d %12.2f %7.3f%%\n", name.c_str(), cold, load, frames, perFrame * 1000.0,
                    perFrame / kBudgetMs * 100.0);
    }
}

void stressRow(int n) {
    ld::Registry::get().add<Spinner>();
    ld::Engine e;
    const auto t0 = Clock::now();
    for (int i = 0; i < n; ++i) {
        ld::Object* o = e.createObject("Spinner");
        o->transform().setLocalPosition({static_cast<float>(i % 100), 0, static_cast<float>(i / 100)});
        o->addComponent<Spinner>();
    }
    const double build = ms(Clock::now() - t0);
    e.step(1.0f / 60.0f); // first frames
    const auto f0 = Clock::now();
    constexpr int kFrames = 600;
    for (int f = 0; f < kFrames; ++f) e.step(1.0f / 60.0f);
    const double perFrame = ms(Clock::now() - f0) / kFrames;
    std::printf("stress %6d objects: build %8.2f ms, frame %8.3f ms (%6.2f%% of budget, %5.1f ns per object)\n", n,
                build, perFrame, perFrame / kBudgetMs * 100.0, perFrame * 1e6 / n);
}

/// Destroying n root objects at once: one deferred destroy pass at the end of a frame.
void teardownRow(int n) {
    ld::Registry::get().add<Spinner>();
    ld::Engine e;
    std::vector<ld::Object*> roots;
    roots.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        ld::Object* o = e.createObject("Spinner");
        o->addComponent<Spinner>();
        e.createObject("Child", o);
        roots.push_back(o);
    }
    e.step(1.0f / 60.0f);
    const auto t0 = Clock::now();
    for (ld::Object* o : roots) e.destroy(o);
    e.step(1.0f / 60.0f);
    const double teardown = ms(Clock::now() - t0);
    std::printf("teardown %6d objects (each with a child): %8.2f ms (%5.1f ns per object)\n", n, teardown,
                teardown * 1e6 / n);
}

void memoryRow(const std::string& exeDir, const std::string& assets) {
    const std::string exe = exeDir + "/little-depot";
    if (!std::filesystem::exists(exe)) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const char* args[] = {exe.c_str(), "--headless", "--frames",     "600",  "--data-dir",
                          "memory",    "--assets",   assets.c_str(), nullptr};
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, exe.c_str(), &actions, nullptr, const_cast<char* const*>(args), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return;
    int status = 0;
    struct rusage ru {};
    wait4(pid, &status, 0, &ru);
    std::printf("headless run (boot, then main menu, 600 frames): peak memory %.1f MB\n",
                static_cast<double>(ru.ru_maxrss) / 1024.0);
}

} // namespace

/// The load being measured, kept out of line so that a profile can single it out.
[[gnu::noinline]] bool timedOpen(ld::Engine& e, int index) { return e.openScene(index); }

/// The first load of one scene as the scene rows see it (each earlier scene of the build list
/// opened first in the same process), in a fresh game each time; one line of ms per load.
int coldLoads(const std::string& assets, const std::string& scene, int times) {
    for (int k = 0; k < times; ++k) {
        ld::HostConfig cfg;
        cfg.assetsDir = assets;
        ld::GameHost host(cfg);
        const int i = host.assets().sceneIndex(scene);
        if (i < 0) {
            std::fprintf(stderr, "ld_bench: no scene '%s' in the build list\n", scene.c_str());
            return 2;
        }
        for (int j = 0; j < i; ++j) host.engine().openScene(j);
        const auto t0 = Clock::now();
        const bool ok = timedOpen(host.engine(), i);
        std::printf("%.3f%s\n", ms(Clock::now() - t0), ok ? "" : " (failed to load)");
    }
    return 0;
}

/// Object counts after `--stress` (or another option naming counts).
std::vector<int> stressCounts(int argc, char** argv, const char* option = "--stress") {
    std::vector<int> counts;
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) != option) continue;
        for (int j = i + 1; j < argc && argv[j][0] != '-'; ++j) {
            char* end = nullptr;
            const long v = std::strtol(argv[j], &end, 10);
            if (*end != '\0' || v < 1 || v > 10'000'000) {
                std::fprintf(stderr, "ld_bench: %s takes object counts from 1 to 10000000, not '%s'\n", option,
                             argv[j]);
                std::exit(2);
            }
            counts.push_back(static_cast<int>(v));
        }
    }
    return counts;
}

int main(int argc, char** argv) {
    ld::log::setPrinting(false);
    const std::string assets = ld::defaultAssetsDir(argv[0]);
    const std::string exeDir = std::filesystem::canonical("/proc/self/exe").parent_path().string();
    if (argc > 1 && std::string(argv[1]) == "--physics") {
        if (argc != 5) {
            std::fprintf(stderr, "usage: ld_bench --physics N M K\n");
            return 2;
        }
        runPhysicsPeerBench(std::atoi(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]));
        return 0;
    }
    if (argc > 1 && std::string(argv[1]) == "--cold") {
        if (argc != 4 || std::atoi(argv[3]) < 1) {
            std::fprintf(stderr, "usage: ld_bench --cold SCENE TIMES\n");
            return 2;
        }
        return coldLoads(assets, argv[2], std::atoi(argv[3]));
    }
    if (argc > 1 && std::string(argv[1]) == "--soak") {
        const double hours = argc > 2 ? std::atof(argv[2]) : 2.0;
        if (argc > 3 || !(hours > 0)) {
            std::fprintf(stderr, "usage: ld_bench --soak [HOURS of game time a scene, default 2]\n");
            return 2;
        }
        return runSoak(assets, hours);
    }
    if (argc > 1 && std::string(argv[1]) == "--spinners") {
        const std::vector<int> one = stressCounts(argc, argv, "--spinners");
        if (one.size() != 1) {
            std::fprintf(stderr, "usage: ld_bench --spinners N\n");
            return 2;
        }
        stressRow(one[0]);
        return 0;
    }
    const bool windowOnly = argc > 1 && std::string(argv[1]) == "--window";
    const std::vector<int> counts = stressCounts(argc, argv);
    if (!counts.empty()) {
        std::printf("== stress: objects in a 100-wide grid, each turning 100 deg/s about its y axis ==\n");
        for (int n : counts) stressRow(n);
        std::printf("\n== teardown ==\n");
        for (int n : counts) teardownRow(n);
        return 0;
    }
    if (!windowOnly) {
        // First, while this process is small: a child's peak counts the parent's pages up to exec.
        std::printf("== memory ==\n");
        memoryRow(exeDir, assets);
        std::printf("\n== shipped scenes (headless, 1/60 s frames) ==\n");
        sceneRows(assets);
        std::printf("\n== stress: objects in a 100-wide grid, each turning 100 deg/s about its y axis ==\n");
        stressRow(1000);
        stressRow(10000);
        stressRow(100000);
        std::printf("\n== teardown ==\n");
        teardownRow(30000);
        std::printf("\n== physics peer: N spinning props, M dropped boxes, K counting triggers ==\n");
        const std::array<std::array<int, 3>, 7> rows{
            {{0, 100, 0}, {0, 500, 0}, {0, 0, 20}, {1000, 100, 20}, {0, 2000, 0}, {0, 100, 2000}, {0, 5000, 0}}};
        for (const auto& [n, m, k] : rows) runPhysicsPeerBench(n, m, k);
        std::printf("\n== progress store (a temporary folder on this disk) ==\n");
        runStoreBench();
    }
#ifdef LD_HAVE_WINDOW_BENCH
    std::printf("\n== windowed ==\n");
    runWindowBenchRows();
#endif
    return 0;
}
