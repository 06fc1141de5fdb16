// Small helpers of the OpenGL ES 3 backend: error checks and shader programs.
#pragma once

#include <string>

#include <GLES3/gl3.h>

namespace ld::gl {

/// Logs every pending GL error with where it was found (debug builds; nothing in release).
#ifdef NDEBUG
inline void check(const char*) {}
#else
void check(const char* where);
#endif

/// A program whose compile and link were asked of the driver and not yet checked.
struct PendingProgram {
    GLuint program = 0, vertex = 0, fragment = 0;
};

/// Asks the driver to compile and link a program from GLSL ES 3.00 sources, and waits for
/// nothing: a driver that compiles in the background goes on while the caller works.
PendingProgram startLink(const char* vertexSource, const char* fragmentSource);
/// Waits for a started program: its id, or 0 with an error (the failing shader's log).
GLuint finishLink(PendingProgram& p, std::string& error);
/// Compiles and links a program at once; 0 with an error.
GLuint link(const char* vertexSource, const char* fragmentSource, std::string& error);

} // namespace ld::gl
