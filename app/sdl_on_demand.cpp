// SDL2 opened on the first call of any of its functions (app/sdl_library.h). Every SDL function
// app/ and its tests call is defined here under SDL's own name, with the signature of SDL's
// header (a definition that differs from the declaration does not compile), and forwards to
// the library's own. A function newly called from app/ gets a line in the list below; the link
// names any that is missing.
// Under a static analyser SDL's header would rename SDL_free and its kin to the C library's.
#define SDL_DISABLE_ANALYZE_MACROS 1
#include <SDL.h>

#include <cstdarg>

#include "app/sdl_library.h"
#include "engine/dynlib/forward.h"
#include "engine/dynlib/on_demand_library.h"

// X(name, (parameters), (arguments)); SDL_LogMessage forwards to SDL_LogMessageV below.
#define LD_SDL_FUNCTIONS(X)                                                                                            \
    X(SDL_AddEventWatch, (SDL_EventFilter filter, void* userdata), (filter, userdata))                                 \
    X(SDL_CloseAudioDevice, (SDL_AudioDeviceID dev), (dev))                                                            \
    X(SDL_CreateRGBSurfaceWithFormatFrom, (void* pixels, int width, int height, int depth, int pitch, Uint32 format),  \
      (pixels, width, height, depth, pitch, format))                                                                   \
    X(SDL_CreateWindow, (const char* title, int x, int y, int w, int h, Uint32 flags), (title, x, y, w, h, flags))     \
    X(SDL_DelEventWatch, (SDL_EventFilter filter, void* userdata), (filter, userdata))                                 \
    X(SDL_Delay, (Uint32 ms), (ms))                                                                                    \
    X(SDL_DestroyWindow, (SDL_Window * window), (window))                                                              \
    X(SDL_FlushEvents, (Uint32 minType, Uint32 maxType), (minType, maxType))                                           \
    X(SDL_FreeSurface, (SDL_Surface * surface), (surface))                                                             \
    X(SDL_GL_CreateContext, (SDL_Window * window), (window))                                                           \
    X(SDL_GL_DeleteContext, (SDL_GLContext context), (context))                                                        \
    X(SDL_GL_GetDrawableSize, (SDL_Window * window, int* w, int* h), (window, w, h))                                   \
    X(SDL_GL_MakeCurrent, (SDL_Window * window, SDL_GLContext context), (window, context))                             \
    X(SDL_GL_SetAttribute, (SDL_GLattr attr, int value), (attr, value))                                                \
    X(SDL_GL_SetSwapInterval, (int interval), (interval))                                                              \
    X(SDL_GL_SwapWindow, (SDL_Window * window), (window))                                                              \
    X(SDL_GetCurrentAudioDriver, (void), ())                                                                           \
    X(SDL_GetCurrentVideoDriver, (void), ())                                                                           \
    X(SDL_GetError, (void), ())                                                                                        \
    X(SDL_GetKeyName, (SDL_Keycode key), (key))                                                                        \
    X(SDL_GetPrefPath, (const char* org, const char* app), (org, app))                                                 \
    X(SDL_GetPreferredLocales, (void), ())                                                                             \
    X(SDL_GetWindowFlags, (SDL_Window * window), (window))                                                             \
    X(SDL_GetWindowSize, (SDL_Window * window, int* w, int* h), (window, w, h))                                        \
    X(SDL_InitSubSystem, (Uint32 flags), (flags))                                                                      \
    X(SDL_LockAudioDevice, (SDL_AudioDeviceID dev), (dev))                                                             \
    X(SDL_OpenAudioDevice,                                                                                             \
      (const char* device, int iscapture, const SDL_AudioSpec* desired, SDL_AudioSpec* obtained, int allowed_changes), \
      (device, iscapture, desired, obtained, allowed_changes))                                                         \
    X(SDL_PauseAudioDevice, (SDL_AudioDeviceID dev, int pause_on), (dev, pause_on))                                    \
    X(SDL_PollEvent, (SDL_Event * event), (event))                                                                     \
    X(SDL_PushEvent, (SDL_Event * event), (event))                                                                     \
    X(SDL_QuitSubSystem, (Uint32 flags), (flags))                                                                      \
    X(SDL_SetHint, (const char* name, const char* value), (name, value))                                               \
    X(SDL_SetWindowFullscreen, (SDL_Window * window, Uint32 flags), (window, flags))                                   \
    X(SDL_SetWindowIcon, (SDL_Window * window, SDL_Surface * icon), (window, icon))                                    \
    X(SDL_UnlockAudioDevice, (SDL_AudioDeviceID dev), (dev))                                                           \
    X(SDL_WaitEventTimeout, (SDL_Event * event, int timeout), (event, timeout))                                        \
    X(SDL_free, (void* mem), (mem))                                                                                    \
    X(SDL_LogMessageV, (int category, SDL_LogPriority priority, const char* fmt, va_list ap),                          \
      (category, priority, fmt, ap))

// Turns each row of the list into a function that passes its arguments on to the one of the same
// name in kSdlLibrary. SDL_Delay's row, for example, gives the parameters (Uint32 ms) and the
// arguments (ms): the first part declares, the second calls, so both must keep the same order. Two
// swapped arguments of equal type, such as w and h, would still compile. The rows hold no return
// types; those have to come from SDL's own declarations, so SDL.h must be included before this
// point. forwardedLibrary(), used below, stands for the same library.
LD_DYNLIB_FORWARDERS(LD_SDL_FUNCTIONS, ld::kSdlLibrary)

extern "C" void SDL_LogMessage(int category, SDL_LogPriority priority, const char* fmt, ...) {
    // A function with "..." cannot hand its arguments straight to another such function, so
    // SDL_LogMessage has no row in the list. It packs them into a va_list here and calls
    // SDL_LogMessageV, which takes one and does have a row. Through that forwarder the library is
    // opened if this happens to be the first SDL call.
    va_list ap;
    // fmt is named because it is the last parameter before the variable ones; va_start accepts no
    // other.
    va_start(ap, fmt);
    SDL_LogMessageV(category, priority, fmt, ap);
    // SDL_LogMessageV may have used ap up, so it must not be read again; va_end has to run in the
    // function that called va_start.
    va_end(ap);
}

namespace ld {

// Lets a caller learn of a missing library through a false return and a text, where a plain SDL
// call would end the process. SdlAudioBackend::create() therefore asks this before its first SDL
// call and falls back to silence. app/sdl_library.h defines the same function inline when
// LD_LIBRARIES_ON_DEMAND is off, so this file can only be built with it on.
bool openSdl(std::string& error) { return forwardedLibrary().open(error); }

// Only asks and does not open. SdlLogSink::write calls this for each line, so opening here would
// load SDL in a headless run at its first log line. It also covers a failed openSdl: the answer
// stays false, and the warning about the failure can still go straight to stderr.
bool sdlOpen() { return forwardedLibrary().isOpen(); }

} // namespace ld
