// SDL2 as this build has it. On desktop Linux (LD_LIBRARIES_ON_DEMAND) the executables do not
// link it: app/sdl_on_demand.cpp defines every SDL function app/ calls under SDL's own name and
// opens libSDL2-2.0.so.0 at the first call of any of them, so a run that opens no window, no
// sound and asks SDL nothing never maps it. Elsewhere (the page, a phone) SDL is linked and
// always open.
#pragma once

#include <string>

namespace ld {

/// The library's file as it is opened.
inline constexpr const char* kSdlLibrary = "libSDL2-2.0.so.0";

#if LD_LIBRARIES_ON_DEMAND
/// Opens SDL and resolves every function app/ calls, if not yet done (the first call of any SDL
/// function does the same, and ends the process when it cannot). False with one message naming
/// the library and dlerror().
bool openSdl(std::string& error);
/// True once SDL is open. Before, the desktop's plain forms answer for it (app/sdl_stand_in.h).
bool sdlOpen();
#else
inline bool openSdl(std::string&) { return true; }
inline bool sdlOpen() { return true; }
#endif

} // namespace ld
