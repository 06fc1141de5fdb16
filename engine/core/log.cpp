#include "engine/core/log.h"

#include <cstdio>

namespace ld::log {
namespace {
Level g_printLevel = Level::Info;
bool g_printing = true;
std::vector<std::string> g_history;
Listener g_listener;
const char* prefix(Level l) {
    switch (l) {
    case Level::Debug: return "debug";
    case Level::Info: return "info";
    case Level::Warn: return "warn";
    case Level::Error: return "error";
    }
    return "?";
}
} // namespace

void write(Level level, const std::string& line) {
    g_history.push_back(line);
    if (g_listener) g_listener(level, line);
    if (g_printing && level >= g_printLevel) std::fprintf(stderr, "[%s] %s\n", prefix(level), line.c_str());
}
void setPrintLevel(Level level) { g_printLevel = level; }
void setPrinting(bool on) { g_printing = on; }
const std::vector<std::string>& history() { return g_history; }
bool contains(const std::string& text) {
    for (const auto& l : g_history)
        if (l.find(text) != std::string::npos) return true;
    return false;
}
void clearHistory() { g_history.clear(); }
Listener setListener(Listener listener) {
    std::swap(listener, g_listener);
    return listener;
}

} // namespace ld::log
