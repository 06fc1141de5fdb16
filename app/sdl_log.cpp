#include "app/sdl_log.h"

#include <SDL.h>

#include <cstdio>

#include "app/sdl_library.h"
#include "app/sdl_stand_in.h"

namespace ld {

namespace {
SDL_LogPriority priorityOf(log::Level level) {
    switch (level) {
    case log::Level::Debug:
        return SDL_LOG_PRIORITY_DEBUG;
    case log::Level::Info:
        return SDL_LOG_PRIORITY_INFO;
    case log::Level::Warn:
        return SDL_LOG_PRIORITY_WARN;
    case log::Level::Error:
        return SDL_LOG_PRIORITY_ERROR;
    }
    return SDL_LOG_PRIORITY_INFO;
}
} // namespace

void SdlLogSink::write(log::Level level, const std::string& line) {
    if (!sdlOpen()) { // the desktop before SDL is open (a headless run: always): SDL's own line
        if (const auto text = plainLogLine(level, line)) std::fputs(text->c_str(), stderr);
        return;
    }
    SDL_LogMessage(SDL_LOG_CATEGORY_APPLICATION, priorityOf(level), "%s", line.c_str());
}

void installSdlLog() {
    log::setSink(std::make_shared<SdlLogSink>());
    log::setPrintLevel(log::Level::Debug);
}

} // namespace ld
