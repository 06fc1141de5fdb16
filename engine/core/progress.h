// The key-value progress store as behaviours see it: signed 32-bit integers under string keys.
// The SQLite file store and the in-memory store live in engine/services.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace ld {

class ProgressStore {
public:
    virtual ~ProgressStore() = default;
    /// The value last written under key, or 0 when it was never written.
    virtual int getInt(const std::string& key) = 0;
    /// Writes value under key; on a file store the value is on disk when this returns, unless
    /// another program holds the store (see engine/services/progress_store.h).
    virtual void setInt(const std::string& key, int value) = 0;
    /// Writes every value as one change: a file store has all of them on disk or none, even
    /// when the game is killed halfway. Without a store of its own, one setInt each.
    virtual void setInts(const std::vector<std::pair<std::string, int>>& values) {
        for (const auto& [key, value] : values) setInt(key, value);
    }
    /// The value under key as saved, read afresh from where the store keeps it (0 when never
    /// saved); nullopt when the saved values cannot be read. For a store in memory, getInt.
    virtual std::optional<int> savedInt(const std::string& key) { return getInt(key); }
    /// Tries once more, without waiting, to save values that could not be saved yet (the store
    /// was busy or full). True when nothing is left waiting.
    virtual bool savePending() { return true; }
};

} // namespace ld
