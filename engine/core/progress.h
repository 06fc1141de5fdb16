// The key-value progress store as behaviours see it: signed 32-bit integers under string keys.
// The SQLite file store and the in-memory store live in engine/services.
#pragma once

#include <string>

namespace ld {

class ProgressStore {
public:
    virtual ~ProgressStore() = default;
    /// The value last written under key, or 0 when it was never written.
    virtual int getInt(const std::string& key) = 0;
    /// Writes value under key; on a file store the value is on disk when this returns.
    virtual void setInt(const std::string& key, int value) = 0;
};

} // namespace ld
