/*
 * Reacts to a phone's lifecycle events inside SDL's event watch instead of the polled queue. The
 * constructor registers watch() with this object as its argument, and watch() forwards the six
 * lifecycle types to handle() while holding the step lock, so a save or an asset drop cannot
 * overlap a frame whose loop holds it.
 */
#include "app/app_events.h"

#include <SDL.h>

#include "app/host.h"
#include "engine/audio/backend.h"
#include "engine/core/log.h"
#include "engine/core/progress.h"

namespace ld {

AppEvents::AppEvents(GameHost& host, std::function<AudioBackend*()> audio) : host_(host), audio_(std::move(audio)) {
    SDL_AddEventWatch(&AppEvents::watch, this);
}

// SDL matches a watch by function and argument together, so this pair must equal the
// constructor's.
AppEvents::~AppEvents() { SDL_DelEventWatch(&AppEvents::watch, this); }

int AppEvents::watch(void* self, SDL_Event* ev) {
    switch (ev->type) {
    case SDL_APP_TERMINATING:
    case SDL_APP_LOWMEMORY:
    case SDL_APP_WILLENTERBACKGROUND:
    case SDL_APP_DIDENTERBACKGROUND:
    case SDL_APP_WILLENTERFOREGROUND:
    case SDL_APP_DIDENTERFOREGROUND: {
        auto* events = static_cast<AppEvents*>(self);
        // Taken only for lifecycle types, so input events don't wait for a frame. The mutex is not
        // recursive: the thread holding stepping() must not deliver these events itself.
        const std::lock_guard lock(events->stepping_);
        events->handle(*ev);
        break;
    }
    default:
        break;
    }
    return 1; // a watch's answer is not used
}

void AppEvents::landProgress(const char* why) {
    auto* store = host_.engine().findService<ProgressStore>();
    if (store && !store->savePending()) log::warn(why, ": some progress could not be saved yet");
}

void AppEvents::handle(const SDL_Event& ev) {
    switch (ev.type) {
    case SDL_APP_WILLENTERBACKGROUND:
    case SDL_APP_DIDENTERBACKGROUND:
        landProgress("going to the background");
        if (AudioBackend* a = audio_ ? audio_() : nullptr) a->setPaused(true);
        break;
    case SDL_APP_TERMINATING:
        log::info("the system ends the game: saving progress");
        landProgress("ending");
        break;
    case SDL_APP_LOWMEMORY:
        log::info("low memory: dropped ", host_.assets().dropParsedFiles(), " parsed scene file(s)");
        break;
    default: // coming back: the window's handling of the queued event resumes time and sound
        break;
    }
}

} // namespace ld
