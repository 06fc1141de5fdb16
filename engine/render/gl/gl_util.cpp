/*
 * Builds shader programs in two steps, so that a caller can do other work between asking the
 * driver and needing the answer. startLink issues the compiles and the link without querying a
 * status; finishLink makes the first status query, which is where a driver still at work would
 * block. link runs the two back to back.
 */
#include "engine/render/gl/gl_util.h"

#include "engine/core/log.h"

namespace ld::gl {

#ifndef NDEBUG
void check(const char* where) {
    // glGetError returns one recorded flag per call and clears it, so the loop runs until
    // GL_NO_ERROR; a flag left behind would be reported by a later check under the wrong place.
    for (GLenum e = glGetError(); e != GL_NO_ERROR; e = glGetError())
        log::error("GL error 0x", std::hex, e, " at ", where);
}
#endif

namespace {

GLuint startCompile(GLenum type, const char* src) {
    GLuint s = glCreateShader(type);
    glShaderSource(s, 1, &src, nullptr);
    glCompileShader(s);
    return s;
}

/// The log of a shader that failed to compile, or "" when it compiled.
std::string compileError(GLuint s, const char* kind) {
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (ok) return "";
    char buf[2048];
    buf[0] = '\0';
    glGetShaderInfoLog(s, sizeof buf, nullptr, buf);
    return std::string(kind) + " shader: " + buf;
}

} // namespace

PendingProgram startLink(const char* vs, const char* fs) {
    PendingProgram p;
    p.vertex = startCompile(GL_VERTEX_SHADER, vs);
    p.fragment = startCompile(GL_FRAGMENT_SHADER, fs);
    p.program = glCreateProgram();
    glAttachShader(p.program, p.vertex);
    glAttachShader(p.program, p.fragment);
    glLinkProgram(p.program);
    return p;
}

GLuint finishLink(PendingProgram& p, std::string& error) {
    if (!p.program) return 0;
    GLint ok = 0;
    glGetProgramiv(p.program, GL_LINK_STATUS, &ok);
    if (!ok) {
        // A shader that did not compile makes the link fail too, so compile results are looked at
        // only here, and a shader's own log is preferred to the link log.
        error = compileError(p.vertex, "vertex");
        if (error.empty()) error = compileError(p.fragment, "fragment");
        if (error.empty()) {
            char buf[2048];
            buf[0] = '\0';
            glGetProgramInfoLog(p.program, sizeof buf, nullptr, buf);
            error = std::string("shader link: ") + buf;
        }
        glDeleteProgram(p.program);
        p.program = 0;
    }
    glDeleteShader(p.vertex);
    glDeleteShader(p.fragment);
    p.vertex = p.fragment = 0;
    const GLuint id = p.program;
    // Clearing the handle passes ownership of the id to the caller; a second call with the same p
    // returns 0 at the top.
    p.program = 0;
    return id;
}

GLuint link(const char* vs, const char* fs, std::string& error) {
    PendingProgram p = startLink(vs, fs);
    return finishLink(p, error);
}

} // namespace ld::gl
