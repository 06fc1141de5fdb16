/* The floor of a windowed start on this machine: SDL's video, a window, an OpenGL ES 3 context,
 * one program of a trivial vertex and fragment shader, one triangle drawn and swapped onto the
 * screen; then "start floor: first frame shown N ms after process start", timed as the game
 * times its own first frame (app/window.cpp). No game does less before its first frame, so the
 * game's cold start is read against it (bench/README.md). SDL and GL ES are linked here. */
#include <GLES3/gl3.h>
#include <SDL.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

static double msSinceProcessStart(void) {
    char stat[4096] = {0};
    FILE* f = fopen("/proc/self/stat", "r");
    if (!f) return -1;
    const size_t n = fread(stat, 1, sizeof stat - 1, f);
    fclose(f);
    stat[n] = '\0';
    /* Field 22 (start time in clock ticks since boot) counts from after the command name. */
    const char* p = strrchr(stat, ')');
    if (!p) return -1;
    int field = 2;
    unsigned long long ticks = 0;
    for (p += 1; *p && field < 22; ++p)
        if (*p == ' ') ++field;
    ticks = strtoull(p, NULL, 10);
    struct timespec now;
    clock_gettime(CLOCK_BOOTTIME, &now);
    const double start = (double)ticks / (double)sysconf(_SC_CLK_TCK);
    return ((double)now.tv_sec + (double)now.tv_nsec * 1e-9 - start) * 1000.0;
}

static GLuint shader(GLenum kind, const char* source) {
    const GLuint s = glCreateShader(kind);
    glShaderSource(s, 1, &source, NULL);
    glCompileShader(s);
    return s;
}

int main(int argc, char** argv) {
    (void)argc;
    (void)argv;
    /* EGL on X11, as the game asks. */
    SDL_SetHint(SDL_HINT_VIDEO_X11_FORCE_EGL, "1");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        fprintf(stderr, "start floor: %s\n", SDL_GetError());
        return 1;
    }
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
    SDL_Window* window = SDL_CreateWindow("start floor", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, 1280, 720,
                                          SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN);
    SDL_GLContext context = window ? SDL_GL_CreateContext(window) : NULL;
    if (!context) {
        fprintf(stderr, "start floor: %s\n", SDL_GetError());
        return 1;
    }
    const GLuint program = glCreateProgram();
    glAttachShader(program, shader(GL_VERTEX_SHADER, "#version 300 es\n"
                                                     "layout(location = 0) in vec2 a_position;\n"
                                                     "void main() { gl_Position = vec4(a_position, 0.0, 1.0); }\n"));
    glAttachShader(program, shader(GL_FRAGMENT_SHADER, "#version 300 es\n"
                                                       "precision mediump float;\n"
                                                       "out vec4 o_color;\n"
                                                       "void main() { o_color = vec4(1.0, 0.5, 0.2, 1.0); }\n"));
    glLinkProgram(program);
    GLint linked = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (!linked) {
        fprintf(stderr, "start floor: the program did not link\n");
        return 1;
    }
    glUseProgram(program);
    static const float corners[] = {-1, -1, 1, -1, 0, 1};
    GLuint buffer = 0;
    glGenBuffers(1, &buffer);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    glBufferData(GL_ARRAY_BUFFER, sizeof corners, corners, GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, NULL);
    glClearColor(0.75f, 0.9f, 1.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    SDL_GL_SwapWindow(window);
    glFinish();
    printf("start floor: first frame shown %.1f ms after process start\n", msSinceProcessStart());
    SDL_GL_DeleteContext(context);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
