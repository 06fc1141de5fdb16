// The desktop runtime: an SDL window with an OpenGL ES 3.0 context, the renderer, input
// translation, sound output, screenshots, and the windowed game loop.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/host.h"
#include "app/options.h"
#include "engine/core/input.h"
#include "engine/render/gl/renderer.h"
#include "engine/render/viewport.h"
#include "engine/ui/canvas_size.h"

struct SDL_Window;
union SDL_Event;

namespace ld {

/// The window icon inside the assets folder (drawn by tools/gen_icon at build time).
inline constexpr const char* kWindowIcon = "icons/little-depot-128.png";

class AudioBackend;
class AppEvents;

/// The windowed start's phases, for finding where the time to the first frame goes: with
/// LD_STARTUP_TIMES=1 in the environment each phase prints a line on stderr with the
/// milliseconds since the process started and the main thread's CPU time so far.
class StartupTimes {
public:
    static StartupTimes fromEnvironment();
    bool on() const { return on_; }
    /// Prints the line of a phase just passed (nothing when off).
    void mark(const char* phase);

private:
    bool on_ = false;
    double startMs_ = 0; ///< milliseconds since the process started, at t0_
    std::chrono::steady_clock::time_point t0_;
};

struct WindowSettings {
    int width = 1280, height = 720; ///< window size in window units
    bool fullscreen = false;        ///< full screen on the desktop's resolution
    bool hidden = false;            ///< no window on screen (offscreen drawing only)
    bool vsync = true;
    /// The renderer's shaders as the windowed game's start wants them (ShaderStart::Paced);
    /// otherwise all at once (screenshots, tests).
    bool pacedShaders = false;
    StartupTimes* startup = nullptr; ///< the phases of opening, when set
    std::string fontsDir;            ///< folder of the interface font ("" : no text)
    std::string iconFile;            ///< PNG of the window's icon ("" : the system's default)
};

/// A window with a current GL ES 3 context and a renderer.
class GameWindow {
public:
    /// Opens the window; nullptr with an error when there is no display or no GL ES 3.
    static std::unique_ptr<GameWindow> open(const WindowSettings& settings, std::string& error);
    ~GameWindow();
    GameWindow(const GameWindow&) = delete;
    GameWindow& operator=(const GameWindow&) = delete;

    /// Handles the waiting window events: input goes to the engine in canvas pixels; F11 toggles
    /// full screen, F3 editor drawing, M the master mute of the audio output (if set); resizes
    /// refit the canvas. Returns false once the window was asked to close.
    bool pollEvents(Engine& e);
    /// Draws the engine's scene into the window and shows it.
    void present(Engine& e);
    /// Shows what was drawn (the buffer swap of present()).
    void swap();
    /// Waits until the GL has finished every command given (for measuring).
    void finish();
    /// Draws the engine's scene offscreen at width x height pixels; RGBA, top row first.
    bool capture(Engine& e, int width, int height, std::vector<std::uint8_t>& rgba, std::string& error);
    /// The canvas fit of the window in window units (what input is mapped with).
    CanvasFit fit() const;
    /// The window's drawable size in pixels.
    void drawableSize(int& width, int& height) const;
    /// True while the window is minimised (nothing to draw).
    bool minimized() const;
    /// False while the game is in the background: the window minimised, hidden or without the
    /// focus, or (on a phone) the app sent to the background. The sound output set with
    /// setAudio is paused meanwhile.
    bool inForeground() const { return focused_ && shown_ && appForeground_; }
    /// How often the game went to the background so far. On the page a hidden tab gets no
    /// frames, so its going and its coming back arrive in one poll: this still tells.
    int backgroundVisits() const { return backgroundVisits_; }
    Renderer& renderer() { return renderer_; }
    /// Draws the engine's scene into the bound framebuffer: the editor drawing is collected
    /// first when it is switched on (F3).
    void draw(Engine& e, int width, int height);
    /// The sound output that M mutes.
    void setAudio(AudioBackend* audio) { audio_ = audio; }

private:
    GameWindow() = default;
    ::SDL_Window* window_ = nullptr;
    void* context_ = nullptr;
    bool videoUp_ = false;
    Renderer renderer_;
    AudioBackend* audio_ = nullptr;
    std::vector<InputEvent> events_;
    bool focused_ = true, shown_ = true, appForeground_ = true;
    int backgroundVisits_ = 0;
    void lifecycle(const SDL_Event& ev);
};

/// The windowed game loop, one pass at a time. In the foreground a pass runs one frame of the
/// time since the last one and shows it; in the background it runs nothing, so game time,
/// delayed calls, sounds and music wait (an advert on screen stays up), and on return the game
/// goes on from where it was, without a jump in time.
class WindowLoop {
public:
    /// openDevice: open the sound device once the first frame is shown (until then, and
    /// without a device, the silent output plays).
    WindowLoop(GameWindow& window, GameHost& host, bool openDevice = true);
    ~WindowLoop();
    WindowLoop(const WindowLoop&) = delete;
    WindowLoop& operator=(const WindowLoop&) = delete;
    /// One pass; false once the window was asked to close.
    bool tick();
    /// Frames shown so far.
    long framesShown() const { return shown_; }

private:
    GameWindow& window_;
    GameHost& host_;
    bool openDevice_;
    std::shared_ptr<AudioBackend> silent_, audio_;
    std::int64_t last_ = 0;    ///< steady-clock nanoseconds of the last frame, 0: none yet
    int backgroundVisits_ = 0; ///< the window's count at the last frame
    long shown_ = 0;
    std::unique_ptr<AppEvents> appEvents_; ///< the system's lifecycle events, as they happen
};

/// Flags of the executable beyond the common options.
struct RunExtras {
    bool exitAfterFirstFrame = false; ///< windowed: exit once the first frame is shown, printing the time
    bool sizeGiven = false;           ///< --size was given (screenshots use it instead of the canvas size)
};

/// Plays the game in a window until it is closed (or --frames N frames have run). Returns the
/// process exit code.
int runWindowed(const Options& options, const HostConfig& config, const RunExtras& extras = {});
/// Runs the scene for some frames (--frames N, default 30) headless, then draws one frame
/// offscreen and writes it to a PNG. Returns the exit code.
int runScreenshot(const Options& options, const HostConfig& config, const RunExtras& extras = {});

/// The scenario runner's screenshot: draws the current engine's scene into a PNG of width x
/// height pixels (0, 0: its logical size), opening a hidden window at the first call. Returns an
/// error text or "".
std::string scenarioScreenshot(Engine& engine, const std::string& file, int width = 0, int height = 0);
/// Closes the hidden window of scenarioScreenshot, if one was opened.
void closeScenarioScreenshots();

/// --check-libraries: opens SDL2 and OpenGL ES as a window does (every function resolved) and
/// names them on stdout, "libraries ok: ..."; or the one message of the first that fails on
/// stderr. Returns the exit code. What a packager's install is checked with (scripts/install-check).
int checkLibraries();

/// Milliseconds since this process started (from the kernel's start time; 10 ms steps).
double msSinceProcessStart();

} // namespace ld
