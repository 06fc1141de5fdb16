// OpenGL ES 3 as this build has it. On desktop Linux (LD_LIBRARIES_ON_DEMAND) the executables
// do not link it: engine/render/gl/gl_on_demand.cpp defines every GL function the backend calls
// under its own name and opens libGLESv2.so.2 at the first call of any of them (a headless run
// makes none). Elsewhere the library is linked.
#pragma once

#include <string>

namespace ld::gl {

/// The library's file as it is opened.
inline constexpr const char* kGlesLibrary = "libGLESv2.so.2";

#if LD_LIBRARIES_ON_DEMAND
/// Opens the GL ES library and resolves every function the backend calls, if not yet done.
/// False with one message naming the library and dlerror(). Renderer::init asks first.
bool openLibrary(std::string& error);
#else
inline bool openLibrary(std::string&) { return true; }
#endif

} // namespace ld::gl
