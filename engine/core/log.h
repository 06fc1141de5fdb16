// Engine log: levelled lines to stderr and to an in-memory history that tests and the
// scenario runner read back ("expect-log").
#pragma once

#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace ld::log {

enum class Level { Debug, Info, Warn, Error };

/// Writes one line at the given level.
void write(Level level, const std::string& line);

/// Lowest level printed to stderr (history keeps every level). Default Info.
void setPrintLevel(Level level);
/// Turns printing to stderr on or off (history is always kept).
void setPrinting(bool on);

/// Every line written since the last clearHistory(), oldest first.
const std::vector<std::string>& history();
/// True when some line since the last clearHistory() contains text.
bool contains(const std::string& text);
/// Forgets the history (tests call this between cases).
void clearHistory();

/// Called with every line as it is written, before it is printed (the asset checker collects
/// the failure boundary's lines this way). One at a time; returns the one it replaces.
using Listener = std::function<void(Level, const std::string&)>;
Listener setListener(Listener listener);

namespace detail {
template <typename... A> std::string join(const A&... a) {
    std::ostringstream s;
    (s << ... << a);
    return s.str();
}
} // namespace detail

template <typename... A> void debug(const A&... a) { write(Level::Debug, detail::join(a...)); }
template <typename... A> void info(const A&... a) { write(Level::Info, detail::join(a...)); }
template <typename... A> void warn(const A&... a) { write(Level::Warn, detail::join(a...)); }
template <typename... A> void error(const A&... a) { write(Level::Error, detail::join(a...)); }

} // namespace ld::log
