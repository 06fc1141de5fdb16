#include "app/window.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iostream>
#include <sstream>

#include <GLES3/gl3.h>
#include <SDL.h>

#include "app/sdl_audio.h"
#include "app/sdl_input.h"
#include "engine/audio/backend.h"
#include "engine/core/log.h"
#include "engine/render/texture.h"
#include "engine/ui/ui.h"

namespace ld {

// ---- the window --------------------------------------------------------------------------------

std::unique_ptr<GameWindow> GameWindow::open(const WindowSettings& s, std::string& error) {
    std::unique_ptr<GameWindow> w(new GameWindow());
    // EGL on X11 as on the phone; touches make no mouse-made touches, and the mouse events SDL
    // makes from touches are dropped by the input translation.
    SDL_SetHint(SDL_HINT_VIDEO_X11_FORCE_EGL, "1");
    SDL_SetHint(SDL_HINT_OPENGL_ES_DRIVER, "1");
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        error = std::string("no display available (") + SDL_GetError() + ")";
        return nullptr;
    }
    w->videoUp_ = true;
    // Without a display SDL falls back to drawing offscreen: good for screenshots, but a game
    // window nobody can see is an error.
    const std::string driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
    if (!s.hidden && (driver == "offscreen" || driver == "dummy")) {
        error = "no display available (no window system to open a window on)";
        return nullptr;
    }
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
#ifndef NDEBUG
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS, SDL_GL_CONTEXT_DEBUG_FLAG);
#endif
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (s.hidden) flags |= SDL_WINDOW_HIDDEN;
    if (s.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    w->window_ = SDL_CreateWindow("Little Depot", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                  std::max(160, s.width), std::max(120, s.height), flags);
    if (!w->window_) {
        error = std::string("cannot open a window (") + SDL_GetError() + ")";
        return nullptr;
    }
    w->context_ = SDL_GL_CreateContext(w->window_);
    if (!w->context_) {
        error = std::string("cannot create an OpenGL ES 3.0 context (") + SDL_GetError() + ")";
        return nullptr;
    }
    SDL_GL_MakeCurrent(w->window_, w->context_);
    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    if (!version || std::strncmp(version, "OpenGL ES 3", 11) != 0) {
        error = std::string("the GL context is not OpenGL ES 3 (") + (version ? version : "no version") + ")";
        return nullptr;
    }
    // Vsync when it can; the frame loop copes either way.
    if (SDL_GL_SetSwapInterval(s.vsync ? 1 : 0) != 0 && s.vsync) log::info("vsync is not available: ", SDL_GetError());
    if (!w->renderer_.init(error)) return nullptr;
    if (!s.fontsDir.empty()) {
        std::string fontError;
        if (!w->renderer_.loadFont(s.fontsDir, fontError)) log::error("interface font: ", fontError);
    }
    return w;
}

GameWindow::~GameWindow() {
    if (context_) {
        SDL_GL_MakeCurrent(window_, context_);
        renderer_.release(); // free the GL objects while the context is current
        SDL_GL_DeleteContext(context_);
    }
    if (window_) SDL_DestroyWindow(window_);
    if (videoUp_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

CanvasFit GameWindow::fit() const {
    int w = 0, h = 0;
    SDL_GetWindowSize(window_, &w, &h);
    return fitCanvas(static_cast<float>(w), static_cast<float>(h));
}

void GameWindow::drawableSize(int& w, int& h) const { SDL_GL_GetDrawableSize(window_, &w, &h); }

bool GameWindow::minimized() const { return (SDL_GetWindowFlags(window_) & SDL_WINDOW_MINIMIZED) != 0; }

bool GameWindow::pollEvents(Engine& e) {
    bool open = true;
    SDL_Event ev;
    while (SDL_PollEvent(&ev)) {
        switch (ev.type) {
        case SDL_QUIT:
            open = false;
            break;
        case SDL_WINDOWEVENT:
            if (ev.window.event == SDL_WINDOWEVENT_CLOSE) open = false;
            if (ev.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) applyCanvasSize(e, fit().logical);
            break;
        case SDL_KEYDOWN:
            if (ev.key.repeat) break;
            if (ev.key.keysym.sym == SDLK_F11) {
                const bool full = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
                SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
            } else if (ev.key.keysym.sym == SDLK_F3) {
                renderer_.gizmos = !renderer_.gizmos;
            } else if (ev.key.keysym.sym == SDLK_m && audio_) {
                audio_->setMasterMute(!audio_->masterMute());
            }
            break;
        default:
            break;
        }
        events_.clear();
        translateSdlEvent(ev, fit(), events_);
        for (const InputEvent& ie : events_) e.input().push(ie);
    }
    return open;
}

void GameWindow::present(Engine& e) {
    int w = 0, h = 0;
    drawableSize(w, h);
    applyCanvasSize(e, fit().logical);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    draw(e, w, h);
    swap();
}

void GameWindow::draw(Engine& e, int w, int h) {
    if (renderer_.gizmos) e.collectGizmos();
    renderer_.render(e, w, h);
}

void GameWindow::swap() { SDL_GL_SwapWindow(window_); }
void GameWindow::finish() { glFinish(); }

bool GameWindow::capture(Engine& e, int w, int h, std::vector<std::uint8_t>& rgba, std::string& error) {
    SDL_GL_MakeCurrent(window_, context_);
    RenderTarget target;
    if (!target.create(w, h, error)) return false;
    target.bind();
    draw(e, w, h);
    rgba = target.readPixels();
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return true;
}

// ---- helpers -----------------------------------------------------------------------------------

double msSinceProcessStart() {
    std::ifstream in("/proc/self/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Field 22 (start time in clock ticks since boot) counts from after the command name.
    const auto close = stat.rfind(')');
    if (close == std::string::npos) return -1;
    std::istringstream rest(stat.substr(close + 2));
    std::string field;
    for (int i = 3; i <= 22 && rest >> field; ++i) {
    }
    const double start = std::stod(field) / static_cast<double>(sysconf(_SC_CLK_TCK));
    timespec now{};
    clock_gettime(CLOCK_BOOTTIME, &now);
    return (static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9 - start) * 1000.0;
}

namespace {

std::string fontsDir(const HostConfig& c) { return c.assetsDir + "/fonts"; }

bool endsWithPng(const std::string& f) {
    if (f.size() < 4) return false;
    std::string ext = f.substr(f.size() - 4);
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
    return ext == ".png";
}

std::string writeShot(GameWindow& w, Engine& e, const std::string& file, int width, int height) {
    if (!endsWithPng(file)) return "a screenshot file must end in .png: " + file;
    std::vector<std::uint8_t> px;
    std::string error;
    if (!w.capture(e, width, height, px, error)) return error;
    if (!writePng(file, width, height, px, error)) return error;
    return "";
}

std::unique_ptr<GameWindow>& scenarioWindow() {
    static std::unique_ptr<GameWindow> w;
    return w;
}

} // namespace

// ---- the game in a window ----------------------------------------------------------------------

int runWindowed(const Options& o, const HostConfig& base, const RunExtras& extras) {
    WindowSettings ws;
    ws.width = o.width;
    ws.height = o.height;
    ws.fullscreen = o.fullscreen;
    ws.fontsDir = fontsDir(base);
    std::string error;
    auto window = GameWindow::open(ws, error);
    if (!window) {
        std::cerr << "little-depot: " << error << "\n"
                  << "  to play, run on a desktop or under a virtual display (xvfb-run -a little-depot);\n"
                  << "  to run without a window: little-depot --headless\n";
        return 1;
    }
    HostConfig config = base;
    config.screen = window->fit().logical;
    GameHost host(config);
    if (!host.buildFaults().empty()) return 1;
    // The sound device opens once the first frame is on screen (opening it can take a tenth of
    // a second); until then the silent output stands in. The boot scene plays nothing then.
    auto silent = std::make_shared<SilentAudioBackend>();
    host.engine().setService<AudioBackend>(silent);
    window->setAudio(silent.get());
    if (!host.start(o.scene)) return 1;
    std::shared_ptr<AudioBackend> audio;

    using Clock = std::chrono::steady_clock;
    auto last = Clock::now();
    for (long frame = 0; o.frames < 0 || frame < o.frames; ++frame) {
        if (!window->pollEvents(host.engine())) break;
        const auto now = Clock::now();
        const float dt = std::chrono::duration<float>(now - last).count();
        last = now;
        host.frame(frame == 0 ? 1.0f / 60.0f : dt);
        if (window->minimized()) {
            // Nothing to show: wait for the window to come back instead of spinning.
            SDL_WaitEventTimeout(nullptr, 100);
            continue;
        }
        window->present(host.engine());
        if (extras.exitAfterFirstFrame) {
            std::cout << "first frame shown " << msSinceProcessStart() << " ms after process start" << std::endl;
            break;
        }
        if (!audio) {
            audio = SdlAudioBackend::create();
            if (!audio) {
                log::info("no audio device: the game plays without sound");
                audio = silent;
            }
            audio->setMasterMute(silent->masterMute());
            host.engine().setService<AudioBackend>(audio);
            window->setAudio(audio.get());
        }
        // At most about 60 frames a second where the swap does not wait for the display (no
        // vsync, or a virtual display), so that a menu does not keep a core busy.
        const auto spent = Clock::now() - now;
        if (spent < std::chrono::milliseconds(15))
            SDL_Delay(static_cast<Uint32>(
                std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::milliseconds(16) - spent).count()));
    }
    host.engine().setService<AudioBackend>(std::shared_ptr<AudioBackend>());
    return 0;
}

int runScreenshot(const Options& o, const HostConfig& base, const RunExtras& extras) {
    if (!endsWithPng(o.screenshot)) {
        std::cerr << "screenshot: the file must end in .png: " << o.screenshot << "\n";
        return 2;
    }
    // At the canvas's reference size unless --size says otherwise.
    const int width = extras.sizeGiven ? o.width : static_cast<int>(base.screen.x);
    const int height = extras.sizeGiven ? o.height : static_cast<int>(base.screen.y);
    WindowSettings ws;
    ws.hidden = true;
    ws.width = 320;
    ws.height = 180;
    ws.fontsDir = fontsDir(base);
    std::string error;
    auto window = GameWindow::open(ws, error);
    if (!window) {
        std::cerr << "screenshot: " << error << "\n  screenshots need a display; on a machine without one run under "
                  << "a virtual display: xvfb-run -a little-depot --screenshot FILE\n";
        return 1;
    }
    HostConfig config = base;
    config.screen = fitCanvas(static_cast<float>(width), static_cast<float>(height)).logical;
    GameHost host(config);
    if (!host.buildFaults().empty()) return 1;
    if (!host.start(o.scene)) return 1;
    const long frames = o.frames >= 0 ? o.frames : 30;
    for (long i = 0; i < frames; ++i) host.frame();
    error = writeShot(*window, host.engine(), o.screenshot, width, height);
    if (!error.empty()) {
        std::cerr << "screenshot: " << error << "\n";
        return 1;
    }
    std::cout << "screenshot: " << o.screenshot << " (" << width << "x" << height << ", scene "
              << host.engine().activeSceneName() << " after " << frames << " frames)\n";
    return 0;
}

std::string scenarioScreenshot(Engine& engine, const std::string& file, int width, int height) {
    Engine* e = &engine;
    auto& w = scenarioWindow();
    if (!w) {
        WindowSettings ws;
        ws.hidden = true;
        ws.width = 320;
        ws.height = 180;
        if (e->sceneSource())
            if (auto* db = dynamic_cast<AssetDB*>(e->sceneSource())) ws.fontsDir = db->rootDir() + "/fonts";
        std::string error;
        w = GameWindow::open(ws, error);
        if (!w) return error;
    }
    const Vec2 s = e->screenSize();
    if (width <= 0 || height <= 0) {
        width = static_cast<int>(s.x);
        height = static_cast<int>(s.y);
    }
    return writeShot(*w, *e, file, width, height);
}

void closeScenarioScreenshots() { scenarioWindow().reset(); }

} // namespace ld
