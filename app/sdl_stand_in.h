// The desktop's answers to what app/ asks SDL, without SDL: what a run that opens no window
// uses while SDL is not open (app/sdl_library.h), so that it never maps the library. Each gives
// what SDL2 gives on desktop Linux (tests/app/sdl_stand_in_test.cpp holds them side by side).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "engine/core/log.h"

namespace ld {

/// SDL_GetPrefPath("", app): $XDG_DATA_HOME/app/, else $HOME/.local/share/app/, with a
/// trailing slash, every folder on the way created (mode 0700). nullopt with why when neither
/// variable is set or a folder cannot be made.
std::optional<std::string> plainPrefPath(const std::string& app, std::string& why);

/// SDL_GetPreferredLocales: the list of SDL_PREFERRED_LOCALES ("de_DE,en") when set, else LANG
/// then LANGUAGE (colon-separated), each without its encoding or modifier and without "C";
/// language and country joined by '_' ("de_DE", "en").
std::vector<std::string> plainPreferredLocales();

/// SDL's priority for a level of the log: debug 2, info 3, warn 4, error 5 (SDL_LogPriority).
int sdlPriorityOf(log::Level level);

/// The line SDL_LogMessage writes on stderr for the application category ("INFO: text\n"), or
/// nullopt when the level is below the category's priority: info and above, unless
/// SDL_LOGGING says otherwise for "app" (as SDL_LOGGING=app=debug, read the way SDL reads it).
std::optional<std::string> plainLogLine(log::Level level, const std::string& line);

} // namespace ld
