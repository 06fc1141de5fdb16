// Engine log: levelled lines to the installed sinks (stderr until the app installs its own)
// and to a bounded in-memory history that tests and the scenario runner read back
// ("expect-log"). Safe to call from any thread (the audio callback, workers): one mutex guards
// the history, the sinks and the listener, and nothing under it does more than keep the line
// and hand it on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace ld::log {

enum class Level { Debug, Info, Warn, Error };

/// The history keeps the newest lines within both bounds: lines beyond them are dropped oldest
/// first (a line longer than kHistoryBytes is still kept, alone).
inline constexpr std::size_t kHistoryLines = 4096;
inline constexpr std::size_t kHistoryBytes = 1 << 20;

/// Writes one line at the given level.
void write(Level level, const std::string& line);

/// Where printed lines go: stderr, or the platform's log (the app's SDL sink). Called on the
/// writing thread with the log's mutex held: a sink must not write to the log itself.
class Sink {
public:
    virtual ~Sink() = default;
    virtual void write(Level level, const std::string& line) = 0;
};
/// Replaces the sinks with this one (null: no printing at all) and returns the previous one.
/// Until the first call the log prints to stderr as "[level] line".
std::shared_ptr<Sink> setSink(std::shared_ptr<Sink> sink);
/// The sink that prints "[level] line" to stderr.
std::shared_ptr<Sink> stderrSink();

/// Lowest level handed to the sink (history keeps every level). Default Info.
void setPrintLevel(Level level);
/// Turns printing on or off (history is always kept).
void setPrinting(bool on);

/// Number of the next line to be written: lines are numbered from 0 at start, and the numbers
/// go on counting across clearHistory(). A reader marks where it starts with this.
std::uint64_t lineCount();
/// Number of the oldest line still kept (lineCount() when the history is empty).
std::uint64_t firstKept();
/// The kept lines numbered since or later, oldest first (a copy: the history may move on).
std::vector<std::string> history(std::uint64_t since = 0);
/// True when some kept line numbered since or later contains text.
bool contains(const std::string& text, std::uint64_t since = 0);
/// Forgets the history (tests call this between cases).
void clearHistory();

/// Called with every line as it is written, whatever the print level (the asset checker collects
/// the failure boundary's lines this way). One at a time; returns the one it replaces. Called
/// like a sink: on the writing thread, under the log's mutex, and must not write to the log.
using Listener = std::function<void(Level, const std::string&)>;
Listener setListener(Listener listener);

/// The level's name as printed: "debug", "info", "warn", "error".
const char* levelName(Level level);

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
