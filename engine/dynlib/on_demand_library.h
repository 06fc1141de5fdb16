// A shared library opened when one of its functions is first called, so that a process that
// never calls it (a headless run, a test binary) never maps it. The functions of such a library
// are defined under their own names by a small module of the layer that calls them (app/ for
// SDL, engine/render/gl for OpenGL ES); each forwards to the address resolved here.
#pragma once

#include <atomic>
#include <cstddef>
#include <mutex>
#include <string>

namespace ld {

/// The process's exit code when a library it needs cannot be opened (a failed run).
inline constexpr int kExitNoLibrary = 1;

class OnDemandLibrary {
public:
    /// file: what dlopen is asked for ("libSDL2-2.0.so.0"); names[i] resolves into slots[i].
    OnDemandLibrary(const char* file, const char* const* names, void** slots, std::size_t count)
        : file_(file), names_(names), slots_(slots), count_(count) {}
    OnDemandLibrary(const OnDemandLibrary&) = delete;
    OnDemandLibrary& operator=(const OnDemandLibrary&) = delete;

    /// Opens the library and resolves every function at once, the first time it is called (from
    /// any thread); all or nothing. False with one message naming the library and dlerror()
    /// when it cannot be opened or lacks a function; the same answer at every later call.
    bool open(std::string& error);
    /// For a forwarding function, which has no way to report: opens the library, or writes the
    /// message of open() to stderr and ends the process with kExitNoLibrary.
    void require() {
        if (!open_.load(std::memory_order_acquire)) requireSlow();
    }
    /// True once open() has succeeded.
    bool isOpen() const { return open_.load(std::memory_order_acquire); }
    const char* file() const { return file_; }

private:
    void openOnce();
    void requireSlow();

    const char* file_;
    const char* const* names_;
    void** slots_;
    std::size_t count_;
    std::once_flag once_;
    std::atomic<bool> open_{false};
    std::string error_;
};

} // namespace ld
