// The app-lifecycle events a phone sends (terminating, low memory, going to and coming back
// from the background), handled the moment SDL delivers them: from an event watch, on the
// system's thread on a phone, because the app may be stopped before the loop polls again.
#pragma once

#include <functional>
#include <mutex>

union SDL_Event;

namespace ld {

class AudioBackend;
class GameHost;

class AppEvents {
public:
    /// audio: the sound output now (asked under the step lock). Adds the event watch.
    AppEvents(GameHost& host, std::function<AudioBackend*()> audio);
    ~AppEvents();
    AppEvents(const AppEvents&) = delete;
    AppEvents& operator=(const AppEvents&) = delete;

    /// Held by the loop while it steps and draws (never while it polls events): an event from
    /// the system's thread waits for the frame in progress to end.
    std::mutex& stepping() { return stepping_; }

    /// One event, as the watch hands it (other events are ignored). On going to the background
    /// (will or did enter): held-back progress is saved and the sound output paused (the
    /// window's own handling of the queued event keeps time still and resumes on return). On
    /// terminating: held-back progress is saved. On low memory: the parsed scene files kept
    /// for the next load are dropped.
    void handle(const SDL_Event& ev);

private:
    static int watch(void* self, SDL_Event* ev);
    void landProgress(const char* why);

    GameHost& host_;
    std::function<AudioBackend*()> audio_;
    std::mutex stepping_;
};

} // namespace ld
