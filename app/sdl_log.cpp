#include "app/sdl_log.h"

#include <SDL.h>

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
    SDL_LogMessage(SDL_LOG_CATEGORY_APPLICATION, priorityOf(level), "%s", line.c_str());
}

void installSdlLog() {
    log::setSink(std::make_shared<SdlLogSink>());
    log::setPrintLevel(log::Level::Debug);
}

} // namespace ld
