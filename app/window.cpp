#include "app/window.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>

#include <GLES3/gl3.h>
#include <SDL.h>

#include "app/app_events.h"
#include "app/frame_loop.h"
#include "app/print.h"
#include "app/scenario.h"
#include "app/sdl_audio.h"
#include "app/sdl_input.h"
#include "app/sdl_library.h"
#include "engine/audio/backend.h"
#include "engine/core/log.h"
#include "engine/core/numbers.h"
#include "engine/render/gl/gl_library.h"
#include "engine/render/texture.h"
#include "engine/ui/ui.h"

namespace ld {

namespace {

/// The window's icon from a PNG of the assets folder; without it the system's default stays.
void setWindowIcon(SDL_Window* window, const std::string& file) {
    std::string error;
    const auto image = loadTexture(file, error);
    if (!image) {
        log::info("window icon: ", error);
        return;
    }
    SDL_Surface* surface =
        SDL_CreateRGBSurfaceWithFormatFrom(const_cast<std::uint8_t*>(image->rgba.data()), image->width, image->height,
                                           32, image->width * 4, SDL_PIXELFORMAT_RGBA32);
    if (!surface) return;
    SDL_SetWindowIcon(window, surface); // SDL copies the pixels
    SDL_FreeSurface(surface);
}

} // namespace

// ---- the window --------------------------------------------------------------------------------

std::unique_ptr<GameWindow> GameWindow::open(const WindowSettings& s, std::string& error) {
    // SDL is opened here on the desktop (it is not linked): a library that cannot be opened ends
    // the opening with its message.
    if (!openSdl(error)) return nullptr;
    std::unique_ptr<GameWindow> w(new GameWindow());
    // EGL on X11 as on the phone; touches make no mouse-made touches, and the mouse events SDL
    // makes from touches are dropped by the input translation.
    SDL_SetHint(SDL_HINT_VIDEO_X11_FORCE_EGL, "1");
    SDL_SetHint(SDL_HINT_OPENGL_ES_DRIVER, "1");
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    // A phone's back key comes to the game (SDL_SCANCODE_AC_BACK: the scene's back button)
    // instead of closing it.
    SDL_SetHint(SDL_HINT_ANDROID_TRAP_BACK_BUTTON, "1");
    const auto phase = [&s](const char* name) {
        if (s.startup) s.startup->mark(name);
    };
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        error = std::string("no display available (") + SDL_GetError() + ")";
        return nullptr;
    }
    w->videoUp_ = true;
    phase("video up");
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
    if (!s.iconFile.empty()) setWindowIcon(w->window_, s.iconFile);
    phase("window open");
    w->context_ = SDL_GL_CreateContext(w->window_);
    if (!w->context_) {
        error = std::string("cannot create an OpenGL ES 3.0 context (") + SDL_GetError() + ")";
        return nullptr;
    }
    SDL_GL_MakeCurrent(w->window_, w->context_);
    if (!gl::openLibrary(error)) return nullptr;
    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    if (!version || std::strncmp(version, "OpenGL ES 3", 11) != 0) {
        error = std::string("the GL context is not OpenGL ES 3 (") + (version ? version : "no version") + ")";
        return nullptr;
    }
    // Vsync when it can; the frame loop copes either way.
    if (SDL_GL_SetSwapInterval(s.vsync ? 1 : 0) != 0 && s.vsync) log::info("vsync is not available: ", SDL_GetError());
    phase("GL context made");
    if (!w->renderer_.init(error, s.pacedShaders ? ShaderStart::Paced : ShaderStart::AllAtOnce)) return nullptr;
    phase("shaders asked for");
    if (!s.fontsDir.empty()) {
        std::string fontError;
        if (!w->renderer_.loadFont(s.fontsDir, fontError)) log::error("interface font: ", fontError);
    }
    phase("interface font read");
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
            lifecycle(ev);
            break;
        case SDL_APP_WILLENTERBACKGROUND:
        case SDL_APP_DIDENTERFOREGROUND:
            lifecycle(ev);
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

void GameWindow::lifecycle(const SDL_Event& ev) {
    const bool before = inForeground();
    if (ev.type == SDL_APP_WILLENTERBACKGROUND)
        appForeground_ = false;
    else if (ev.type == SDL_APP_DIDENTERFOREGROUND)
        appForeground_ = true;
    else
        switch (ev.window.event) {
        case SDL_WINDOWEVENT_FOCUS_LOST:
            focused_ = false;
            break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
            focused_ = true;
            break;
        case SDL_WINDOWEVENT_MINIMIZED:
        case SDL_WINDOWEVENT_HIDDEN:
            shown_ = false;
            break;
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_SHOWN:
            shown_ = true;
            break;
        default:
            break;
        }
    if (before == inForeground()) return;
    if (!inForeground()) ++backgroundVisits_;
    log::info(inForeground() ? "back in the foreground: the game goes on" : "in the background: the game waits");
    if (audio_) audio_->setPaused(!inForeground());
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

StartupTimes StartupTimes::fromEnvironment() {
    StartupTimes t;
    const char* v = std::getenv("LD_STARTUP_TIMES");
    t.on_ = v && *v && std::strcmp(v, "0") != 0;
    if (t.on_) {
        // The kernel's start time counts in 10 ms steps: the phases are timed from here on.
        t.startMs_ = msSinceProcessStart();
        t.t0_ = std::chrono::steady_clock::now();
    }
    return t;
}

void StartupTimes::mark(const char* phase) {
    if (!on_) return;
    timespec cpu{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu);
    const double wall =
        startMs_ + std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0_).count();
    const double cpuMs = static_cast<double>(cpu.tv_sec) * 1e3 + static_cast<double>(cpu.tv_nsec) * 1e-6;
    printErr("start-up: " + std::string(phase) + " at " + num::fixed(wall, 1) + " ms (main thread CPU " +
             num::fixed(cpuMs, 1) + " ms)\n");
}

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
    double ticks = 0;
    if (!num::parse(field, ticks)) return -1;
    const double start = ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
    timespec now{};
    clock_gettime(CLOCK_BOOTTIME, &now);
    return (static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9 - start) * 1000.0;
}

namespace {

std::string fontsDir(const HostConfig& c) { return c.assetsDir + "/fonts"; }
std::string iconFile(const HostConfig& c) { return c.assetsDir + "/" + kWindowIcon; }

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

namespace {

/// The page's probe (tests): "at SELECTOR" answers the window point (x y, window units, y down)
/// of the first active match, "expect-..." runs that scenario expectation on the running game
/// and answers "ok" or what it found.
std::string answerProbe(ScenarioRunner& runner, const GameWindow& window, const std::string& line) {
    if (line.rfind("expect-", 0) == 0) {
        const auto before = runner.failures().size();
        if (runner.command(line)) return "ok";
        return runner.failures().size() > before ? runner.failures().back() : "failed";
    }
    if (line.rfind("at ", 0) != 0) return "unknown question: " + line;
    std::string error;
    std::optional<Vec3> offset;
    for (Object* o : runner.select(line.substr(3), error, &offset)) {
        if (!o->activeInHierarchy()) continue;
        const auto p = runner.screenPoint(*o, offset.value_or(Vec3(0)));
        if (!p) return "no screen point";
        const CanvasFit f = window.fit();
        const Vec2 w = f.viewMin + Vec2(p->x / f.logical.x * f.viewSize.x, (1.0f - p->y / f.logical.y) * f.viewSize.y);
        return num::shortest(w.x) + " " + num::shortest(w.y);
    }
    return error.empty() ? "none" : error;
}

} // namespace

int runWindowed(const Options& o, const HostConfig& base, const RunExtras& extras) {
    WindowSettings ws;
    ws.width = o.width;
    ws.height = o.height;
    ws.fullscreen = o.fullscreen;
    ws.fontsDir = fontsDir(base);
    ws.iconFile = iconFile(base);
    ws.pacedShaders = true;
    // LD_STARTUP_TIMES=1: the start-up's phases on stderr (a diagnostic; bench/README.md).
    auto startup = std::make_shared<StartupTimes>(StartupTimes::fromEnvironment());
    if (startup->on()) ws.startup = startup.get();
    std::string error;
    auto window = GameWindow::open(ws, error);
    if (!window) {
        printErr("little-depot: " + error +
                 "\n  to play, run on a desktop or under a virtual display (xvfb-run -a little-depot);\n"
                 "  to run without a window: little-depot --headless\n");
        return 1;
    }
    HostConfig config = base;
    config.screen = window->fit().logical;
    // Everything the steps use lives on the heap, owned by the step: on the page the frame
    // loop outlives this call.
    struct Session {
        std::unique_ptr<GameWindow> window;
        std::unique_ptr<GameHost> host;
        std::unique_ptr<WindowLoop> loop;
        long frames = 0;
    };
    auto s = std::make_shared<Session>();
    s->window = std::move(window);
    s->host = std::make_unique<GameHost>(config);
    if (!s->host->buildFaults().empty()) return 1;
    s->loop = std::make_unique<WindowLoop>(*s->window, *s->host, !extras.exitAfterFirstFrame);
    startup->mark("game built");
    if (!s->host->start(o.scene)) return 1;
    startup->mark("first scene loaded");
    // The shaders asked for when the window opened are waited for once the first scene is in.
    if (!s->window->renderer().finishSetup(error)) {
        printErr("little-depot: " + error + "\n");
        return 1;
    }
    startup->mark("shaders waited for");
    auto probe = std::make_shared<ScenarioRunner>(*s->host);
    setPageProbe([s, probe](const std::string& line) { return answerProbe(*probe, *s->window, line); });
    const long limit = o.frames;
    const bool exitAfterFirst = extras.exitAfterFirstFrame;
    runFrameLoop([s, limit, exitAfterFirst, startup] {
        if (limit >= 0 && s->frames >= limit) return false;
        ++s->frames;
        if (!s->loop->tick()) return false;
        if (s->loop->framesShown() == 1 && s->frames == 1) startup->mark("first frame shown");
        if (exitAfterFirst && s->loop->framesShown() > 0) {
            printOut("first frame shown " + num::fixed(msSinceProcessStart(), 3) + " ms after process start\n");
            return false;
        }
        return true;
    });
    return 0;
}

WindowLoop::WindowLoop(GameWindow& window, GameHost& host, bool openDevice)
    : window_(window), host_(host), openDevice_(openDevice), silent_(std::make_shared<SilentAudioBackend>()) {
    // The sound device opens once the first frame is on screen (opening it can take a tenth of
    // a second); until then the silent output stands in. The boot scene plays nothing then.
    host_.engine().setService<AudioBackend>(silent_);
    window_.setAudio(silent_.get());
    appEvents_ = std::make_unique<AppEvents>(host_, [this] { return audio_ ? audio_.get() : silent_.get(); });
}

WindowLoop::~WindowLoop() {
    appEvents_.reset();
    window_.setAudio(nullptr);
    host_.engine().setService<AudioBackend>(std::shared_ptr<AudioBackend>());
}

bool WindowLoop::tick() {
    using Clock = std::chrono::steady_clock;
    if (!window_.pollEvents(host_.engine())) return false;
    if (!window_.inForeground()) {
        // Nothing runs: wait for the window to come back instead of spinning. The next frame
        // takes up from here, with no jump in game time.
        last_ = 0;
        if (!frameLoopPaced()) SDL_WaitEventTimeout(nullptr, 100);
        return true;
    }
    if (window_.backgroundVisits() != backgroundVisits_) {
        backgroundVisits_ = window_.backgroundVisits();
        last_ = 0; // it was away (maybe within this one poll): no jump in game time
    }
    std::unique_lock stepping(appEvents_->stepping()); // the system's events wait for this frame
    const auto now = Clock::now();
    const std::int64_t nowNs = std::chrono::duration_cast<std::chrono::nanoseconds>(now.time_since_epoch()).count();
    const float dt = last_ == 0 ? 1.0f / 60.0f : static_cast<float>(static_cast<double>(nowNs - last_) * 1e-9);
    last_ = nowNs;
    host_.frame(dt);
    window_.present(host_.engine());
    ++shown_;
    stepping.unlock();
    if (openDevice_ && !audio_) {
        // Opened outside the step lock (SDL may send device events, which pass the event
        // watch), then handed over under it.
        std::shared_ptr<AudioBackend> device = SdlAudioBackend::create();
        if (!device) {
            log::info("no audio device: the game plays without sound");
            device = silent_;
        }
        device->setMasterMute(silent_->masterMute());
        stepping.lock();
        audio_ = std::move(device);
        host_.engine().setService<AudioBackend>(audio_);
        window_.setAudio(audio_.get());
        stepping.unlock();
    }
    // At most about 60 frames a second where the swap does not wait for the display (no
    // vsync, or a virtual display), so that a menu does not keep a core busy.
    const auto spent = Clock::now() - now;
    if (!frameLoopPaced() && spent < std::chrono::milliseconds(15))
        SDL_Delay(static_cast<Uint32>(
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::milliseconds(16) - spent).count()));
    return true;
}

int runScreenshot(const Options& o, const HostConfig& base, const RunExtras& extras) {
    if (!endsWithPng(o.screenshot)) {
        printErr("screenshot: the file must end in .png: " + o.screenshot + "\n");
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
    ws.iconFile = iconFile(base);
    std::string error;
    auto window = GameWindow::open(ws, error);
    if (!window) {
        printErr("screenshot: " + error +
                 "\n  screenshots need a display; on a machine without one run under "
                 "a virtual display: xvfb-run -a little-depot --screenshot FILE\n");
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
        printErr("screenshot: " + error + "\n");
        return 1;
    }
    printOut("screenshot: " + o.screenshot + " (" + std::to_string(width) + "x" + std::to_string(height) + ", scene " +
             host.engine().activeSceneName() + " after " + std::to_string(frames) + " frames)\n");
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

int checkLibraries() {
    std::string error;
    if (!openSdl(error) || !gl::openLibrary(error)) {
        printErr("little-depot: " + error + "\n");
        return kExitFailed;
    }
#if LD_LIBRARIES_ON_DEMAND
    printOut(std::string("libraries ok: ") + kSdlLibrary + ", " + gl::kGlesLibrary + " (opened on demand)\n");
#else
    printOut("libraries ok: SDL2 and OpenGL ES (linked)\n");
#endif
    return kExitOk;
}

} // namespace ld
