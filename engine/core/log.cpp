/*
 * Passes each line through one process-wide State under its mutex: write() first stores it in the
 * bounded history, then gives it to the listener, and last to the sink if printing is on and the
 * level is high enough. Lines are known by running numbers, which readers turn into a history
 * index through from(). The helpers of State take no lock themselves, so their callers must hold
 * the mutex.
 */
#include "engine/core/log.h"

#include <algorithm>
#include <cstdio>
#include <deque>
#include <mutex>

namespace ld::log {
namespace {

class StderrSink : public Sink {
public:
    void write(Level level, const std::string& line) override {
        std::fprintf(stderr, "[%s] %s\n", levelName(level), line.c_str());
    }
};

// The one log of the process: lines from every thread meet here.
struct State {
    std::mutex mutex;
    Level printLevel = Level::Info;
    bool printing = true;
    std::deque<std::string> history;
    std::size_t historyBytes = 0;
    std::uint64_t next = 0; ///< number of the next line
    std::shared_ptr<Sink> sink = stderrSink();
    Listener listener;

    // Kept lines are numbered without gaps up to next - 1: with next at 10 and 4 lines kept, the
    // oldest is 6.
    std::uint64_t first() const { return next - history.size(); }
    void keep(const std::string& line) {
        history.push_back(line);
        historyBytes += line.size();
        ++next;
        while (history.size() > 1 && (history.size() > kHistoryLines || historyBytes > kHistoryBytes)) {
            historyBytes -= history.front().size();
            history.pop_front();
        }
    }
    /// Index into history of the first kept line numbered since or later.
    std::size_t from(std::uint64_t since) const {
        return since <= first() ? 0
                                : static_cast<std::size_t>(std::min<std::uint64_t>(since - first(), history.size()));
    }
};

// Never destroyed: a destructor that runs after the statics are gone may still log.
State& state() {
    static State* s = new State;
    return *s;
}

} // namespace

const char* levelName(Level l) {
    switch (l) {
    case Level::Debug:
        return "debug";
    case Level::Info:
        return "info";
    case Level::Warn:
        return "warn";
    case Level::Error:
        return "error";
    }
    return "?";
}

std::shared_ptr<Sink> stderrSink() { return std::make_shared<StderrSink>(); }

void write(Level level, const std::string& line) {
    State& s = state();
    const std::lock_guard lock(s.mutex);
    s.keep(line);
    if (s.listener) s.listener(level, line);
    if (s.sink && s.printing && level >= s.printLevel) s.sink->write(level, line);
}

std::shared_ptr<Sink> setSink(std::shared_ptr<Sink> sink) {
    State& s = state();
    const std::lock_guard lock(s.mutex);
    // After the swap the parameter holds the old sink, so it goes back to the caller instead of
    // being dropped under the lock.
    std::swap(sink, s.sink);
    return sink;
}

void setPrintLevel(Level level) {
    const std::lock_guard lock(state().mutex);
    state().printLevel = level;
}
void setPrinting(bool on) {
    const std::lock_guard lock(state().mutex);
    state().printing = on;
}

std::uint64_t lineCount() {
    const std::lock_guard lock(state().mutex);
    return state().next;
}
std::uint64_t firstKept() {
    const std::lock_guard lock(state().mutex);
    return state().first();
}

std::vector<std::string> history(std::uint64_t since) {
    State& s = state();
    const std::lock_guard lock(s.mutex);
    const auto begin = s.history.begin() + static_cast<std::ptrdiff_t>(s.from(since));
    return {begin, s.history.end()};
}

bool contains(const std::string& text, std::uint64_t since) {
    State& s = state();
    const std::lock_guard lock(s.mutex);
    for (std::size_t i = s.from(since); i < s.history.size(); ++i)
        if (s.history[i].find(text) != std::string::npos) return true;
    return false;
}

void clearHistory() {
    State& s = state();
    const std::lock_guard lock(s.mutex);
    // next is left alone, so first() becomes equal to it and marks taken earlier by readers still
    // work.
    s.history.clear();
    s.historyBytes = 0;
}

Listener setListener(Listener listener) {
    State& s = state();
    const std::lock_guard lock(s.mutex);
    std::swap(listener, s.listener);
    return listener;
}

} // namespace ld::log
