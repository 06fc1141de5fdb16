/*
 * Plays each scene in turn inside one long-lived game host and reports whether resident memory or
 * logging grew too much. A short warm-up pass comes before the first memory reading, so the growth
 * covers only the soak itself. Each row shows log lines and wall time, and the return value is a
 * process exit code: 0 for a pass, 1 for a failure.
 */
#include "soak_bench.h"

#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>

#include "app/host.h"
#include "engine/audio/backend.h"
#include "engine/core/log.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr float kFrame = 1.0f / 60.0f;

/// Resident memory of this process in bytes (/proc/self/statm).
long long residentBytes() {
    std::ifstream statm("/proc/self/statm");
    long long size = 0, resident = 0;
    statm >> size >> resident;
    // The kernel gives both fields in pages: 25600 resident pages of 4096 bytes make 100 MB. If
    // the file cannot be read, the result is 0.
    return resident * sysconf(_SC_PAGESIZE);
}

double mb(long long bytes) { return static_cast<double>(bytes) / (1024.0 * 1024.0); }

} // namespace

int runSoak(const std::string& assets, double hoursPerScene) {
    ld::HostConfig cfg;
    cfg.assetsDir = assets;
    ld::GameHost host(cfg);
    if (!host.buildFaults().empty()) return 1;
    ld::Engine& e = host.engine();
    e.setService<ld::AudioBackend>(std::make_shared<ld::SilentAudioBackend>());
    const int scenes = host.assets().sceneCount();
    // At 60 frames a second, 2 hours come to 432000 frames; a fraction of a frame is dropped.
    const long frames = static_cast<long>(hoursPerScene * 3600.0 * 60.0);

    // Warm-up: every scene once, so that caches filled by a first visit count as the start.
    for (int i = 0; i < scenes; ++i)
        if (e.openScene(i))
            for (int f = 0; f < 600; ++f) e.step(kFrame);
    const long long start = residentBytes();
    std::printf("%-18s %10s %14s %-18s %8s\n", "scene", "frames", "log lines", "scene at the end", "wall s");
    bool everyFrame = false;
    const auto soakStart = Clock::now();
    for (int i = 0; i < scenes; ++i) {
        const std::string name = host.assets().sceneName(i);
        const auto t0 = Clock::now();
        // Taken before the scene opens, so lines logged while loading count too.
        const std::uint64_t lines0 = ld::log::lineCount();
        if (!e.openScene(i)) {
            std::printf("%-18s failed to open\n", name.c_str());
            continue;
        }
        for (long f = 0; f < frames; ++f) e.step(kFrame);
        const std::uint64_t lines = ld::log::lineCount() - lines0;
        // A line every few frames or more is a hook logging each frame.
        everyFrame = everyFrame || lines * 10 > static_cast<std::uint64_t>(frames);
        std::printf("%-18s %10ld %14llu %-18s %8.1f\n", name.c_str(), frames, static_cast<unsigned long long>(lines),
                    e.activeSceneName().c_str(), std::chrono::duration<double>(Clock::now() - t0).count());
    }
    const long long end = residentBytes();
    std::printf("soak: %.1f h of game time in each of %d scenes in %.0f s; resident memory %.2f MB after the "
                "warm-up, %.2f MB at the end, growth %+.3f MB (target under 1 MB)\n",
                hoursPerScene, scenes, std::chrono::duration<double>(Clock::now() - soakStart).count(), mb(start),
                mb(end), mb(end - start));
    if (everyFrame) std::printf("soak: a scene logged about a line a frame or more\n");
    // Growth of exactly 1 MB already fails; memory that shrank gives a negative difference and
    // passes.
    return end - start >= 1024 * 1024 || everyFrame ? 1 : 0;
}
