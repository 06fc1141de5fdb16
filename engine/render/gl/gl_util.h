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

/// Compiles and links a program from GLSL ES 3.00 sources; 0 with an error.
GLuint link(const char* vertexSource, const char* fragmentSource, std::string& error);

} // namespace ld::gl
