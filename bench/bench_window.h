// Windowed benchmarks (needs a display; under a virtual one in CI: xvfb-run -a ld_bench):
//  - CPU time per frame of the main menu in a window with vsync off, as a share of the 16.7 ms
//    budget: the main thread's CPU time (CLOCK_THREAD_CPUTIME_ID) over 300 frames of input,
//    engine step, drawing and buffer swap; the whole process's CPU time beside it, since a
//    software rasteriser draws on worker threads;
//  - time from process start to the first frame of the boot scene on screen: the game is
//    spawned with --exit-after-first-frame and timed from fork to the line it prints once the
//    frame is shown (the game's own figure, from the kernel's start time, beside it);
//    cold (the driver's shader cache off in the child: every shader compiled from source), then warm;
//  - peak memory (VmHWM, from the exit status) of the windowed game over 400 frames.
#pragma once

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "app/host.h"
#include "app/sdl_audio.h"
#include "app/window.h"
#include "engine/audio/music.h"

namespace ld::bench {

inline double cpuMs(clockid_t clock) {
    timespec t{};
    clock_gettime(clock, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) * 1e-6;
}

inline void menuFrameRow(const std::string& assets) {
    WindowSettings ws;
    ws.vsync = false;
    ws.fontsDir = assets + "/fonts";
    std::string error;
    auto window = GameWindow::open(ws, error);
    if (!window) {
        std::printf("main menu frame: cannot open a window: %s\n", error.c_str());
        return;
    }
    HostConfig cfg;
    cfg.assetsDir = assets;
    cfg.screen = window->fit().logical;
    GameHost host(cfg);
    // With the sound device when there is one, so that the menus' music loop is mixed meanwhile.
    std::shared_ptr<AudioBackend> device = SdlAudioBackend::create();
    if (device) host.engine().setService<AudioBackend>(device);
    if (!host.start("MainMenu")) {
        std::printf("main menu frame: the scene did not open\n");
        return;
    }
    auto frame = [&] {
        window->pollEvents(host.engine());
        host.frame();
        window->present(host.engine());
    };
    for (int i = 0; i < 30; ++i) frame(); // warm: shaders compiled, buffers sized
    constexpr int kFrames = 300;
    // Where the main thread's time goes: the engine's frame, building and issuing the draw
    // and the driver finishing it (a finish, so that its work is counted there), and the swap.
    double stepMs = 0, drawMs = 0, finishMs = 0, swapMs = 0;
    int fw = 0, fh = 0;
    window->drawableSize(fw, fh);
    for (int i = 0; i < kFrames; ++i) {
        const double a = cpuMs(CLOCK_THREAD_CPUTIME_ID);
        window->pollEvents(host.engine());
        host.frame();
        const double b = cpuMs(CLOCK_THREAD_CPUTIME_ID);
        window->renderer().render(host.engine(), fw, fh);
        const double c = cpuMs(CLOCK_THREAD_CPUTIME_ID);
        window->finish();
        const double d = cpuMs(CLOCK_THREAD_CPUTIME_ID);
        window->swap();
        const double e = cpuMs(CLOCK_THREAD_CPUTIME_ID);
        stepMs += b - a;
        drawMs += c - b;
        finishMs += d - c;
        swapMs += e - d;
    }
    const double t0 = cpuMs(CLOCK_THREAD_CPUTIME_ID), p0 = cpuMs(CLOCK_PROCESS_CPUTIME_ID);
    const auto w0 = std::chrono::steady_clock::now();
    for (int i = 0; i < kFrames; ++i) frame();
    const double thread = (cpuMs(CLOCK_THREAD_CPUTIME_ID) - t0) / kFrames;
    const double process = (cpuMs(CLOCK_PROCESS_CPUTIME_ID) - p0) / kFrames;
    const double wall =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - w0).count() / kFrames;
    int w = 0, h = 0;
    window->drawableSize(w, h);
    const auto& st = window->renderer().stats();
    std::printf("main menu frame (%dx%d, vsync off, %d frames): main thread CPU %.3f ms = %.1f%% of budget "
                "(target <= 10%%); process CPU %.3f ms = %.1f%%; wall %.3f ms; %d draw calls, %d quads\n",
                w, h, kFrames, thread, thread / (1000.0 / 60.0) * 100.0, process, process / (1000.0 / 60.0) * 100.0,
                wall, st.drawCalls, st.quads);
    std::printf("  music: %s, on %s\n",
                host.engine().module<MusicPlayer>().family().empty()
                    ? "none"
                    : host.engine().module<MusicPlayer>().family().c_str(),
                device ? "the sound device" : "the silent output (no sound device)");
    host.engine().setService<AudioBackend>(std::shared_ptr<AudioBackend>());
    std::printf("  main thread CPU by part: engine frame %.3f ms, renderer (building and issuing) %.3f ms, "
                "driver finishing the draw %.3f ms, buffer swap %.3f ms\n",
                stepMs / kFrames, drawMs / kFrames, finishMs / kFrames, swapMs / kFrames);
}

/// Runs the game with args; returns the wall milliseconds from fork to the first output line
/// (the line in firstLine), and the child's peak memory in MB.
inline double spawnGame(const std::string& exe, const std::vector<std::string>& args, std::string& firstLine,
                        double& peakMb) {
    int fds[2];
    if (pipe(fds) != 0) return -1;
    const auto t0 = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(fds[1], STDOUT_FILENO);
        close(fds[0]);
        close(fds[1]);
        std::freopen("/dev/null", "w", stderr);
        std::vector<char*> argv{const_cast<char*>(exe.c_str())};
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(exe.c_str(), argv.data());
        _exit(127);
    }
    close(fds[1]);
    double ms = -1;
    firstLine.clear();
    char c;
    while (read(fds[0], &c, 1) == 1) {
        if (c == '\n') {
            if (ms < 0) ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
            if (!firstLine.empty()) break;
            continue;
        }
        firstLine += c;
    }
    close(fds[0]);
    int status = 0;
    struct rusage ru {};
    wait4(pid, &status, 0, &ru);
    peakMb = static_cast<double>(ru.ru_maxrss) / 1024.0;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? ms : -1;
}

/// Median wall milliseconds to the first frame over 7 runs with the driver's shader cache off
/// (Mesa's MESA_SHADER_CACHE_DISABLE, set in the child alone): every shader compiled from source.
inline void coldStartRow(const std::string& exe, const std::string& assets) {
    std::vector<double> times;
    std::string line;
    double mb = 0;
    setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
    for (int i = 0; i < 7; ++i) {
        const double t =
            spawnGame(exe, {"--exit-after-first-frame", "--data-dir", "memory", "--assets", assets}, line, mb);
        if (t >= 0) times.push_back(t);
    }
    unsetenv("MESA_SHADER_CACHE_DISABLE");
    if (times.empty()) {
        std::printf("cold windowed start: the game did not show a frame\n");
        return;
    }
    std::sort(times.begin(), times.end());
    std::printf("cold windowed start to first frame (driver's shader cache off): median %.1f ms, best %.1f ms of "
                "%zu runs (target <= 150 ms); the game says: %s\n",
                times[times.size() / 2], times.front(), times.size(), line.c_str());
}

inline void startupAndMemoryRows(const std::string& exe, const std::string& assets) {
    coldStartRow(exe, assets);
    std::vector<double> times;
    std::string line, inProcess;
    double mb = 0;
    for (int i = 0; i < 7; ++i) {
        const double t =
            spawnGame(exe, {"--exit-after-first-frame", "--data-dir", "memory", "--assets", assets}, line, mb);
        if (t < 0) {
            std::printf("start-up: the game did not show a frame\n");
            return;
        }
        times.push_back(t);
        inProcess = line;
    }
    std::sort(times.begin(), times.end());
    std::printf(
        "warm start-up to the first boot frame on screen: median %.1f ms, best %.1f ms of %zu runs (target <= 150 ms); "
        "the game says: %s\n",
        times[times.size() / 2], times.front(), times.size(), inProcess.c_str());
    const double t = spawnGame(exe, {"--frames", "400", "--data-dir", "memory", "--assets", assets}, line, mb);
    if (t < -1.5) return;
    std::printf("windowed game (boot scene, 400 frames): peak memory %.1f MB (target <= 150 MB)\n", mb);
}

} // namespace ld::bench

inline void runWindowBenchRows() {
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) {
        std::printf("windowed rows need a display: run under a virtual one, xvfb-run -a ld_bench\n");
        return;
    }
    const std::filesystem::path dir = std::filesystem::canonical("/proc/self/exe").parent_path();
    const std::string exe = (dir / "little-depot").string();
    const std::string assets = ld::defaultAssetsDir(exe);
    ld::bench::menuFrameRow(assets);
    ld::bench::startupAndMemoryRows(exe, assets);
}
