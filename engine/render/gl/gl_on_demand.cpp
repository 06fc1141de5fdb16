// OpenGL ES 3 opened on the first call of any of its functions (engine/render/gl/gl_library.h).
// Every GL function the backend (and the window of app/) calls is defined here under its own
// name, with the signature of GLES3/gl3.h, and forwards to the library's own.
//
// The addresses come from dlsym on libGLESv2.so.2, not from the context's GetProcAddress: every
// function here is GL ES 3.0 core, which the library exports, so its addresses hold for any
// context (the library dispatches to the current one), they can be resolved before a context
// exists and without SDL (this layer knows nothing of the window's library), and under EGL SDL
// opens this same file, so the process maps it once.
#include <GLES3/gl3.h>

#include "engine/dynlib/forward.h"
#include "engine/dynlib/on_demand_library.h"
#include "engine/render/gl/gl_library.h"

// X(name, (parameters), (arguments)); a function newly called gets a line, the link names any
// that is missing.
#define LD_GL_FUNCTIONS(X)                                                                                             \
    X(glActiveTexture, (GLenum texture), (texture))                                                                    \
    X(glAttachShader, (GLuint program, GLuint shader), (program, shader))                                              \
    X(glBindBuffer, (GLenum target, GLuint buffer), (target, buffer))                                                  \
    X(glBindFramebuffer, (GLenum target, GLuint framebuffer), (target, framebuffer))                                   \
    X(glBindRenderbuffer, (GLenum target, GLuint renderbuffer), (target, renderbuffer))                                \
    X(glBindTexture, (GLenum target, GLuint texture), (target, texture))                                               \
    X(glBindVertexArray, (GLuint array), (array))                                                                      \
    X(glBlendFuncSeparate, (GLenum sfactorRGB, GLenum dfactorRGB, GLenum sfactorAlpha, GLenum dfactorAlpha),           \
      (sfactorRGB, dfactorRGB, sfactorAlpha, dfactorAlpha))                                                            \
    X(glBufferData, (GLenum target, GLsizeiptr size, const void* data, GLenum usage), (target, size, data, usage))     \
    X(glBufferSubData, (GLenum target, GLintptr offset, GLsizeiptr size, const void* data),                            \
      (target, offset, size, data))                                                                                    \
    X(glCheckFramebufferStatus, (GLenum target), (target))                                                             \
    X(glClear, (GLbitfield mask), (mask))                                                                              \
    X(glClearColor, (GLfloat red, GLfloat green, GLfloat blue, GLfloat alpha), (red, green, blue, alpha))              \
    X(glCompileShader, (GLuint shader), (shader))                                                                      \
    X(glCreateProgram, (void), ())                                                                                     \
    X(glCreateShader, (GLenum type), (type))                                                                           \
    X(glDeleteBuffers, (GLsizei n, const GLuint* buffers), (n, buffers))                                               \
    X(glDeleteFramebuffers, (GLsizei n, const GLuint* framebuffers), (n, framebuffers))                                \
    X(glDeleteProgram, (GLuint program), (program))                                                                    \
    X(glDeleteRenderbuffers, (GLsizei n, const GLuint* renderbuffers), (n, renderbuffers))                             \
    X(glDeleteShader, (GLuint shader), (shader))                                                                       \
    X(glDeleteTextures, (GLsizei n, const GLuint* textures), (n, textures))                                            \
    X(glDeleteVertexArrays, (GLsizei n, const GLuint* arrays), (n, arrays))                                            \
    X(glDepthFunc, (GLenum func), (func))                                                                              \
    X(glDepthMask, (GLboolean flag), (flag))                                                                           \
    X(glDisable, (GLenum cap), (cap))                                                                                  \
    X(glDrawArrays, (GLenum mode, GLint first, GLsizei count), (mode, first, count))                                   \
    X(glDrawElements, (GLenum mode, GLsizei count, GLenum type, const void* indices), (mode, count, type, indices))    \
    X(glEnable, (GLenum cap), (cap))                                                                                   \
    X(glEnableVertexAttribArray, (GLuint index), (index))                                                              \
    X(glFinish, (void), ())                                                                                            \
    X(glFramebufferRenderbuffer, (GLenum target, GLenum attachment, GLenum renderbuffertarget, GLuint renderbuffer),   \
      (target, attachment, renderbuffertarget, renderbuffer))                                                          \
    X(glGenBuffers, (GLsizei n, GLuint * buffers), (n, buffers))                                                       \
    X(glGenFramebuffers, (GLsizei n, GLuint * framebuffers), (n, framebuffers))                                        \
    X(glGenRenderbuffers, (GLsizei n, GLuint * renderbuffers), (n, renderbuffers))                                     \
    X(glGenTextures, (GLsizei n, GLuint * textures), (n, textures))                                                    \
    X(glGenVertexArrays, (GLsizei n, GLuint * arrays), (n, arrays))                                                    \
    X(glGenerateMipmap, (GLenum target), (target))                                                                     \
    X(glGetError, (void), ())                                                                                          \
    X(glGetIntegerv, (GLenum pname, GLint * data), (pname, data))                                                      \
    X(glGetProgramInfoLog, (GLuint program, GLsizei bufSize, GLsizei * length, GLchar * infoLog),                      \
      (program, bufSize, length, infoLog))                                                                             \
    X(glGetProgramiv, (GLuint program, GLenum pname, GLint * params), (program, pname, params))                        \
    X(glGetShaderInfoLog, (GLuint shader, GLsizei bufSize, GLsizei * length, GLchar * infoLog),                        \
      (shader, bufSize, length, infoLog))                                                                              \
    X(glGetShaderiv, (GLuint shader, GLenum pname, GLint * params), (shader, pname, params))                           \
    X(glGetString, (GLenum name), (name))                                                                              \
    X(glGetUniformLocation, (GLuint program, const GLchar* name), (program, name))                                     \
    X(glLinkProgram, (GLuint program), (program))                                                                      \
    X(glPixelStorei, (GLenum pname, GLint param), (pname, param))                                                      \
    X(glPolygonOffset, (GLfloat factor, GLfloat units), (factor, units))                                               \
    X(glReadPixels, (GLint x, GLint y, GLsizei width, GLsizei height, GLenum format, GLenum type, void* pixels),       \
      (x, y, width, height, format, type, pixels))                                                                     \
    X(glRenderbufferStorage, (GLenum target, GLenum internalformat, GLsizei width, GLsizei height),                    \
      (target, internalformat, width, height))                                                                         \
    X(glScissor, (GLint x, GLint y, GLsizei width, GLsizei height), (x, y, width, height))                             \
    X(glShaderSource, (GLuint shader, GLsizei count, const GLchar* const* string, const GLint* length),                \
      (shader, count, string, length))                                                                                 \
    X(glTexImage2D,                                                                                                    \
      (GLenum target, GLint level, GLint internalformat, GLsizei width, GLsizei height, GLint border, GLenum format,   \
       GLenum type, const void* pixels),                                                                               \
      (target, level, internalformat, width, height, border, format, type, pixels))                                    \
    X(glTexParameteri, (GLenum target, GLenum pname, GLint param), (target, pname, param))                             \
    X(glUniform1f, (GLint location, GLfloat v0), (location, v0))                                                       \
    X(glUniform1i, (GLint location, GLint v0), (location, v0))                                                         \
    X(glUniform3f, (GLint location, GLfloat v0, GLfloat v1, GLfloat v2), (location, v0, v1, v2))                       \
    X(glUniform4f, (GLint location, GLfloat v0, GLfloat v1, GLfloat v2, GLfloat v3), (location, v0, v1, v2, v3))       \
    X(glUniformMatrix3fv, (GLint location, GLsizei count, GLboolean transpose, const GLfloat* value),                  \
      (location, count, transpose, value))                                                                             \
    X(glUniformMatrix4fv, (GLint location, GLsizei count, GLboolean transpose, const GLfloat* value),                  \
      (location, count, transpose, value))                                                                             \
    X(glUseProgram, (GLuint program), (program))                                                                       \
    X(glVertexAttribPointer,                                                                                           \
      (GLuint index, GLint size, GLenum type, GLboolean normalized, GLsizei stride, const void* pointer),              \
      (index, size, type, normalized, stride, pointer))                                                                \
    X(glViewport, (GLint x, GLint y, GLsizei width, GLsizei height), (x, y, width, height))

// Turns the list above into the definitions, with the library's file name passed alongside. It
// stands outside ld::gl because gl3.h declares these functions at global scope and the backend
// calls them there by their plain names. In each entry the arguments must repeat the parameters in
// the same order: many GL parameters share a type, so exchanging, say, pname and param in
// glTexParameteri could still compile and send the values to the wrong places. Functions without
// parameters use (void) for the signature and () for the call.
LD_DYNLIB_FORWARDERS(LD_GL_FUNCTIONS, ld::gl::kGlesLibrary)

namespace ld::gl {

// Lets a caller find out before its first GL call whether the library can be had, and get a
// message in error if not. The work is left to the library object behind the forwarders, whose
// result is returned unchanged. This definition fits only builds where LD_LIBRARIES_ON_DEMAND is
// set: without it gl_library.h already defines openLibrary inline, and compiling this file as well
// would define it twice. A change to the signature has to be made in both branches of that header.
bool openLibrary(std::string& error) { return forwardedLibrary().open(error); }

} // namespace ld::gl
