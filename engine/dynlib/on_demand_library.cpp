#include "engine/dynlib/on_demand_library.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

namespace ld {

namespace {
std::string dlMessage() {
    const char* why = dlerror();
    return why ? why : "no reason given";
}
} // namespace

void OnDemandLibrary::openOnce() {
    // Lazy, as the loader binds a linked library's own calls: its dependencies' calls bind at
    // their first use (a millisecond or two less at SDL's opening). What is asked of it here
    // is resolved now, every name at once.
    void* handle = dlopen(file_, RTLD_LAZY | RTLD_LOCAL);
    if (!handle) {
        error_ = std::string("cannot open the library ") + file_ + " (" + dlMessage() + ")";
        return;
    }
    for (std::size_t i = 0; i < count_; ++i) {
        dlerror(); // a null address is only an error when dlerror says so
        void* address = dlsym(handle, names_[i]);
        if (!address) {
            error_ = std::string("the library ") + file_ + " has no " + names_[i] + " (" + dlMessage() + ")";
            for (std::size_t j = 0; j < i; ++j) slots_[j] = nullptr;
            dlclose(handle);
            return;
        }
        slots_[i] = address;
    }
    // The handle stays open for the life of the process: the addresses are used until exit.
    open_.store(true, std::memory_order_release);
}

bool OnDemandLibrary::open(std::string& error) {
    std::call_once(once_, [this] { openOnce(); });
    if (isOpen()) return true;
    error = error_;
    return false;
}

void OnDemandLibrary::requireSlow() {
    std::string error;
    if (open(error)) return;
    // No log here: the log's own sink may be the caller. Written out in full, then the process
    // ends without running destructors, which may call into the missing library again.
    std::fflush(stdout);
    std::fprintf(stderr, "%s\n", error.c_str());
    std::fflush(stderr);
    std::_Exit(kExitNoLibrary);
}

} // namespace ld
