/*
 * Sends log lines to SDL once it is open and to stderr before that, by the same priority numbers.
 */
#include "app/sdl_log.h"

#include <SDL.h>

#include <cstdio>

#include "app/sdl_library.h"
#include "app/sdl_stand_in.h"

namespace ld {

static_assert(SDL_LOG_PRIORITY_DEBUG == 2 && SDL_LOG_PRIORITY_INFO == 3 && SDL_LOG_PRIORITY_WARN == 4 &&
                  SDL_LOG_PRIORITY_ERROR == 5,
              "sdlPriorityOf gives SDL's own numbers");

void SdlLogSink::write(log::Level level, const std::string& line) {
    if (!sdlOpen()) { // the desktop before SDL is open (a headless run: always): SDL's own line
        if (const auto text = plainLogLine(level, line)) std::fputs(text->c_str(), stderr);
        return;
    }
    // The line goes in as an argument to "%s", so a % in it is not read as a format.
    SDL_LogMessage(SDL_LOG_CATEGORY_APPLICATION, static_cast<SDL_LogPriority>(sdlPriorityOf(level)), "%s",
                   line.c_str());
}

void installSdlLog() {
    log::setSink(std::make_shared<SdlLogSink>());
    // Lets debug lines through to the sink, where the priorities then decide.
    log::setPrintLevel(log::Level::Debug);
}

} // namespace ld
